#pragma once
// The faults --fault switches on, each changing only what it names; none by default, where the
// simulator answers as the protocol says.
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::slave {

struct Faults {
    bool wrongException = false;
    bool noQuantityCheck = false;
    bool partialStraddle = false;
    bool laggingTid = false;
    bool unitZero = false;
    bool foreignUnit = false;
    bool badByteCount = false;
    bool wrongMbapLength = false;
    bool stuckAfterTruncated = false;
    // How long a serial line stays silent after a truncated request.
    int stuckMs = 5000;
    bool oneClient = false;
    // ignore-extra-clients: the connections served at most; later ones are never answered.
    std::optional<int> servedClients;
    // slow-fc: function code and delay in milliseconds.
    std::map<int, int> slowFunctions;
    bool lateBreaks = false;
    // As given, for the banner.
    std::vector<std::string> names;

    // Adds one fault as --fault names it; false, and the reason in `error`, when it is none.
    bool add(const std::string& text, std::string& error);
    bool any() const { return !names.empty(); }
};

// The lines of --help that name them.
const char* faultsHelp();

} // namespace vantrel::slave
