#pragma once
// A real main window over fake components: timers ticked by hand, a serial port and a
// socket in memory, boxes recorded instead of shown.
#include "app/Unit1.h"
#include "tests/support/Actions.h"
#include "platform/FakeClientSocket.h"
#include "platform/FakeDialogs.h"
#include "platform/FakeSerialPort.h"
#include "platform/FakeTimer.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>

#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

struct FausseFenetre : Actions<FausseFenetre> {
    std::vector<std::string> timerLog;
    FakeSerialPort comPort;
    FakeClientSocket socket;
    FakeDialogs dialogs;
    FakeTimer timerModbus{"TimerModbus", &timerLog};
    FakeTimer timerIntervalEnvoiTrame{"TimerIntervalEnvoiTrame", &timerLog};
    FakeTimer timerTimeoutConnection{"TimerTimeoutConnection", &timerLog};
    FakeTimer timerTimeoutConnection2{"TimerTimeoutConnection2", &timerLog};
    FakeTimer timerTimeoutConnection3{"TimerTimeoutConnection3", &timerLog};
    Plateforme plateforme{comPort, socket, dialogs, timerModbus, timerIntervalEnvoiTrame,
                          timerTimeoutConnection, timerTimeoutConnection2, timerTimeoutConnection3};
    std::unique_ptr<TVaduDud> fenetre = std::make_unique<TVaduDud>(plateforme);

    // Connects the serial link with the fake port.
    void connecterSerie() { cliquer("ButtonConnect"); }
    // Connects the socket with a valid address, and lets the fake server accept.
    void connecterSocket()
    {
        cliquer("RadioButtonLiaisonSocket");
        taper("IpEdit1", "127");
        taper("IpEdit2", "0");
        taper("IpEdit3", "0");
        taper("IpEdit4", "1");
        cliquer("ButtonConnect");
        socket.Accept();
    }
};

} // namespace vantrel::test
