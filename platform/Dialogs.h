#pragma once
#include <string>

namespace vantrel {

// Modal boxes the program opens, and the top-level error display.
class Dialogs {
public:
    virtual ~Dialogs() = default;
    // A modal box with the text and one "OK" button, no icon, no title of its own.
    virtual void MessageBox(const std::string& text) = 0;
    // The top-level error display: shows an error's text; the program goes on.
    virtual void ShowError(const std::string& text) = 0;
};

} // namespace vantrel
