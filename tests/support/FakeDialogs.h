#pragma once
// Records the boxes that would have been shown.
#include "platform/Dialogs.h"

#include <functional>
#include <string>
#include <vector>

namespace vantrel {

class FakeDialogs : public Dialogs {
public:
    void MessageBox(const std::string& text) override
    {
        messages.push_back(text);
        log.push_back("box: " + text);
        if (onMessageBox)
            onMessageBox(text);
    }
    void ShowError(const std::string& text) override
    {
        errors.push_back(text);
        log.push_back("error: " + text);
    }

    std::vector<std::string> messages;
    std::vector<std::string> errors;
    // Both kinds in the order they were shown.
    std::vector<std::string> log;
    // Runs while a box is "open", as a nested event loop would.
    std::function<void(const std::string&)> onMessageBox;
};

} // namespace vantrel
