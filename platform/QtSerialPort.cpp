/*
 * Runs the setup dialog on the line's present settings and applies the answer; a cancelled dialog
 * leaves the port untouched.
 */
#include "platform/QtSerialPort.h"

#include "platform/SetupDialog.h"

namespace vantrel {

void QtSerialPort::ShowSetupDialog()
{
    if (const auto chosen = SetupDialog::ask(Settings(), dialogParent_))
        SetSettings(*chosen);
}

} // namespace vantrel
