/*
 * Turns the signals of a QTcpSocket into the callbacks of the client socket interface.
 * wasConnected_ remembers that a connection was established, so that a failed attempt ends without
 * announcing a disconnection.
 */
#pragma once
#include "platform/QtSocketBase.h"

#include <QTcpSocket>

namespace vantrel {

class QtClientSocket : public QtSocketBase {
    Q_OBJECT
public:
    explicit QtClientSocket(QObject* parent = nullptr);
    ~QtClientSocket() override;

    bool Active() const override;
    void SetActive(bool active) override;
    int SendBuf(const uint8_t* buffer, int count) override;
    int ReceiveLength() override;
    int ReceiveBuf(uint8_t* buffer, int count) override;

protected:
    const QAbstractSocket& socketQt() const override { return socket_; }

private:
    void onStateChanged(QAbstractSocket::SocketState state);
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();

    QTcpSocket socket_;
    bool wasConnected_ = false;
    // OnRead is running, and it has sent something.
    bool readingNow_ = false;
    // Cleared before OnRead; still false afterwards, it lets Linux acknowledge at once.
    bool sentDuringRead_ = false;
};

} // namespace vantrel
