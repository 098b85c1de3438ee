// What a person sees on the request forms when picking commands and frame counts.
#include "platform/SetupDialog.h"
#include "tests/support/Fenetre.h"

#include <QApplication>
#include <QTimer>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::FausseFenetre;

namespace {

// One row of the visibility table: a command text and which optional groups of fields it should
// show. The address field has no flag because the test expects it for each row.
struct VisibiliteCase {
    const char* commande;
    bool longueur, ecriture, data;
};

// The rows run in this order on one window, so a row also checks the change from the row before:
// after command 23 shows the write fields, the next row needs them hidden again. The lower-case
// row expects the same fields as "Commande", not those of command 03, so the match on the text is
// case-sensitive.
const VisibiliteCase visibilites[] = {
    {"03 (0x03) Read Holding Registers", true, false, false},
    {"04 (0x04) Read Input Registers", true, false, false},
    {"06 (0x06) Write Single Register", false, false, true},
    {"16 (0x10) Write Multiple Registers", true, false, true},
    {"23 (0x17) Read/Write Multiple Registers", true, true, true},
    {"03 (0x03) read holding registers", true, false, true},
    {"Commande", true, false, true},
};

TEST(Formulaires, EachFormShowsTheFieldsOfItsCommand)
{
    FausseFenetre t;
    const QString suffixes[] = {"Modbus", "ModbusTCP1", "ModbusTCP2", "ModbusTCP3"};
    // The four forms use the same base names, and the suffix picks the form: "EditData" +
    // "ModbusTCP2" is the data field of the second Modbus/TCP frame.
    for (const QString& s : suffixes) {
        // Hidden fields keep their texts.
        t.taper(qPrintable("EditAdresseEcriture" + s), "0010");
        for (const auto& c : visibilites) {
            t.choisir(qPrintable("ComboBoxSelectCommande" + s), QString::fromUtf8(c.commande));
            SCOPED_TRACE((s + " / " + c.commande).toStdString());
            // isHidden() tells whether the widget itself is hidden. isVisible() would also depend
            // on its parents, and so fail for a form on a page that is not the current one.
            auto shown = [&](const QString& name) { return !t.w(qPrintable(name + s))->isHidden(); };
            EXPECT_TRUE(shown("EditAdress"));
            EXPECT_TRUE(shown("LabelAdress"));
            EXPECT_EQ(shown("EditLongueur"), c.longueur);
            EXPECT_EQ(shown("LabelLongueur"), c.longueur);
            EXPECT_EQ(shown("EditAdresseEcriture"), c.ecriture);
            EXPECT_EQ(shown("LabelAdresseEcriture"), c.ecriture);
            EXPECT_EQ(shown("EditLongueurEcriture"), c.ecriture);
            EXPECT_EQ(shown("LabelLongueurEcriture"), c.ecriture);
            EXPECT_EQ(shown("EditData"), c.data);
            EXPECT_EQ(shown("LabelData"), c.data);
        }
        EXPECT_EQ(t.texte(qPrintable("EditAdresseEcriture" + s)), "0010");
    }
}

TEST(Formulaires, TheFrameCountShowsOneToThreeFramesAndPutsOtherTextsBackToOne)
{
    FausseFenetre t;
    // Each case starts from the state the previous one left. The second "3" follows "1", so both
    // extra frames must come back, and "4" follows "3", so both must go and the combo must read
    // "1" again.
    const struct {
        const char* texte;
        bool trame2, trame3;
        const char* apres;
    } cases[] = {{"2", true, false, "2"}, {"3", true, true, "3"}, {"1", false, false, "1"}, {"3", true, true, "3"},
        {"4", false, false, "1"}, {"", false, false, "1"}};
    // Frame 3 is hidden and shown several times below, and this text must still be there at the
    // end.
    t.taper("EditDataModbusTCP3", "ABCD");
    for (const auto& c : cases) {
        t.choisir("ComboBoxNbTransacModbusTCP", c.texte);
        SCOPED_TRACE(c.texte);
        EXPECT_FALSE(t.w("GroupBoxTrameModbusTCP1")->isHidden());
        EXPECT_EQ(!t.w("GroupBoxTrameModbusTCP2")->isHidden(), c.trame2);
        EXPECT_EQ(!t.w("GroupBoxTrameModbusTCP3")->isHidden(), c.trame3);
        EXPECT_EQ(t.w<QComboBox>("ComboBoxNbTransacModbusTCP")->currentText(), c.apres);
    }
    EXPECT_EQ(t.texte("EditDataModbusTCP3"), "ABCD");
}

TEST(Formulaires, ValidationBoxesComeOneAfterAnotherAndAConversionErrorStopsThem)
{
    FausseFenetre t;
    t.connecterSerie();
    // Four fields are wrong at once: the address is empty, the length is "300", the write address
    // is "12" and the write length is "abc". The data "0102" raises no message.
    t.remplir(vantrel::test::Formulaire::serie(), {vantrel::test::LectureEcriture23, "", "300", "0102", "12", "abc"});
    t.cliquer("Button1TrameModbus");
    // The whole log is compared, so order counts. The three validation boxes do not stop the
    // checks, while the failed conversion of "abc" is the last entry.
    EXPECT_EQ(t.dialogs.log,
        (std::vector<std::string>{"box: (Trame Modbus) Adresse non valide !!!",
            "box: (Trame Modbus) Adresse d'écriture non valide !!!", "box: (Trame Modbus) Longueur non valide !!!",
            "error: 'abc' n'est pas une valeur entière correcte"}));
    // The click ended before a transaction number was taken.
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0000");
}

TEST(SetupDialog, OkReturnsTheSixSettingsAndCancelNothing)
{
    ComSettings depart;
    depart.port = "/dev/ttyS0";
    {
        SetupDialog dialog(depart);
        EXPECT_EQ(dialog.windowTitle(), "Setup");
        // Until a control is edited, the dialog gives back exactly the settings it was built from.
        EXPECT_EQ(dialog.chosen(), depart);
        dialog.findChild<QComboBox*>("PortList")->setEditText("/dev/pts/3");
        // On a combo that is not editable, setCurrentText() does nothing when no item matches, so
        // the checks below also prove that the list offers these values.
        dialog.findChild<QComboBox*>("BaudRateList")->setCurrentText("115200");
        dialog.findChild<QComboBox*>("DataBitsList")->setCurrentText("7");
        dialog.findChild<QComboBox*>("StopBitsList")->setCurrentText("2");
        dialog.findChild<QComboBox*>("ParityList")->setCurrentText("Even");
        dialog.findChild<QComboBox*>("FlowControlList")->setCurrentText("Hardware");
        const ComSettings choisi = dialog.chosen();
        EXPECT_EQ(choisi.port, "/dev/pts/3");
        EXPECT_EQ(choisi.baudRate, 115200);
        EXPECT_EQ(choisi.dataBits, 7);
        EXPECT_EQ(choisi.stopBits, ComSettings::StopBits::Two);
        EXPECT_EQ(choisi.parity, ComSettings::Parity::Even);
        EXPECT_EQ(choisi.flowControl, ComSettings::FlowControl::Hardware);
    }
    for (const char* bouton : {"OK", "Cancel"}) {
        // The click has to be queued before ask() is called, since ask() returns only once the
        // dialog is answered. The zero timer fires in the event loop that runs meanwhile; without
        // it the test would wait for a person.
        QTimer::singleShot(0, [bouton] {
            // ask() creates its dialog itself and hands out no pointer, so the callback looks for
            // it among the top-level windows.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<SetupDialog*>(w)) {
                    // The baud rate is changed in both rounds, so Cancel is tested with an edit
                    // pending that must be dropped.
                    d->findChild<QComboBox*>("BaudRateList")->setCurrentText("19200");
                    d->findChild<QAbstractButton*>(bouton)->click();
                }
        });
        const auto resultat = SetupDialog::ask(depart, nullptr);
        if (std::string(bouton) == "OK") {
            // ASSERT leaves the test here if the result is empty, before the next line
            // dereferences it.
            ASSERT_TRUE(resultat.has_value());
            EXPECT_EQ(resultat->baudRate, 19200);
        } else {
            EXPECT_FALSE(resultat.has_value());
        }
    }
}

} // namespace
