// The window's side of the link: the configuration page's controls and the link's events,
// handed to the link controller; what it reports shown in the caption, the connect button,
// the pages and the terminal views.
#include "app/Unit1.h"

#include "widgets/ByteStreamView.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace vantrel {

// The link controller never touches a widget from here on: it emits signals, and these connections
// turn them into captions, visible pages and terminal text.
void TVaduDud::lierLien()
{
    connect(&link_, &LinkController::statusChanged, this, &QWidget::setWindowTitle);
    // Shows only the page of the mode that was opened; the other Modbus page is left as it is,
    // hidden by the last closing.
    connect(&link_, &LinkController::opened, this, [this](bool serie) {
        ButtonConnect->setText(QString::fromUtf8("Déconnection"));
        montrerPage(serie ? TabSheetModbus : TabSheetModbusTCP, true);
        montrerPage(TabSheetTerminal, true);
    });
    // The signal does not say which mode was open, so both Modbus pages are hidden. The title set
    // here replaces whatever status was shown before.
    connect(&link_, &LinkController::closed, this, [this] {
        montrerPage(TabSheetModbus, false);
        montrerPage(TabSheetModbusTCP, false);
        montrerPage(TabSheetTerminal, false);
        ButtonConnect->setText("Connection");
        setWindowTitle("Vantrel v3");
    });
    // Unlike closed, this leaves the pages and the title alone, so results and the last status
    // stay readable.
    connect(&link_, &LinkController::lost, this, [this] { ButtonConnect->setText("Connection"); });
    // The view does not own its bytes, so both appends must finish within the signal; a queued
    // connection could read them after they are gone.
    connect(&link_, &LinkController::received, this, [this](QByteArrayView octets) {
        MemoReceive->append(octets);
        MemoReceiveAscii->append(octets);
    });
}

// Sets both buttons itself, so the pair stays consistent without relying on Qt's automatic
// exclusion, which covers only buttons with the same parent.
void TVaduDud::RadioButtonLiasonSerieClick()
{
    RadioButtonLiasonSerie->setChecked(true);
    RadioButtonLiaisonSocket->setChecked(false);
    GroupBoxConfigSocket->setVisible(false);
    GroupBoxConfigSerie->setVisible(true);
    link_.selectSerial();
}

void TVaduDud::RadioButtonLiaisonSocketClick()
{
    RadioButtonLiasonSerie->setChecked(false);
    RadioButtonLiaisonSocket->setChecked(true);
    GroupBoxConfigSocket->setVisible(true);
    GroupBoxConfigSerie->setVisible(false);
    link_.selectSocket();
}

// One button both opens and closes: the link decides which. The address fields are read on every
// click, whichever it turns out to be.
void TVaduDud::ButtonConnectClick()
{
    const AdresseSocket adresse{{Texte(IpEdit1), Texte(IpEdit2), Texte(IpEdit3), Texte(IpEdit4)}, Texte(PortEdit)};
    const ChampSocket vide
        = link_.toggle(adresse, [this](const std::string& message) { dialogs_.MessageBox(message); });
    // Indexed by the value toggle returns, so the order must follow ChampSocket: 0 clears nothing,
    // 3 clears IpEdit3, 5 clears PortEdit. A new enumerator needs an entry here, or the index runs
    // past the array.
    QLineEdit* const champs[] = {nullptr, IpEdit1, IpEdit2, IpEdit3, IpEdit4, PortEdit};
    if (QLineEdit* champ = champs[static_cast<int>(vide)])
        champ->clear();
}

void TVaduDud::ComPortError(unsigned /*errors*/)
{
    link_.serialError();
}

void TVaduDud::SocketClientLookup()
{
    link_.socketLookup();
}

void TVaduDud::SocketClientConnecting()
{
    link_.socketConnecting();
}

void TVaduDud::SocketClientConnect()
{
    link_.socketConnected();
}

void TVaduDud::SocketClientDisconnect()
{
    link_.socketDisconnected();
}

// Kind and code are dropped; the link learns only that an error occurred.
void TVaduDud::SocketClientError(SocketErrorKind /*kind*/, int& /*errorCode*/)
{
    link_.socketError();
}

bool TVaduDud::EnvoyerTexteSerie(const std::string& texte)
{
    return link_.writeSerialText(texte);
}

bool TVaduDud::EnvoyerHexaSerie(const std::string& texteHexa)
{
    return link_.writeSerialHex(texteHexa);
}

bool TVaduDud::EnvoyerTexteSocket(const std::string& texte)
{
    return link_.writeSocketText(texte);
}

// In app/Envoi.cpp a false here marks the step as refused, but the remaining frames are still
// sent.
bool TVaduDud::EnvoyerHexaSocket(const std::string& texteHexa)
{
    return link_.writeSocketHex(texteHexa);
}

// The terminal views echo what arrives unless the page's cycle mode is on.
void TVaduDud::ComPortRxChar(int count)
{
    // Read before decoding, because the decoder receives no bytes and works from etat. Decoding is
    // tried after every event here, whereas the socket side decodes only when its read returns
    // true.
    link_.readSerial(count, !CheckBoxIntervalModbus->isChecked());
    DecoderReponseModbus();
}

void TVaduDud::SocketClientRead()
{
    if (link_.readSocket(!CheckBoxIntervalModbusTCP->isChecked()))
        DecoderReponseModbusTCP();
}

} // namespace vantrel
