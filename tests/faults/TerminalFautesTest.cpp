// The terminal over the real links: a large hex paste sent whole and in order, and binary
// junk received in ragged pieces shown exactly, on the serial line and on the socket.
#include "tests/faults/BancTCP.h"
#include "tests/faults/Rtu.h"
#include "terminal/ByteStreamView.h"

#include <QRadioButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A paste of 32768 lines of 64 hex digits, upper and lower case in turn: 1 MiB of data. Each
// line break goes out as CR LF, a pair that is no hex and gives the byte 0 in its place.
struct Collage {
    QString texte;
    QByteArray octets;

    Collage()
    {
        std::mt19937 alea(20240611);
        QByteArray lignes;
        for (int ligne = 0; ligne < 32768; ++ligne) {
            QByteArray donnees(32, '\0');
            for (char& c : donnees)
                c = static_cast<char>(alea() & 0xFF);
            if (ligne > 0) {
                lignes += '\n';
                octets += '\0';
            }
            const QByteArray hex = donnees.toHex();
            lignes += (ligne % 2) ? hex.toUpper() : hex;
            octets += donnees;
        }
        texte = QString::fromLatin1(lignes);
    }
};

const Collage& collage()
{
    static const Collage c;
    return c;
}

// All 256 byte values, several times over in a shuffled order, cut in pieces of 1 to 300.
struct Bruit {
    QByteArray octets;
    std::vector<QByteArray> morceaux;

    Bruit()
    {
        std::mt19937 alea(7);
        std::vector<int> valeurs(256);
        for (int tour = 0; tour < 8; ++tour) {
            std::iota(valeurs.begin(), valeurs.end(), 0);
            std::shuffle(valeurs.begin(), valeurs.end(), alea);
            for (int v : valeurs)
                octets += static_cast<char>(v);
        }
        std::uniform_int_distribution<int> taille(1, 300);
        for (qsizetype debut = 0; debut < octets.size();) {
            const qsizetype n = std::min<qsizetype>(taille(alea), octets.size() - debut);
            morceaux.push_back(octets.mid(debut, n));
            debut += n;
        }
    }

    QString vueHexa() const
    {
        QString t;
        for (char c : octets)
            t += QString::asprintf("%02X ", static_cast<uint8_t>(c));
        return t;
    }
    QString vueAscii() const
    {
        QByteArray sansZero = octets;
        sansZero.removeIf([](char c) { return c == '\0'; });
        return QString::fromLatin1(sansZero);
    }
};

void coller(FenetreReelle& t)
{
    t.cliquer("RadioButtonHexa");
    t.w<QPlainTextEdit>("MemoSend")->setPlainText(collage().texte);
    t.cliquer("ButtonSend");
}

TEST(FautesTerminal, AOneMegabyteHexPasteReachesTheSerialLineWholeAndInOrder)
{
    PairePty pty;
    FenetreReelle t;
    t.connecterSerie(pty.chemin);
    ASSERT_TRUE(t.comPort.Connected());
    coller(t);
    QByteArray recu;
    ASSERT_TRUE(attendre([&] {
        recu += QByteArray::fromStdString(pty.lire());
        return recu.size() >= collage().octets.size();
    }, 60000)) << recu.size();
    laisserTourner(50);
    recu += QByteArray::fromStdString(pty.lire());
    EXPECT_EQ(recu.size(), collage().octets.size());
    EXPECT_TRUE(recu == collage().octets);
    EXPECT_TRUE(t.dialogs.log.empty());
    EXPECT_TRUE(t.comPort.Connected());
}

TEST(FautesTerminal, AOneMegabyteHexPasteReachesTheSocketWholeAndInOrder)
{
    BancTCP b;
    b.esclave.analyser = false;
    ASSERT_TRUE(b.connecter());
    coller(b.t);
    ASSERT_TRUE(attendre([&] { return b.esclave.brut.size() >= collage().octets.size(); }, 60000))
        << b.esclave.brut.size();
    laisserTourner(50);
    EXPECT_EQ(b.esclave.brut.size(), collage().octets.size());
    EXPECT_TRUE(b.esclave.brut == collage().octets);
    EXPECT_TRUE(b.t.dialogs.log.empty());
    EXPECT_TRUE(b.t.socket.Active());
}

TEST(FautesTerminal, BinaryJunkOnTheSerialLineIsShownExactlyAndTheNextExchangeWorks)
{
    const Bruit bruit;
    PairePty pty;
    FenetreReelle t;
    CompteursLiens liens;
    liens.brancher(t.comPort, t.socket);
    t.connecterSerie(pty.chemin);
    ASSERT_TRUE(t.comPort.Connected());
    // A request pending, so the junk goes all the way through the decoder.
    t.w<QComboBox>("ComboBoxSelectCommandeModbus")->setEditText(Lecture03);
    t.taper("EditAdressModbus", "0000");
    t.taper("EditLongueurModbus", "2");
    t.cliquer("Button1TrameModbus");

    for (const QByteArray& m : bruit.morceaux) {
        const qint64 cible = liens.octetsSerie + m.size();
        pty.ecrire(m.toStdString());
        ASSERT_TRUE(attendre([&] { return liens.octetsSerie >= cible; }));
    }
    EXPECT_GE(liens.evenementsSerie, static_cast<int>(bruit.morceaux.size()));
    EXPECT_EQ(t.f().MemoReceive->text(), bruit.vueHexa());
    EXPECT_EQ(t.f().MemoReceiveAscii->text(), bruit.vueAscii());
    EXPECT_TRUE(t.dialogs.log.empty());
    EXPECT_LE(t.f().etat.TamponReception.size(), 2u * (255 + 5));

    // Whatever the junk left behind goes with the response timeout.
    t.timerTimeoutConnection.SetEnabled(true);
    t.timerTimeoutConnection.Tick();
    EXPECT_EQ(t.f().etat.TamponReception, "");
    (void)pty.lire();
    t.cliquer("Button1TrameModbus");
    QByteArray requete;
    ASSERT_TRUE(attendre([&] {
        requete += QByteArray::fromStdString(pty.lire());
        return requete.size() >= 8;
    }));
    pty.ecrire(reponseLecture(requete).toStdString());
    ASSERT_TRUE(attendre([&] { return !t.f().etat.TransactionsEnCours[0].requete.size(); }));
    EXPECT_EQ(t.w<QPlainTextEdit>("MemoResultatModbus")->toPlainText(), "(0x0000) - 0x0000\n(0x0001) - 0x0001");
}

TEST(FautesTerminal, BinaryJunkOnTheSocketIsShownExactlyAndTheNextExchangeWorks)
{
    const Bruit bruit;
    BancTCP b;
    ASSERT_TRUE(b.connecter());
    // Three frames pending, so the junk goes all the way through the decoder.
    ASSERT_EQ(b.envoyer(3).size(), 3u);
    b.esclave.segments(bruit.morceaux);
    ASSERT_TRUE(b.toutLu());
    EXPECT_EQ(b.liens.lecturesSocket, static_cast<int>(bruit.morceaux.size()));
    EXPECT_EQ(b.t.f().MemoReceive->text(), bruit.vueHexa());
    EXPECT_EQ(b.t.f().MemoReceiveAscii->text(), bruit.vueAscii());
    EXPECT_TRUE(b.t.dialogs.log.empty());

    for (int k = 1; k <= 3; ++k)
        b.timer(k).Tick();
    EXPECT_EQ(b.t.f().etat.TamponReception, "");
    b.resultats.clear();
    const auto r = BancTCP::reponses(b.envoyer(3));
    ASSERT_EQ(r.size(), 3u);
    b.esclave.segments(r);
    ASSERT_TRUE(b.toutLu());
    EXPECT_EQ(b.resultats, (std::vector<QString>{resultatTrame(1), resultatTrame(2), resultatTrame(3)}));
}

} // namespace
