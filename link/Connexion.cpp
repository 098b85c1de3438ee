// Link selection, connection and disconnection, and the link status in the caption.
#include "app/Unit1.h"

#include "modbus/text/Texte.h"

#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>

namespace vantrel {

// Exactly one of ModeSerie and ModeSocket is 1 afterwards. ButtonConnectClick reads these two
// fields, not the radio buttons, so they must change together with the buttons and the visible
// settings box.
void TVaduDud::RadioButtonLiasonSerieClick()
{
    RadioButtonLiasonSerie->setChecked(true);
    RadioButtonLiaisonSocket->setChecked(false);
    GroupBoxConfigSocket->setVisible(false);
    GroupBoxConfigSerie->setVisible(true);
    etat.ModeSerie = 1;
    etat.ModeSocket = 0;
}

void TVaduDud::RadioButtonLiaisonSocketClick()
{
    RadioButtonLiasonSerie->setChecked(false);
    RadioButtonLiaisonSocket->setChecked(true);
    GroupBoxConfigSocket->setVisible(true);
    GroupBoxConfigSerie->setVisible(false);
    etat.ModeSerie = 0;
    etat.ModeSocket = 1;
}

// Toggles on EtatConnexion: 0 opens the link the mode fields choose, 1 closes it. With neither
// mode set, a click in state 0 changes nothing.
void TVaduDud::ButtonConnectClick()
{
    if (etat.EtatConnexion == 0) {
        if (etat.ModeSerie == 1) {
            ComPort.SetConnected(true);
            // The port is open: an earlier line error's caption would say otherwise.
            setWindowTitle(QString::fromUtf8("(série) - Connecté"));
            etat.EtatConnexion = 1;
            ButtonConnect->setText(QString::fromUtf8("Déconnection"));
            montrerPage(TabSheetModbus, true);
            montrerPage(TabSheetTerminal, true);
        } else if (etat.ModeSocket == 1) {
            QLineEdit* const ip[] = {IpEdit1, IpEdit2, IpEdit3, IpEdit4};
            // All four fields are tested for emptiness before any is converted, so the next loop
            // never hands StrToInt an empty text.
            for (QLineEdit* e : ip) {
                if (e->text().isEmpty()) {
                    dialogs_.MessageBox("Entrez une adresse Ip valide !!!");
                    return;
                }
            }
            // The first field refused is emptied and ends the click. Nothing of the link has
            // changed by then: the socket has no new address and EtatConnexion is still 0.
            for (QLineEdit* e : ip) {
                const int32_t octet = StrToInt(Texte(e));
                if (octet < 0 || octet > 999) {
                    dialogs_.MessageBox("Entrez une adresse Ip valide !!!");
                    e->clear();
                    return;
                }
            }
            const int32_t port = StrToInt(Texte(PortEdit));
            // 65535 passes; 65536 empties PortEdit and ends the click.
            if (port < 0 || port > 65535) {
                dialogs_.MessageBox("Entrez un port valide !!!");
                PortEdit->clear();
                return;
            }
            // The address goes to the socket as typed, not rebuilt from the numbers.
            const std::string adresse = Texte(IpEdit1) + "." + Texte(IpEdit2) + "." + Texte(IpEdit3) + "." + Texte(IpEdit4);
            // Set before the socket is activated, because the socket's events write to the same
            // caption and this text would otherwise cover their progress.
            setWindowTitle("(socket) - Préparation de la connection");
            SocketClient.SetAddress(adresse);
            SocketClient.SetPort(StrToInt(Texte(PortEdit)));
            // Comes after SetAddress and SetPort, since activation starts the connection with the
            // values set so far.
            SocketClient.SetActive(true);
            // State 1 means the connection was asked for, not that it is established, so a second
            // click during the attempt takes the closing branch.
            etat.EtatConnexion = 1;
            ButtonConnect->setText(QString::fromUtf8("Déconnection"));
            montrerPage(TabSheetModbusTCP, true);
            montrerPage(TabSheetTerminal, true);
        }
    } else if (etat.EtatConnexion == 1) {
        if (etat.ModeSerie == 1)
            ComPort.SetConnected(false);
        else if (etat.ModeSocket == 1)
            SocketClient.SetActive(false);
        // All three pages are hidden whichever link was open, so the branch need not know which
        // ones were shown.
        montrerPage(TabSheetModbus, false);
        montrerPage(TabSheetModbusTCP, false);
        montrerPage(TabSheetTerminal, false);
        etat.EtatConnexion = 0;
        ButtonConnect->setText("Connection");
        // Written last, so that it replaces any caption the socket's disconnect event put up while
        // closing.
        setWindowTitle("Vantrel v3");
    }
}

void TVaduDud::ComPortError(unsigned /*errors*/)
{
    setWindowTitle(QString::fromUtf8("(série) - Erreur a la connection"));
    ComPort.SetConnected(false);
    etat.EtatConnexion = 0;
    ButtonConnect->setText("Connection");
}

void TVaduDud::SocketClientLookup()
{
    setWindowTitle("(socket) - Recherche du serveur");
}

void TVaduDud::SocketClientConnecting()
{
    setWindowTitle("(socket) - Connection en cours ...");
}

// Changes only the caption: the click that started the connection already set EtatConnexion to 1.
void TVaduDud::SocketClientConnect()
{
    setWindowTitle(QString::fromUtf8("(socket) - Connecté"));
}

void TVaduDud::SocketClientDisconnect()
{
    setWindowTitle(QString::fromUtf8("(socket) - Déconnecté"));
}

// EtatConnexion returns to 0 while the mode is kept, so the next click tries the same link again.
// The error code is left as it was handed over.
void TVaduDud::SocketClientError(SocketErrorKind /*kind*/, int& /*errorCode*/)
{
    setWindowTitle("(socket) - Erreur a la connection");
    SocketClient.SetActive(false);
    etat.EtatConnexion = 0;
    ButtonConnect->setText("Connection");
}

// One field sets all three timers. 500 gives each an interval of 500, and -1 would be handed over
// as 4294967295.
void TVaduDud::EditTimeoutConnectionChange()
{
    // Each timer reads and converts the text afresh; a negative value wraps as unsigned.
    TimerTimeoutConnection.SetInterval(static_cast<uint32_t>(StrToInt(Texte(EditTimeoutConnection))));
    TimerTimeoutConnection2.SetInterval(static_cast<uint32_t>(StrToInt(Texte(EditTimeoutConnection))));
    TimerTimeoutConnection3.SetInterval(static_cast<uint32_t>(StrToInt(Texte(EditTimeoutConnection))));
}

} // namespace vantrel
