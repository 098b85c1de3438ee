/*
 * Holds what a client socket needs whatever its transport: checking the address, reporting errors,
 * and turning Qt's socket errors into errno values and error kinds. Derived sockets call
 * hostToConnect before connecting and reportError when a connection fails.
 */
#include "platform/QtSocketBase.h"

#include <QTimer>

#include <cerrno>

namespace vantrel {

QtSocketBase::QtSocketBase(QObject* parent)
    : QObject(parent)
{}

int QtSocketBase::SendText(const std::string& bytes)
{
    return SendBuf(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

std::string QtSocketBase::localAddress() const
{
    return socketQt().localAddress().toString().toStdString();
}

int QtSocketBase::localPort() const
{
    return socketQt().localPort();
}

std::optional<QHostAddress> QtSocketBase::hostToConnect()
{
    // QHostAddress parses numeric addresses only, so a name gives a null host. It is parsed before
    // OnLookup runs: an address set by that handler counts from the next attempt.
    const QHostAddress host(QString::fromStdString(address_));
    if (OnLookup)
        OnLookup();
    if (host.isNull() || port_ < 0 || port_ > 65535) {
        // With this object as context, the report is dropped if the socket is destroyed first.
        QTimer::singleShot(0, this, [this] { reportError(SocketErrorKind::Lookup, EHOSTUNREACH); });
        return std::nullopt;
    }
    return host;
}

void QtSocketBase::reportError(SocketErrorKind kind, int code)
{
    if (OnError)
        OnError(kind, code);
    if (code != 0 && OnRaise)
        OnRaise("Erreur socket asynchrone " + std::to_string(code));
}

int QtSocketBase::systemErrorNumber(QAbstractSocket::SocketError error)
{
    // Errors without a match become EIO, never 0, because reportError takes 0 as already handled.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return ECONNREFUSED;
    case QAbstractSocket::RemoteHostClosedError:
        return ECONNRESET;
    case QAbstractSocket::HostNotFoundError:
        return EHOSTUNREACH;
    case QAbstractSocket::SocketAccessError:
        return EACCES;
    case QAbstractSocket::SocketResourceError:
        return EMFILE;
    case QAbstractSocket::SocketTimeoutError:
        return ETIMEDOUT;
    case QAbstractSocket::NetworkError:
        return ENETUNREACH;
    case QAbstractSocket::AddressInUseError:
        return EADDRINUSE;
    case QAbstractSocket::UnsupportedSocketOperationError:
        return EAFNOSUPPORT;
    default:
        return EIO;
    }
}

SocketErrorKind QtSocketBase::errorKind(QAbstractSocket::SocketError error)
{
    // Time-outs and network errors count as connection failures even when they strike an
    // established connection.
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
        return SocketErrorKind::Connect;
    case QAbstractSocket::HostNotFoundError:
        return SocketErrorKind::Lookup;
    default:
        return SocketErrorKind::General;
    }
}

} // namespace vantrel
