// Connection and link errors over the real Qt socket (127.0.0.1) and serial port (pty).
#include "tests/support/Fenetre.h"
#include "tests/support/PairePty.h"

#include <QComboBox>
#include <QDialog>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <termios.h>

using namespace vantrel;
using namespace vantrel::test;

// The peer closing is an ordinary end, not an error: the title moves to "Déconnecté",
// EtatConnexion stays at 1 and no dialog opens. The refused connection tested next brings the
// state back to 0 instead.
TEST(SocketReel, ConnectsThenShowsTheServerClosing)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, so the test cannot collide with another listener;
    // serverPort() then gives the real number.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    FenetreReelle t;
    t.demarrerSocket(server.serverPort());
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().windowTitle() == "(socket) - Connecté"; }));
    const std::vector<QString> attendus{"(socket) - Préparation de la connection", "(socket) - Recherche du serveur",
        "(socket) - Connection en cours ...", "(socket) - Connecté"};
    // The whole list is compared, so a title that is missing, repeated or out of order fails, even
    // when the last one is right.
    EXPECT_EQ(t.titres, attendus);
    EXPECT_TRUE(t.socket.Active());

    // The client can be connected as soon as the kernel completes the handshake, before QTcpServer
    // has accepted. Each poll therefore gives the server up to 10 ms to take the connection;
    // without this, nextPendingConnection() could return null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.hasPendingConnections() || server.waitForNewConnection(10); }));
    QTcpSocket* peer = server.nextPendingConnection();
    ASSERT_NE(peer, nullptr);
    peer->disconnectFromHost();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().windowTitle() == "(socket) - Déconnecté"; }));
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
    EXPECT_TRUE(t.dialogs.errors.empty());
    server.close();
}

TEST(SocketReel, RefusedConnectionShowsTheErrorAndReturnsToNotConnected)
{
    // A port that was just free and is listened on by nobody.
    quint16 port = 0;
    {
        // The probe's destructor closes the listener at the end of this block. It must be gone
        // before demarrerSocket, or the connection would succeed.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    FenetreReelle t;
    t.demarrerSocket(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().etat.EtatConnexion == 0; }));
    EXPECT_EQ(t.f().windowTitle(), "(socket) - Erreur a la connection");
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Connection");
    // 111 is ECONNREFUSED on Linux, so this expectation is tied to that platform's numbering.
    EXPECT_EQ(t.dialogs.errors, std::vector<std::string>{"Erreur socket asynchrone 111"});
    EXPECT_TRUE(t.ongletVisible("TabSheetModbusTCP"));
}

TEST(SocketReel, AnAddressThatIsNotNumericFailsWithoutAnyLookup)
{
    FenetreReelle t;
    // 999 is above 255, so the four parts form no IPv4 address. The state is still 1 right after
    // the call, because the failure is only delivered once the event loop runs.
    t.demarrerSocket({"192", "168", "0", "999"}, "502");
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().etat.EtatConnexion == 0; }));
    EXPECT_EQ(t.f().windowTitle(), "(socket) - Erreur a la connection");
    ASSERT_EQ(t.dialogs.errors.size(), 1u);
    // rfind with position 0 is a prefix test: the message must start with this text, while the
    // error number after it is left open.
    EXPECT_EQ(t.dialogs.errors[0].rfind("Erreur socket asynchrone ", 0), 0u);
}

TEST(SerieReel, ConnectOnAPseudoTerminalThenTheOtherEndVanishes)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    FenetreReelle t;
    t.connecterSerie(pty.chemin);
    ASSERT_TRUE(t.comPort.Connected()) << (t.dialogs.errors.empty() ? "" : t.dialogs.errors[0]);
    EXPECT_EQ(t.f().windowTitle(), QString::fromUtf8("(série) - Connecté"));
    EXPECT_TRUE(t.ongletVisible("TabSheetModbus"));
    EXPECT_TRUE(t.ongletVisible("TabSheetTerminal"));
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);

    pty.fermer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().etat.EtatConnexion == 0; }));
    // Keeps the event loop running after the first error, so that a second report of the same loss
    // would appear in titres and break the count of 1 below.
    QTest::qWait(300);
    EXPECT_FALSE(t.comPort.Connected());
    EXPECT_EQ(t.f().windowTitle(), "(série) - Erreur a la connection");
    EXPECT_EQ(std::count(t.titres.begin(), t.titres.end(), QString("(série) - Erreur a la connection")), 1);
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Connection");
    EXPECT_TRUE(t.dialogs.errors.empty());
}

TEST(SerieReel, APortThatDoesNotExistRaisesTheOpenError)
{
    FenetreReelle t;
    t.connecterSerie("/dev/vantrel-no-such-port");
    EXPECT_EQ(t.dialogs.errors, std::vector<std::string>{"Unable to open com port (win error code: 2)"});
    EXPECT_FALSE(t.comPort.Connected());
    EXPECT_EQ(t.f().etat.EtatConnexion, 0);
}

TEST(SerieReel, SettingsApplyToAnOpenPortAndANewNameReopens)
{
    PairePty a, b;
    FenetreReelle t;
    t.connecterSerie(a.chemin);
    ASSERT_TRUE(t.comPort.Connected());
    ComSettings s = t.comPort.Settings();
    s.baudRate = 115200;
    t.comPort.SetSettings(s);
    // Only the speed differs here and the port name is the same, so the link must still be open
    // afterwards.
    EXPECT_TRUE(t.comPort.Connected());
    s.port = b.chemin;
    t.comPort.SetSettings(s);
    EXPECT_TRUE(t.comPort.Connected());
    // Bytes now go to the second pair.
    const uint8_t bytes[] = {0x01, 0x03};
    t.comPort.Write(bytes, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !b.lire().empty(); }, 2000));
}

// "Ouvrir fenêtre de configuration": what is chosen in the setup dialog is what the port
// opens, line settings included; "Cancel" changes nothing.
TEST(SerieReel, TheSetupDialogsChoiceIsWhatTheNextConnectionOpens)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    FenetreReelle t;
    const ComSettings avant = t.comPort.Settings();
    // Yields -1 for a missing list as well as for an absent text, so either makes the step return
    // false instead of silently keeping the old selection.
    const auto choisir = [](QDialog& d, const char* liste, const QString& texte) {
        auto* combo = d.findChild<QComboBox*>(liste);
        const int index = combo ? combo->findText(texte) : -1;
        if (index >= 0)
            combo->setCurrentIndex(index);
        return index >= 0;
    };
    const QString chemin = QString::fromStdString(pty.chemin);

    // Both port and speed are altered before "Cancel", so the comparison with avant would catch
    // either one leaking through.
    ASSERT_TRUE(t.dansLeDialogue(
        [&](QDialog& d) {
            d.findChild<QComboBox*>("PortList")->setEditText(chemin);
            return choisir(d, "BaudRateList", "19200");
        },
        "Cancel"));
    EXPECT_EQ(t.comPort.Settings(), avant);

    ASSERT_TRUE(t.dansLeDialogue([&](QDialog& d) {
        d.findChild<QComboBox*>("PortList")->setEditText(chemin);
        return choisir(d, "BaudRateList", "115200") && choisir(d, "DataBitsList", "7")
            && choisir(d, "ParityList", "Even") && choisir(d, "StopBitsList", "2");
    }));
    // Starting from the earlier settings means that any field not chosen in the dialog must come
    // back unchanged.
    ComSettings attendu = avant;
    attendu.port = pty.chemin;
    attendu.baudRate = 115200;
    attendu.dataBits = 7;
    attendu.parity = ComSettings::Parity::Even;
    attendu.stopBits = ComSettings::StopBits::Two;
    EXPECT_EQ(t.comPort.Settings(), attendu);
    // Accepting the dialog only stores the settings; the port opens with the click below.
    EXPECT_FALSE(t.comPort.Connected());

    t.cliquer("ButtonConnect");
    ASSERT_TRUE(t.comPort.Connected()) << (t.dialogs.errors.empty() ? "" : t.dialogs.errors[0]);
    // The line as the device sees it (a pseudo-terminal's master reads its slave's settings;
    // Linux keeps a pseudo-terminal at 8 bits without parity whatever it is asked).
    termios ligne{};
    ASSERT_EQ(tcgetattr(pty.master, &ligne), 0);
    // cfgetospeed gives a speed_t code, which on Linux is not the number 115200, hence the
    // comparison with the B115200 constant.
    EXPECT_EQ(cfgetospeed(&ligne), static_cast<speed_t>(B115200));
    EXPECT_TRUE(ligne.c_cflag & CSTOPB);
}
