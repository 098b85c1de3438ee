#pragma once
// What vantrel-slave says of each request: one line on its output (unless --quiet), and one
// JSON object per line in the file of --log, written as it happens so that a test reads it while
// the simulator runs.
#include "tools/slave/SlaveRequest.h"

#include <cstdio>
#include <optional>
#include <string>

namespace vantrel::slave {

// Where a request came from, as the log names it.
struct Origin {
    // "tcp", "udp", "rtu", "ascii", "ascii-tcp".
    const char* wire;
    // "tcp#1", "rtu"...
    std::string link;
};

// How a request ended.
struct Outcome {
    enum class Kind { Answered, Exception, Silent };
    Kind kind = Kind::Answered;
    int exception = 0;
    // Silent: why ("broadcast", "unit not served", "address", "listen only mode"...).
    std::string why;
    int delayMs = 0;
};

class Log {
public:
    Log(bool quiet, std::optional<std::string> path);
    ~Log();
    Log(const Log&) = delete;
    Log& operator=(const Log&) = delete;

    // False, and why in `error`, when the file of --log cannot be written.
    bool open(std::string& error);

    // `text`: the outcome as the output line says it.
    void request(const Origin& origin, const Request& r, const Outcome& outcome, const std::string& text);
    void junk(const Origin& origin, const char* why, std::size_t bytes);
    // A line of its own on the output, such as a connection.
    void note(const std::string& line);

private:
    void json(const std::string& line);

    bool quiet_;
    std::optional<std::string> path_;
    int fd_ = -1;
};

} // namespace vantrel::slave
