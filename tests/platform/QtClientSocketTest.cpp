// The real client socket against a QTcpServer on 127.0.0.1: what it sends arrives whole and
// in order, whether the kernel takes the bytes at once or Qt has to keep them for later.
#include "platform/QtClientSocket.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>
#include <string>

using namespace vantrel;

namespace {

TEST(QtClientSocketTest, BytesSentBackToBackArriveWholeAndInOrder)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QtClientSocket socket;
    socket.SetAddress("127.0.0.1");
    socket.SetPort(server.serverPort());
    socket.SetActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return socket.Active() && server.hasPendingConnections(); }, 5000));
    std::unique_ptr<QTcpSocket> peer(server.nextPendingConnection());
    ASSERT_TRUE(peer);

    std::string expected;
    auto sendFrames = [&](const char* tag) {
        for (int i = 0; i < 100; ++i) {
            const std::string frame = std::string(tag) + std::to_string(i) + ";";
            EXPECT_EQ(socket.SendText(frame), static_cast<int>(frame.size()));
            expected += frame;
        }
    };
    // Small frames the kernel takes at once; then, with nobody reading, far more than the
    // kernel buffers hold, so that the rest waits in Qt; then frames that must queue behind it.
    sendFrames("a");
    std::string big(32 << 20, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 7 + i / 4093);
    EXPECT_EQ(socket.SendBuf(reinterpret_cast<const uint8_t*>(big.data()), static_cast<int>(big.size())),
        static_cast<int>(big.size()));
    expected += big;
    sendFrames("b");

    QByteArray received;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            received += peer->readAll();
            return received.size() >= static_cast<qsizetype>(expected.size());
        },
        30000))
        << received.size() << " of " << expected.size() << " bytes arrived";
    // Compared as a whole so that a failure does not print 32 MB.
    EXPECT_TRUE(received == QByteArray::fromStdString(expected));
}

} // namespace
