#pragma once
// The diagnostics of one wire, as a serial line device keeps them: its eight counters, its
// communication event counter and event log, its diagnostic register and listen only mode;
// and the answers that read and clear them (08, 11, 12).
#include "tools/slave/SlaveRequest.h"

#include <array>
#include <deque>
#include <optional>

namespace vantrel::slave {

class LateQueue;

class Diagnostics {
public:
    // `late`: the answers of this wire held back; while one is, the status of 11 and 12 is busy.
    explicit Diagnostics(const LateQueue& late)
        : late_(late)
    {}

    // The counters of 08, by sub-function 0B to 12.
    enum Counter {
        BusMessages,
        BusErrors,
        Exceptions,
        ServerMessages,
        NoResponses,
        Naks,
        Busy,
        Overruns,
        kCounters
    };

    // A frame whose check holds, whoever it is for.
    void busMessage() { bump(BusMessages); }
    // Bytes dropped: a bad CRC or LRC, a frame cut short; `overrun`, more than a frame holds.
    void busError(bool overrun);
    // A request for this device (or a broadcast), before it is carried out.
    void received(bool broadcast);
    // How it ended: `exception` (0 if none), whether an answer was `sent`, whether it was
    // carried out (`completed`: answered, or a broadcast done). Then 08/01 and 08/0A take effect.
    void finished(int function, int exception, bool sent, bool completed);

    bool listenOnly() const { return listenOnly_; }

    Reply diagnostics(const Request& r);
    Reply eventCounter() const;
    Reply eventLog() const;

private:
    void bump(Counter c) { counters_[c] = static_cast<uint16_t>(counters_[c] + 1); }
    void event(uint8_t e);
    void applyClear();
    unsigned status() const;

    std::array<uint16_t, kCounters> counters_{};
    uint16_t events_ = 0;
    std::deque<uint8_t> log_;
    // Set after a start or a restart, cleared with the counters.
    uint16_t register_ = 0x0001;
    bool listenOnly_ = false;
    const LateQueue& late_;
    // What 08/01 or 08/0A asked for, done once the request is counted.
    enum class Clear { None, Counters, Restart, RestartAndLog };
    Clear clear_ = Clear::None;
};

} // namespace vantrel::slave
