#include "platform/QtUdpClientSocket.h"

#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <cstring>

#ifdef Q_OS_LINUX
#include <sys/socket.h>
#endif

namespace vantrel {

namespace {

// The largest UDP payload: 65535 bytes less the UDP header and IPv6's (IPv4's leaves 65507).
constexpr qint64 kLargestDatagram = 65527;

// The most datagrams handed in one read event: a peer that floods cannot hold the event loop.
constexpr int kReadsPerEvent = 64;

#ifdef Q_OS_LINUX
// What a connected UDP socket learns from an ICMP message about a datagram sent before.
bool aboutAnEarlierDatagram(int error)
{
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH;
}
#endif

} // namespace

QtUdpClientSocket::QtUdpClientSocket(QObject* parent)
    : QtSocketBase(parent)
    , datagram_(static_cast<std::size_t>(kLargestDatagram))
{
    connect(&socket_, &QAbstractSocket::connected, this, &QtUdpClientSocket::onConnected);
    connect(&socket_, &QAbstractSocket::stateChanged, this, &QtUdpClientSocket::onStateChanged);
    connect(&socket_, &QAbstractSocket::errorOccurred, this, &QtUdpClientSocket::onError);
    connect(&socket_, &QIODevice::readyRead, this, &QtUdpClientSocket::onReadyRead);
}

QtUdpClientSocket::~QtUdpClientSocket()
{
    socket_.disconnect(this);
    socket_.abort();
}

void QtUdpClientSocket::SetActive(bool active)
{
    if (!active) {
        close();
        return;
    }
    if (state_ != State::Closed || socket_.state() != QAbstractSocket::UnconnectedState)
        return;
    const std::optional<QHostAddress> host = hostToConnect();
    if (!host)
        return;
    state_ = State::Connecting;
    const unsigned session = ++session_;
    if (OnConnecting)
        OnConnecting();
    if (session != session_)
        return;
    peer_ = *host;
    peerPort_ = static_cast<quint16>(Port());
    socket_.connectToHost(peer_, peerPort_);
}

void QtUdpClientSocket::close()
{
    ++session_;
    errorWaiting_ = false;
    const bool wasConnected = state_ == State::Connected;
    state_ = State::Closed;
    size_ = offset_ = 0;
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        socket_.abort();
    if (wasConnected && OnDisconnect)
        OnDisconnect();
}

void QtUdpClientSocket::onConnected()
{
    // Qt binds and connects a UDP socket inside connectToHost.
    const unsigned session = session_;
    QTimer::singleShot(0, this, [this, session] {
        if (session != session_ || state_ != State::Connecting || socket_.state() != QAbstractSocket::ConnectedState)
            return;
        state_ = State::Connected;
        if (OnConnect)
            OnConnect();
        // Datagrams that came before the connection was told have had no read event of theirs.
        if (session == session_)
            hand();
    });
}

void QtUdpClientSocket::onStateChanged(QAbstractSocket::SocketState state)
{
    // Closed by Qt itself: the connection is over all the same.
    if (state == QAbstractSocket::UnconnectedState && state_ == State::Connected)
        close();
}

void QtUdpClientSocket::onError(QAbstractSocket::SocketError error)
{
    // What a read finds when no datagram is left.
    if (error == QAbstractSocket::TemporaryError || state_ == State::Closed)
        return;
    if (state_ == State::Connecting) {
        state_ = State::Closed;
        socket_.abort();
    }
    reportLater(errorKind(error), systemErrorNumber(error));
}

void QtUdpClientSocket::reportLater(SocketErrorKind kind, int code)
{
    if (errorWaiting_)
        return;
    errorWaiting_ = true;
    const unsigned session = session_;
    QTimer::singleShot(0, this, [this, session, kind, code] {
        if (session != session_)
            return;
        errorWaiting_ = false;
        reportError(kind, code);
    });
}

void QtUdpClientSocket::onReadyRead()
{
    // Before the connection is told, datagrams wait for it.
    if (state_ == State::Connected)
        hand();
}

void QtUdpClientSocket::hand()
{
    const unsigned session = session_;
    for (int i = 0; i < kReadsPerEvent; ++i) {
        if (unread() == 0 && !fetch())
            return;
        const std::size_t left = unread();
        const uint64_t fetched = fetched_;
        if (OnRead)
            OnRead();
        if (session != session_)
            return;
        // A handler that takes nothing is not called again for the same datagram until the next
        // read event: it reads when it can.
        if (fetched_ == fetched && unread() == left)
            return;
    }
    // The rest once the event loop has had its turn.
    QTimer::singleShot(0, this, [this, session] {
        if (session == session_ && state_ == State::Connected)
            hand();
    });
}

bool QtUdpClientSocket::fetch()
{
    size_ = offset_ = 0;
    if (socket_.state() != QAbstractSocket::ConnectedState)
        return false;
    // Never a peek before the read: peeking takes a refusal waiting on the socket and Qt drops
    // it, where a read reports it (errorOccurred, ConnectionRefusedError). A read also lets Qt
    // tell the next datagrams.
    for (int i = 0; i < kReadsPerEvent; ++i) {
        QHostAddress from;
        quint16 fromPort = 0;
        const qint64 n
            = socket_.readDatagram(reinterpret_cast<char*>(datagram_.data()), kLargestDatagram, &from, &fromPort);
        if (n < 0)
            return false;
        if (n == 0 || fromPort != peerPort_ || !from.isEqual(peer_, QHostAddress::TolerantConversion))
            continue;
        size_ = static_cast<std::size_t>(n);
        ++fetched_;
        return true;
    }
    return false;
}

int QtUdpClientSocket::SendBuf(const uint8_t* buffer, int count)
{
    if (!Active() || count <= 0)
        return 0;
#ifdef Q_OS_LINUX
    // Straight to the kernel, for its error number: Qt's write keeps it to itself.
    const int fd = static_cast<int>(socket_.socketDescriptor());
    const auto sendOnce
        = [&] { return ::send(fd, buffer, static_cast<std::size_t>(count), MSG_DONTWAIT | MSG_NOSIGNAL); };
    ssize_t sent = sendOnce();
    if (sent < 0 && aboutAnEarlierDatagram(errno)) {
        // The refusal of an earlier datagram, told on this send, which it stopped: an error of
        // its own, and this datagram goes now.
        reportLater(SocketErrorKind::Connect, errno);
        sent = sendOnce();
    }
#else
    // A refusal is then told by the next read only.
    const qint64 sent = socket_.write(reinterpret_cast<const char*>(buffer), count);
#endif
    return sent < 0 ? 0 : static_cast<int>(sent);
}

int QtUdpClientSocket::ReceiveLength()
{
    if (!Active() || (unread() == 0 && !fetch()))
        return 0;
    return static_cast<int>(unread());
}

int QtUdpClientSocket::ReceiveBuf(uint8_t* buffer, int count)
{
    if (!Active() || count <= 0 || (unread() == 0 && !fetch()))
        return 0;
    const std::size_t n = std::min(unread(), static_cast<std::size_t>(count));
    std::memcpy(buffer, datagram_.data() + offset_, n);
    offset_ += n;
    return static_cast<int>(n);
}

bool QtUdpClientSocket::ReceiveDatagram(std::vector<uint8_t>& datagram)
{
    datagram.clear();
    if (!Active() || (unread() == 0 && !fetch()))
        return false;
    const auto begin = datagram_.begin() + static_cast<std::ptrdiff_t>(offset_);
    datagram.assign(begin, datagram_.begin() + static_cast<std::ptrdiff_t>(size_));
    offset_ = size_;
    return true;
}

} // namespace vantrel
