// The link controller alone, over the fake port and socket: no window around it.
#include "link/LinkController.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeSerialPort.h"

#include <QLoggingCategory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The controller with what it tells the window, in order, wired to the fakes' events as the
// window wires them.
struct Banc {
    // Members are built in declaration order, so the state, port and socket must stay above the
    // link, which is constructed from them.
    Etat etat;
    FakeSerialPort port;
    FakeClientSocket socket;
    LinkController link{etat, port, socket};
    std::vector<std::string> journal;
    // Texts passed to the message callback of toggle(), kept apart from the journal: their order
    // relative to the signals is not recorded.
    std::vector<std::string> boites;
    // Only the size of each received piece is kept; the bytes themselves are checked in
    // TamponReception.
    std::vector<int> pieces;

    Banc()
    {
        // The lambdas capture this, so a Banc must stay where it was built: a copy or move would
        // leave them writing to the old object.
        QObject::connect(
            &link, &LinkController::statusChanged, [this](const QString& s) { journal.push_back(s.toStdString()); });
        QObject::connect(&link, &LinkController::opened,
            [this](bool serial) { journal.push_back(serial ? "opened serial" : "opened socket"); });
        QObject::connect(&link, &LinkController::closed, [this] { journal.push_back("closed"); });
        QObject::connect(&link, &LinkController::lost, [this] { journal.push_back("lost"); });
        QObject::connect(&link, &LinkController::received,
            [this](QByteArrayView bytes) { pieces.push_back(static_cast<int>(bytes.size())); });
        // The fake socket reports its progress through these callbacks. Relayed to the link, they
        // produce the lookup and connecting statuses and the final "opened socket".
        socket.OnLookup = [this] { link.socketLookup(); };
        socket.OnConnecting = [this] { link.socketConnecting(); };
        socket.OnConnect = [this] { link.socketConnected(); };
    }
    // The default address is valid, so a test that only needs an open link can call toggle() bare.
    // Without selectSocket() first, the same call opens the serial port.
    ChampSocket toggle(const AdresseSocket& adresse = {{"127", "0", "0", "1"}, "1502"})
    {
        return link.toggle(adresse, [this](const std::string& m) { boites.push_back(m); });
    }
};

TEST(LinkController, TheSocketOpensAfterItsStatusSaysSoAndClosesOnTheSecondToggle)
{
    Banc b;
    b.link.selectSocket();
    EXPECT_EQ(b.toggle(), ChampSocket::Aucun);
    // The socket's own progress comes after the controller's first status, not before it.
    EXPECT_THAT(b.journal,
        ElementsAre("(socket) - Préparation de la connection", "(socket) - Recherche du serveur",
            "(socket) - Connection en cours ...", "opened socket"));
    // The four address parts are joined with dots and the port text becomes a number.
    EXPECT_EQ(b.socket.Address(), "127.0.0.1");
    EXPECT_EQ(b.socket.Port(), 1502);
    EXPECT_EQ(b.etat.EtatConnexion, 1);
    // Emptied so that the next check sees the events of the second toggle alone.
    b.journal.clear();
    b.toggle();
    EXPECT_THAT(b.journal, ElementsAre("closed"));
    EXPECT_EQ(b.socket.deactivations, 1);
    EXPECT_EQ(b.etat.EtatConnexion, 0);
}

TEST(LinkController, ARefusedAddressNamesTheFieldToEmptyAndOpensNothing)
{
    Banc b;
    b.link.selectSocket();
    // The fourth part, "1000", is above 255, the highest value of an IPv4 part, so the result
    // names Ip4.
    EXPECT_EQ(b.toggle({{"127", "0", "0", "1000"}, "502"}), ChampSocket::Ip4);
    EXPECT_THAT(b.boites, ElementsAre("Entrez une adresse Ip valide !!!"));
    EXPECT_THAT(b.journal, IsEmpty());
    EXPECT_EQ(b.socket.activations, 0);
    EXPECT_EQ(b.etat.EtatConnexion, 0);
}

TEST(LinkController, ALineErrorClosesThePortAndTheLinkIsLost)
{
    Banc b;
    b.toggle();
    ASSERT_TRUE(b.port.Connected());
    // A line error ends in "lost", where a closing asked for by the user ends in "closed".
    b.link.serialError();
    EXPECT_THAT(
        b.journal, ElementsAre("(série) - Connecté", "opened serial", "(série) - Erreur a la connection", "lost"));
    EXPECT_FALSE(b.port.Connected());
    EXPECT_EQ(b.etat.EtatConnexion, 0);
}

TEST(LinkController, SerialBytesReachTheBufferInBufferSizedPiecesEchoedOnlyWhenAsked)
{
    Banc b;
    b.toggle();
    ASSERT_TRUE(b.port.Connected());
    std::string octets;
    // The cast keeps the low eight bits, so the values start again at 0 every 256 bytes. The last
    // four, 596 to 599, become 84 to 87, which is 54555657 in hex.
    for (int i = 0; i < 600; ++i)
        octets += static_cast<char>(i);
    b.port.input = octets;
    b.link.readSerial(600, true);
    // 600 bytes are 256 + 256 + 88. The buffer holds two hex digits per byte, hence 1200
    // characters, with the last four bytes starting at 1192.
    EXPECT_THAT(b.pieces, ElementsAre(256, 256, 88));
    ASSERT_EQ(b.etat.TamponReception.size(), 1200u);
    EXPECT_EQ(b.etat.TamponReception.substr(0, 8), "00010203");
    EXPECT_EQ(b.etat.TamponReception.substr(1192), "54555657");
    b.pieces.clear();
    b.port.input = std::string("\x01\x83", 2);
    b.link.readSerial(2, false);
    // With the echo off no piece is announced, yet the bytes are still appended after the 1200
    // characters already there.
    EXPECT_THAT(b.pieces, IsEmpty());
    EXPECT_EQ(b.etat.TamponReception.substr(1200), "0183");
}

TEST(LinkController, ASocketReadWithNothingWaitingHasNothingToDecode)
{
    Banc b;
    EXPECT_FALSE(b.link.readSocket(true));
    // The explicit length is needed: built from the literal alone, the string would end at the
    // leading zero byte.
    b.socket.input = std::string("\x00\x01", 2);
    EXPECT_TRUE(b.link.readSocket(true));
    EXPECT_EQ(b.etat.TamponReception, "0001");
    EXPECT_THAT(b.pieces, ElementsAre(2));
}

// A Qt message handler is a plain function and cannot capture, so it reaches the running test's
// list through this pointer.
std::vector<std::string>* journalDesTraces = nullptr;

void tracer(QtMsgType, const QMessageLogContext& contexte, const QString& message)
{
    journalDesTraces->push_back(std::string(contexte.category) + " " + message.toStdString());
}

// Off unless asked for; then every piece sent or received, as hex: a device's escape codes
// never reach a terminal through the trace.
TEST(LinkController, FramesAreTracedAsHexOnceTheCategoryIsOn)
{
    Banc b;
    b.toggle();
    std::vector<std::string> traces;
    // Set before the handler goes in and cleared after it comes out, because tracer() dereferences
    // the pointer without a check.
    journalDesTraces = &traces;
    const QtMessageHandler avant = qInstallMessageHandler(tracer);
    // Written while the category is off: the expected list holds this text once, from the second
    // write.
    b.link.writeSerialText("\x1b[2J");
    QLoggingCategory::setFilterRules("vantrel.link.debug=true");
    b.link.writeSerialText("\x1b[2J");
    b.port.input = std::string("\x07\x00", 2);
    // The echo is off here, and the bytes read are traced all the same.
    b.link.readSerial(2, false);
    QLoggingCategory::setFilterRules({});
    // The filter rule has been withdrawn by now, so this write must add no line.
    b.link.writeSerialHex("0103");
    qInstallMessageHandler(avant);
    journalDesTraces = nullptr;
    EXPECT_THAT(traces, ElementsAre("vantrel.link serial out: 1B 5B 32 4A", "vantrel.link serial in: 07 00"));
}

} // namespace
