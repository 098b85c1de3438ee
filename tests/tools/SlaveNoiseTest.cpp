// vantrel-slave under noise: junk at full speed on a serial line or a TCP connection leaves its
// memory bounded, and the well-formed requests that follow are answered; requests pipelined on
// one connection are all answered, in order.

#include "tests/tools/SlaveFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vantrel::test;
using Pdu = std::vector<uint8_t>;

// The resident memory of a process, in kilobytes.
long residentKb(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Bytes that make no request: no ':' for ASCII, no RTU frame for unit 1 whose CRC holds (as
// good as never), and no Modbus/TCP header (no two zero bytes).
std::vector<uint8_t> noise(std::size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(1, 255);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(byte(random));
        if (b == ':')
            b = '.';
    }
    // Starts as no function whose length is known: a frame that ends only with a silence.
    bytes[0] = 0x01;
    bytes[1] = 0x41;
    return bytes;
}

class VantrelSlaveNoise : public VantrelSlave {
protected:
    // Writes `total` bytes of noise as fast as the link takes them, reading and dropping what
    // comes back meanwhile; bounded by `limit`. The bytes written.
    std::size_t flood(std::size_t total, std::chrono::seconds limit)
    {
        const int fd = link();
        const int flags = fcntl(fd, F_GETFL);
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        const std::vector<uint8_t> chunk = noise(64 * 1024, 7);
        std::size_t written = 0;
        const auto end = Horloge::now() + limit;
        while (written < total && Horloge::now() < end) {
            pollfd p{fd, POLLOUT | POLLIN, 0};
            if (poll(&p, 1, 100) <= 0)
                continue;
            if (p.revents & POLLIN) {
                uint8_t drop[4096];
                (void)!read(fd, drop, sizeof drop);
            }
            if (p.revents & POLLOUT) {
                const std::size_t at = written % chunk.size();
                const ssize_t n = write(fd, chunk.data() + at, std::min(chunk.size() - at, total - written));
                if (n > 0)
                    written += static_cast<std::size_t>(n);
            }
        }
        fcntl(fd, F_SETFL, flags);
        return written;
    }

    // Once the line has been quiet a moment, and what was in flight is read and dropped.
    void settle()
    {
        std::this_thread::sleep_for(300ms);
        (void)receive(100ms);
    }

    const Pdu read_{0x03, 0x00, 0x2A, 0x00, 0x02};
    const Pdu answer_{0x03, 4, 0x00, 0x2A, 0x00, 0x2B};
};

TEST_P(VantrelSlaveNoise, ARequestRightAfterNoiseIsAnswered)
{
    std::vector<uint8_t> burst = noise(4096, 3);
    std::vector<uint8_t> request;
    if (GetParam() == Transport::Rtu) {
        request = {0x01};
        request.insert(request.end(), read_.begin(), read_.end());
        request = withCrc(std::move(request));
    } else {
        // A ':' ends the noise: it starts a frame, whatever came before.
        request = asciiFrame(1, read_);
    }
    burst.insert(burst.end(), request.begin(), request.end());
    const std::vector<uint8_t> in = sendAndReceive(burst, 3s);
    if (GetParam() == Transport::Rtu)
        EXPECT_EQ(in.size(), 9u);
    else
        EXPECT_EQ(asciiBytes(in), (std::optional<std::vector<uint8_t>>({0x01, 0x03, 4, 0x00, 0x2A, 0x00, 0x2B})));
    EXPECT_EQ(exchange(1, read_), std::optional<Pdu>(answer_));
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveNoise, testing::Values(Transport::Rtu, Transport::Ascii), transportName);

class VantrelSlaveFlood : public VantrelSlaveNoise {};

TEST_P(VantrelSlaveFlood, MemoryStaysBoundedUnderNoiseAndServingGoesOn)
{
    ASSERT_TRUE(exchange(1, read_));
    const long before = residentKb(slave_->pid());
    ASSERT_GT(before, 0);
    const std::size_t total = 48u << 20;
    const std::size_t written = flood(total, 30s);
    const long after = residentKb(slave_->pid());
    std::printf("%zu bytes of noise in; resident memory %ld kB before, %ld kB after\n", written, before, after);
    EXPECT_GT(written, total / 4) << "the link took too little noise for the bound to mean anything";
    EXPECT_LT(after, 64 * 1024) << "kB";
    EXPECT_LT(after - before, 16 * 1024) << "kB";
    settle();
    EXPECT_EQ(exchange(1, read_), std::optional<Pdu>(answer_));
}

INSTANTIATE_TEST_SUITE_P(
    Links, VantrelSlaveFlood, testing::Values(Transport::Rtu, Transport::Ascii, Transport::Tcp), transportName);

class VantrelSlavePipeline : public VantrelSlave {};

TEST_P(VantrelSlavePipeline, SixteenRequestsInFlightAreAnsweredInOrder)
{
    std::vector<uint8_t> burst;
    std::vector<uint8_t> expected;
    for (unsigned n = 0; n < 16; ++n) {
        const uint8_t tid = static_cast<uint8_t>(0x20 + n);
        const uint8_t address = static_cast<uint8_t>(3 * n);
        // Reads of holding registers, input registers, coils, and writes, in turn.
        switch (n % 4) {
        case 0:
            burst.insert(burst.end(), {0x00, tid, 0, 0, 0, 6, 1, 0x03, 0x00, address, 0x00, 0x01});
            expected.insert(expected.end(), {0x00, tid, 0, 0, 0, 5, 1, 0x03, 2, 0x00, address});
            break;
        case 1:
            burst.insert(burst.end(), {0x00, tid, 0, 0, 0, 6, 1, 0x04, 0x00, address, 0x00, 0x01});
            expected.insert(expected.end(), {0x00, tid, 0, 0, 0, 5, 1, 0x04, 2, 0x10, address});
            break;
        case 2:
            // A multiple of 3: the coil is on.
            burst.insert(burst.end(), {0x00, tid, 0, 0, 0, 6, 1, 0x01, 0x00, address, 0x00, 0x01});
            expected.insert(expected.end(), {0x00, tid, 0, 0, 0, 4, 1, 0x01, 1, 0x01});
            break;
        default:
            burst.insert(burst.end(), {0x00, tid, 0, 0, 0, 6, 1, 0x06, 0x01, address, 0x00, tid});
            expected.insert(expected.end(), {0x00, tid, 0, 0, 0, 6, 1, 0x06, 0x01, address, 0x00, tid});
            break;
        }
    }
    std::vector<uint8_t> received = sendAndReceive(burst, 2s);
    for (int answers = 1; received.size() < expected.size() && answers < 16; ++answers) {
        const std::vector<uint8_t> more = receive(2s);
        if (more.empty())
            break;
        received.insert(received.end(), more.begin(), more.end());
    }
    EXPECT_EQ(received, expected);
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlavePipeline, testing::Values(Transport::Tcp), transportName);

} // namespace
