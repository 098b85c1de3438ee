// The serial Modbus page over pseudo-terminals, with real timers: a line that vanishes in the
// middle of a 1 ms cycle, garbage, bad CRCs, a response trickling in byte by byte.
#include "tests/support/Fenetre.h"
#include "tests/support/PairePty.h"
#include "tests/support/Rtu.h"

#include <QCheckBox>
#include <QStringList>
#include <QTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

using namespace vantrel;
using namespace vantrel::test;

namespace {

const QString Erreur = QString::fromUtf8("(série) - Erreur a la connection");

QString resultat(int adresse, int n)
{
    QStringList lignes;
    for (int i = 0; i < n; ++i)
        lignes << QString::asprintf("(0x%04X) - 0x%04X", adresse + i, adresse + i);
    return lignes.join('\n');
}

TEST(FautesSerie, TheLineVanishesDuringAOneMillisecondCycleAndComesBackOnAnotherPort)
{
    auto pty = std::make_unique<PairePty>();
    ASSERT_FALSE(pty->chemin.empty());
    auto repondeur = std::make_unique<RepondeurRTU>(pty->master);
    FenetreTempsReel t;
    const auto resultats = [&] { return t.resultatsModbus.size(); };

    t.connecterSerie(pty->chemin);
    ASSERT_TRUE(t.comPort.Connected()) << (t.dialogs.errors.empty() ? "" : t.dialogs.errors[0]);
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "10"});
    t.taper("EditIntervalModbus", "1");
    t.cliquer("CheckBoxIntervalModbus");
    ASSERT_TRUE(t.timerModbus.Enabled());
    ASSERT_EQ(t.timerModbus.Interval(), 1u);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultats() >= 50; }, 10000));
    EXPECT_EQ(t.memo("MemoResultatModbus"), resultat(0, 10));

    // Something else the event loop must keep serving.
    int battements = 0;
    QTimer pouls;
    QObject::connect(&pouls, &QTimer::timeout, [&] { ++battements; });
    pouls.start(5);

    // A request the cycle writes over before its answer came is reported as a timeout.
    const auto timeouts = [&] {
        const QString texte = t.memo("MemoDernieresErreursModbus");
        return texte.isEmpty() ? QStringList{} : texte.split('\n');
    };

    repondeur.reset();
    pty.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().etat.EtatConnexion == 0; }));
    const uint64_t questions = t.f().etat.NombreQuestions;
    const qsizetype timeoutsALaFermeture = timeouts().size();
    const int battus = battements;
    // The cycle goes on ticking against the closed port, and the loop stays free.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return t.f().etat.NombreQuestions >= questions + 200 && battements >= battus + 20; }, 15000));
    // The last request the line took is reported once; those the closed port refused never.
    EXPECT_LE(timeouts().size(), timeoutsALaFermeture + 1);
    EXPECT_FALSE(t.comPort.Connected());
    EXPECT_TRUE(t.timerModbus.Enabled());
    EXPECT_EQ(t.liens.erreursSerie, 1);
    EXPECT_EQ(std::count(t.titres.begin(), t.titres.end(), Erreur), 1);
    EXPECT_EQ(t.f().windowTitle(), Erreur);
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Connection");
    EXPECT_TRUE(t.dialogs.log.empty());

    PairePty autre;
    ASSERT_FALSE(autre.chemin.empty());
    RepondeurRTU repondeur2(autre.master);
    const size_t avant = resultats();
    t.connecterSerie(autre.chemin);
    ASSERT_TRUE(t.comPort.Connected()) << (t.dialogs.errors.empty() ? "" : t.dialogs.errors[0]);
    EXPECT_EQ(t.f().etat.EtatConnexion, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return resultats() >= avant + 50; }, 10000));
    EXPECT_EQ(t.memo("MemoResultatModbus"), resultat(0, 10));
    EXPECT_TRUE(t.dialogs.log.empty());
    // No error but unanswered requests, each counted once.
    const QStringList erreurs = timeouts();
    EXPECT_EQ(erreurs.count("Erreur Timeout"), erreurs.size()) << t.memo("MemoDernieresErreursModbus").toStdString();
    EXPECT_EQ(t.f().etat.CompteurErreurs, erreurs.size());
    EXPECT_EQ(t.liens.erreursSerie, 1);

    t.cliquer("CheckBoxIntervalModbus");
    t.cliquer("ButtonConnect");
    EXPECT_FALSE(t.comPort.Connected());
}

struct BancSerie {
    PairePty pty;
    FenetreTempsReel t;
    // Every result the window decoded on the serial page, in order.
    std::vector<QString>& resultats = t.resultatsModbus;

    BancSerie() { t.remplir(Formulaire::serie(), {Lecture03, "0010", "10"}); }
    bool connecter() { return t.connecterSerie(pty.chemin); }
    // One click on "Envoyer 1 seule trame"; the request as it arrived at our end.
    QByteArray envoyer()
    {
        t.cliquer("Button1TrameModbus");
        return QByteArray::fromStdString(pty.lire(8));
    }
    // Writes bytes at our end and waits until the window has read them.
    bool ecrire(const QByteArray& octets)
    {
        const qint64 cible = t.liens.octetsSerie + octets.size();
        pty.ecrire(octets.toStdString());
        return QTest::qWaitFor([&] { return t.liens.octetsSerie >= cible; });
    }
    QString erreurs() { return t.memo("MemoDernieresErreursModbus"); }
    QString compteurs() { return t.texte("EditNbRqErModbus"); }
};

TEST(FautesSerie, GarbageWithNothingPendingIsDropped)
{
    BancSerie b;
    ASSERT_TRUE(b.connecter());
    // Noise, then what looks like a whole answer from our slave, while nothing was asked.
    ASSERT_TRUE(b.ecrire(QByteArray::fromHex("FFFEFD13374299A5C3E1")));
    ASSERT_TRUE(b.ecrire(reponseLecture(QByteArray::fromHex("010300100002"))));
    EXPECT_EQ(b.t.f().etat.TamponReception, "");
    EXPECT_TRUE(b.resultats.empty());
    EXPECT_EQ(b.erreurs(), "");
    EXPECT_EQ(b.t.f().etat.CompteurErreurs, 0);
    EXPECT_TRUE(b.t.dialogs.log.empty());
}

TEST(FautesSerie, ABadCrcIsLoggedCountedAndEndsTheExchange)
{
    BancSerie b;
    ASSERT_TRUE(b.connecter());
    const QByteArray requete = b.envoyer();
    ASSERT_EQ(requete, avecCrc(QByteArray::fromHex("01030010000A")));
    QByteArray faux = reponseLecture(requete);
    faux[faux.size() - 1] = static_cast<char>(faux[faux.size() - 1] ^ 0x5A);
    ASSERT_TRUE(b.ecrire(faux));

    EXPECT_EQ(b.erreurs(), "Erreur CRC");
    EXPECT_EQ(b.t.f().etat.CompteurErreurs, 1);
    EXPECT_EQ(b.compteurs(), "Questions: 1     Erreurs: 1");
    EXPECT_TRUE(b.resultats.empty());
    EXPECT_EQ(b.t.f().etat.TransactionsEnCours[0], Transaction{});
    EXPECT_FALSE(b.t.timerTimeoutConnection.Enabled());
    EXPECT_EQ(b.t.f().etat.TamponReception, "");

    ASSERT_TRUE(b.ecrire(reponseLecture(b.envoyer())));
    EXPECT_EQ(b.resultats, std::vector<QString>{resultat(0x10, 10)});
    EXPECT_EQ(b.compteurs(), "Questions: 2     Erreurs: 1");
    EXPECT_FALSE(b.t.timerTimeoutConnection.Enabled());
}

TEST(FautesSerie, GarbageInItsOwnEventBeforeTheResponseIsDropped)
{
    BancSerie b;
    ASSERT_TRUE(b.connecter());
    const QByteArray requete = b.envoyer();
    ASSERT_TRUE(b.ecrire(QByteArray::fromHex("FFFEFD13374299A5C3E1")));
    EXPECT_EQ(b.t.f().etat.TamponReception, "");
    ASSERT_TRUE(b.ecrire(reponseLecture(requete)));
    EXPECT_EQ(b.resultats, std::vector<QString>{resultat(0x10, 10)});
    EXPECT_EQ(b.erreurs(), "");
    EXPECT_EQ(b.t.f().etat.CompteurErreurs, 0);
    EXPECT_FALSE(b.t.timerTimeoutConnection.Enabled());
}

TEST(FautesSerie, NoiseShorterThanAHeaderIsSkippedAndTheAnswerBehindItDecoded)
{
    BancSerie b;
    ASSERT_TRUE(b.connecter());
    const QByteArray requete = b.envoyer();
    // Three bytes are too few to judge: they are kept, then skipped once the answer behind them
    // is whole with a good CRC.
    ASSERT_TRUE(b.ecrire(QByteArray::fromHex("FFFEFD")));
    EXPECT_EQ(b.t.f().etat.TamponReception, "FFFEFD");
    ASSERT_TRUE(b.ecrire(reponseLecture(requete)));
    EXPECT_EQ(b.resultats, std::vector<QString>{resultat(0x10, 10)});
    EXPECT_EQ(b.erreurs(), "");
    EXPECT_EQ(b.t.f().etat.CompteurErreurs, 0);
    EXPECT_EQ(b.t.f().etat.TamponReception, "");
    EXPECT_FALSE(b.t.timerTimeoutConnection.Enabled());

    // A noise byte that is the slave's own address, then the next answer.
    ASSERT_TRUE(b.ecrire(QByteArray::fromHex("01") + reponseLecture(b.envoyer())));
    EXPECT_EQ(b.resultats, (std::vector<QString>{resultat(0x10, 10), resultat(0x10, 10)}));
    EXPECT_EQ(b.erreurs(), "");
    EXPECT_EQ(b.compteurs(), "Questions: 2     Erreurs: 0");
}

TEST(FautesSerie, AStrayAnswerInATenMillisecondCycleIsReportedAndLaterAnswersKeepDecoding)
{
    BancSerie b;
    RepondeurRTU repondeur(b.pty.master);
    // The first read request gets the answer to a write; every later one its own answer.
    repondeur.reponse = [&](const QByteArray& requete) {
        return repondeur.requetes == 1 ? avecCrc(QByteArray::fromHex("010600010003")) : reponseLecture(requete);
    };
    ASSERT_TRUE(b.connecter());
    b.t.taper("EditIntervalModbus", "10");
    b.t.cliquer("CheckBoxIntervalModbus");
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.resultats.size() >= 30; }, 10000)) << b.erreurs().toStdString();
    b.t.cliquer("CheckBoxIntervalModbus");

    EXPECT_EQ(b.resultats.back(), resultat(0x10, 10));
    const QStringList lignes = b.erreurs().split('\n');
    EXPECT_EQ(lignes.front(), "Code Commande Inconnu");
    EXPECT_EQ(lignes.count("Code Commande Inconnu"), 1);
    EXPECT_GE(b.t.f().etat.CompteurErreurs, 1);
    EXPECT_TRUE(b.t.dialogs.log.empty());
}

TEST(FautesSerie, AResponseArrivingByteByByteIsDecodedOnceAndRight)
{
    BancSerie b;
    ASSERT_TRUE(b.connecter());
    const QByteArray reponse = reponseLecture(b.envoyer());
    ASSERT_EQ(reponse.size(), 25);
    const int evenements = b.t.liens.evenementsSerie;
    for (char c : reponse) {
        ASSERT_TRUE(b.ecrire(QByteArray(1, c)));
        if (b.resultats.empty()) {
            EXPECT_TRUE(b.t.timerTimeoutConnection.Enabled());
        }
    }
    EXPECT_EQ(b.t.liens.evenementsSerie - evenements, 25);
    EXPECT_EQ(b.resultats, std::vector<QString>{resultat(0x10, 10)});
    EXPECT_EQ(b.erreurs(), "");
    EXPECT_EQ(b.compteurs(), "Questions: 1     Erreurs: 0");
    EXPECT_EQ(b.t.f().etat.TransactionsEnCours[0], Transaction{});
    EXPECT_EQ(b.t.f().etat.TamponReception, "");
    EXPECT_FALSE(b.t.timerTimeoutConnection.Enabled());
}

} // namespace
