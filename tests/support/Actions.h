#pragma once
// What a test does to a window, the way a person would: find a control by its name, type,
// pick, click, read, fill a request form, connect a link, and wait (bounded) for what the
// window shows. Shared by every window fixture through CRTP (the fixture has `fenetre`,
// `comPort`, `socket`, and `accepter()` for the server's side of a socket connection).
#include "app/Unit1.h"
#include "tools/SlaveAddresses.h"
#include "widgets/ByteStreamView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <utility>

// Readable texts in the failure messages.
inline void PrintTo(const QString& texte, std::ostream* os)
{
    *os << '"' << texte.toStdString() << '"';
}

namespace vantrel::test {

inline const char* const Lecture03 = "03 (0x03) Read Holding Registers";
inline const char* const Lecture04 = "04 (0x04) Read Input Registers";
inline const char* const Ecriture06 = "06 (0x06) Write Single Register";
inline const char* const Ecriture16 = "16 (0x10) Write Multiple Registers";
inline const char* const LectureEcriture23 = "23 (0x17) Read/Write Multiple Registers";

// An address or a register as the hex fields take it.
inline QString hexa(unsigned valeur)
{
    return QString::asprintf("%04X", valeur);
}

// One request form as the user fills it; the fields a command does not use stay empty.
struct Requete {
    Requete(const char* commande, QString adresse, QString longueur = {}, QString data = {},
        QString adresseEcriture = {}, QString longueurEcriture = {})
        : commande(commande)
        , adresse(std::move(adresse))
        , longueur(std::move(longueur))
        , data(std::move(data))
        , adresseEcriture(std::move(adresseEcriture))
        , longueurEcriture(std::move(longueurEcriture))
    {}
    const char* commande;
    QString adresse;
    QString longueur;
    QString data;
    QString adresseEcriture;
    QString longueurEcriture;
};

// The serial page's form, or frame n of the Modbus/TCP page.
struct Formulaire {
    QString suffixe;
    static Formulaire serie() { return {"Modbus"}; }
    static Formulaire tcp(int n) { return {"ModbusTCP" + QString::number(n)}; }
};

// The controls of a Modbus page.
struct ControlesPage {
    const char* bouton;
    const char* resultat;
    const char* erreurs;
    const char* compteurs;
    static ControlesPage serie()
    {
        return {"Button1TrameModbus", "MemoResultatModbus", "MemoDernieresErreursModbus", "EditNbRqErModbus"};
    }
    static ControlesPage tcp()
    {
        return {
            "Button1TrameModbusTCP", "MemoResultatModbusTCP", "MemoDernieresErreursModbusTCP", "EditNbRqErModbusTCP"};
    }
};

template <class Fixture> struct Actions {
    TVaduDud& f() { return *self().fenetre; }
    template <class T = QWidget> T* w(const QString& name) { return f().template findChild<T*>(name); }

    // Types into an edit (runs its change handler, as typing does).
    void taper(const QString& edit, const QString& text) { w<QLineEdit>(edit)->setText(text); }
    void choisir(const QString& combo, const QString& text) { w<QComboBox>(combo)->setEditText(text); }
    void cliquer(const QString& button) { w<QAbstractButton>(button)->click(); }
    // Reads what the user would see: error lines and counters lines wait for the next display
    // frame, which a test reading at once has not let come.
    QString texte(const QString& edit)
    {
        f().images().flush();
        return w<QLineEdit>(edit)->text();
    }
    QString memo(const QString& name)
    {
        f().images().flush();
        return w<QPlainTextEdit>(name)->toPlainText();
    }
    QStringList lignes(const QString& name)
    {
        const QString t = memo(name);
        return t.isEmpty() ? QStringList{} : t.split('\n');
    }
    // What the terminal's hex view shows.
    QString recu() { return w<ByteStreamView>("MemoReceive")->text(); }
    QString titre() { return f().windowTitle(); }
    void montrerOnglet(const char* page) { f().PageControl1->setCurrentWidget(w(page)); }
    bool ongletVisible(const char* page)
    {
        auto* pages = w<QTabWidget>("PageControl1");
        return pages->isTabVisible(pages->indexOf(w(page)));
    }

    void remplir(const Formulaire& forme, const Requete& r)
    {
        choisir("ComboBoxSelectCommande" + forme.suffixe, QString::fromUtf8(r.commande));
        taper("EditAdress" + forme.suffixe, r.adresse);
        taper("EditLongueur" + forme.suffixe, r.longueur);
        taper("EditData" + forme.suffixe, r.data);
        taper("EditAdresseEcriture" + forme.suffixe, r.adresseEcriture);
        taper("EditLongueurEcriture" + forme.suffixe, r.longueurEcriture);
    }

    // No request waits for its response any more.
    bool rienEnAttente()
    {
        for (const Transaction& t : f().etat.TransactionsEnCours)
            if (!t.numero.empty() || !t.requete.empty())
                return false;
        return true;
    }
    bool attendreReponses(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return rienEnAttente(); }, ms);
    }
    // Sends the page's request(s) once and waits until every one has its response.
    bool envoyer(const ControlesPage& page)
    {
        cliquer(page.bouton);
        return attendreReponses();
    }

    // Opens the serial link, on this device path if one is given; says whether it is open.
    bool connecterSerie(const std::string& chemin = {})
    {
        if (!chemin.empty()) {
            ComSettings s = self().comPort.Settings();
            s.port = chemin;
            self().comPort.SetSettings(s);
        }
        cliquer("ButtonConnect");
        return self().comPort.Connected();
    }
    // The port typed into the setup dialog, as the user does: "Ouvrir fenêtre de
    // configuration", the port name, "OK", then "Connection".
    bool connecterSerieParDialogue(const std::string& chemin)
    {
        const bool rempli = dansLeDialogue([nom = QString::fromStdString(chemin)](QDialog& d) {
            auto* port = d.findChild<QComboBox*>("PortList");
            if (port)
                port->setEditText(nom);
            return port != nullptr;
        });
        if (!rempli)
            return false;
        cliquer("ButtonConnect");
        return self().comPort.Connected();
    }
    // Clicks "Ouvrir fenêtre de configuration" and, inside the setup dialog's own event loop,
    // lets `remplir` set its lists, then clicks the button; "Cancel" when `remplir` says no.
    // Says whether the dialog came and was filled.
    bool dansLeDialogue(const std::function<bool(QDialog&)>& remplir, const char* bouton = "OK")
    {
        // Looks for the dialog a bounded number of times; shared state, since a try may
        // still come after this function has returned.
        auto rempli = std::make_shared<bool>(false);
        auto essai = std::make_shared<std::function<void(int)>>();
        *essai = [rempli, remplir, bouton, soi = std::weak_ptr(essai)](int reste) {
            auto* dialogue = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialogue && dialogue->objectName() == "Setup") {
                auto* clic = dialogue->findChild<QAbstractButton*>(bouton);
                if (clic && remplir(*dialogue)) {
                    *rempli = true;
                    clic->click();
                } else {
                    dialogue->reject();
                }
                return;
            }
            if (auto suite = soi.lock(); suite && reste > 0)
                QTimer::singleShot(10, [suite, reste] { (*suite)(reste - 1); });
        };
        QTimer::singleShot(0, [essai] { (*essai)(300); });
        cliquer("ButtonParam");
        return *rempli;
    }

    // Chooses the socket, types the four fields of the address and the port as given, and
    // clicks "Connection".
    void demarrerSocket(const QStringList& adresse, const QString& port)
    {
        cliquer("RadioButtonLiaisonSocket");
        for (int i = 0; i < 4; ++i)
            taper("IpEdit" + QString::number(i + 1), adresse.value(i));
        taper("PortEdit", port);
        cliquer("ButtonConnect");
    }
    // The same to 127.0.0.1: the connection starts.
    void demarrerSocket(int port = 502) { demarrerSocket({"127", "0", "0", "1"}, QString::number(port)); }
    // The same, until the server has accepted; says whether the socket is connected.
    bool connecterSocket(int port = 502)
    {
        demarrerSocket(port);
        return self().accepter();
    }
    // The serial line or the socket, for tests that run on both links.
    bool connecter(bool serie) { return serie ? connecterSerie() : connecterSocket(); }

private:
    Fixture& self() { return static_cast<Fixture&>(*this); }
};

} // namespace vantrel::test
