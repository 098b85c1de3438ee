#pragma once
// The time of what crosses the wire, as the trace and the pcap file both give it: one clock
// (the system's, UTC), to the microsecond. The date part is worked out once per second.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace vantrel::cli::fil {

using Horloge = std::chrono::system_clock;

// Seconds and microseconds since 1970-01-01T00:00:00Z, the microseconds in 0..999999 also
// before it.
struct Instant {
    int64_t secondes;
    uint32_t microsecondes;
};
Instant Decomposer(Horloge::time_point t);

class Horodateur {
public:
    // "2026-12-16T10:42:07.123456Z"
    static constexpr std::size_t kTaille = 27;

    // Writes the kTaille characters of `t` at `ici`.
    void Ecrire(Horloge::time_point t, char* ici);

private:
    int64_t seconde_ = INT64_MIN;
    // "2026-12-16T10:42:07" of that second.
    char date_[19] = {};
};

} // namespace vantrel::cli::fil
