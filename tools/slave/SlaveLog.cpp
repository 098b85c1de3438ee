/*
 * Reports requests and dropped bytes in two independent ways: a readable line on standard output
 * unless quiet, and a JSON line in a file when one is open. open() comes before the first report,
 * since fd_ stays -1 until then and the JSON part is skipped.
 */
#include "tools/slave/SlaveLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::slave {

Log::Log(bool quiet, std::optional<std::string> path)
    : quiet_(quiet)
    , path_(std::move(path))
{}

Log::~Log()
{
    if (fd_ >= 0)
        close(fd_);
}

// No path is a success with no file.
bool Log::open(std::string& error)
{
    if (!path_)
        return true;
    // An earlier run's content is dropped, and each write goes to the current end of the file.
    fd_ = ::open(path_->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) {
        error = "cannot write the log " + *path_ + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void Log::request(const Origin& origin, const Request& r, const Outcome& outcome, const std::string& text)
{
    if (!quiet_)
        std::printf("%s %s -> %s\n", origin.link.c_str(), describe(r).c_str(), text.c_str());
    if (fd_ < 0)
        return;
    std::string line = "{\"wire\":\"" + std::string(origin.wire) + "\",\"link\":\"" + origin.link
        + "\",\"unit\":" + std::to_string(r.unit);
    if (r.tid)
        line += ",\"tid\":" + std::to_string(*r.tid);
    line += "," + jsonFields(r);
    switch (outcome.kind) {
    case Outcome::Kind::Answered:
        line += ",\"outcome\":\"answered\"";
        break;
    case Outcome::Kind::Exception: {
        // Exception 2 appears twice, as the text "exception 02" and as the number 2.
        char code[40];
        std::snprintf(code, sizeof code, ",\"outcome\":\"exception %02X\"", outcome.exception);
        line += code + std::string(",\"exception\":") + std::to_string(outcome.exception);
        break;
    }
    case Outcome::Kind::Silent:
        line += ",\"outcome\":\"silent\",\"why\":\"" + outcome.why + "\"";
        break;
    }
    // Left out when the answer was not delayed.
    if (outcome.delayMs > 0)
        line += ",\"delay_ms\":" + std::to_string(outcome.delayMs);
    json(line + "}\n");
}

void Log::junk(const Origin& origin, const char* why, std::size_t bytes)
{
    if (!quiet_)
        std::printf("%s bad frame -> %s (%zu bytes)\n", origin.link.c_str(), why, bytes);
    if (fd_ >= 0)
        json("{\"wire\":\"" + std::string(origin.wire) + "\",\"link\":\"" + origin.link
            + "\",\"outcome\":\"silent\",\"why\":\"" + why + "\",\"bytes\":" + std::to_string(bytes) + "}\n");
}

void Log::note(const std::string& line)
{
    if (!quiet_)
        std::printf("%s\n", line.c_str());
}

// One write per line, so that a reader never sees half of one.
void Log::json(const std::string& line)
{
    // write() may take part of a line, so the loop goes on from what is done. An interrupted call
    // is tried again; another failure drops the rest of the line without stopping the simulator.
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t n = write(fd_, line.data() + done, line.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += static_cast<std::size_t>(n);
    }
}

} // namespace vantrel::slave
