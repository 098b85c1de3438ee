// The core's send steps over a link, without a window: the adapter over the fake port and
// socket and timers ticked by hand.
#include "link/RequestSender.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/FakeTimer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// Each test builds its own bench. The three timers write to one shared journal, so a call on the
// wrong timer shows there too. The journal is declared before the timers that hold its address, so
// it outlives them.
struct Banc {
    std::vector<std::string> journal;
    FakeTimer timer1{"1", &journal};
    FakeTimer timer2{"2", &journal};
    FakeTimer timer3{"3", &journal};
    ResponseTimers timers{&timer1, &timer2, &timer3};
    FakeSerialPort port;
    FakeClientSocket socket;
};

// Two 12-byte requests that differ in their first two bytes (0001, 0002) and in their address
// (0000, 0010), so a swap shows once they are joined.
const std::string Lecture1 = "000100000006010300000001";
const std::string Lecture2 = "000200000006010300100001";

std::string octets(const std::string& hex)
{
    std::string s;
    // Testing i + 1 keeps an empty string from wrapping the unsigned size and drops a lone last
    // digit: "010" gives the single byte 01.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return s;
}

TEST(RequestSender, SerialRequestsLeaveAtOnceOnAnOpenPortOnly)
{
    Banc b;
    RequestSender envoi(b.port, b.timers);
    EXPECT_FALSE(envoi.EnvoyerHexa("01030000000AC5CD"));
    EXPECT_EQ(b.port.writes, 0);
    b.port.SetConnected(true);
    EXPECT_TRUE(envoi.EnvoyerHexa("01030000000AC5CD"));
    EXPECT_EQ(b.port.written, octets("01030000000AC5CD"));
    // Two bytes with no CRC leave as well, in a write of their own.
    EXPECT_TRUE(envoi.EnvoyerHexa("0106"));
    EXPECT_EQ(b.port.writes, 2);
    // Nothing waits for the end of the step.
    envoi.flush();
    EXPECT_EQ(b.port.writes, 2);
}

TEST(RequestSender, TheSocketRequestsOfAStepLeaveInOneWriteInTheirOrder)
{
    Banc b;
    RequestSender envoi(b.socket, b.timers);
    // Not connected: refused, and nothing is kept for later.
    EXPECT_FALSE(envoi.EnvoyerHexa(Lecture1));
    envoi.flush();
    EXPECT_EQ(b.socket.sends, 0);

    b.socket.SetActive(true);
    b.socket.Accept();
    EXPECT_TRUE(envoi.EnvoyerHexa(Lecture1));
    EXPECT_TRUE(envoi.EnvoyerHexa(Lecture2));
    // Accepted here means queued: the bytes reach the socket at flush().
    EXPECT_EQ(b.socket.sends, 0);
    envoi.flush();
    EXPECT_EQ(b.socket.sends, 1);
    EXPECT_EQ(b.socket.sent, octets(Lecture1 + Lecture2));
    // The first flush emptied the queue, so this one must not send the requests twice.
    envoi.flush();
    EXPECT_EQ(b.socket.sends, 1);
}

// A socket that keeps each send apart, as a datagram socket delivers them.
class SocketDatagrammes final : public FakeClientSocket {
public:
    int SendBuf(const uint8_t* buffer, int count) override
    {
        const int taken = FakeClientSocket::SendBuf(buffer, count);
        datagrams.emplace_back(reinterpret_cast<const char*>(buffer), static_cast<size_t>(taken));
        return taken;
    }
    std::vector<std::string> datagrams;
};

TEST(RequestSender, OverDatagramsEachRequestOfAStepIsAWriteOfItsOwn)
{
    Banc b;
    SocketDatagrammes socket;
    RequestSender envoi(socket, b.timers, true);
    socket.SetActive(true);
    socket.Accept();
    const std::string lecture3 = "000300000006010300200001";
    for (const std::string& r : {Lecture1, Lecture2, lecture3})
        EXPECT_TRUE(envoi.EnvoyerHexa(r));
    EXPECT_EQ(envoi.TerminerEtape(3), 3u);
    EXPECT_THAT(socket.datagrams, ElementsAre(octets(Lecture1), octets(Lecture2), octets(lecture3)));
    envoi.flush();
    EXPECT_EQ(socket.sends, 3);

    // A datagram the system does not take whole: it and those after it are not taken, and the
    // ones after it do not go out at all.
    socket.datagrams.clear();
    for (const std::string& r : {Lecture1, Lecture2, lecture3})
        envoi.EnvoyerHexa(r);
    socket.takesAtMost = 11;
    EXPECT_EQ(envoi.TerminerEtape(3), 0u);
    EXPECT_EQ(socket.datagrams.size(), 1u);
    // flush() writes them the same way.
    socket.takesAtMost = INT32_MAX;
    socket.datagrams.clear();
    envoi.EnvoyerHexa(Lecture1);
    envoi.EnvoyerHexa(Lecture2);
    envoi.flush();
    EXPECT_THAT(socket.datagrams, ElementsAre(octets(Lecture1), octets(Lecture2)));
}

TEST(RequestSender, ARestartStartsOneTimerAfreshFromItsFullInterval)
{
    Banc b;
    RequestSender envoi(b.port, b.timers);
    envoi.RedemarrerTimer(2);
    envoi.RedemarrerTimer(2);
    // Timers are numbered 1 to 3; 0 and 4 are ignored and leave no journal entry.
    envoi.RedemarrerTimer(0);
    envoi.RedemarrerTimer(4);
    EXPECT_TRUE(b.timer2.Enabled());
    EXPECT_EQ(b.timer2.Restarts(), 2);
    EXPECT_THAT(b.journal, ElementsAre("2 restart", "2 restart"));
    EXPECT_FALSE(b.timer1.Enabled());
    EXPECT_FALSE(b.timer3.Enabled());
}

} // namespace
