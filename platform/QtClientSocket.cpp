#include "platform/QtClientSocket.h"

#include <QScopedValueRollback>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace vantrel {

QtClientSocket::QtClientSocket(QObject* parent)
    : QtSocketBase(parent)
{
    connect(&socket_, &QAbstractSocket::stateChanged, this, &QtClientSocket::onStateChanged);
    connect(&socket_, &QAbstractSocket::errorOccurred, this, &QtClientSocket::onError);
    connect(&socket_, &QIODevice::readyRead, this, &QtClientSocket::onReadyRead);
}

QtClientSocket::~QtClientSocket()
{
    socket_.disconnect(this);
    socket_.abort();
}

bool QtClientSocket::Active() const
{
    return socket_.state() == QAbstractSocket::ConnectedState;
}

void QtClientSocket::SetActive(bool active)
{
    if (!active) {
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            socket_.abort();
        return;
    }
    if (socket_.state() != QAbstractSocket::UnconnectedState)
        return;
    const std::optional<QHostAddress> host = hostToConnect();
    if (host)
        socket_.connectToHost(*host, static_cast<quint16>(Port()));
}

int QtClientSocket::SendBuf(const uint8_t* buffer, int count)
{
    if (!Active() || count <= 0)
        return 0;
    sentDuringRead_ = sentDuringRead_ || readingNow_;
    int sent = 0;
#ifdef Q_OS_LINUX
    // Straight to the kernel while Qt holds nothing back, which keeps the order of the
    // bytes: Qt's own path switches its write notifier on and off around every write and
    // so wakes the event loop twice per request. Whatever the kernel does not take now,
    // and every error, goes the usual way, where Qt buffers it or reports it.
    if (socket_.bytesToWrite() == 0) {
        const ssize_t n = ::send(static_cast<int>(socket_.socketDescriptor()), buffer, static_cast<size_t>(count),
            MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent = static_cast<int>(n);
            if (sent == count)
                return sent;
        }
    }
#endif
    const qint64 written = socket_.write(reinterpret_cast<const char*>(buffer + sent), count - sent);
    socket_.flush();
    return sent + (written < 0 ? 0 : static_cast<int>(written));
}

int QtClientSocket::ReceiveLength()
{
    return static_cast<int>(std::min<qint64>(socket_.bytesAvailable(), INT32_MAX));
}

int QtClientSocket::ReceiveBuf(uint8_t* buffer, int count)
{
    if (count <= 0)
        return 0;
    const qint64 n = socket_.read(reinterpret_cast<char*>(buffer), count);
    return n < 0 ? 0 : static_cast<int>(n);
}

void QtClientSocket::onStateChanged(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::ConnectingState:
        if (OnConnecting)
            OnConnecting();
        break;
    case QAbstractSocket::ConnectedState: {
        wasConnected_ = true;
        // Requests are small and must leave at once.
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (OnConnect)
            OnConnect();
        break;
    }
    case QAbstractSocket::UnconnectedState:
        if (wasConnected_) {
            wasConnected_ = false;
            if (OnDisconnect)
                OnDisconnect();
        }
        break;
    default:
        break;
    }
}

void QtClientSocket::onError(QAbstractSocket::SocketError error)
{
    // A connection closed by the server is a disconnection, not an error.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return;
    reportError(errorKind(error), systemErrorNumber(error));
}

void QtClientSocket::onReadyRead()
{
    sentDuringRead_ = false;
    {
        const QScopedValueRollback<bool> reading(readingNow_, true);
        if (OnRead)
            OnRead();
    }
#ifdef Q_OS_LINUX
    // Acknowledge at once: a peer that keeps Nagle on would otherwise hold its next
    // answers until our delayed acknowledgement leaves. A request sent while the bytes were
    // handled has carried the acknowledgement already.
    if (!sentDuringRead_ && socket_.state() == QAbstractSocket::ConnectedState) {
        const int one = 1;
        ::setsockopt(static_cast<int>(socket_.socketDescriptor()), IPPROTO_TCP, TCP_QUICKACK, &one, sizeof one);
    }
#endif
}

} // namespace vantrel
