/*
 * Shows both boxes modally over parent_; an error that arrives while an error box is open is only
 * logged.
 */
#pragma once
#include "platform/Dialogs.h"

class QWidget;

namespace vantrel {

class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr)
        : parent_(parent)
    {}
    void setParent(QWidget* parent) { parent_ = parent; }
    void MessageBox(const std::string& text) override;
    void ShowError(const std::string& text) override;

private:
    QWidget* parent_;
    bool showingError_ = false;
};

} // namespace vantrel
