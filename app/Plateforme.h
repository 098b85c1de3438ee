#pragma once
// The components the window drives: real ones in the program, fakes in tests.
#include "platform/ClientSocket.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "platform/Timer.h"

#include <array>

namespace vantrel {

struct Plateforme {
    SerialPort& comPort;
    ClientSocket& socketClient;
    Dialogs& dialogs;
    Timer& timerModbus;
    Timer& timerIntervalEnvoiTrame;
    // The response timers of entries 1 to 3.
    std::array<Timer*, 3> timersTimeoutConnection;
};

} // namespace vantrel
