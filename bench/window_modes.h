#pragma once
// The modes of window_bench, one file each; window_bench.cpp reads the command line.
#include <cstdint>
#include <string>

namespace vantrel::banc {

// tcp PORT SECONDS, rtu DEVICE SECONDS (window_cycle.cpp).
int cycle(bool tcp, const std::string& cible, int secondes);
// startup RUNS, and each run, the child started with the time it was launched at
// (window_startup.cpp).
int mesurerDemarrages(int runs);
int demarrage(int64_t lanceNs);
// paste (window_paste.cpp).
int coller();
// errorflood PORT [CYCLE_MS] (window_errorflood.cpp).
int delugeErreurs(int port, int intervalleMs);
// receiveflood (window_receiveflood.cpp).
int delugeReception();

} // namespace vantrel::banc
