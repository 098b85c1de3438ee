#pragma once
// The window with every real component: the Qt serial port and socket, the five real
// timers; only the boxes are recorded instead of shown. Driven by objectName, as a user
// would: fields typed, commands chosen, buttons clicked, and bounded waits for the answer.
#include "app/Unit1.h"
#include "platform/FakeDialogs.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtSerialPort.h"
#include "widgets/ByteStreamView.h"
#include "tests/support/Liens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <exception>
#include <ostream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

// Readable texts in the failure messages.
inline void PrintTo(const QString& texte, std::ostream* os)
{
    *os << '"' << texte.toStdString() << '"';
}

namespace vantrel::e2e {

using vantrel::test::attendre;
using vantrel::test::laisserTourner;

inline const char* const Lecture03 = "03 (0x03) Read Holding Registers";
inline const char* const Lecture04 = "04 (0x04) Read Input Registers";
inline const char* const Ecriture06 = "06 (0x06) Write Single Register";
inline const char* const Ecriture16 = "16 (0x10) Write Multiple Registers";
inline const char* const LectureEcriture23 = "23 (0x17) Read/Write Multiple Registers";

// One request form as the user fills it; the fields a command does not use stay empty.
struct Requete {
    Requete(const char* commande, QString adresse, QString longueur = {}, QString data = {},
            QString adresseEcriture = {}, QString longueurEcriture = {})
        : commande(commande), adresse(std::move(adresse)), longueur(std::move(longueur)), data(std::move(data)),
          adresseEcriture(std::move(adresseEcriture)), longueurEcriture(std::move(longueurEcriture))
    {
    }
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
struct Page {
    const char* bouton;
    const char* resultat;
    const char* erreurs;
    const char* compteurs;
    static Page serie() { return {"Button1TrameModbus", "MemoResultatModbus", "MemoDernieresErreursModbus", "EditNbRqErModbus"}; }
    static Page tcp()
    {
        return {"Button1TrameModbusTCP", "MemoResultatModbusTCP", "MemoDernieresErreursModbusTCP", "EditNbRqErModbusTCP"};
    }
};

struct FenetreComplete {
    QtSerialPort comPort;
    QtClientSocket socket;
    FakeDialogs dialogs;
    PreciseTimer timerModbus;
    PreciseTimer timerIntervalEnvoiTrame;
    PreciseTimer timerTimeoutConnection;
    PreciseTimer timerTimeoutConnection2;
    PreciseTimer timerTimeoutConnection3;
    Plateforme plateforme{comPort, socket, dialogs, timerModbus, timerIntervalEnvoiTrame,
                          timerTimeoutConnection, timerTimeoutConnection2, timerTimeoutConnection3};
    std::unique_ptr<TVaduDud> fenetre;

    FenetreComplete()
    {
        for (PreciseTimer* t : {&timerModbus, &timerIntervalEnvoiTrame, &timerTimeoutConnection, &timerTimeoutConnection2,
                                &timerTimeoutConnection3})
            t->OnError = [this](std::exception_ptr erreur) {
                try {
                    std::rethrow_exception(erreur);
                } catch (const std::exception& e) {
                    dialogs.ShowError(e.what());
                } catch (...) {
                    dialogs.ShowError("?");
                }
            };
        fenetre = std::make_unique<TVaduDud>(plateforme);
    }
    ~FenetreComplete()
    {
        // Closes the links as closing the window does.
        fenetre->close();
    }

    TVaduDud& f() { return *fenetre; }
    template <class T = QWidget>
    T* w(const QString& name)
    {
        return fenetre->findChild<T*>(name);
    }

    void taper(const QString& edit, const QString& text) { w<QLineEdit>(edit)->setText(text); }
    void choisir(const QString& combo, const QString& text) { w<QComboBox>(combo)->setEditText(text); }
    void cliquer(const QString& button) { w<QAbstractButton>(button)->click(); }
    QString texte(const QString& edit) { return w<QLineEdit>(edit)->text(); }
    QString memo(const QString& name) { return w<QPlainTextEdit>(name)->toPlainText(); }
    QStringList lignes(const QString& name)
    {
        const QString t = memo(name);
        return t.isEmpty() ? QStringList{} : t.split('\n');
    }
    QString recu() { return w<ByteStreamView>("MemoReceive")->text(); }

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
    bool rienEnAttente() const
    {
        for (const Transaction& t : fenetre->etat.TransactionsEnCours)
            if (!t.numero.empty() || !t.requete.empty())
                return false;
        return true;
    }
    bool attendreReponses(int ms = 5000)
    {
        return attendre([this] { return rienEnAttente(); }, ms);
    }

    // Sends the page's request(s) once and waits until every one has its response.
    bool envoyer(const Page& page)
    {
        cliquer(page.bouton);
        return attendreReponses();
    }

    bool connecterSocket(int port)
    {
        cliquer("RadioButtonLiaisonSocket");
        taper("IpEdit1", "127");
        taper("IpEdit2", "0");
        taper("IpEdit3", "0");
        taper("IpEdit4", "1");
        taper("PortEdit", QString::number(port));
        cliquer("ButtonConnect");
        return attendre([this] { return fenetre->windowTitle() == "(socket) - Connecté"; });
    }

    // The port named in the settings, as a test may set it.
    bool connecterSerie(const std::string& chemin)
    {
        ComSettings s = comPort.Settings();
        s.port = chemin;
        comPort.SetSettings(s);
        cliquer("ButtonConnect");
        return comPort.Connected();
    }

    // The port typed into the setup dialog, as the user does: "Ouvrir fenêtre de
    // configuration", the port name, "OK", then "Connection".
    bool connecterSerieParDialogue(const std::string& chemin)
    {
        // Runs inside the dialog's own event loop, looking for it a bounded number of times;
        // shared state, since a try may still come after this function has returned.
        auto rempli = std::make_shared<bool>(false);
        auto essai = std::make_shared<std::function<void(int)>>();
        *essai = [rempli, nom = QString::fromStdString(chemin), soi = std::weak_ptr(essai)](int reste) {
            auto* dialogue = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialogue && dialogue->objectName() == "Setup") {
                auto* port = dialogue->findChild<QComboBox*>("PortList");
                auto* ok = dialogue->findChild<QAbstractButton*>("OK");
                if (port && ok) {
                    port->setEditText(nom);
                    *rempli = true;
                    ok->click();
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
        if (!*rempli)
            return false;
        cliquer("ButtonConnect");
        return comPort.Connected();
    }
};

} // namespace vantrel::e2e
