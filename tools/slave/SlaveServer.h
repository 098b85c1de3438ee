#pragma once
// What the poll loop asks of each server (Modbus/TCP, UDP, ASCII over TCP, RTU, ASCII): its
// descriptors, what to do when one is ready, and when it next wants the time (the end of a
// silence, an answer held back).
#include "tools/slave/SlaveFraming.h"

#include <poll.h>
#include <sys/socket.h>

#include <map>
#include <optional>
#include <vector>

namespace vantrel::slave {

class Server {
public:
    virtual ~Server() = default;

    // Its lines of the banner, printed before "ready".
    virtual void banner() const = 0;
    virtual void pollFds(std::vector<pollfd>& fds) const = 0;
    virtual bool owns(int fd) const = 0;
    virtual void ready(const pollfd& p, Clock::time_point now) = 0;
    virtual std::optional<Clock::time_point> due() const = 0;
    virtual void tick(Clock::time_point now) = 0;
    // False once what it serves is gone (a serial device closed); then the exit status is 1.
    virtual bool running() const { return true; }
};

// Answers held back (the late address, slow-fc), in the order they fall due.
class LateQueue {
public:
    struct Entry {
        // The channel's number in its server.
        unsigned channel = 0;
        Bytes bytes;
        // UDP: where the answer goes.
        sockaddr_storage to{};
        socklen_t toLength = 0;
    };

    void add(Clock::time_point due, Entry entry) { entries_.emplace(due, std::move(entry)); }
    std::optional<Clock::time_point> due() const
    {
        return entries_.empty() ? std::nullopt : std::optional<Clock::time_point>(entries_.begin()->first);
    }
    std::vector<Entry> takeDue(Clock::time_point now)
    {
        std::vector<Entry> due;
        while (!entries_.empty() && entries_.begin()->first <= now) {
            due.push_back(std::move(entries_.begin()->second));
            entries_.erase(entries_.begin());
        }
        return due;
    }
    // Those of a channel gone.
    void drop(unsigned channel)
    {
        std::erase_if(entries_, [channel](const auto& e) { return e.second.channel == channel; });
    }

private:
    // Equal times keep the order they came in.
    std::multimap<Clock::time_point, Entry> entries_;
};

// Writes it all unless the other side stops reading for a second. SIGPIPE is ignored: a peer gone
// away makes write() fail, which ends the attempt.
void writeAll(int fd, const Bytes& bytes);

// The earlier of two times, either of which may be missing.
std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b);

} // namespace vantrel::slave
