// The request forms of the two Modbus pages: field visibility, the frame count, and the
// texts the send steps read.
#include "app/Unit1.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace vantrel {

namespace {

// For an editable combo box currentText is the text in its edit line, so a typed value counts even
// if it matches no entry.
std::string texte(const QComboBox* combo)
{
    return combo->currentText().toStdString();
}

} // namespace

// All the members are strings, so two swapped fields would still compile; the order here has to
// match ChampsTrame. Hidden fields are read as well, with whatever text they last held.
ChampsTrame TVaduDud::champsModbus() const
{
    return {texte(ComboBoxSelectCommandeModbus), Texte(EditAdressModbus), Texte(EditLongueurModbus),
        Texte(EditAdresseEcritureModbus), Texte(EditLongueurEcritureModbus), Texte(EditDataModbus)};
}

// Meant for n from 1 to 3. Any other value falls into the default branch and reads frame 3.
ChampsTrame TVaduDud::champsModbusTCP(int n) const
{
    switch (n) {
    case 1:
        return {texte(ComboBoxSelectCommandeModbusTCP1), Texte(EditAdressModbusTCP1), Texte(EditLongueurModbusTCP1),
            Texte(EditAdresseEcritureModbusTCP1), Texte(EditLongueurEcritureModbusTCP1), Texte(EditDataModbusTCP1)};
    case 2:
        return {texte(ComboBoxSelectCommandeModbusTCP2), Texte(EditAdressModbusTCP2), Texte(EditLongueurModbusTCP2),
            Texte(EditAdresseEcritureModbusTCP2), Texte(EditLongueurEcritureModbusTCP2), Texte(EditDataModbusTCP2)};
    default:
        return {texte(ComboBoxSelectCommandeModbusTCP3), Texte(EditAdressModbusTCP3), Texte(EditLongueurModbusTCP3),
            Texte(EditAdresseEcritureModbusTCP3), Texte(EditLongueurEcritureModbusTCP3), Texte(EditDataModbusTCP3)};
    }
}

// Form 0 is the serial page's, 1 to 3 the Modbus/TCP frames.
void TVaduDud::appliquerVisibilite(int formulaire)
{
    // The start address field is absent because it stays visible for every command. The combo box
    // keeps its own type since its text is read.
    struct Controles {
        QComboBox* commande;
        QWidget *longueur, *labelLongueur, *adresseEcriture, *labelAdresseEcriture, *longueurEcriture,
            *labelLongueurEcriture, *data, *labelData;
    };
    // Rows are filled by position, and an edit swapped with another would compile and hide the
    // wrong one. The row number is the form number.
    const Controles formulaires[] = {
        {ComboBoxSelectCommandeModbus, EditLongueurModbus, LabelLongueurModbus, EditAdresseEcritureModbus,
            LabelAdresseEcritureModbus, EditLongueurEcritureModbus, LabelLongueurEcritureModbus, EditDataModbus,
            LabelDataModbus},
        {ComboBoxSelectCommandeModbusTCP1, EditLongueurModbusTCP1, LabelLongueurModbusTCP1,
            EditAdresseEcritureModbusTCP1, LabelAdresseEcritureModbusTCP1, EditLongueurEcritureModbusTCP1,
            LabelLongueurEcritureModbusTCP1, EditDataModbusTCP1, LabelDataModbusTCP1},
        {ComboBoxSelectCommandeModbusTCP2, EditLongueurModbusTCP2, LabelLongueurModbusTCP2,
            EditAdresseEcritureModbusTCP2, LabelAdresseEcritureModbusTCP2, EditLongueurEcritureModbusTCP2,
            LabelLongueurEcritureModbusTCP2, EditDataModbusTCP2, LabelDataModbusTCP2},
        {ComboBoxSelectCommandeModbusTCP3, EditLongueurModbusTCP3, LabelLongueurModbusTCP3,
            EditAdresseEcritureModbusTCP3, LabelAdresseEcritureModbusTCP3, EditLongueurEcritureModbusTCP3,
            LabelLongueurEcritureModbusTCP3, EditDataModbusTCP3, LabelDataModbusTCP3},
    };
    // The index is not checked; the callers pass the constants 0 to 3.
    const Controles& c = formulaires[formulaire];
    const Visibilite v = VisibiliteChamps(texte(c.commande));
    // Labels and edits change together, so no label is left without its field. Qt remembers the
    // setting while the page is hidden and applies it when the page is shown.
    for (QWidget* w : {c.adresseEcriture, c.labelAdresseEcriture, c.labelLongueurEcriture, c.longueurEcriture})
        w->setVisible(v.ecriture);
    for (QWidget* w : {c.longueur, c.labelLongueur})
        w->setVisible(v.longueur);
    for (QWidget* w : {c.labelData, c.data})
        w->setVisible(v.data);
}

void TVaduDud::ComboBoxSelectCommandeModbusChange()
{
    appliquerVisibilite(0);
}

void TVaduDud::ComboBoxSelectCommandeModbusTCP1Change()
{
    appliquerVisibilite(1);
}

void TVaduDud::ComboBoxSelectCommandeModbusTCP2Change()
{
    appliquerVisibilite(2);
}

void TVaduDud::ComboBoxSelectCommandeModbusTCP3Change()
{
    appliquerVisibilite(3);
}

// Frame 1 is shown whatever the count says. The reset has to stay last: setEditText runs this
// handler again for "1", and visibility set after it from the old text would undo that result. The
// nesting ends because setting the same text again emits no signal.
void TVaduDud::ComboBoxNbTransacModbusTCPChange()
{
    const AffichageTrames a = AffichageNombreTrames(texte(ComboBoxNbTransacModbusTCP));
    GroupBoxTrameModbusTCP1->setVisible(true);
    GroupBoxTrameModbusTCP2->setVisible(a.trame2);
    GroupBoxTrameModbusTCP3->setVisible(a.trame3);
    if (a.remettreAUn)
        ComboBoxNbTransacModbusTCP->setEditText("1");
}

FormulaireModbus TVaduDud::formulaireModbus() const
{
    return {Texte(EditAdrEsclaveModbus), champsModbus()};
}

// Reads all three frames, even those the count leaves out; the count goes along as text, so the
// send step decides how many to use.
FormulaireModbusTCP TVaduDud::formulaireModbusTCP() const
{
    return {Texte(EditAdrEsclaveModbusTCP), texte(ComboBoxNbTransacModbusTCP),
        {champsModbusTCP(1), champsModbusTCP(2), champsModbusTCP(3)}};
}

// Two ways to report: the first opens a message box, the second goes to the guard's display. Both
// take a string, so swapping them would compile. They capture the window and must not outlive it.
Signalements TVaduDud::signalements()
{
    return {[this](const std::string& message) { dialogs_.MessageBox(message); },
        [this](const std::string& message) { guard_.show(message.c_str()); }};
}

} // namespace vantrel
