#pragma once
// Every event handler runs through this guard, so that no exception crosses Qt's event
// loop: an error ends the handler where it was raised and is shown by the top-level
// error display, and the program goes on with whatever state the handler had reached.
#include "platform/Dialogs.h"

#include <exception>
#include <utility>

namespace vantrel {

class Guard {
public:
    explicit Guard(Dialogs& dialogs)
        : dialogs_(dialogs)
    {}

    template <class F> void operator()(F&& handler) const noexcept
    {
        try {
            std::forward<F>(handler)();
        } catch (const std::exception& e) {
            show(e.what());
        } catch (...) {
            show("Erreur inconnue");
        }
    }

    // Shows a text in the top-level error display, never throwing.
    void show(const char* text) const noexcept
    {
        try {
            dialogs_.ShowError(text);
        } catch (...) {}
    }

private:
    Dialogs& dialogs_;
};

} // namespace vantrel
