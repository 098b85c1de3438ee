#pragma once
// A UDP peer of the test's own, on 127.0.0.1: every datagram that reaches it, whole, with the
// port it came from; it sends to any port of the same address.
#include <QByteArray>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QObject>
#include <QTest>
#include <QUdpSocket>

#include <cstddef>
#include <vector>

namespace vantrel::test {

class UdpPeer {
public:
    struct Datagram {
        QByteArray bytes;
        quint16 from = 0;
    };

    // On the port given, or on one the system picks.
    explicit UdpPeer(quint16 port = 0)
    {
        listening_ = socket_.bind(QHostAddress::LocalHost, port);
        QObject::connect(&socket_, &QIODevice::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QNetworkDatagram d = socket_.receiveDatagram();
                received.push_back({d.data(), static_cast<quint16>(d.senderPort())});
            }
        });
    }

    bool listening() const { return listening_; }
    quint16 port() const { return socket_.localPort(); }
    void sendTo(quint16 port, const QByteArray& datagram)
    {
        socket_.writeDatagram(datagram, QHostAddress::LocalHost, port);
    }
    // Once n datagrams have come in all (waits 5 s at most).
    bool waitFor(std::size_t n)
    {
        return QTest::qWaitFor([&] { return received.size() >= n; }, 5000);
    }

    std::vector<Datagram> received;

private:
    QUdpSocket socket_;
    bool listening_ = false;
};

// A port of 127.0.0.1 where nobody listens for UDP (free when asked).
inline quint16 UdpPortWithNobody()
{
    QUdpSocket probe;
    return probe.bind(QHostAddress::LocalHost, 0) ? probe.localPort() : 0;
}

} // namespace vantrel::test
