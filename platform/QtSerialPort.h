#pragma once
// The window's serial port: the line with its setup dialog.
#include "platform/QtSerialLine.h"

class QWidget;

namespace vantrel {

class QtSerialPort : public QtSerialLine {
public:
    using QtSerialLine::QtSerialLine;

    void ShowSetupDialog() override;

    // Parent window of the setup dialog.
    void setDialogParent(QWidget* parent) { dialogParent_ = parent; }

private:
    QWidget* dialogParent_ = nullptr;
};

} // namespace vantrel
