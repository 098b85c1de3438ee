// Drives the real main window, offscreen, built by the tests' fixture with the components the
// program uses (serial port, client socket, timers; boxes recorded, never shown), one mode a
// run; each mode has its file:
//
//   window_bench tcp PORT SECONDS     cycle on the Modbus/TCP page, three reads of 10
//                                     holding registers every 1 ms, to 127.0.0.1:PORT
//   window_bench rtu DEVICE SECONDS   cycle on the serial page, one read of 10 holding
//                                     registers every 1 ms, on a serial device
//   window_bench startup RUNS         starts itself RUNS times and times each start until the
//                                     window has painted; prints the medians
//   window_bench paste                pastes 1 MiB of hex digits on one line into the terminal's
//                                     send memo, types a key after it, sends it in hex to a
//                                     peer on 127.0.0.1 and counts what the peer receives
//   window_bench errorflood PORT [CYCLE_MS]
//                                     cycle on the Modbus/TCP page, three reads every 1 ms (or
//                                     CYCLE_MS) of the address that the slave at
//                                     127.0.0.1:PORT never answers, response timeout 1 ms,
//                                     for 70 s
//   window_bench receiveflood         a peer on 127.0.0.1 sends 2 MB/s to the terminal page,
//                                     for 70 s
//
// The floods print the growth of the resident memory from their 10th to their 70th second
// (the slope through one sample a second), and how late the window took input meanwhile: a
// thread posts an event every 10 ms, the window's thread notes when it handles it.
//
// Prints "name: value" lines (BENCHMARKS.md says what each means).
#include "bench/window_modes.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int usage()
{
    std::fprintf(stderr,
        "Usage: window_bench tcp PORT SECONDS | rtu DEVICE SECONDS | startup RUNS | paste | "
        "errorflood PORT [CYCLE_MS] | receiveflood\n");
    return 2;
}

bool mode(int argc, char** argv, const char* nom, int minArgs, int maxArgs)
{
    return argc >= minArgs && argc <= maxArgs && std::strcmp(argv[1], nom) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel::banc;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2)
        return usage();
    if (mode(argc, argv, "startup", 3, 3))
        return mesurerDemarrages(std::max(1, std::atoi(argv[2])));
    // Every other mode has the window in this process.
    QApplication app(argc, argv);
    if (mode(argc, argv, "--launched-at", 3, 3))
        return demarrage(std::atoll(argv[2]));
    if (mode(argc, argv, "paste", 2, 2))
        return coller();
    if (mode(argc, argv, "errorflood", 3, 4))
        return delugeErreurs(std::atoi(argv[2]), argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
    if (mode(argc, argv, "receiveflood", 2, 2))
        return delugeReception();
    const bool tcp = mode(argc, argv, "tcp", 4, 4);
    if (!tcp && !mode(argc, argv, "rtu", 4, 4))
        return usage();
    return cycle(tcp, argv[2], std::max(1, std::atoi(argv[3])));
}
