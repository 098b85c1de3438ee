#pragma once
// The device behind every wire: a request cut by a framing comes in with the channel it came by;
// out goes the bytes to send back, if any, and when. Here are the units served, broadcasts,
// listen only mode, the counters and the log, and the faults that bend the frame around an
// answer or a channel's behaviour (lagging-tid, unit-zero, foreign-unit, wrong-mbap-length,
// stuck-after-truncated, late-breaks, ignore-extra-clients).
#include "tools/slave/SlaveAnswers.h"
#include "tools/slave/SlaveDiagnostics.h"
#include "tools/slave/SlaveFraming.h"
#include "tools/slave/SlaveLog.h"
#include "tools/slave/SlaveOptions.h"

#include <optional>

namespace vantrel::slave {

// One place answers go back to, and what it remembers: a TCP connection, a serial line, a UDP
// socket.
struct Channel {
    Origin origin;
    // Unit 0 is a broadcast and one unit is served, as on a serial line.
    bool serialUnits = false;
    // A connection, which stays stuck until it closes.
    bool connection = false;
    const Framing* framing = nullptr;
    Diagnostics* diagnostics = nullptr;
    // ignore-extra-clients: a connection never answered.
    bool ignored = false;
    // lagging-tid.
    std::optional<uint16_t> previousTid;
    // late-breaks: answers sent late not yet out, and whether a request came meanwhile (the client
    // gave up waiting); once shifted, each answer waits for the next request.
    int lateOut = 0;
    bool overtaken = false;
    bool shifted = false;
    std::optional<Bytes> held;
    // stuck-after-truncated.
    bool stuck = false;
    Clock::time_point stuckUntil{};
};

// Bytes to send back, now or that much later.
struct Outgoing {
    Bytes bytes;
    int delayMs = 0;
};

class Device {
public:
    Device(const Options& options, Answers& answers, Log& log);

    std::optional<Outgoing> request(Channel& channel, const Frame& frame, Clock::time_point now);
    void junk(Channel& channel, Junk why, std::size_t bytes, Clock::time_point now);
    // A late answer has gone out on the channel: with late-breaks, one that a later request
    // overtook puts the channel behind.
    void sentLate(Channel& channel);

private:
    void stick(Channel& channel, Clock::time_point now);

    const Options& options_;
    Answers& answers_;
    Log& log_;
};

} // namespace vantrel::slave
