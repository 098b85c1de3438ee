// The serial line of vantrel-cli opened only to listen (the bus monitor): its descriptor cannot
// write, nothing written through it reaches the line, and it reads what the line carries with
// the settings asked.
#include "platform/QtSerialLine.h"
#include "tests/support/PairePty.h"

#include <gtest/gtest.h>

#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace vantrel;
using vantrel::test::PairePty;

namespace {

TEST(QtSerialLineListenOnly, ReadsTheLineAndCannotWriteToIt)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    QtSerialLine ligne;
    ComSettings reglages;
    reglages.port = pty.chemin;
    reglages.baudRate = 19200;
    ligne.setListenOnly(true);
    ligne.SetSettings(reglages);
    ligne.SetConnected(true);
    ASSERT_TRUE(ligne.Connected());

    EXPECT_EQ(fcntl(ligne.handle(), F_GETFL) & O_ACCMODE, O_RDONLY);
    errno = 0;
    EXPECT_EQ(::write(ligne.handle(), "x", 1), -1);
    EXPECT_EQ(errno, EBADF);
    const uint8_t requete[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
    EXPECT_EQ(ligne.Write(requete, sizeof requete), 0);
    EXPECT_EQ(ligne.WriteStr("abc"), 0);

    termios t{};
    ASSERT_EQ(tcgetattr(ligne.handle(), &t), 0);
    EXPECT_EQ(cfgetispeed(&t), B19200);
    // Raw: the kernel echoes nothing back onto the line either.
    EXPECT_FALSE(t.c_lflag & ECHO);

    int annonces = 0;
    ligne.OnRxChar = [&](int n) { annonces += n; };
    pty.ecrire(std::string(reinterpret_cast<const char*>(requete), sizeof requete));
    EXPECT_TRUE(QTest::qWaitFor([&] { return annonces >= 8; }, 5000));
    uint8_t lus[16] = {};
    EXPECT_EQ(ligne.Read(lus, sizeof lus), 8);
    EXPECT_EQ(lus[5], 0x0A);

    // Once more after a settings change, which does not reopen the port.
    reglages.baudRate = 9600;
    ligne.SetSettings(reglages);
    EXPECT_EQ(ligne.Write(requete, sizeof requete), 0);
    QTest::qWait(50);
    EXPECT_EQ(pty.lire(), "");
}

// The same port left to write, as the runs open it: the mode is its own.
TEST(QtSerialLineListenOnly, AnOrdinaryLineStillWrites)
{
    PairePty pty;
    QtSerialLine ligne;
    ComSettings reglages;
    reglages.port = pty.chemin;
    ligne.SetSettings(reglages);
    ligne.SetConnected(true);
    ASSERT_TRUE(ligne.Connected());
    EXPECT_EQ(fcntl(ligne.handle(), F_GETFL) & O_ACCMODE, O_RDWR);
    EXPECT_EQ(ligne.WriteStr("abc"), 3);
    EXPECT_EQ(pty.lire(3), "abc");
}

} // namespace
