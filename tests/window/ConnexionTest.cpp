// Link mode, connection and disconnection, over fake components.
#include "tests/support/Fenetre.h"

#include <QRadioButton>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::FausseFenetre;

namespace {

// Takes the window through choosing a link, connecting, losing the link and disconnecting, with
// fakes in place of the port, the socket, the timers and the dialogs. A test types and clicks in
// its own FausseFenetre, lets a fake raise an event, then compares the caption, the tabs, the
// button text and the etat fields. Socket entry is checked from a table, one SocketCheckCase row
// per run of SocketChecks; the other tests follow a link through several steps. Their order
// matters, because ButtonConnect connects while EtatConnexion is 0 and disconnects while it is 1.
struct SocketCheckCase {
    const char* name;
    std::array<const char*, 4> ip;
    const char* port;
    std::vector<std::string> boxes;  // message boxes, in order
    std::vector<std::string> errors; // top-level error display
    // Field contents after the attempt. An out-of-range field that is refused comes back empty
    // ("-1" becomes ""), while text that is no integer, such as "abc", stays as typed.
    std::array<const char*, 4> ipAfter;
    const char* portAfter;
    // True when the entry is accepted and the socket activated; no server has to answer for that.
    bool connects;
};

class SocketChecks : public testing::TestWithParam<SocketCheckCase> {};

TEST_P(SocketChecks, RefuseOrConnectAsTyped)
{
    const auto& c = GetParam();
    FausseFenetre t;
    QStringList ip;
    for (const char* champ : c.ip)
        ip << QString::fromUtf8(champ);
    // This leaves the connection pending, hence the "Connection en cours ..." caption expected
    // below; connecterSocket goes on until the caption says "Connecté".
    t.demarrerSocket(ip, QString::fromUtf8(c.port));
    const char* names[] = {"IpEdit1", "IpEdit2", "IpEdit3", "IpEdit4"};

    // Whole lists are compared, so a second box, a box in the wrong order or an error shown
    // through the other channel fails the row.
    EXPECT_EQ(t.dialogs.messages, c.boxes);
    EXPECT_EQ(t.dialogs.errors, c.errors);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(t.texte(names[i]), QString::fromUtf8(c.ipAfter[i])) << names[i];
    EXPECT_EQ(t.texte("PortEdit"), QString::fromUtf8(c.portAfter));
    EXPECT_EQ(t.f().etat.EtatConnexion, c.connects ? 1 : 0);
    // The counter shows that a refused entry never reached the socket, which the state alone would
    // not prove.
    EXPECT_EQ(t.socket.activations, c.connects ? 1 : 0);
    EXPECT_EQ(t.ongletVisible("TabSheetModbusTCP"), c.connects);
    EXPECT_EQ(t.ongletVisible("TabSheetTerminal"), c.connects);
    EXPECT_FALSE(t.ongletVisible("TabSheetModbus"));
    if (c.connects) {
        // The address is joined from the typed text, not from parsed numbers: the last row expects
        // " 127.0x0.$0.1", blank and prefixes included.
        EXPECT_EQ(t.socket.Address(), std::string(c.ip[0]) + "." + c.ip[1] + "." + c.ip[2] + "." + c.ip[3]);
        EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Déconnection");
        // The socket's own events ran during the activation.
        EXPECT_EQ(t.titre(), "(socket) - Connection en cours ...");
    } else {
        EXPECT_EQ(t.titre(), "Vantrel v3");
        EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Connection");
    }
}

// Compared character for character with what the window shows, so a change of wording there must
// be made here too.
const std::string ipMsg = "Entrez une adresse Ip valide !!!";
const std::string portMsg = "Entrez un port valide !!!";

// Address fields pass up to 999 and fail at 1000 or below 0; ports pass from 0 to 65535. An empty
// address field gets the address box, but an empty port is a conversion error. Emptiness is found
// before range: with "-5", "", "2000", "x" there is one box and nothing is cleared. With no field
// empty, "-5" alone is cleared and "2000" stays, since checking ends at the first fault. The row
// names become test names, so they must be unique and hold letters, digits or underscores only.
INSTANTIATE_TEST_SUITE_P(Table, SocketChecks,
    testing::Values(
        SocketCheckCase{"defaults", {"192", "168", "0", ""}, "502", {ipMsg}, {}, {"192", "168", "0", ""}, "502", false},
        SocketCheckCase{"minus_one", {"192", "-1", "0", "1"}, "502", {ipMsg}, {}, {"192", "", "0", "1"}, "502", false},
        SocketCheckCase{"256_passes", {"127", "0", "0", "256"}, "502", {}, {}, {"127", "0", "0", "256"}, "502", true},
        SocketCheckCase{
            "999_passes", {"192", "168", "0", "999"}, "502", {}, {}, {"192", "168", "0", "999"}, "502", true},
        SocketCheckCase{"1000", {"1000", "0", "0", "1"}, "502", {ipMsg}, {}, {"", "0", "0", "1"}, "502", false},
        SocketCheckCase{"letters", {"127", "abc", "0", "1"}, "502", {}, {"'abc' n'est pas une valeur entière correcte"},
            {"127", "abc", "0", "1"}, "502", false},
        SocketCheckCase{
            "port_65536", {"127", "0", "0", "1"}, "65536", {portMsg}, {}, {"127", "0", "0", "1"}, "", false},
        SocketCheckCase{
            "port_minus_one", {"127", "0", "0", "1"}, "-1", {portMsg}, {}, {"127", "0", "0", "1"}, "", false},
        SocketCheckCase{"port_empty", {"127", "0", "0", "1"}, "", {}, {"'' n'est pas une valeur entière correcte"},
            {"127", "0", "0", "1"}, "", false},
        SocketCheckCase{"port_blanks", {"127", "0", "0", "1"}, "  ", {}, {"'  ' n'est pas une valeur entière correcte"},
            {"127", "0", "0", "1"}, "  ", false},
        SocketCheckCase{"port_0", {"127", "0", "0", "1"}, "0", {}, {}, {"127", "0", "0", "1"}, "0", true},
        SocketCheckCase{"port_65535", {"127", "0", "0", "1"}, "65535", {}, {}, {"127", "0", "0", "1"}, "65535", true},
        SocketCheckCase{"several_wrong_only_first", {"-5", "", "2000", "x"}, "99999", {ipMsg}, {},
            {"-5", "", "2000", "x"}, "99999", false},
        SocketCheckCase{"several_out_of_range", {"-5", "300", "2000", "1"}, "99999", {ipMsg}, {},
            {"", "300", "2000", "1"}, "99999", false},
        SocketCheckCase{"hex_and_blanks_kept", {" 127", "0x0", "$0", "1"}, "0x1F6", {}, {}, {" 127", "0x0", "$0", "1"},
            "0x1F6", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The address keeps its text, while the port is converted: 0x1F6 is 256 + 240 + 6 = 502.
TEST(Connexion, SocketAddressAndPortReachTheSocketAsTyped)
{
    FausseFenetre t;
    t.demarrerSocket({" 127", "0x0", "0", "1"}, "0x1F6");
    EXPECT_EQ(t.socket.Address(), " 127.0x0.0.1");
    EXPECT_EQ(t.socket.Port(), 502);
}

TEST(Connexion, SocketCaptionsFollowTheEvents)
{
    FausseFenetre t;
    t.connecterSocket();
    EXPECT_EQ(t.titre(), "(socket) - Connecté");
    t.socket.ServerClose();
    EXPECT_EQ(t.titre(), "(socket) - Déconnecté");
    // A server that closes only changes the caption.
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Déconnection");
    EXPECT_TRUE(t.ongletVisible("TabSheetModbusTCP"));
    // EtatConnexion is still 1 after the server closed, so this click disconnects instead of
    // connecting again.
    t.cliquer("ButtonConnect");
    EXPECT_EQ(t.f().etat.EtatConnexion, 0);
    EXPECT_EQ(t.titre(), "Vantrel v3");
    EXPECT_FALSE(t.ongletVisible("TabSheetModbusTCP"));
    EXPECT_FALSE(t.ongletVisible("TabSheetTerminal"));
}

TEST(Connexion, SocketErrorReturnsToNotConnectedAndShowsTheAsynchronousError)
{
    FausseFenetre t;
    t.connecterSocket();
    // Fails an established connection, so the caption ends on "Déconnecté"; the same failure
    // before the server accepts gives the error caption, as the next test shows.
    t.socket.Fail(111);
    EXPECT_EQ(t.titre(), "(socket) - Déconnecté"); // the established connection closed
    EXPECT_EQ(t.f().etat.EtatConnexion, 0);
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Connection");
    EXPECT_EQ(t.dialogs.errors, std::vector<std::string>{"Erreur socket asynchrone 111"});
    // Tabs stay; a click connects again.
    EXPECT_TRUE(t.ongletVisible("TabSheetModbusTCP"));
    t.cliquer("ButtonConnect");
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
    // One activation from connecterSocket and one from the click after the error.
    EXPECT_EQ(t.socket.activations, 2);
}

TEST(Connexion, SocketErrorWhileConnectingShowsTheErrorCaption)
{
    FausseFenetre t;
    t.cliquer("RadioButtonLiaisonSocket");
    // The last address field starts empty, and connecting with it empty is refused before the
    // socket is touched.
    t.taper("IpEdit4", "1");
    t.cliquer("ButtonConnect");
    t.socket.Fail(111);
    EXPECT_EQ(t.titre(), "(socket) - Erreur a la connection");
    EXPECT_EQ(t.f().etat.EtatConnexion, 0);
}

TEST(Connexion, SerialConnectShowsModbusAndTerminalAndSaysConnected)
{
    FausseFenetre t;
    // A line error earlier: the caption said so until the port opened again.
    t.connecterSerie();
    // The line error has closed the port and reset the state, so the second connecterSerie
    // connects rather than disconnects.
    t.comPort.RaiseLineError(ceIO);
    EXPECT_EQ(t.titre(), "(série) - Erreur a la connection");
    t.connecterSerie();
    EXPECT_TRUE(t.comPort.Connected());
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Déconnection");
    EXPECT_TRUE(t.ongletVisible("TabSheetModbus"));
    EXPECT_TRUE(t.ongletVisible("TabSheetTerminal"));
    EXPECT_FALSE(t.ongletVisible("TabSheetModbusTCP"));
    // Visibility and the enabled flag are separate: a tab can be shown while its page is still
    // disabled, so both are checked.
    EXPECT_TRUE(t.w("TabSheetModbus")->isEnabled());
    EXPECT_EQ(t.titre(), "(série) - Connecté");
    t.cliquer("ButtonConnect");
    EXPECT_FALSE(t.comPort.Connected());
    EXPECT_EQ(t.titre(), "Vantrel v3");
    EXPECT_FALSE(t.ongletVisible("TabSheetModbus"));
}

TEST(Connexion, SerialPortThatWillNotOpenLeavesEverythingAsItWas)
{
    FausseFenetre t;
    // Makes the fake port refuse to open; the number comes back inside the error text.
    t.comPort.failOpenWith = 2;
    t.connecterSerie();
    EXPECT_EQ(t.dialogs.errors, std::vector<std::string>{"Unable to open com port (win error code: 2)"});
    EXPECT_EQ(t.f().etat.EtatConnexion, 0);
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Connection");
    EXPECT_FALSE(t.ongletVisible("TabSheetModbus"));
}

TEST(Connexion, LineErrorClosesThePortAndKeepsTheTabs)
{
    FausseFenetre t;
    t.connecterSerie();
    // Turned on by hand before the error, to show that losing the port does not stop a running
    // send cycle.
    t.timerModbus.SetEnabled(true);
    // The error argument is a set of flags, and several can arrive in one event.
    t.comPort.RaiseLineError(ceFrame | ceOverrun);
    EXPECT_EQ(t.titre(), "(série) - Erreur a la connection");
    EXPECT_FALSE(t.comPort.Connected());
    EXPECT_EQ(t.f().etat.EtatConnexion, 0);
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Connection");
    EXPECT_TRUE(t.ongletVisible("TabSheetModbus"));
    EXPECT_TRUE(t.timerModbus.Enabled());
    // A click connects again and shows the same tabs.
    t.connecterSerie();
    EXPECT_TRUE(t.comPort.Connected());
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
}

// The mode can change while a link is open, and the disconnect click follows the radio buttons,
// not the link that was opened. The port therefore stays open here while the socket is
// deactivated, yet EtatConnexion drops to 0 and the three pages are hidden and disabled.
TEST(Connexion, DisconnectClosesOnlyTheLinkOfTheModeSelectedNow)
{
    FausseFenetre t;
    t.connecterSerie();
    t.cliquer("RadioButtonLiaisonSocket");
    EXPECT_EQ(t.f().etat.ModeSerie, 0);
    EXPECT_EQ(t.f().etat.ModeSocket, 1);
    // isHidden reads the widget's own flag, whatever its parents are doing; isVisible would also
    // depend on them.
    EXPECT_TRUE(t.w("GroupBoxConfigSerie")->isHidden());
    EXPECT_FALSE(t.w("GroupBoxConfigSocket")->isHidden());
    t.cliquer("ButtonConnect");
    EXPECT_TRUE(t.comPort.Connected());
    EXPECT_EQ(t.socket.deactivations, 1);
    EXPECT_EQ(t.f().etat.EtatConnexion, 0);
    EXPECT_EQ(t.titre(), "Vantrel v3");
    for (const char* page : {"TabSheetModbus", "TabSheetModbusTCP", "TabSheetTerminal"}) {
        EXPECT_FALSE(t.ongletVisible(page)) << page;
        EXPECT_FALSE(t.w(page)->isEnabled()) << page;
    }
    t.cliquer("RadioButtonLiasonSerie");
    EXPECT_TRUE(t.w<QRadioButton>("RadioButtonLiasonSerie")->isChecked());
    EXPECT_FALSE(t.w<QRadioButton>("RadioButtonLiaisonSocket")->isChecked());
    EXPECT_EQ(t.f().etat.ModeSerie, 1);
    EXPECT_EQ(t.f().etat.ModeSocket, 0);
}

// One edit feeds three timers. Text that cannot be converted must leave all three at their last
// value, here 250, and not just some of them.
TEST(TimeoutEdit, SetsTheThreeResponseTimersOrNoneOnAConversionError)
{
    FausseFenetre t;
    t.taper("EditTimeoutConnection", "250");
    for (FakeTimer* timer : {&t.timerTimeoutConnection, &t.timerTimeoutConnection2, &t.timerTimeoutConnection3})
        EXPECT_EQ(timer->Interval(), 250u);
    t.taper("EditTimeoutConnection", "");
    EXPECT_EQ(t.dialogs.errors, std::vector<std::string>{"'' n'est pas une valeur entière correcte"});
    for (FakeTimer* timer : {&t.timerTimeoutConnection, &t.timerTimeoutConnection2, &t.timerTimeoutConnection3})
        EXPECT_EQ(timer->Interval(), 250u);
    t.taper("EditTimeoutConnection", "-1");
    // The interval is unsigned, so -1 wraps round to 2^32 - 1.
    EXPECT_EQ(t.timerTimeoutConnection3.Interval(), 4294967295u);
    t.taper("EditTimeoutConnection", "0");
    EXPECT_EQ(t.timerTimeoutConnection.Interval(), 0u);
    // The send cycle has its own interval and must not follow the response timeout.
    EXPECT_EQ(t.timerModbus.Interval(), 1000u);
}

} // namespace
