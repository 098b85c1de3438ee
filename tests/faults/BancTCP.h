#pragma once
// The real window over the real socket, talking to a misbehaving slave on 127.0.0.1; the
// response timers are ticked by hand. Frame k reads 10 holding registers at 0x64 * (k - 1).
#include "tests/support/EsclaveDefaillant.h"
#include "tests/support/Fenetre.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QStringList>

#include <vector>

namespace vantrel::test {

inline int adresseTrame(int k)
{
    return 0x64 * (k - 1);
}

// What the result memo shows once frame k is decoded: register n holds n.
inline QString resultatTrame(int k)
{
    QStringList lignes;
    for (int i = 0; i < 10; ++i)
        lignes << QString::asprintf("(0x%04X) - 0x%04X", adresseTrame(k) + i, adresseTrame(k) + i);
    return lignes.join('\n');
}

inline QString ligneTimeout(int transaction)
{
    return QString::asprintf("(0x%04X) Erreur Timeout", transaction);
}

struct BancTCP {
    EsclaveDefaillant esclave;
    FenetreReelle t;
    CompteursLiens& liens = t.liens;
    // Every result the window decoded on the Modbus/TCP page, in order.
    std::vector<QString>& resultats = t.resultatsModbusTCP;

    BancTCP()
    {
        esclave.octetsLusParLeClient = [this] { return liens.octetsSocket; };
        for (int k = 1; k <= 3; ++k) {
            const QString n = QString::number(k);
            t.w<QComboBox>(qPrintable("ComboBoxSelectCommandeModbusTCP" + n))->setEditText(Lecture03);
            t.taper(qPrintable("EditAdressModbusTCP" + n), QString::asprintf("%04X", adresseTrame(k)));
            t.taper(qPrintable("EditLongueurModbusTCP" + n), "10");
        }
    }

    bool connecter(quint16 port = 0)
    {
        if (!esclave.ecouter(port))
            return false;
        t.demarrerSocket(esclave.port());
        return QTest::qWaitFor([&] { return t.socket.Active() && esclave.connecte(); });
    }
    // Disconnects and connects again with a click each.
    bool reconnecter()
    {
        const int avant = esclave.connexions();
        t.cliquer("ButtonConnect");
        if (t.f().etat.EtatConnexion != 0)
            return false;
        t.cliquer("ButtonConnect");
        return QTest::qWaitFor([&] { return t.socket.Active() && esclave.connexions() > avant && esclave.connecte(); });
    }

    // One click on "Envoyer" with n frames; the n requests as the slave received them.
    std::vector<RequeteTCP> envoyer(int n)
    {
        t.w<QComboBox>("ComboBoxNbTransacModbusTCP")->setEditText(QString::number(n));
        t.cliquer("Button1TrameModbusTCP");
        if (!QTest::qWaitFor([&] { return esclave.enAttente.size() >= static_cast<size_t>(n); }))
            return {};
        return esclave.prendre(static_cast<size_t>(n));
    }
    static std::vector<QByteArray> reponses(const std::vector<RequeteTCP>& requetes)
    {
        std::vector<QByteArray> r;
        for (const RequeteTCP& q : requetes)
            r.push_back(ReponseBienFormee(q));
        return r;
    }

    // Until the slave has played its script and the window has read every byte of it.
    bool toutLu()
    {
        return QTest::qWaitFor([&] { return esclave.inactif() && liens.octetsSocket >= esclave.octetsEnvoyes(); });
    }

    FakeTimer& timer(int k)
    {
        FakeTimer* const timers[] = {&t.timerTimeoutConnection, &t.timerTimeoutConnection2, &t.timerTimeoutConnection3};
        return *timers[k - 1];
    }
    Transaction& entree(int k) { return t.f().etat.TransactionsEnCours[static_cast<size_t>(k - 1)]; }
    QString erreurs() { return t.memo("MemoDernieresErreursModbusTCP"); }
    QString compteurs() { return t.texte("EditNbRqErModbusTCP"); }
};

} // namespace vantrel::test
