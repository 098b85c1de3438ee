#pragma once
// The client socket of Modbus/TCP over UDP: the calls and events of QtClientSocket over a
// connected UDP socket. Opening binds it and fixes its peer, and sends nothing: the connection
// is told from the event loop, as a stream socket's is. Each send is one datagram. Reads never
// run past the end of a datagram, and ReceiveDatagram gives the rest of one whole; OnRead comes
// again for each datagram the handler leaves waiting after taking the one before. Datagrams
// from any other address or port than the peer's are dropped (the kernel drops them for a
// connected socket; they are checked again here), and so are empty ones, which hold no byte to
// hand. A datagram the peer's system refuses (ICMP port unreachable) is told to OnError as a
// stream socket's errors are, Connect ECONNREFUSED; the socket stays open, since the next
// datagram may find someone listening.
#include "platform/QtSocketBase.h"

#include <QHostAddress>
#include <QUdpSocket>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel {

class QtUdpClientSocket : public QtSocketBase {
    Q_OBJECT
public:
    explicit QtUdpClientSocket(QObject* parent = nullptr);
    ~QtUdpClientSocket() override;

    bool Active() const override { return state_ == State::Connected; }
    void SetActive(bool active) override;
    // One datagram of the count bytes: the count when it left, 0 when the system took none.
    int SendBuf(const uint8_t* buffer, int count) override;
    // What is left of the datagram being read, else the next one's size; 0 when none waits.
    int ReceiveLength() override;
    // Up to count bytes of that datagram, never any of the next.
    int ReceiveBuf(uint8_t* buffer, int count) override;
    // The rest of that datagram, else the next one, whole; false (and empty) when none waits.
    bool ReceiveDatagram(std::vector<uint8_t>& datagram);

protected:
    const QAbstractSocket& socketQt() const override { return socket_; }

private:
    enum class State { Closed, Connecting, Connected };

    void close();
    void onConnected();
    void onStateChanged(QAbstractSocket::SocketState state);
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();
    // OnRead for each datagram waiting, while the handler takes them.
    void hand();
    // The peer's next datagram into datagram_; false when none waits.
    bool fetch();
    std::size_t unread() const { return size_ - offset_; }
    // Errors are told from the event loop, never inside SetActive, a send or a read of the
    // owner's; one at a time.
    void reportLater(SocketErrorKind kind, int code);

    QUdpSocket socket_;
    State state_ = State::Closed;
    // Counts the openings and closings: what waits for the event loop belongs to one of them.
    unsigned session_ = 0;
    bool errorWaiting_ = false;
    QHostAddress peer_;
    quint16 peerPort_ = 0;
    // The datagram being read: room for the largest, filled to size_, read up to offset_.
    std::vector<uint8_t> datagram_;
    std::size_t size_ = 0;
    std::size_t offset_ = 0;
    // Datagrams fetched so far, to tell a handler that took one from one that took nothing.
    uint64_t fetched_ = 0;
};

} // namespace vantrel
