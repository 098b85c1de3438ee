// Vantrel: a test tool for Modbus slave devices.
#include "app/Unit1.h"
#include "packaging/DesktopIdentity.h"
#include "platform/Guard.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtDialogs.h"
#include "platform/QtSerialPort.h"

#include <QApplication>
#include <QScreen>

// Builds the serial port, socket and timers, hands them to the window by reference, and returns
// the event loop's exit code.
int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantrel");
    vantrel::applyDesktopIdentity();

    vantrel::QtDialogs dialogs;
    vantrel::Guard guard(dialogs);
    int result = 0;
    guard([&] {
        // Declared before the window, so destroyed after it: the window's destructor still clears
        // their handlers.
        vantrel::QtSerialPort comPort;
        vantrel::QtClientSocket socket;
        vantrel::PreciseTimer timers[5];
        vantrel::Plateforme plateforme{
            comPort, socket, dialogs, timers[0], timers[1], {&timers[2], &timers[3], &timers[4]}};

        vantrel::TVaduDud fenetre(plateforme);
        dialogs.setParent(&fenetre);
        comPort.setDialogParent(&fenetre);
        const QRect desktop = fenetre.screen()->availableGeometry();
        // Replaces the constructor's fixed position. On a 1920x1040 area at the origin, an 800x600
        // window goes to (959-399, 519-299) = (560, 220).
        fenetre.move(desktop.center() - fenetre.rect().center());
        fenetre.show();
        result = QApplication::exec();
    });
    return result;
}
