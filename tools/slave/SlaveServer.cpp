/*
 * Helpers for the servers: a bounded write to a descriptor and a choice between two deadlines.
 */
#include "tools/slave/SlaveServer.h"

#include <unistd.h>

#include <cerrno>

namespace vantrel::slave {

void writeAll(int fd, const Bytes& bytes)
{
    std::size_t sent = 0;
    // Set once for the whole call; progress does not extend it, and whatever is unsent by then is
    // dropped.
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    while (sent < bytes.size() && Clock::now() < deadline) {
        const ssize_t n = write(fd, bytes.data() + sent, bytes.size() - sent);
        if (n > 0)
            sent += static_cast<std::size_t>(n);
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;
        else
            poll(nullptr, 0, 1);
    }
}

std::optional<Clock::time_point> earliest(std::optional<Clock::time_point> a, std::optional<Clock::time_point> b)
{
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

} // namespace vantrel::slave
