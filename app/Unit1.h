#pragma once
// The main window: its controls (the form app/Unit1.ui), the shared state, and every event
// handler. The handlers read the widgets into plain values, call the Qt-free core or the link
// and terminal components, and write the outcome back.
#include "app/Plateforme.h"
#include "app/ui_Unit1.h"
#include "link/LinkController.h"
#include "link/RequestSender.h"
#include "modbus/exchange/Envoi.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"
#include "platform/Guard.h"
#include "terminal/TerminalController.h"
#include "widgets/FrameThrottle.h"

#include <QTimer>
#include <QWidget>

#include <array>
#include <string>
#include <vector>

namespace vantrel {

// The controls are the form's members, named as their objectName.
class TVaduDud : public QWidget, public Ui::VaduDud, private VueModbus {
    Q_OBJECT
public:
    explicit TVaduDud(Plateforme& plateforme, QWidget* parent = nullptr);
    ~TVaduDud() override;

    // The shared state (the program's globals).
    Etat etat;

    // Components.
    SerialPort& ComPort;
    ClientSocket& SocketClient;
    Timer& TimerModbus;
    Timer& TimerIntervalEnvoiTrame;
    // The response timers of entries 1 to 3, and each by its name.
    const ResponseTimers TimersTimeoutConnection;
    Timer& TimerTimeoutConnection;
    Timer& TimerTimeoutConnection2;
    Timer& TimerTimeoutConnection3;

    // Window.
    void FormCreate();
    void FormCloseQuery(bool& canClose);
    void FormClose();
    void ButtonParamClick();

    // Link selection and connection.
    void RadioButtonLiasonSerieClick();
    void RadioButtonLiaisonSocketClick();
    void ButtonConnectClick();
    void ComPortError(unsigned errors);
    void SocketClientLookup();
    void SocketClientConnecting();
    void SocketClientConnect();
    void SocketClientDisconnect();
    void SocketClientError(SocketErrorKind kind, int& errorCode);
    void EditTimeoutConnectionChange();

    // Byte transfer over the open link.
    bool EnvoyerTexteSerie(const std::string& texte);
    bool EnvoyerHexaSerie(const std::string& texteHexa);
    bool EnvoyerTexteSocket(const std::string& texte);
    bool EnvoyerHexaSocket(const std::string& texteHexa);
    void ComPortRxChar(int count);
    void SocketClientRead();

    // Terminal page.
    void ButtonSendClick();
    void ButtonClearMemoReceiveClick();
    void ButtonClearMemoSendClick();
    void MemoReceiveChange();

    // Request forms.
    void ComboBoxSelectCommandeModbusChange();
    void ComboBoxSelectCommandeModbusTCP1Change();
    void ComboBoxSelectCommandeModbusTCP2Change();
    void ComboBoxSelectCommandeModbusTCP3Change();
    void ComboBoxNbTransacModbusTCPChange();

    // Sending, cycle mode and response timeouts.
    Envoi EnvoyerTrameModbus();
    Envoi EnvoyerTramesModbusTCP();
    void Button1TrameModbusClick();
    void Button1TrameModbusTCPClick();
    void CheckBoxIntervalModbusClick();
    void CheckBoxIntervalModbusTCPClick();
    void EditIntervalModbusChange();
    void EditIntervalModbusTCPChange();
    void TimerModbusTimer();
    void TimerIntervalEnvoiTrameTimer();
    void TimerTimeoutConnectionTimer();
    void TimerTimeoutConnection2Timer();
    void TimerTimeoutConnection3Timer();

    // Display frames. Results, error lines and counters lines reach their controls at the next
    // frame: a reader between frames (a test) calls images().flush() first.
    FrameThrottle& images() { return images_; }

    // Responses and their display.
    void DecoderReponseModbus();
    void DecoderReponseModbusTCP();
    void MemoResultatModbusChange();
    void MemoResultatModbusTCPChange();
    void MemoDernieresErreursModbusChange();
    void MemoDernieresErreursModbusTCPChange();

signals:
    // Every announcement of the core, as it comes: how each exchange of either page went.
    void issueAnnoncee(const vantrel::IssueEchange& issue);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void completerControles();
    void lierLien();
    void lierEvenements();
    void montrerPage(QWidget* page, bool visible);
    ChampsTrame champsModbus() const;
    ChampsTrame champsModbusTCP(int n) const;
    FormulaireModbus formulaireModbus() const;
    FormulaireModbusTCP formulaireModbusTCP() const;
    Signalements signalements();
    void appliquerVisibilite(int formulaire);

    // A page's send step is running, and its validation may be showing boxes: its cycle
    // ticks wait for them to close.
    bool validationModbus_ = false;
    bool validationModbusTCP_ = false;

    // VueModbus, on the widgets of the two Modbus pages; an exchange that ends stops its
    // response timer.
    void AfficherRegistres(Page page, const std::vector<std::string>& lignes) override;
    void AjouterErreur(Page page, const std::string& ligne) override;
    void AfficherCompteurs(Page page, const std::string& ligne) override;
    void AnnoncerIssue(const IssueEchange& issue) override;

    // Display frames: the window repaints at most once per frame; the last result of each page,
    // the memos' layout and scrolling, the error lines and the counters lines of a frame are
    // done with it.
    QTimer imageSuivante_;
    FrameThrottle images_;

    Dialogs& dialogs_;
    Guard guard_;
    LinkController link_;
    TerminalController terminal_;
    // The send steps of the two pages over their links and the response timers.
    RequestSender emetteurSerie_;
    RequestSender emetteurSocket_;
};

// Text of a widget as UTF-8.
std::string Texte(const QLineEdit* edit);

} // namespace vantrel
