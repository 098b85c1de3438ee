// The terminal page and the receive paths, over fake components.
#include "tests/support/Fenetre.h"
#include "terminal/ByteStreamView.h"

#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::FausseFenetre;

namespace {

struct SendCase {
    const char* name;
    bool serie;
    bool hexa;
    const char* memo;
    std::string sent;
    bool numbered; // NumeroTransaction advanced and entry 1 written
};

class TerminalSend : public testing::TestWithParam<SendCase> {};

TEST_P(TerminalSend, SendsTheMemoAsTypedAndNumbersOnlyOnTheSerialLink)
{
    const auto& c = GetParam();
    FausseFenetre t;
    if (c.serie)
        t.connecterSerie();
    else
        t.connecterSocket();
    if (c.hexa)
        t.cliquer("RadioButtonHexa");
    t.w<QPlainTextEdit>("MemoSend")->setPlainText(QString::fromUtf8(c.memo));
    t.cliquer("ButtonSend");

    EXPECT_EQ(c.serie ? t.comPort.written : t.socket.sent, c.sent);
    EXPECT_EQ(c.serie ? t.socket.sent : t.comPort.written, "");
    EXPECT_EQ(t.memo("MemoSend"), QString::fromUtf8(c.memo));
    if (c.numbered) {
        EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0001");
        const std::string texte = QString::fromUtf8(c.memo).replace("\n", "\r\n").toStdString();
        EXPECT_EQ(t.f().etat.TransactionsEnCours[0], (Transaction{"0x0001", texte}));
    } else {
        EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0000");
        EXPECT_EQ(t.f().etat.TransactionsEnCours[0], Transaction{});
    }
    // No response timer guards a terminal send, and nothing is shown.
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_TRUE(t.dialogs.log.empty());
}

INSTANTIATE_TEST_SUITE_P(Table, TerminalSend, testing::Values(
    SendCase{"serial_ascii", true, false, "AB", "AB", true},
    SendCase{"serial_ascii_empty", true, false, "", "", true},
    SendCase{"serial_ascii_two_lines", true, false, "AB\nC D", "AB\r\nC D", true},
    SendCase{"serial_hexa", true, true, "010300000001840A", std::string("\x01\x03\x00\x00\x00\x01\x84\x0A", 8), true},
    SendCase{"serial_hexa_blank_and_odd", true, true, "01 03", std::string("\x01\x00", 2), true},
    SendCase{"serial_hexa_two_lines", true, true, "01\n03", std::string("\x01\x00\x03", 3), true},
    SendCase{"socket_ascii", false, false, "AB", "AB", false},
    SendCase{"socket_ascii_two_lines", false, false, "AB\nCD", "AB\r\nCD", false},
    SendCase{"socket_hexa", false, true, "0103", std::string("\x01\x03", 2), false},
    SendCase{"socket_hexa_empty", false, true, "", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalSendClosed, SerialSendOnAClosedPortStillNumbersEntryOne)
{
    FausseFenetre t;
    t.w<QPlainTextEdit>("MemoSend")->setPlainText("AB");
    t.cliquer("ButtonSend");
    EXPECT_EQ(t.comPort.written, "");
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0001");
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0], (Transaction{"0x0001", "AB"}));
}

TEST(Receive, EchoesEachByteUnlessTheCycleBoxIsChecked)
{
    FausseFenetre t;
    t.connecterSerie();
    t.comPort.Receive(std::string("\x01\x41\x0D", 3));
    EXPECT_EQ(t.f().etat.TamponReception, "01410D");
    EXPECT_EQ(t.f().MemoReceive->text(), "01 41 0D ");
    EXPECT_EQ(t.f().MemoReceiveAscii->text(), QString::fromLatin1("\x01" "A\r"));

    t.w<QCheckBox>("CheckBoxIntervalModbus")->setChecked(true);
    t.f().etat.TamponReception.clear();
    t.comPort.Receive(std::string("\x02", 1));
    EXPECT_EQ(t.f().etat.TamponReception, "02");
    EXPECT_EQ(t.f().MemoReceive->text(), "01 41 0D ");

    // The socket's echo follows its own page's cycle box.
    t.cliquer("RadioButtonLiaisonSocket");
    t.socket.SetActive(true);
    t.socket.Accept();
    t.f().etat.TamponReception.clear();
    t.socket.Receive(std::string("\x00\x7F", 2));
    EXPECT_EQ(t.f().MemoReceive->text(), "01 41 0D 00 7F ");
    EXPECT_EQ(t.f().MemoReceiveAscii->text(), QString::fromLatin1("\x01" "A\r\x7F"));
    t.w<QCheckBox>("CheckBoxIntervalModbusTCP")->setChecked(true);
    t.socket.Receive("Z");
    EXPECT_EQ(t.f().MemoReceive->text(), "01 41 0D 00 7F ");
}

TEST(Receive, ManySerialBytesInOneEventAllReachTheBufferInOrder)
{
    FausseFenetre t;
    t.connecterSerie();
    std::string bytes;
    QString spaced;
    for (int i = 0; i < 1000; ++i) {
        bytes.push_back(static_cast<char>(i * 7));
        spaced += QString::asprintf("%02X ", (i * 7) & 0xFF);
    }
    // More than the 256-byte serial buffer in one event: read in pieces, nothing lost.
    t.comPort.Receive(bytes);
    EXPECT_TRUE(t.comPort.input.empty());
    EXPECT_EQ(t.f().MemoReceive->text(), spaced);
}

TEST(Receive, ASocketReadWithNothingWaitingCallsNoDecoder)
{
    FausseFenetre t;
    t.connecterSocket();
    // A front the Modbus/TCP decoder would throw away (protocol identifier not 0000).
    t.f().etat.TamponReception = "0001000100060103";
    t.socket.Receive("");
    EXPECT_EQ(t.f().etat.TamponReception, "0001000100060103");
    t.socket.Receive(std::string("\x00", 1));
    EXPECT_EQ(t.f().etat.TamponReception, "");
}

TEST(Receive, BothLinksFillTheSameBuffer)
{
    FausseFenetre t;
    t.connecterSerie();
    t.cliquer("RadioButtonLiaisonSocket");
    t.socket.SetActive(true);
    t.socket.Accept();
    // Together the two bytes may start the answer to a pending Modbus/TCP frame, so the
    // decoders keep them.
    t.f().etat.TransactionsEnCours[0] = Transaction{"0x0001", "000100000006010300000001"};
    t.comPort.Receive(std::string("\x00", 1));
    t.socket.Receive("\x01");
    EXPECT_EQ(t.f().etat.TamponReception, "0001");
}

TEST(TerminalClear, ClearsTheViewsButNotTheReceiveBufferAndTheSendMemoSeparately)
{
    FausseFenetre t;
    t.connecterSerie();
    t.comPort.Receive("AB");
    t.w<QPlainTextEdit>("MemoSend")->setPlainText("x");
    t.cliquer("ButtonClearMemoReceive");
    EXPECT_EQ(t.f().MemoReceive->text(), "");
    EXPECT_EQ(t.f().MemoReceiveAscii->text(), "");
    EXPECT_EQ(t.f().etat.TamponReception, "4142");
    EXPECT_EQ(t.memo("MemoSend"), "x");
    t.cliquer("ButtonClearMemoSend");
    EXPECT_EQ(t.memo("MemoSend"), "");
}

} // namespace
