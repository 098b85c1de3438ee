#pragma once
#include "platform/ClientSocket.h"

#include <QObject>
#include <QTcpSocket>

namespace vantrel {

class QtClientSocket : public QObject, public ClientSocket {
    Q_OBJECT
public:
    explicit QtClientSocket(QObject* parent = nullptr);
    ~QtClientSocket() override;

    std::string Address() const override { return address_; }
    void SetAddress(const std::string& address) override { address_ = address; }
    int Port() const override { return port_; }
    void SetPort(int port) override { port_ = port; }
    bool Active() const override;
    void SetActive(bool active) override;
    int SendText(const std::string& bytes) override;
    int SendBuf(const uint8_t* buffer, int count) override;
    int ReceiveLength() override;
    int ReceiveBuf(uint8_t* buffer, int count) override;

private:
    void onStateChanged(QAbstractSocket::SocketState state);
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void reportError(SocketErrorKind kind, int code);

    QTcpSocket socket_;
    std::string address_;
    int port_ = 0;
    bool wasConnected_ = false;
    // OnRead is running, and it has sent something.
    bool readingNow_ = false;
    bool sentDuringRead_ = false;
};

} // namespace vantrel
