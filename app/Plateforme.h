#pragma once
// The components the window drives: real ones in the program, fakes in tests.
#include "platform/ClientSocket.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "platform/Timer.h"

namespace vantrel {

struct Plateforme {
    SerialPort& comPort;
    ClientSocket& socketClient;
    Dialogs& dialogs;
    Timer& timerModbus;
    Timer& timerIntervalEnvoiTrame;
    Timer& timerTimeoutConnection;
    Timer& timerTimeoutConnection2;
    Timer& timerTimeoutConnection3;
};

} // namespace vantrel
