// The window as it starts, and as it closes.
#include "tests/support/Fenetre.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::FausseFenetre;

// Pins down what the window shows and holds before anything is clicked, then what closing it does
// to open links and what the setup button asks of the port. Widgets are looked up by object name
// through FausseFenetre, so renaming a control breaks these checks even if the window looks the
// same. The fakes' counters show that nothing was opened, closed or activated behind the window's
// back.
TEST(Demarrage, ShowsOnlyTheConfigurationPageWithTheSerialModeChosen)
{
    FausseFenetre t;
    EXPECT_EQ(t.titre(), "Vantrel v3");
    EXPECT_EQ(t.f().size(), QSize(800, 600));
    EXPECT_TRUE(t.ongletVisible("TabConfig"));
    EXPECT_FALSE(t.ongletVisible("TabSheetTerminal"));
    EXPECT_FALSE(t.ongletVisible("TabSheetModbus"));
    EXPECT_FALSE(t.ongletVisible("TabSheetModbusTCP"));
    auto* pages = t.w<QTabWidget>("PageControl1");
    // Tab indexes count hidden tabs too, so titles 1 to 3 can be read although those tabs are not
    // shown.
    EXPECT_EQ(pages->currentWidget(), t.w("TabConfig"));
    EXPECT_EQ(pages->tabText(0), "Configuration / Connexion");
    EXPECT_EQ(pages->tabText(1), "Terminal");
    EXPECT_EQ(pages->tabText(2), "Modbus");
    EXPECT_EQ(pages->tabText(3), "Modbus/TCP");

    EXPECT_TRUE(t.w<QRadioButton>("RadioButtonLiasonSerie")->isChecked());
    EXPECT_FALSE(t.w<QRadioButton>("RadioButtonLiaisonSocket")->isChecked());
    EXPECT_EQ(t.w<QRadioButton>("RadioButtonLiasonSerie")->text(), "Terminal série - Modbus");
    EXPECT_EQ(t.w<QAbstractButton>("ButtonParam")->text(), "Ouvrir fenêtre de configuration");
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Connection");
    EXPECT_EQ(t.w<QGroupBox>("GroupBoxConfigSerie")->title(), "Configuration Liaison Série");
    // Both boxes are visible; the serial one lies in front of the socket one.
    EXPECT_FALSE(t.w("GroupBoxConfigSerie")->isHidden());
    EXPECT_FALSE(t.w("GroupBoxConfigSocket")->isHidden());
    // Qt keeps child widgets in stacking order with the topmost last, so a higher index means in
    // front.
    const auto siblings = t.w("TabConfig")->children();
    EXPECT_GT(siblings.indexOf(t.w("GroupBoxConfigSerie")), siblings.indexOf(t.w("GroupBoxConfigSocket")));

    EXPECT_EQ(t.texte("IpEdit1"), "192");
    EXPECT_EQ(t.texte("IpEdit2"), "168");
    EXPECT_EQ(t.texte("IpEdit3"), "0");
    // Left empty, this field makes an untouched socket form refuse to connect: the "defaults" row
    // in ConnexionTest.cpp gets the address box.
    EXPECT_EQ(t.texte("IpEdit4"), "");
    EXPECT_EQ(t.texte("PortEdit"), "502");
    EXPECT_EQ(t.texte("EditTimeoutConnection"), "1000");
    EXPECT_EQ(t.texte("EditAdrEsclaveModbus"), "01");
    EXPECT_EQ(t.texte("EditIntervalModbusTCP"), "1000");
    EXPECT_EQ(t.w<QComboBox>("ComboBoxSelectCommandeModbus")->currentText(), "Commande");
    EXPECT_EQ(t.w<QComboBox>("ComboBoxSelectCommandeModbus")->count(), 5);
    EXPECT_EQ(t.w<QComboBox>("ComboBoxNbTransacModbusTCP")->currentText(), "1");
    EXPECT_EQ(t.w<QLabel>("LabelNbTransacModbusTCP")->text(), "Nombre de transactions simultanées:");
    EXPECT_EQ(t.w<QGroupBox>("GroupBoxTrameModbusTCP2")->title(), "Trame n°2");
    EXPECT_EQ(t.w<QLabel>("LabelAdresseEcritureModbus")->text(), "Adresse écriture:");
    EXPECT_EQ(t.w<QLabel>("LabelAdresseEcritureModbusTCP3")->text(), "Adresse écriture (hexa) :");

    // The transaction count starts at "1", so the boxes for frames 2 and 3 start hidden.
    EXPECT_FALSE(t.w("GroupBoxTrameModbusTCP1")->isHidden());
    for (const char* hidden : {"GroupBoxTrameModbusTCP2", "GroupBoxTrameModbusTCP3", "EditAdresseEcritureModbus",
             "LabelAdresseEcritureModbus", "EditLongueurEcritureModbus", "LabelLongueurEcritureModbus",
             "EditAdresseEcritureModbusTCP1", "LabelLongueurEcritureModbusTCP2", "EditLongueurEcritureModbusTCP3"})
        EXPECT_TRUE(t.w(hidden)->isHidden()) << hidden;
    // isHidden looks at the widget's own flag: EditLongueurModbusTCP3 counts as shown although
    // GroupBoxTrameModbusTCP3 is hidden.
    for (const char* shown : {"EditLongueurModbus", "EditDataModbus", "EditDataModbusTCP1", "EditLongueurModbusTCP3"})
        EXPECT_FALSE(t.w(shown)->isHidden()) << shown;

    EXPECT_EQ(t.f().etat.EtatConnexion, 0);
    EXPECT_EQ(t.f().etat.ModeSerie, 1);
    EXPECT_EQ(t.f().etat.ModeSocket, 0);
    // Holds the last number given out, so the first request sent becomes 0x0001.
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0000");
    EXPECT_EQ(t.f().etat.CompteurErreurs, 0);
    for (FakeTimer* timer : {&t.timerModbus, &t.timerIntervalEnvoiTrame, &t.timerTimeoutConnection,
             &t.timerTimeoutConnection2, &t.timerTimeoutConnection3}) {
        EXPECT_FALSE(timer->Enabled());
        EXPECT_EQ(timer->Interval(), 1000u);
    }
    EXPECT_FALSE(t.comPort.Connected());
    EXPECT_EQ(t.socket.activations, 0);
    // The log takes both request boxes and errors, so one check covers the two.
    EXPECT_TRUE(t.dialogs.log.empty());
}

TEST(Demarrage, ControlsSitAtTheirPlacesInTabOrder)
{
    FausseFenetre t;
    // Geometry is relative to the parent widget, so moving a container leaves the numbers of its
    // children unchanged.
    EXPECT_EQ(t.w("PageControl1")->geometry(), QRect(8, 8, 777, 561));
    EXPECT_EQ(t.w("ButtonConnect")->geometry(), QRect(16, 112, 201, 33));
    EXPECT_EQ(t.w("MemoReceive")->geometry(), QRect(8, 24, 369, 425));
    EXPECT_EQ(t.w("EditDataModbusTCP3")->geometry(), QRect(40, 112, 377, 21));
    EXPECT_EQ(t.w("GroupBoxTrameModbusTCP3")->geometry(), QRect(8, 336, 425, 145));
    EXPECT_EQ(t.w("IpLabel")->font().pixelSize(), 13);
    EXPECT_EQ(t.w("Point2")->font().pixelSize(), 19);
    // The next named control that takes focus by Tab.
    auto next = [](QWidget* w) {
        // The focus chain is a ring that also runs through unnamed widgets, Qt's internal "qt_"
        // children and controls Tab does not stop at. Stepping past them ends as long as the
        // window has one named control that accepts Tab.
        do
            w = w->nextInFocusChain();
        while (w->objectName().isEmpty() || w->objectName().startsWith("qt_") || !(w->focusPolicy() & Qt::TabFocus));
        return w;
    };
    // Within the socket box: IpEdit1 .. IpEdit4, then PortEdit.
    EXPECT_EQ(next(t.w("IpEdit1")), t.w("IpEdit2"));
    EXPECT_EQ(next(t.w("IpEdit4")), t.w("PortEdit"));
    // On the terminal page the send memo comes right after the hex view.
    EXPECT_EQ(next(t.w("MemoReceive")), t.w("MemoSend"));
    EXPECT_EQ(next(t.w("EditDataModbus"))->objectName(), "Button1TrameModbus");
}

TEST(Fermeture, ClosingTheWindowClosesAnOpenPortAndAnActiveSocket)
{
    FausseFenetre t;
    t.connecterSerie();
    t.cliquer("RadioButtonLiaisonSocket");
    // The socket is activated directly because ButtonConnect would disconnect here: the serial
    // connection has already set EtatConnexion to 1. This gives the one situation where both links
    // are open at closing.
    t.socket.SetActive(true);
    t.socket.Accept();
    ASSERT_TRUE(t.comPort.Connected());
    EXPECT_TRUE(t.f().close());
    EXPECT_FALSE(t.comPort.Connected());
    EXPECT_FALSE(t.socket.Active());
    EXPECT_EQ(t.comPort.closes, 1);
    // The socket's disconnect event still reaches the window during closing and sets the caption.
    EXPECT_EQ(t.titre(), "(socket) - Déconnecté");
    // Closing shuts the links directly and does not go through the disconnect step, which would
    // have set this to 0.
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
}

// A closed port looks the same whether or not Close was called on it, so the call counters are
// compared instead of the states.
TEST(Fermeture, ClosingWithNothingOpenTouchesNothing)
{
    FausseFenetre t;
    EXPECT_TRUE(t.f().close());
    EXPECT_EQ(t.comPort.closes, 0);
    EXPECT_EQ(t.socket.deactivations, 0);
}

// What the dialog applies is the port's own business (tests/link, on a pseudo-terminal):
// the window only opens it, and neither connects nor changes anything itself.
TEST(ButtonParam, OpensTheSetupDialogAndNothingElse)
{
    FausseFenetre t;
    // A copy taken before the click, so the comparison below would notice a change made to the
    // port's settings.
    const ComSettings avant = t.comPort.Settings();
    t.cliquer("ButtonParam");
    EXPECT_EQ(t.comPort.setupDialogs, 1);
    EXPECT_EQ(t.comPort.Settings(), avant);
    EXPECT_EQ(t.comPort.opens, 0);
    EXPECT_EQ(t.titre(), "Vantrel v3");
    EXPECT_TRUE(t.dialogs.log.empty());
}
