// The terminal page and the receive paths, over fake components.
#include "tests/support/Fenetre.h"
#include "tests/support/Rtu.h"
#include "widgets/ByteStreamView.h"

#include <QCheckBox>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <optional>

using namespace vantrel;
using vantrel::test::FausseFenetre;

namespace {

struct SendCase {
    const char* name;
    bool serie;
    bool hexa;
    const char* memo;
    std::string sent;
    // Serial link: NumeroTransaction advanced and entry 1 holding this request.
    std::optional<std::string> pending;
    bool refused = false; // the box "(Terminal) Data non valide !!!", nothing else
};

class TerminalSend : public testing::TestWithParam<SendCase> {};

TEST_P(TerminalSend, SendsTheMemoAndNumbersOnlyOnTheSerialLink)
{
    const auto& c = GetParam();
    FausseFenetre t;
    t.connecter(c.serie);
    if (c.hexa)
        t.cliquer("RadioButtonHexa");
    t.w<QPlainTextEdit>("MemoSend")->setPlainText(QString::fromUtf8(c.memo));
    t.cliquer("ButtonSend");

    EXPECT_EQ(c.serie ? t.comPort.written : t.socket.sent, c.sent);
    EXPECT_EQ(c.serie ? t.socket.sent : t.comPort.written, "");
    EXPECT_EQ(t.memo("MemoSend"), QString::fromUtf8(c.memo));
    if (c.pending) {
        EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0001");
        EXPECT_EQ(t.f().etat.TransactionsEnCours[0], (Transaction{"0x0001", *c.pending}));
    } else {
        EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0000");
        EXPECT_EQ(t.f().etat.TransactionsEnCours[0], Transaction{});
    }
    // No response timer guards a terminal send.
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_EQ(t.dialogs.log,
        c.refused ? std::vector<std::string>{"box: (Terminal) Data non valide !!!"} : std::vector<std::string>{});
}

const std::string requete("\x01\x03\x00\x0A", 4);

INSTANTIATE_TEST_SUITE_P(Table, TerminalSend,
    testing::Values(SendCase{"serial_ascii", true, false, "AB", "AB", "AB"},
        SendCase{"serial_ascii_empty", true, false, "", "", ""},
        SendCase{"serial_ascii_two_lines", true, false, "AB\nC D", "AB\r\nC D", "AB\r\nC D"},
        SendCase{"serial_ascii_not_hex", true, false, "GHIJ", "GHIJ", "GHIJ"},
        SendCase{"serial_hexa", true, true, "010300000001840A", std::string("\x01\x03\x00\x00\x00\x01\x84\x0A", 8),
            "010300000001840A"},
        // Blanks, tabs and line breaks between pairs are left out, also from the pending request.
        SendCase{"serial_hexa_spaced", true, true, "01 03 00 0A", requete, "0103000A"},
        SendCase{"serial_hexa_tabs_and_lines", true, true, "\t01\t03\n00 0a \n", std::string("\x01\x03\x00\x0A", 4),
            "0103000a"},
        SendCase{"serial_hexa_blanks_only", true, true, " \n ", "", ""},
        // Text that does not spell whole bytes sends nothing and leaves the number and entry 1.
        SendCase{"serial_hexa_odd", true, true, "01 03 0", "", std::nullopt, true},
        SendCase{"serial_hexa_blank_inside_a_pair", true, true, "01 0 3", "", std::nullopt, true},
        SendCase{"serial_hexa_not_hex", true, true, "01 03 GH", "", std::nullopt, true},
        SendCase{"serial_hexa_prefix", true, true, "0x01", "", std::nullopt, true},
        SendCase{"serial_hexa_accent", true, true, "01 é3", "", std::nullopt, true},
        SendCase{"socket_ascii", false, false, "AB", "AB", std::nullopt},
        SendCase{"socket_ascii_two_lines", false, false, "AB\nCD", "AB\r\nCD", std::nullopt},
        SendCase{"socket_hexa", false, true, "0103", std::string("\x01\x03", 2), std::nullopt},
        SendCase{"socket_hexa_spaced", false, true, "01 03\t00\n0A", requete, std::nullopt},
        SendCase{"socket_hexa_empty", false, true, "", "", std::nullopt},
        SendCase{"socket_hexa_odd", false, true, "010", "", std::nullopt, true},
        SendCase{"socket_hexa_not_hex", false, true, "01-03", "", std::nullopt, true}),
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
    EXPECT_EQ(t.f().MemoReceiveAscii->text(),
        QString::fromLatin1("\x01"
                            "A\r"));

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
    EXPECT_EQ(t.f().MemoReceiveAscii->text(),
        QString::fromLatin1("\x01"
                            "A\r\x7F"));
    t.w<QCheckBox>("CheckBoxIntervalModbusTCP")->setChecked(true);
    t.socket.Receive("Z");
    EXPECT_EQ(t.f().MemoReceive->text(), "01 41 0D 00 7F ");
}

// More than the 256-byte serial read buffer in one event: read in pieces, nothing lost.
TEST(Receive, ManySerialBytesInOneEventAllReachTheBufferInOrder)
{
    FausseFenetre t;
    t.connecterSerie();
    // A read of 127 registers is answered with 259 bytes; every register holds a different
    // value, so a piece lost, doubled or out of order shows in the buffer.
    t.remplir(vantrel::test::Formulaire::serie(), {vantrel::test::Lecture03, "0000", "127"});
    t.cliquer("Button1TrameModbus");
    ASSERT_EQ(t.comPort.written, std::string("\x01\x03\x00\x00\x00\x7F\x04\x2A", 8));
    QByteArray reponse = QByteArray::fromHex("0103FE");
    QStringList lignes;
    for (int r = 0; r < 127; ++r) {
        const int valeur = (r * 0x0107) & 0xFFFF;
        reponse.append(static_cast<char>(valeur >> 8));
        reponse.append(static_cast<char>(valeur & 0xFF));
        lignes << QString::asprintf("(0x%04X) - 0x%04X", r, valeur);
    }
    reponse = vantrel::test::avecCrc(reponse);
    ASSERT_EQ(reponse.size(), 259);

    // All but the last byte in one event: the decoder waits for the last one, so the buffer
    // holds every byte received, in order.
    const QByteArray debut = reponse.left(258);
    t.comPort.Receive(debut.toStdString());
    EXPECT_TRUE(t.comPort.input.empty());
    EXPECT_EQ(t.f().etat.TamponReception, debut.toHex().toUpper().toStdString());
    EXPECT_EQ(t.recu(), QString::fromLatin1(debut.toHex(' ').toUpper() + ' '));
    EXPECT_EQ(t.memo("MemoResultatModbus"), "");

    // The last byte completes it: its CRC covers them all.
    t.comPort.Receive(reponse.right(1).toStdString());
    EXPECT_EQ(t.lignes("MemoResultatModbus"), lignes);
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "");
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0], Transaction{});
    EXPECT_EQ(t.f().etat.TamponReception, "");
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
    t.f().etat.TransactionsEnCours[0] = Transaction{"0x0001", "000100000006010300000001", false, Page::ModbusTCP};
    t.comPort.Receive(std::string("\x00", 1));
    t.socket.Receive("\x01");
    EXPECT_EQ(t.f().etat.TamponReception, "0001");
}

// A chatty device: each receive view keeps the newest 16 MiB, the older bytes leaving from
// the top; the decoders still see every byte, and "Effacer reception" still empties both.
TEST(Receive, EachViewKeepsItsNewestSixteenMebibytes)
{
    constexpr qsizetype kGardes = 16 * 1024 * 1024;
    constexpr qsizetype kMorceau = 1024 * 1024;
    FausseFenetre t;
    t.connecterSocket();
    auto octet = [](qsizetype i) { return static_cast<char>(1 + (i + i / 251) % 255); };
    std::string morceau(static_cast<size_t>(kMorceau), '\0');
    qsizetype total = 0;
    for (int n = 0; n < 17; ++n) {
        for (qsizetype i = 0; i < kMorceau; ++i)
            morceau[static_cast<size_t>(i)] = octet(total + i);
        t.socket.Receive(morceau);
        total += kMorceau;
    }
    // And a few more, so that what left is not a whole number of chunks.
    t.socket.Receive(std::string{octet(total), octet(total + 1), octet(total + 2)});
    total += 3;

    ByteStreamView* hexa = t.f().MemoReceive;
    ByteStreamView* ascii = t.f().MemoReceiveAscii;
    EXPECT_EQ(hexa->textLength(), 3 * kGardes);
    EXPECT_EQ(ascii->textLength(), kGardes);
    auto attendus = [&](qsizetype debut, int n) {
        QString hex;
        QString latin;
        for (qsizetype i = debut; i < debut + n; ++i) {
            hex += QString::asprintf("%02X ", static_cast<uint8_t>(octet(i)));
            latin += QChar(static_cast<uint8_t>(octet(i)));
        }
        return std::pair{hex, latin};
    };
    const auto [hexDebut, asciiDebut] = attendus(total - kGardes, 4);
    hexa->setSelection(0, 12);
    ascii->setSelection(0, 4);
    EXPECT_EQ(hexa->selectedText(), hexDebut);
    EXPECT_EQ(ascii->selectedText(), asciiDebut);
    const auto [hexFin, asciiFin] = attendus(total - 4, 4);
    hexa->setSelection(hexa->textLength() - 12, hexa->textLength());
    ascii->setSelection(ascii->textLength() - 4, ascii->textLength());
    EXPECT_EQ(hexa->selectedText(), hexFin);
    EXPECT_EQ(ascii->selectedText(), asciiFin);
    EXPECT_EQ(t.f().etat.CompteurErreurs, 0);

    t.cliquer("ButtonClearMemoReceive");
    EXPECT_EQ(hexa->textLength(), 0);
    EXPECT_EQ(ascii->textLength(), 0);
    t.socket.Receive("AB");
    EXPECT_EQ(hexa->text(), "41 42 ");
    EXPECT_EQ(ascii->text(), "AB");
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
