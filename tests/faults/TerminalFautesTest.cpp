// The terminal over the real links: a large hex paste sent whole and in order, and binary
// junk received in ragged pieces shown exactly, on the serial line and on the socket.
#include "tests/faults/BancTCP.h"
#include "tests/support/PairePty.h"
#include "tests/support/Rtu.h"
#include "widgets/ByteStreamView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A paste of 1 MiB of hex digits: 32768 lines of 64, upper and lower case in turn, or the
// same digits on one line as a dump is often copied. The line breaks are left out.
struct Collage {
    QString texte;
    QByteArray octets;

    explicit Collage(bool uneLigne)
    {
        std::mt19937 alea(20240611);
        QByteArray lignes;
        for (int ligne = 0; ligne < 32768; ++ligne) {
            QByteArray donnees(32, '\0');
            for (char& c : donnees)
                c = static_cast<char>(alea() & 0xFF);
            if (ligne > 0 && !uneLigne)
                lignes += '\n';
            const QByteArray hex = donnees.toHex();
            lignes += (ligne % 2) ? hex.toUpper() : hex;
            octets += donnees;
        }
        texte = QString::fromLatin1(lignes);
    }
};

const Collage& collage(bool uneLigne)
{
    static const Collage lignes(false);
    static const Collage ligne(true);
    return uneLigne ? ligne : lignes;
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

// Pastes with Ctrl+V into the send memo and sends in hex, as the user does.
void coller(FenetreReelle& t, const Collage& c)
{
    t.cliquer("RadioButtonHexa");
    auto* memo = t.w<QPlainTextEdit>("MemoSend");
    QGuiApplication::clipboard()->setText(c.texte);
    QTest::keyClick(memo, Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(memo->toPlainText().size(), c.texte.size());
    t.cliquer("ButtonSend");
}

class CollageHexa : public testing::TestWithParam<bool> {};

TEST_P(CollageHexa, AOneMegabytePasteReachesTheSerialLineWholeAndInOrder)
{
    const Collage& c = collage(GetParam());
    PairePty pty;
    FenetreReelle t;
    ASSERT_TRUE(t.connecterSerie(pty.chemin));
    coller(t, c);
    QByteArray recu = QByteArray::fromStdString(pty.lire(static_cast<size_t>(c.octets.size()), 60000));
    ASSERT_GE(recu.size(), c.octets.size());
    QTest::qWait(50);
    recu += QByteArray::fromStdString(pty.lire());
    EXPECT_EQ(recu.size(), c.octets.size());
    EXPECT_TRUE(recu == c.octets);
    EXPECT_TRUE(t.dialogs.log.empty());
    EXPECT_TRUE(t.comPort.Connected());
    // The pairs that went out are the pending request, without the line breaks.
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0].requete.size(), 2u * static_cast<size_t>(c.octets.size()));
}

TEST_P(CollageHexa, AOneMegabytePasteReachesTheSocketWholeAndInOrder)
{
    const Collage& c = collage(GetParam());
    BancTCP b;
    b.esclave.analyser = false;
    ASSERT_TRUE(b.connecter());
    coller(b.t, c);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.esclave.brut.size() >= c.octets.size(); }, 60000))
        << b.esclave.brut.size();
    QTest::qWait(50);
    EXPECT_EQ(b.esclave.brut.size(), c.octets.size());
    EXPECT_TRUE(b.esclave.brut == c.octets);
    EXPECT_TRUE(b.t.dialogs.log.empty());
    EXPECT_TRUE(b.t.socket.Active());
}

INSTANTIATE_TEST_SUITE_P(Formes, CollageHexa, testing::Values(false, true),
    [](const auto& info) { return info.param ? "OneLine" : "Lines"; });

TEST(FautesTerminal, BinaryJunkOnTheSerialLineIsShownExactlyAndTheNextExchangeWorks)
{
    const Bruit bruit;
    PairePty pty;
    FenetreReelle t;
    const CompteursLiens& liens = t.liens;
    ASSERT_TRUE(t.connecterSerie(pty.chemin));
    // A request pending, so the junk goes all the way through the decoder.
    t.w<QComboBox>("ComboBoxSelectCommandeModbus")->setEditText(Lecture03);
    t.taper("EditAdressModbus", "0000");
    t.taper("EditLongueurModbus", "2");
    t.cliquer("Button1TrameModbus");

    for (const QByteArray& m : bruit.morceaux) {
        const qint64 cible = liens.octetsSerie + m.size();
        pty.ecrire(m.toStdString());
        ASSERT_TRUE(QTest::qWaitFor([&] { return liens.octetsSerie >= cible; }));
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
    const QByteArray requete = QByteArray::fromStdString(pty.lire(8));
    ASSERT_EQ(requete.size(), 8);
    pty.ecrire(reponseLecture(requete).toStdString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.f().etat.TransactionsEnCours[0].requete.size(); }));
    EXPECT_EQ(t.memo("MemoResultatModbus"), "(0x0000) - 0x0000\n(0x0001) - 0x0001");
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
