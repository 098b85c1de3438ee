// Hex text to bytes over both real links, checked on what the peer actually receives.
#include "tests/support/Fenetre.h"
#include "tests/support/PairePty.h"
#include "widgets/ByteStreamView.h"

#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct HexCase {
    const char* name;
    std::string texte;
    std::string octets;
    bool refuse = false; // "(Terminal) Data non valide !!!" and nothing sent
};

std::string repete(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// What the terminal's "Hexa" send puts on the line for the text typed into the send memo.
const HexCase hexCases[] = {
    {"request", "0103000A0001", std::string("\x01\x03\x00\x0A\x00\x01", 6)},
    {"lower_case", "0103000a0001", std::string("\x01\x03\x00\x0A\x00\x01", 6)},
    {"blank_inside", "01 03", std::string("\x01\x03", 2)},
    {"spaced_request", "01 03 00 0A", std::string("\x01\x03\x00\x0A", 4)},
    {"tabs_and_line_breaks", "\t01\t03\n00 0A\n00\t01\n", std::string("\x01\x03\x00\x0A\x00\x01", 6)},
    {"odd_length", "ABC", "", true},
    {"blank_inside_a_pair", "01 0 3", "", true},
    {"not_hex", "01 03 00 GH", "", true},
    {"empty", "", ""},
    {"101_characters", repete("A5", 50) + "F", "", true},
    {"102_characters", repete("A5", 51), repete("\xA5", 51)},
    {"300_characters_spaced", repete("5A ", 150), repete("\x5A", 150)},
};

// Types the text into the send memo and sends it in hex, as the user does.
void envoyerHexa(FenetreReelle& t, const std::string& texte)
{
    t.cliquer("RadioButtonHexa");
    t.w<QPlainTextEdit>("MemoSend")->setPlainText(QString::fromStdString(texte));
    t.cliquer("ButtonSend");
}

std::vector<std::string> boites(const HexCase& c)
{
    return c.refuse ? std::vector<std::string>{"box: (Terminal) Data non valide !!!"} : std::vector<std::string>{};
}

class HexSerie : public testing::TestWithParam<HexCase> {};
class HexSocket : public testing::TestWithParam<HexCase> {};

TEST_P(HexSerie, TheTerminalSendsTheBytesTheTextSpells)
{
    const auto& c = GetParam();
    PairePty pty;
    FenetreReelle t;
    ASSERT_TRUE(t.connecterSerie(pty.chemin));
    envoyerHexa(t, c.texte);
    std::string recu = pty.lire(c.octets.size(), 2000);
    QTest::qWait(20);
    recu += pty.lire();
    EXPECT_EQ(recu, c.octets);
    EXPECT_EQ(t.dialogs.log, boites(c));
}

TEST_P(HexSocket, TheTerminalSendsTheBytesTheTextSpells)
{
    const auto& c = GetParam();
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    FenetreReelle t;
    ASSERT_TRUE(t.connecterSocket(server.serverPort()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections(); }));
    QTcpSocket* peer = server.nextPendingConnection();
    envoyerHexa(t, c.texte);
    QByteArray recu;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            recu += peer->readAll();
            return recu.size() >= static_cast<qsizetype>(c.octets.size());
        },
        2000));
    QTest::qWait(20);
    recu += peer->readAll();
    EXPECT_EQ(recu.toStdString(), c.octets);
    EXPECT_EQ(t.dialogs.log, boites(c));
    server.close();
}

INSTANTIATE_TEST_SUITE_P(
    Table, HexSerie, testing::ValuesIn(hexCases), [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(
    Table, HexSocket, testing::ValuesIn(hexCases), [](const auto& info) { return std::string(info.param.name); });

// The window with both real links open at once: the serial line on a pty, then the socket to
// a server on 127.0.0.1 whose end of the connection is `peer`.
struct DeuxLiens {
    PairePty pty;
    QTcpServer server;
    FenetreReelle t;
    QTcpSocket* peer = nullptr;

    void ouvrir()
    {
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        ASSERT_TRUE(t.connecterSerie(pty.chemin));
        t.cliquer("RadioButtonLiaisonSocket");
        t.f().SocketClient.SetAddress("127.0.0.1");
        t.f().SocketClient.SetPort(server.serverPort());
        t.f().SocketClient.SetActive(true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return t.socket.Active() && server.hasPendingConnections(); }));
        peer = server.nextPendingConnection();
    }
};

// The link operations themselves convert pairs from the start: the Modbus pages hand them
// frames they built, and the terminal hands them the pairs it kept.
TEST(EnvoiHexa, TheLinkOperationsSendEveryPairOfALongText)
{
    DeuxLiens liens;
    ASSERT_NO_FATAL_FAILURE(liens.ouvrir());
    auto& [pty, server, t, peer] = liens;

    EXPECT_TRUE(t.f().EnvoyerHexaSerie(repete("A5", 150) + "F"));
    EXPECT_TRUE(t.f().EnvoyerHexaSocket(repete("5a", 150) + "F"));
    std::string serie;
    QByteArray socket;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            serie += pty.lire();
            socket += peer->readAll();
            return serie.size() >= 150 && socket.size() >= 150;
        },
        2000));
    QTest::qWait(20);
    serie += pty.lire();
    socket += peer->readAll();
    EXPECT_EQ(serie, repete("\xA5", 150));
    EXPECT_EQ(socket.toStdString(), repete("\x5A", 150));
    server.close();
}

TEST(EnvoiFerme, SendsOnAClosedLinkReturnFalseButTheSocketTextSend)
{
    FenetreReelle t;
    EXPECT_FALSE(t.f().EnvoyerHexaSerie("0103"));
    EXPECT_FALSE(t.f().EnvoyerTexteSerie("AB"));
    EXPECT_FALSE(t.f().EnvoyerHexaSocket("0103"));
    EXPECT_TRUE(t.f().EnvoyerTexteSocket("AB"));
}

TEST(ReceptionReelle, BytesFromThePtyAndTheSocketLandInTheBufferAndTheViews)
{
    DeuxLiens liens;
    ASSERT_NO_FATAL_FAILURE(liens.ouvrir());
    auto& [pty, server, t, peer] = liens;
    t.f().EditAdrEsclaveModbus->setText("zz"); // keep the serial decoder from taking the bytes

    pty.ecrire(std::string("\x01\x41\x0D", 3));
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().MemoReceive->textLength() == 9; }));
    peer->write(QByteArray("\x00\xFF", 2));
    peer->flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().MemoReceive->textLength() == 15; }));
    EXPECT_EQ(t.f().MemoReceive->text(), "01 41 0D 00 FF ");
    EXPECT_EQ(t.f().MemoReceiveAscii->text(),
        QString::fromLatin1("\x01"
                            "A\r\xFF"));
    server.close();
}

} // namespace
