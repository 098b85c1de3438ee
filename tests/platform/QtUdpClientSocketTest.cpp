// The UDP client socket against a UDP peer of the test's on 127.0.0.1: each send is one
// datagram; datagrams come out whole and apart however the handler reads them, several waiting
// at one read event included; a stranger's datagram never reaches the handler; a refusal (ICMP
// port unreachable) is told to OnError, whether a read or the next send finds it, and leaves
// the socket open; a name is never looked up at this layer.
#include "platform/QtUdpClientSocket.h"
#include "tests/support/UdpPeer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <ostream>
#include <poll.h>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::test;

namespace {

using Log = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Bytes that tell one datagram from another, and each position within it.
QByteArray datagramOf(int size, int tag)
{
    QByteArray d(size, '\0');
    for (int i = 0; i < size; ++i)
        d[i] = static_cast<char>(tag * 37 + i);
    return d;
}

Bytes bytesOf(const QByteArray& a)
{
    return Bytes(a.begin(), a.end());
}

// The socket's descriptor, to see a refusal waiting on it without taking it.
class Observed : public QtUdpClientSocket {
public:
    int descriptor() const { return static_cast<int>(socketQt().socketDescriptor()); }
};

// True once the kernel holds a refusal for the socket (poll says POLLERR and leaves it there).
bool refusalWaiting(const Observed& socket)
{
    QElapsedTimer since;
    since.start();
    while (since.elapsed() < 5000) {
        pollfd p{socket.descriptor(), 0, 0};
        if (::poll(&p, 1, 10) == 1 && (p.revents & POLLERR))
            return true;
    }
    return false;
}

class Udp : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(peer.listening());
        socket.OnLookup = [this] { log.push_back("lookup"); };
        socket.OnConnecting = [this] { log.push_back("connecting"); };
        socket.OnConnect = [this] { log.push_back("connect"); };
        socket.OnDisconnect = [this] { log.push_back("disconnect"); };
        socket.OnError = [this](SocketErrorKind kind, int& code) {
            const char* name = kind == SocketErrorKind::Connect ? "Connect"
                : kind == SocketErrorKind::Lookup               ? "Lookup"
                                                                : "?";
            log.push_back(std::string("error ") + name + " " + std::to_string(code));
            if (zeroTheCode)
                code = 0;
        };
        socket.OnRaise = [this](const std::string& text) { log.push_back("raise " + text); };
    }

    // Connected to `port` of 127.0.0.1; the log starts empty.
    void open(quint16 port)
    {
        socket.SetAddress("127.0.0.1");
        socket.SetPort(port);
        socket.SetActive(true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return socket.Active(); }, 5000)) << testing::PrintToString(log);
        EXPECT_EQ(log, (Log{"lookup", "connecting", "connect"}));
        log.clear();
    }
    bool logHas(const std::string& entry)
    {
        return QTest::qWaitFor([&] { return std::find(log.begin(), log.end(), entry) != log.end(); }, 5000);
    }
    quint16 localPort() const { return static_cast<quint16>(socket.localPort()); }

    UdpPeer peer;
    Observed socket;
    Log log;
    bool zeroTheCode = false;
};

TEST_F(Udp, EachSendIsOneDatagramFromTheLocalEndItNames)
{
    open(peer.port());
    EXPECT_EQ(socket.localAddress(), "127.0.0.1");
    ASSERT_NE(localPort(), 0);
    // The shortest, a Modbus/TCP read request, the longest ADU, a full Ethernet frame's worth,
    // the largest IPv4 datagram.
    const std::vector<int> sizes{1, 12, 260, 1472, 65507};
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
        const QByteArray d = datagramOf(sizes[i], i);
        EXPECT_EQ(socket.SendBuf(reinterpret_cast<const uint8_t*>(d.data()), sizes[i]), sizes[i]);
    }
    // One byte more than IPv4 carries: the system takes none of it, and says so.
    const QByteArray tooLarge(65508, 'x');
    EXPECT_EQ(socket.SendBuf(reinterpret_cast<const uint8_t*>(tooLarge.data()), static_cast<int>(tooLarge.size())), 0);
    EXPECT_EQ(socket.SendBuf(reinterpret_cast<const uint8_t*>(tooLarge.data()), 0), 0);

    ASSERT_TRUE(peer.waitFor(sizes.size()));
    QTest::qWait(20);
    ASSERT_EQ(peer.received.size(), sizes.size());
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_TRUE(peer.received[i].bytes == datagramOf(sizes[i], i));
        EXPECT_EQ(peer.received[i].from, localPort());
    }
    EXPECT_TRUE(log.empty()) << testing::PrintToString(log);
}

// How a handler may read in OnRead: everything, with ReceiveDatagram; as the link's read loop
// does, ReceiveLength then that many bytes, once; a few bytes at a time, once.
struct Reader {
    const char* name;
    std::function<void(QtUdpClientSocket&, std::vector<Bytes>&)> read;

    friend std::ostream& operator<<(std::ostream& os, const Reader& r) { return os << r.name; }
};

class Reading : public Udp, public testing::WithParamInterface<Reader> {};

TEST_P(Reading, DatagramsComeOutWholeAndApart)
{
    open(peer.port());
    std::vector<Bytes> pieces;
    int emptyEvents = 0;
    socket.OnRead = [&] {
        const size_t before = pieces.size();
        GetParam().read(socket, pieces);
        emptyEvents += pieces.size() == before;
    };
    // Sent back to back before the socket's event loop runs: they wait together at its first
    // read event. The empty one holds no byte to hand.
    const std::vector<int> sizes{7, 1, 0, 260, 12, 3};
    std::vector<QByteArray> sent;
    for (int i = 0; i < static_cast<int>(sizes.size()); ++i) {
        sent.push_back(datagramOf(sizes[i], i));
        peer.sendTo(localPort(), sent.back());
    }
    std::erase_if(sent, [](const QByteArray& d) { return d.isEmpty(); });

    // Each datagram, or each piece of the handler's size cut from one datagram alone.
    std::vector<Bytes> expected;
    const int step = std::string(GetParam().name) == "AFewBytesAtATime" ? 3 : 65536;
    for (const QByteArray& d : sent) {
        for (qsizetype at = 0; at < d.size(); at += step)
            expected.push_back(bytesOf(d.mid(at, step)));
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return pieces.size() >= expected.size(); }, 5000))
        << pieces.size() << " pieces of " << expected.size();
    QTest::qWait(20);
    EXPECT_EQ(pieces, expected);
    EXPECT_EQ(emptyEvents, 0);
    EXPECT_EQ(socket.ReceiveLength(), 0);
    Bytes none{1};
    EXPECT_FALSE(socket.ReceiveDatagram(none));
    EXPECT_TRUE(none.empty());
}

INSTANTIATE_TEST_SUITE_P(Every, Reading,
    testing::Values(Reader{"EverythingAtOnce",
                        [](QtUdpClientSocket& s, std::vector<Bytes>& pieces) {
                            for (Bytes d; s.ReceiveDatagram(d);)
                                pieces.push_back(d);
                        }},
        Reader{"AsTheLinkReads",
            [](QtUdpClientSocket& s, std::vector<Bytes>& pieces) {
                Bytes d(static_cast<size_t>(s.ReceiveLength()));
                d.resize(static_cast<size_t>(s.ReceiveBuf(d.data(), static_cast<int>(d.size()))));
                if (!d.empty())
                    pieces.push_back(d);
            }},
        Reader{"AFewBytesAtATime",
            [](QtUdpClientSocket& s, std::vector<Bytes>& pieces) {
                Bytes d(3);
                d.resize(static_cast<size_t>(s.ReceiveBuf(d.data(), 3)));
                if (!d.empty())
                    pieces.push_back(d);
            }}),
    [](const testing::TestParamInfo<Reader>& info) { return std::string(info.param.name); });

TEST_F(Udp, AStrangersDatagramNeverReachesTheHandler)
{
    open(peer.port());
    std::vector<QByteArray> read;
    socket.OnRead = [&] {
        for (Bytes d; socket.ReceiveDatagram(d);)
            read.emplace_back(reinterpret_cast<const char*>(d.data()), static_cast<qsizetype>(d.size()));
    };
    // The same address as the peer's, another port.
    UdpPeer stranger;
    ASSERT_TRUE(stranger.listening());
    stranger.sendTo(localPort(), "stranger");
    peer.sendTo(localPort(), "peer");
    stranger.sendTo(localPort(), "stranger again");
    peer.sendTo(localPort(), "peer again");
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() >= 2; }, 5000));
    QTest::qWait(50);
    EXPECT_EQ(read, (std::vector<QByteArray>{"peer", "peer again"}));
    EXPECT_TRUE(log.empty()) << testing::PrintToString(log);
}

// Nobody listens on the port: the datagram's refusal is an error Connect with the system's
// number, raised by the socket layer unless the handler clears the code; the socket stays open,
// and once someone listens there the next datagram reaches them.
TEST_F(Udp, ARefusedDatagramIsAConnectErrorAndTheSocketStaysOpen)
{
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "code cleared by the handler" : "code left");
        zeroTheCode = cleared;
        const quint16 port = UdpPortWithNobody();
        ASSERT_NE(port, 0);
        open(port);
        EXPECT_EQ(socket.SendText(std::string("\x00\x01", 2)), 2);
        ASSERT_TRUE(logHas("error Connect 111"));
        QTest::qWait(20);
        Log expected{"error Connect 111"};
        if (!cleared)
            expected.push_back("raise Erreur socket asynchrone 111");
        EXPECT_EQ(log, expected);
        EXPECT_TRUE(socket.Active());

        UdpPeer late(port);
        ASSERT_TRUE(late.listening());
        EXPECT_EQ(socket.SendText("again"), 5);
        ASSERT_TRUE(late.waitFor(1));
        EXPECT_TRUE(late.received[0].bytes == "again");
        socket.SetActive(false);
        log.clear();
    }
}

// The kernel tells a refusal to whichever call comes first: a send that finds it has not sent
// its own datagram, which still goes, and the refusal is told once.
TEST_F(Udp, ARefusalFoundByASendIsToldAndThatSendsDatagramStillGoes)
{
    const quint16 port = UdpPortWithNobody();
    ASSERT_NE(port, 0);
    open(port);
    EXPECT_EQ(socket.SendText("refused"), 7);
    ASSERT_TRUE(refusalWaiting(socket));
    UdpPeer late(port);
    ASSERT_TRUE(late.listening());
    EXPECT_EQ(socket.SendText("sent"), 4);
    ASSERT_TRUE(late.waitFor(1));
    ASSERT_TRUE(logHas("error Connect 111"));
    QTest::qWait(20);
    ASSERT_EQ(late.received.size(), 1u);
    EXPECT_TRUE(late.received[0].bytes == "sent");
    EXPECT_EQ(log, (Log{"error Connect 111", "raise Erreur socket asynchrone 111"}));
    EXPECT_TRUE(socket.Active());
}

// Only numeric addresses and ports that exist: anything else is a lookup error once SetActive
// has returned, and nothing is sent.
TEST_F(Udp, ANameOrAPortOutOfRangeIsALookupErrorAndSendsNothing)
{
    struct Case {
        const char* address;
        int port;
    };
    for (const Case c :
        {Case{"localhost", peer.port()}, Case{"", peer.port()}, Case{"127.0.0.1", 65536}, Case{"127.0.0.1", -1}}) {
        SCOPED_TRACE(std::string(c.address) + ":" + std::to_string(c.port));
        log.clear();
        socket.SetAddress(c.address);
        socket.SetPort(c.port);
        socket.SetActive(true);
        EXPECT_EQ(log, Log{"lookup"});
        ASSERT_TRUE(logHas("error Lookup 113"));
        QTest::qWait(20);
        EXPECT_EQ(log, (Log{"lookup", "error Lookup 113", "raise Erreur socket asynchrone 113"}));
        EXPECT_FALSE(socket.Active());
        EXPECT_EQ(socket.SendText("x"), 0);
    }
    QTest::qWait(20);
    EXPECT_TRUE(peer.received.empty());
}

} // namespace
