#pragma once
// What the plain and the TLS client sockets share over Qt: the address and port they are
// given, only ever numeric (no name is looked up anywhere), the errors they report and the
// system error numbers Qt's socket errors stand for, and this end of the connection.
#include "platform/ClientSocket.h"

#include <QAbstractSocket>
#include <QHostAddress>
#include <QObject>

#include <optional>
#include <string>

namespace vantrel {

class QtSocketBase : public QObject, public ClientSocket {
    Q_OBJECT
public:
    std::string Address() const override { return address_; }
    void SetAddress(const std::string& address) override { address_ = address; }
    int Port() const override { return port_; }
    void SetPort(int port) override { port_ = port; }
    int SendText(const std::string& bytes) override;

    // This end of the connection, numeric (for the headers of a capture); empty and 0 when
    // there is none.
    std::string localAddress() const;
    int localPort() const;
    // Why the last connection failed or was cut, in French, where the socket can say more
    // than a system error number (TLS); empty otherwise.
    virtual std::string failureReason() const { return {}; }

protected:
    explicit QtSocketBase(QObject* parent);
    virtual const QAbstractSocket& socketQt() const = 0;

    // Announces the lookup, then gives the address to connect to. A bad address or port gives
    // nothing and is reported as a lookup error once the caller has returned, like any other
    // failure.
    std::optional<QHostAddress> hostToConnect();
    // Tells OnError; unless the handler cleared the code, raises it as the socket layer's
    // own error.
    void reportError(SocketErrorKind kind, int code);
    static int systemErrorNumber(QAbstractSocket::SocketError error);
    static SocketErrorKind errorKind(QAbstractSocket::SocketError error);

private:
    std::string address_;
    int port_ = 0;
};

} // namespace vantrel
