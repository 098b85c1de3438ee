// One set of cases run against every serial port the window may be given: the fake that window
// tests put in its place, and the Qt serial port on a pseudo-terminal pair. The cases are what
// the window relies on (platform/SerialPort.h); where the fake and the port disagree, window
// tests would pass against something the program never meets.
#include "platform/PlatformError.h"
#include "platform/QtSerialPort.h"
#include "tests/platform/Contrat.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/PairePty.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cerrno>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

using namespace vantrel;
using vantrel::test::PairePty;

namespace {

std::string everyByteValue()
{
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes.push_back(static_cast<char>(i));
    return bytes;
}

// A port and the world at the other end of its line, as one implementation sees it.
class PortUnderTest {
public:
    virtual ~PortUnderTest() = default;
    virtual SerialPort& port() = 0;
    // Names a device that opens; a new one at each call.
    virtual void pointAtADevice() = 0;
    // Names a device that does not exist.
    virtual void pointAtNothing() = 0;
    // The device's other end sends these bytes.
    virtual void peerSends(const std::string& bytes) = 0;
    // What has reached the other end since the last call, once at least n bytes have (bounded).
    virtual std::string peerReceived(size_t n) = 0;
    // The device goes away under the open port (a USB adapter pulled).
    virtual void deviceVanishes() = 0;

protected:
    void name(const std::string& device)
    {
        ComSettings s = port().Settings();
        s.port = device;
        port().SetSettings(s);
    }
};

class Fake : public PortUnderTest {
public:
    SerialPort& port() override { return port_; }
    void pointAtADevice() override
    {
        port_.failOpenWith = 0;
        name("/dev/fake" + std::to_string(++devices_));
    }
    void pointAtNothing() override
    {
        port_.failOpenWith = ENOENT;
        name("/dev/vantrel-no-such-port");
    }
    void peerSends(const std::string& bytes) override { port_.Receive(bytes); }
    std::string peerReceived(size_t) override { return std::exchange(port_.written, {}); }
    // A vanished device makes a port report errors over and over.
    void deviceVanishes() override
    {
        for (int i = 0; i < 3; ++i)
            port_.RaiseLineError(ceIO);
    }

private:
    FakeSerialPort port_;
    int devices_ = 0;
};

class Real : public PortUnderTest {
public:
    SerialPort& port() override { return port_; }
    void pointAtADevice() override
    {
        pairs_.push_back(std::make_unique<PairePty>());
        ASSERT_FALSE(pairs_.back()->chemin.empty());
        name(pairs_.back()->chemin);
    }
    void pointAtNothing() override { name("/dev/vantrel-no-such-port"); }
    void peerSends(const std::string& bytes) override { pairs_.back()->ecrire(bytes); }
    std::string peerReceived(size_t n) override { return pairs_.back()->lire(n); }
    void deviceVanishes() override { pairs_.back()->fermer(); }

private:
    // Declared before the port, so that the port is closed before its devices go.
    std::vector<std::unique_ptr<PairePty>> pairs_;
    QtSerialPort port_;
};

class SerialPortContract : public test::Contrat<PortUnderTest, Fake, Real> {
protected:
    SerialPort& port() { return subject->port(); }
    void open()
    {
        subject->pointAtADevice();
        port().SetConnected(true);
        ASSERT_TRUE(port().Connected());
    }
};

TEST_P(SerialPortContract, StartsClosedOnTheFirstPortAt9600EightNoneOne)
{
    EXPECT_FALSE(port().Connected());
    ComSettings expected;
    expected.port = defaultSerialPortName();
    EXPECT_EQ(port().Settings(), expected);
    EXPECT_EQ(expected.baudRate, 9600);
    EXPECT_EQ(expected.dataBits, 8);
}

TEST_P(SerialPortContract, OpeningOrClosingTwiceChangesNothingTheSecondTime)
{
    int errors = 0;
    port().OnError = [&](unsigned) { ++errors; };
    open();
    port().SetConnected(true);
    EXPECT_TRUE(port().Connected());
    EXPECT_EQ(port().WriteStr("ab"), 2);
    EXPECT_EQ(subject->peerReceived(2), "ab");
    port().SetConnected(false);
    port().SetConnected(false);
    EXPECT_FALSE(port().Connected());
    QTest::qWait(20);
    EXPECT_EQ(errors, 0);
}

TEST_P(SerialPortContract, APortThatCannotBeOpenedRaisesItsErrorNumberAndStaysClosed)
{
    subject->pointAtNothing();
    try {
        port().SetConnected(true);
        ADD_FAILURE() << "no error";
    } catch (const PlatformError& e) {
        EXPECT_STREQ(e.what(), "Unable to open com port (win error code: 2)");
    }
    EXPECT_FALSE(port().Connected());
    // And a port that exists opens afterwards.
    open();
}

TEST_P(SerialPortContract, EveryByteValueIsWrittenExactly)
{
    open();
    const std::string bytes = everyByteValue();
    EXPECT_EQ(port().WriteStr(bytes), 256);
    EXPECT_EQ(port().Write(reinterpret_cast<const uint8_t*>(bytes.data()) + 250, 6), 6);
    EXPECT_EQ(subject->peerReceived(262), bytes + bytes.substr(250));
}

// Each announcement counts the bytes waiting, and reading that many gets them all, in order.
TEST_P(SerialPortContract, ReceivedBytesAreAnnouncedWithTheirCountAndReadExactly)
{
    open();
    std::string read;
    std::vector<int> counts;
    port().OnRxChar = [&](int count) {
        counts.push_back(count);
        std::string buffer(static_cast<size_t>(count), '\0');
        EXPECT_EQ(port().Read(reinterpret_cast<uint8_t*>(buffer.data()), count), count);
        read += buffer;
    };
    const std::string bytes = everyByteValue();
    for (size_t at = 0; at < bytes.size(); at += 64) {
        subject->peerSends(bytes.substr(at, 64));
        ASSERT_TRUE(QTest::qWaitFor([&] { return read.size() >= at + 64; }));
    }
    EXPECT_EQ(read, bytes);
    for (int count : counts)
        EXPECT_GT(count, 0);
    uint8_t none[4];
    EXPECT_EQ(port().Read(none, 4), 0);
}

TEST_P(SerialPortContract, BytesLeftUnreadAreCountedAgainWithTheNextOnes)
{
    open();
    std::vector<int> counts;
    port().OnRxChar = [&](int count) { counts.push_back(count); };
    subject->peerSends("abc");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !counts.empty(); }));
    subject->peerSends("de");
    ASSERT_TRUE(QTest::qWaitFor([&] { return counts.back() == 5; })) << counts.back();
    std::string buffer(8, '\0');
    EXPECT_EQ(port().Read(reinterpret_cast<uint8_t*>(buffer.data()), 8), 5);
    EXPECT_EQ(buffer.substr(0, 5), "abcde");
}

TEST_P(SerialPortContract, AClosedPortWritesAndReadsNothing)
{
    const uint8_t bytes[] = {0x01, 0x03};
    uint8_t buffer[4];
    EXPECT_EQ(port().WriteStr("ab"), 0);
    EXPECT_EQ(port().Write(bytes, 2), 0);
    EXPECT_EQ(port().Read(buffer, 4), 0);
    open();
    port().SetConnected(false);
    EXPECT_EQ(port().WriteStr("ab"), 0);
    EXPECT_EQ(port().Write(bytes, 2), 0);
    EXPECT_EQ(port().Read(buffer, 4), 0);
    QTest::qWait(20);
    EXPECT_EQ(subject->peerReceived(0), "");
}

// A vanished device keeps failing: the handler hears of it once, may close the port from
// inside, and hears again only after the port has been opened anew.
TEST_P(SerialPortContract, ALineErrorIsReportedOnceUntilThePortIsOpenedAgain)
{
    std::vector<unsigned> errors;
    port().OnError = [&](unsigned bits) {
        errors.push_back(bits);
        port().SetConnected(false);
        EXPECT_FALSE(port().Connected());
    };
    open();
    subject->deviceVanishes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.empty(); }));
    QTest::qWait(100);
    EXPECT_EQ(errors, std::vector<unsigned>{ceIO});
    EXPECT_FALSE(port().Connected());

    open();
    subject->deviceVanishes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.size() == 2; }));
    EXPECT_FALSE(port().Connected());
}

TEST_P(SerialPortContract, ALineErrorLeftUnhandledLeavesThePortOpenAndQuietAfterward)
{
    int errors = 0;
    port().OnError = [&](unsigned) { ++errors; };
    open();
    subject->deviceVanishes();
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors > 0; }));
    QTest::qWait(100);
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(port().Connected());
    port().SetConnected(false);
    EXPECT_FALSE(port().Connected());
}

TEST_P(SerialPortContract, SettingsApplyAtOnceAndANewNameReopensOnTheNewDevice)
{
    open();
    ComSettings s = port().Settings();
    s.baudRate = 115200;
    s.parity = ComSettings::Parity::Even;
    s.stopBits = ComSettings::StopBits::Two;
    port().SetSettings(s);
    EXPECT_EQ(port().Settings(), s);
    EXPECT_TRUE(port().Connected());

    subject->pointAtADevice();
    EXPECT_TRUE(port().Connected());
    EXPECT_NE(port().Settings().port, s.port);
    EXPECT_EQ(port().Settings().baudRate, 115200);
    EXPECT_EQ(port().WriteStr("\x01\x03"), 2);
    EXPECT_EQ(subject->peerReceived(2), "\x01\x03");
}

TEST_P(SerialPortContract, ANewNameThatCannotBeOpenedRaisesAndLeavesThePortClosed)
{
    open();
    EXPECT_THROW(subject->pointAtNothing(), PlatformError);
    EXPECT_FALSE(port().Connected());
    EXPECT_EQ(port().Settings().port, "/dev/vantrel-no-such-port");
}

TEST_P(SerialPortContract, SettingsOfAClosedPortWaitForTheOpen)
{
    subject->pointAtNothing();
    EXPECT_FALSE(port().Connected());
    subject->pointAtADevice();
    EXPECT_FALSE(port().Connected());
    port().SetConnected(true);
    EXPECT_TRUE(port().Connected());
}

INSTANTIATE_TEST_SUITE_P(
    Every, SerialPortContract, testing::Values(test::Kind::Fake, test::Kind::Real), test::nomDuCas);

} // namespace
