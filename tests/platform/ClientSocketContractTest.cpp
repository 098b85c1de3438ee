// One set of cases run against every client socket the window or vantrel-cli may be given: the
// fake that window tests put in its place, the Qt socket against a QTcpServer on 127.0.0.1, and
// the UDP socket against a UDP peer of the test's. The cases are what the handlers rely on
// (platform/ClientSocket.h): the order of the events, sends while not connected, the bytes both
// ways, the close. A stream's own cases (the server closing, a refused connection) run on the
// fake and the Qt socket; the UDP socket's refusals are in QtUdpClientSocketTest.cpp.
#include "platform/QtClientSocket.h"
#include "platform/QtUdpClientSocket.h"
#include "tests/platform/Contrat.h"
#include "tests/support/EsclaveDefaillant.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/UdpPeer.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace vantrel;

namespace {

using Log = std::vector<std::string>;

// Spells an error kind for the log, so a case can compare a whole event as text, such as "error
// Connect 111". The switch has no default, which lets a compiler that checks enum switches point
// out an enumerator added later; "?" is left for a value outside the list.
const char* kindName(SocketErrorKind kind)
{
    switch (kind) {
    case SocketErrorKind::General:
        return "General";
    case SocketErrorKind::Send:
        return "Send";
    case SocketErrorKind::Receive:
        return "Receive";
    case SocketErrorKind::Connect:
        return "Connect";
    case SocketErrorKind::Disconnect:
        return "Disconnect";
    case SocketErrorKind::Accept:
        return "Accept";
    case SocketErrorKind::Lookup:
        return "Lookup";
    }
    return "?";
}

// Byte i holds the value i, so the string carries a zero byte and everything from 0x80 up, which
// code treating the data as C strings or as text would cut short or alter.
std::string everyByteValue()
{
    std::string bytes;
    // The counter is an int because an 8-bit one would wrap to 0 and never reach 256.
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

// A socket and the server at the other end, as one implementation sees them.
class SocketUnderTest {
public:
    virtual ~SocketUnderTest() = default;
    virtual ClientSocket& socket() = 0;
    // Names 127.0.0.1 and a port where a server listens.
    virtual void pointAtAServer() = 0;
    // The server takes the connection being made; says whether the socket is connected.
    virtual bool serverAccepts() = 0;
    virtual void serverSends(const std::string& bytes) = 0;
    // What has reached the server since the last call, once at least n bytes have (bounded).
    virtual std::string serverReceived(size_t n) = 0;
};

// A stream socket, with a connection that can be refused or closed by the server.
class StreamUnderTest : public SocketUnderTest {
public:
    // Names 127.0.0.1 and a port where nobody listens.
    virtual void pointAtNobody() = 0;
    // What the system does about a connection to a port where nobody listens.
    virtual void nobodyAnswers() = 0;
    virtual void serverCloses() = 0;
};

class Fake : public StreamUnderTest {
public:
    ClientSocket& socket() override { return socket_; }
    void pointAtAServer() override
    {
        socket_.SetAddress("127.0.0.1");
        socket_.SetPort(1502);
    }
    void pointAtNobody() override
    {
        socket_.SetAddress("127.0.0.1");
        socket_.SetPort(1503);
    }
    bool serverAccepts() override
    {
        socket_.Accept();
        return socket_.Active();
    }
    // ECONNREFUSED is 111 on Linux, the number the cases look for in the log.
    void nobodyAnswers() override { socket_.Fail(ECONNREFUSED, SocketErrorKind::Connect); }
    void serverSends(const std::string& bytes) override { socket_.Receive(bytes); }
    // Hands over what was sent and leaves the record empty, so the next call reports new bytes
    // only. There is nothing to wait for, hence the unused count.
    std::string serverReceived(size_t) override { return std::exchange(socket_.sent, {}); }
    void serverCloses() override { socket_.ServerClose(); }

private:
    FakeClientSocket socket_;
};

class Real : public StreamUnderTest {
public:
    ClientSocket& socket() override { return socket_; }
    void pointAtAServer() override
    {
        // Port 0 lets the system pick a free one, read back below. A server already listening is
        // kept, so a second call names the same port.
        ASSERT_TRUE(server_.isListening() || server_.listen(QHostAddress::LocalHost, 0));
        socket_.SetAddress("127.0.0.1");
        socket_.SetPort(server_.serverPort());
    }
    void pointAtNobody() override
    {
        // 0 is taken as no port found and fails the case here.
        const quint16 port = test::PortSansEcoute();
        ASSERT_NE(port, 0);
        socket_.SetAddress("127.0.0.1");
        socket_.SetPort(port);
    }
    bool serverAccepts() override
    {
        // The two ends learn of the connection separately, so both are awaited; with only the
        // client's side checked, there might be no pending connection to take yet.
        if (!QTest::qWaitFor([this] { return socket_.Active() && server_.hasPendingConnections(); }))
            return false;
        peer_.reset(server_.nextPendingConnection());
        return peer_ != nullptr;
    }
    // The system refuses the connection by itself; the error arrives while the case waits in the
    // event loop.
    void nobodyAnswers() override {}
    void serverSends(const std::string& bytes) override
    {
        peer_->write(bytes.data(), static_cast<qint64>(bytes.size()));
        peer_->flush();
    }
    std::string serverReceived(size_t n) override
    {
        // TCP may deliver the bytes in pieces, so each check adds what has come so far. If the
        // wait runs out, the partial string is returned and the case's comparison shows what is
        // missing.
        std::string received;
        (void)QTest::qWaitFor([&] {
            if (peer_)
                received += peer_->readAll().toStdString();
            return received.size() >= n;
        });
        return received;
    }
    void serverCloses() override { peer_->disconnectFromHost(); }

private:
    // Order matters: a socket from nextPendingConnection() is a child of its server, so peer_ must
    // be destroyed before server_, which being declared later ensures. Otherwise it would be
    // deleted twice.
    QTcpServer server_;
    std::unique_ptr<QTcpSocket> peer_;
    QtClientSocket socket_;
};

// Connected UDP: "connecting" binds the socket and fixes its peer, and the peer's datagrams
// carry the bytes.
class Udp : public SocketUnderTest {
public:
    ClientSocket& socket() override { return socket_; }
    void pointAtAServer() override
    {
        ASSERT_TRUE(peer_.listening());
        socket_.SetAddress("127.0.0.1");
        socket_.SetPort(peer_.port());
    }
    // Nobody to accept: bound, the socket is connected.
    bool serverAccepts() override
    {
        return QTest::qWaitFor([this] { return socket_.Active(); });
    }
    void serverSends(const std::string& bytes) override
    {
        peer_.sendTo(static_cast<quint16>(socket_.localPort()), QByteArray::fromStdString(bytes));
    }
    std::string serverReceived(size_t n) override
    {
        std::string received;
        (void)QTest::qWaitFor([&] {
            for (const test::UdpPeer::Datagram& d : std::exchange(peer_.received, {}))
                received += d.bytes.toStdString();
            return received.size() >= n;
        });
        return received;
    }

private:
    test::UdpPeer peer_;
    QtUdpClientSocket socket_;
};

template <class Under> class SocketContract : public test::ContratOuvert<Under> {
protected:
    void SetUp() override
    {
        test::ContratOuvert<Under>::SetUp();
        ClientSocket& s = socket();
        s.OnLookup = [this] { log.push_back("lookup"); };
        s.OnConnecting = [this] { log.push_back("connecting"); };
        s.OnConnect = [this] { log.push_back("connect"); };
        s.OnDisconnect = [this] { log.push_back("disconnect"); };
        s.OnRead = [this] { log.push_back("read"); };
        s.OnError = [this](SocketErrorKind kind, int& code) {
            log.push_back(std::string("error ") + kindName(kind) + " " + std::to_string(code));
            if (zeroTheCode)
                code = 0;
        };
        s.OnRaise = [this](const std::string& text) { log.push_back("raise " + text); };
    }
    ClientSocket& socket() { return this->subject->socket(); }
    void connect()
    {
        this->subject->pointAtAServer();
        socket().SetActive(true);
        ASSERT_TRUE(this->subject->serverAccepts());
        ASSERT_TRUE(socket().Active());
        log.clear();
    }
    bool logHas(const std::string& entry)
    {
        return QTest::qWaitFor([&] { return std::find(log.begin(), log.end(), entry) != log.end(); });
    }

    Log log;
    bool zeroTheCode = false;
};

class ClientSocketContract : public SocketContract<SocketUnderTest> {};
class StreamSocketContract : public SocketContract<StreamUnderTest> {};

TEST_P(ClientSocketContract, KeepsItsAddressAndPortAndStartsInactive)
{
    EXPECT_FALSE(socket().Active());
    socket().SetAddress("127.0.0.1");
    socket().SetPort(1502);
    EXPECT_EQ(socket().Address(), "127.0.0.1");
    EXPECT_EQ(socket().Port(), 1502);
    EXPECT_FALSE(socket().Active());
    EXPECT_TRUE(log.empty());
}

TEST_P(ClientSocketContract, ConnectingAnnouncesLookupThenConnectingThenConnect)
{
    subject->pointAtAServer();
    socket().SetActive(true);
    // Returned at once: the server has not been heard from yet.
    const Log before{"lookup", "connecting"};
    // How many events come before SetActive returns is left open: none, one or both. With one
    // entry the log must be just "lookup". This check also keeps the iterator below within
    // `before`.
    ASSERT_LE(log.size(), before.size());
    EXPECT_EQ(log, Log(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(log.size())));
    ASSERT_TRUE(subject->serverAccepts());
    ASSERT_TRUE(logHas("connect"));
    EXPECT_EQ(log, (Log{"lookup", "connecting", "connect"}));
    EXPECT_TRUE(socket().Active());
}

TEST_P(ClientSocketContract, StartingAgainWhileConnectedChangesNothing)
{
    connect();
    socket().SetActive(true);
    // Gives a late, unwanted event time to reach the log.
    QTest::qWait(20);
    EXPECT_TRUE(socket().Active());
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(socket().SendText("ab"), 2);
    EXPECT_EQ(subject->serverReceived(2), "ab");
}

TEST_P(ClientSocketContract, SendingWhileNotConnectedSendsNothingAndIsNoError)
{
    const uint8_t bytes[] = {0x00, 0x01};
    EXPECT_EQ(socket().SendText("ab"), 0);
    EXPECT_EQ(socket().SendBuf(bytes, 2), 0);
    // The same sends again on a socket that has been connected and closed, not just on a new one.
    connect();
    socket().SetActive(false);
    log.clear();
    EXPECT_EQ(socket().SendText("ab"), 0);
    EXPECT_EQ(socket().SendBuf(bytes, 2), 0);
    QTest::qWait(20);
    EXPECT_TRUE(log.empty());
}

TEST_P(ClientSocketContract, EveryByteValueGoesBothWaysExactly)
{
    connect();
    const std::string bytes = everyByteValue();
    // 100 and 156 bytes make up the 256, so one comparison covers both send functions and the
    // order between them.
    EXPECT_EQ(socket().SendText(bytes.substr(0, 100)), 100);
    EXPECT_EQ(socket().SendBuf(reinterpret_cast<const uint8_t*>(bytes.data()) + 100, 156), 156);
    EXPECT_EQ(subject->serverReceived(256), bytes);

    // Each read event has bytes waiting; reading as many as it says empties the socket.
    std::string read;
    int emptyReads = 0;
    // Replaces the logging handler. The bytes may come in several events, so each one appends its
    // share.
    socket().OnRead = [&] {
        const int waiting = socket().ReceiveLength();
        emptyReads += waiting == 0;
        std::string buffer(static_cast<size_t>(waiting), '\0');
        EXPECT_EQ(socket().ReceiveBuf(reinterpret_cast<uint8_t*>(buffer.data()), waiting), waiting);
        read += buffer;
    };
    subject->serverSends(bytes);
    ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() >= bytes.size(); }));
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(emptyReads, 0);
    EXPECT_EQ(socket().ReceiveLength(), 0);
}

TEST_P(ClientSocketContract, ClosingAnnouncesTheDisconnectionBeforeItReturns)
{
    connect();
    socket().SetActive(false);
    // Checked without running the event loop: the entry must already be there when SetActive
    // returns.
    EXPECT_EQ(log, Log{"disconnect"});
    EXPECT_FALSE(socket().Active());
    socket().SetActive(false);
    QTest::qWait(20);
    EXPECT_EQ(log, Log{"disconnect"});
}

TEST_P(ClientSocketContract, ClosingWhenNotConnectedAnnouncesNothing)
{
    socket().SetActive(false);
    QTest::qWait(20);
    EXPECT_TRUE(log.empty());
}

TEST_P(StreamSocketContract, TheServerClosingIsADisconnectionAndNoError)
{
    connect();
    subject->serverCloses();
    ASSERT_TRUE(logHas("disconnect"));
    QTest::qWait(20);
    EXPECT_EQ(log, Log{"disconnect"});
    EXPECT_FALSE(socket().Active());
}

// Nobody listens on the port: the error handler hears of it as a connection error with the
// system's number, and the socket layer raises it itself unless the handler clears the code.
TEST_P(StreamSocketContract, ARefusedConnectionIsAConnectErrorRaisedWithItsNumber)
{
    for (const bool cleared : {false, true}) {
        SCOPED_TRACE(cleared ? "code cleared by the handler" : "code left");
        log.clear();
        zeroTheCode = cleared;
        subject->pointAtNobody();
        socket().SetActive(true);
        subject->nobodyAnswers();
        ASSERT_TRUE(logHas("error Connect 111"));
        QTest::qWait(20);
        Log expected{"lookup", "connecting", "error Connect 111"};
        if (!cleared)
            expected.push_back("raise Erreur socket asynchrone 111");
        EXPECT_EQ(log, expected);
        EXPECT_FALSE(socket().Active());
    }
}

TEST_P(StreamSocketContract, AfterARefusedConnectionTheNextOneWorks)
{
    subject->pointAtNobody();
    socket().SetActive(true);
    subject->nobodyAnswers();
    ASSERT_TRUE(logHas("error Connect 111"));
    log.clear();
    connect();
    EXPECT_EQ(socket().SendText("ab"), 2);
    EXPECT_EQ(subject->serverReceived(2), "ab");
}

INSTANTIATE_TEST_SUITE_P(Every, ClientSocketContract,
    testing::Values(test::realisation<SocketUnderTest, Fake>("Fake"), test::realisation<SocketUnderTest, Real>("Qt"),
        test::realisation<SocketUnderTest, Udp>("Udp")),
    test::nomDeLaRealisation<SocketUnderTest>);
INSTANTIATE_TEST_SUITE_P(Every, StreamSocketContract,
    testing::Values(test::realisation<StreamUnderTest, Fake>("Fake"), test::realisation<StreamUnderTest, Real>("Qt")),
    test::nomDeLaRealisation<StreamUnderTest>);

} // namespace
