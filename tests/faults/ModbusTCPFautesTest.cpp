// The Modbus/TCP page against a slave that splits, glues, garbles, delays, closes and
// resets: what is decoded, what is lost, and that nothing else is.
#include "tests/faults/BancTCP.h"

#include <gtest/gtest.h>

#include <functional>

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Uppercase with two digits per byte, the form in which the tests find bytes in TamponReception:
// ten bytes kept there compare as twenty characters.
std::string hexa(const QByteArray& octets)
{
    return octets.toHex().toUpper().toStdString();
}

// After an exchange that ended well for frames 1..n: nothing pending, nothing kept.
void exigerPropre(BancTCP& b, int n = 3)
{
    // Frames beyond n are not looked at, so a test that sent a single frame passes n = 1.
    for (int k = 1; k <= n; ++k) {
        EXPECT_EQ(b.entree(k), Transaction{}) << "entry " << k;
        EXPECT_FALSE(b.timer(k).Enabled()) << "timer " << k;
    }
    // The buffer is shared by the three frames, so a leftover of any of them would stand in front
    // of the next answer.
    EXPECT_EQ(b.t.f().etat.TamponReception, "");
    EXPECT_TRUE(b.t.dialogs.log.empty());
}

// All cuts run on one window and one connection, so anything a round left in the buffer or in
// entry 1 would show in the next round.
TEST(FautesTCP, AResponseSplitAtAnyByteIsDecodedOnceWhenItsLastPieceArrives)
{
    BancTCP b;
    ASSERT_TRUE(b.connecter());
    // From 1 to 28 both pieces hold at least one byte (1 + 28 up to 28 + 1). These 28 rounds are
    // also the 28 questions expected at the end.
    for (int coupure = 1; coupure < 29; ++coupure) {
        SCOPED_TRACE(coupure);
        const auto requetes = b.envoyer(1);
        ASSERT_EQ(requetes.size(), 1u);
        const QByteArray r = ReponseBienFormee(requetes[0]);
        // A 7-byte header, the function, the byte count and 10 registers of 2 bytes: 7 + 1 + 1 +
        // 20 = 29. The loop bound relies on this size.
        ASSERT_EQ(r.size(), 29);
        // The read counter and the list of results keep growing over the rounds, so each round
        // compares with its own starting point.
        const int lectures = b.liens.lecturesSocket;
        const size_t vus = b.resultats.size();

        b.esclave.segments(Couper(r, {coupure}));
        ASSERT_TRUE(b.toutLu());
        // Exactly two reads prove that the pieces arrived apart. Had the socket merged them, the
        // cut would not have been exercised and the round would prove nothing.
        EXPECT_EQ(b.liens.lecturesSocket - lectures, 2);
        ASSERT_EQ(b.resultats.size(), vus + 1);
        EXPECT_EQ(b.resultats.back(), resultatTrame(1));
        exigerPropre(b, 1);
    }
    EXPECT_EQ(b.t.f().etat.CompteurErreurs, 0);
    EXPECT_EQ(b.compteurs(), "Questions: 28     Erreurs: 0");
}

// The extreme case of splitting: every header field and every register is cut, and the answers
// come in an order other than that of the requests.
TEST(FautesTCP, ThreeResponsesOneBytePerSegmentInAnotherOrderAreAllDecoded)
{
    BancTCP b;
    ASSERT_TRUE(b.connecter());
    const auto r = BancTCP::reponses(b.envoyer(3));
    ASSERT_EQ(r.size(), 3u);
    for (int k : {3, 1, 2})
        b.esclave.segments(OctetParOctet(r[static_cast<size_t>(k - 1)]));
    ASSERT_TRUE(b.toutLu());
    // 87 reads, one per byte. No baseline is needed, as nothing was read on this window before.
    EXPECT_EQ(b.liens.lecturesSocket, 3 * 29);
    // Results follow the order of arrival, 3, 1, 2, and each must carry the registers of its own
    // frame, which shows that answers are matched by transaction and not by position.
    EXPECT_EQ(b.resultats, (std::vector<QString>{resultatTrame(3), resultatTrame(1), resultatTrame(2)}));
    exigerPropre(b);
    EXPECT_EQ(b.t.f().etat.CompteurErreurs, 0);
    EXPECT_EQ(b.compteurs(), "Questions: 3     Erreurs: 0");
}

// What the slave plays from the well-formed answers r[0..2] to frames 1..3, and what the
// window must make of it.
struct Scenario {
    // Becomes the end of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* nom;
    // Frames count from 1. Each frame of a row belongs to exactly one of expireesAvant, decodees
    // and perdues: a frame that has already timed out cannot be ticked again with the lost ones.
    std::vector<int> expireesAvant; // timed out before anything is played
    // Each element returned is sent as a segment of its own and must reach the window as one read;
    // answers meant to be glued are concatenated into one element.
    std::function<std::vector<QByteArray>(const std::vector<QByteArray>& r)> script;
    std::vector<int> decodees; // in the order the results show
    std::vector<int> perdues;  // left pending, to end in their timeout
};

// It holds no zero byte, while the answers awaited in the first burst start with 00 (transactions
// 1 to 3), so no position in it can pass for the start of one.
const QByteArray Bruit = QByteArray::fromHex("FFFEFD13374299A5C3E1");

class ScenariosTCP : public testing::TestWithParam<Scenario> {};

// Four stages on one connection: the early timeouts, the script, the timeouts of the lost frames,
// then a clean burst that shows whether the first three left any trace.
TEST_P(ScenariosTCP, WhatIsDecodedAndWhatEndsInATimeout)
{
    const Scenario& s = GetParam();
    BancTCP b;
    ASSERT_TRUE(b.connecter());
    const auto r = BancTCP::reponses(b.envoyer(3));
    ASSERT_EQ(r.size(), 3u);

    QStringList lignes;
    // On a new window the first burst is numbered 1 to 3, so the frame number k also serves as the
    // transaction number in the error line.
    for (int k : s.expireesAvant) {
        ASSERT_TRUE(b.timer(k).Tick());
        lignes << ligneTimeout(k);
    }
    const int lectures = b.liens.lecturesSocket;
    // Kept in a variable because its number of segments is the number of reads expected below.
    const auto script = s.script(r);
    b.esclave.segments(script);
    ASSERT_TRUE(b.toutLu());
    // Without this check, segments merged on the way would turn a row about junk in its own read
    // into one about glued junk, and it could still pass.
    EXPECT_EQ(b.liens.lecturesSocket - lectures, static_cast<int>(script.size()));

    std::vector<QString> attendus;
    for (int k : s.decodees)
        attendus.push_back(resultatTrame(k));
    EXPECT_EQ(b.resultats, attendus);
    // Holds for the rows with lost frames too: rejected bytes must not wait in the buffer until a
    // timeout clears them.
    EXPECT_EQ(b.t.f().etat.TamponReception, "");
    for (int k : s.decodees) {
        EXPECT_EQ(b.entree(k), Transaction{}) << "entry " << k;
        EXPECT_FALSE(b.timer(k).Enabled()) << "timer " << k;
    }
    // Nothing logged or counted for what was thrown away; the lost ones are still pending.
    EXPECT_EQ(b.erreurs(), lignes.join('\n'));
    // A rejected answer must not free the entry it was meant for: frame 1 keeps the number 0x0001
    // and its timer still runs.
    for (int k : s.perdues) {
        EXPECT_EQ(b.entree(k).numero, QString::asprintf("0x%04X", k).toStdString()) << "entry " << k;
        EXPECT_TRUE(b.timer(k).Enabled()) << "timer " << k;
    }
    // The lines are added in the order of the ticks, after those of the early timeouts, because
    // the memo is compared as a whole.
    for (int k : s.perdues) {
        ASSERT_TRUE(b.timer(k).Tick());
        lignes << ligneTimeout(k);
    }
    EXPECT_EQ(b.erreurs(), lignes.join('\n'));
    // Early and late timeouts together: 2 for the row where frames 1 and 3 expire beforehand, 1
    // for a row that loses one frame, 0 where all are decoded.
    const int erreurs = static_cast<int>(lignes.size());
    EXPECT_EQ(b.t.f().etat.CompteurErreurs, erreurs);
    EXPECT_EQ(b.compteurs(), QString("Questions: 3     Erreurs: %1").arg(erreurs));
    exigerPropre(b);

    // The next burst goes through as if nothing had happened.
    b.resultats.clear();
    // These requests carry new transaction numbers but read the same addresses, so the expected
    // results are again those of frames 1 to 3.
    const auto r2 = BancTCP::reponses(b.envoyer(3));
    ASSERT_EQ(r2.size(), 3u);
    b.esclave.segments(r2);
    ASSERT_TRUE(b.toutLu());
    EXPECT_EQ(b.resultats, (std::vector<QString>{resultatTrame(1), resultatTrame(2), resultatTrame(3)}));
    EXPECT_EQ(b.compteurs(), QString("Questions: 6     Erreurs: %1").arg(erreurs));
    exigerPropre(b);
}

using R = const std::vector<QByteArray>&;

// The indices of r are one below the frame numbers: r[1] + r[0], then r[2], is expected to decode
// as 2, 1, 3.
INSTANTIATE_TEST_SUITE_P(Table, ScenariosTCP,
    testing::Values(Scenario{"glued_two_in_reverse_order", {},
                        [](R r) {
                            return std::vector<QByteArray>{r[1] + r[0], r[2]};
                        },
                        {2, 1, 3}, {}},
        Scenario{"glued_three_out_of_order", {}, [](R r) { return std::vector<QByteArray>{r[2] + r[0] + r[1]}; },
            {3, 1, 2}, {}},
        Scenario{"glued_and_split_across_segments", {},
            [](R r) {
                // Frame 1's answer is cut after its 7-byte header. The first read holds 29 + 10
                // bytes, the second the other 19 and the whole of frame 2's.
                return std::vector<QByteArray>{r[2] + r[0].left(10), r[0].mid(10) + r[1]};
            },
            {3, 1, 2}, {}},
        Scenario{"split_in_the_header_then_glued", {},
            [](R r) {
                // Three bytes do not even complete a header, so the length is still unknown after
                // the first read. The second read ends frame 2's answer, holds frame 3's and opens
                // frame 1's.
                return std::vector<QByteArray>{r[1].left(3), r[1].mid(3) + r[2] + r[0].left(20), r[0].mid(20)};
            },
            {2, 3, 1}, {}},
        // Junk is skipped up to the next place where an answer to a pending frame may start.
        Scenario{"junk_glued_in_front_is_skipped", {},
            [](R r) { return std::vector<QByteArray>{Bruit + r[0] + r[1] + r[2]}; }, {1, 2, 3}, {}},
        Scenario{"junk_between_good_ones_is_skipped", {},
            [](R r) {
                return std::vector<QByteArray>{r[0] + Bruit + r[1], Bruit.left(3), r[2]};
            },
            {1, 2, 3}, {}},
        Scenario{"junk_in_its_own_read_is_dropped", {},
            [](R r) {
                return std::vector<QByteArray>{Bruit, r[0] + r[1] + r[2]};
            },
            {1, 2, 3}, {}},
        Scenario{"junk_shorter_than_a_header_is_dropped_and_spoils_nothing", {},
            [](R r) {
                return std::vector<QByteArray>{Bruit.left(3), r[0], r[1], r[2]};
            },
            {1, 2, 3}, {}},
        Scenario{"junk_behind_the_responses_is_dropped", {},
            [](R r) { return std::vector<QByteArray>{r[0] + r[1] + r[2] + Bruit}; }, {1, 2, 3}, {}},
        Scenario{"wrong_transaction_in_its_own_read", {},
            [](R r) {
                // No pending frame bears the number 0x7777, so frame 1 stays unanswered and ends
                // in its timeout.
                return std::vector<QByteArray>{AvecTransaction(r[0], 0x7777), r[1], r[2]};
            },
            {2, 3}, {1}},
        Scenario{"wrong_transaction_in_front_of_good_ones_is_skipped_by_its_length", {},
            [](R r) { return std::vector<QByteArray>{AvecTransaction(r[0], 0x7777) + r[1] + r[2]}; }, {2, 3}, {1}},
        Scenario{"wrong_transaction_behind_good_ones", {},
            [](R r) { return std::vector<QByteArray>{r[1] + r[2] + AvecTransaction(r[0], 0x7777)}; }, {2, 3}, {1}},
        Scenario{"wrong_protocol_in_its_own_read", {},
            [](R r) {
                // The transaction number is that of a pending frame, but Modbus/TCP requires
                // protocol 0, so this must not count as frame 2's answer.
                return std::vector<QByteArray>{AvecProtocole(r[1], 0x0001), r[0], r[2]};
            },
            {1, 3}, {2}},
        Scenario{"wrong_protocol_in_front_of_good_ones_is_skipped", {},
            [](R r) { return std::vector<QByteArray>{AvecProtocole(r[1], 0xFFFF) + r[0] + r[2]}; }, {1, 3}, {2}},
        Scenario{"stale_after_its_timeout_is_dropped_silently", {1},
            [](R r) {
                // Frame 1 was reported before its answer came. It is in neither list that follows:
                // not decoded, and with no second timeout to come.
                return std::vector<QByteArray>{r[0], r[1], r[2]};
            },
            {2, 3}, {}},
        Scenario{"stale_in_front_of_live_ones_is_skipped_by_its_length", {2},
            [](R r) { return std::vector<QByteArray>{r[1] + r[0] + r[2]}; }, {1, 3}, {}},
        Scenario{"stale_split_across_reads_in_front_of_a_live_one", {2},
            [](R r) {
                // The second read opens with 14 bytes from the middle of a dead answer, with no
                // header of their own, and frame 1's live answer behind them.
                return std::vector<QByteArray>{r[1].left(15), r[1].mid(15) + r[0], r[2]};
            },
            {1, 3}, {}},
        Scenario{"late_halves_of_stale_responses_do_not_block_live_ones", {1, 3},
            [](R r) {
                // The cuts fall on both sides of the header's end, at 12 and at 5 bytes. Four
                // reads of dead bytes pass before the only live answer.
                return std::vector<QByteArray>{r[0].left(12), r[0].mid(12), r[2].left(5), r[2].mid(5), r[1]};
            },
            {2}, {}}),
    [](const auto& info) { return std::string(info.param.nom); });

// True resets the connection, false closes it in order; the window must behave the same in both
// cases.
class FermetureAuMilieu : public testing::TestWithParam<bool> {};

TEST_P(FermetureAuMilieu, TheRestIsKeptUntilTheTimeoutsAndAReconnectionWorks)
{
    const bool reset = GetParam();
    BancTCP b;
    ASSERT_TRUE(b.connecter());
    const auto r = BancTCP::reponses(b.envoyer(3));
    ASSERT_EQ(r.size(), 3u);

    // Leaves the three frames in three different states: frame 1 answered, frame 2 with 10 bytes
    // of 29, frame 3 with nothing.
    b.esclave.segment(r[0]);
    b.esclave.segment(r[1].left(10));
    if (reset)
        b.esclave.reinitialiser();
    else
        b.esclave.fermer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.t.f().windowTitle() == "(socket) - Déconnecté"; }));
    // Leaves time for a late dialog or change of state to appear before the checks that there was
    // none.
    QTest::qWait(50);

    // A closed connection is no error: only the caption says it.
    EXPECT_TRUE(b.t.dialogs.log.empty());
    // The window still counts itself connected after the slave has gone, so reconnecter needs two
    // clicks: the first brings this state back to 0, the second connects.
    EXPECT_EQ(b.t.f().etat.EtatConnexion, 1);
    EXPECT_EQ(b.t.w<QAbstractButton>("ButtonConnect")->text(), "Déconnection");
    EXPECT_EQ(b.resultats, std::vector<QString>{resultatTrame(1)});
    EXPECT_EQ(b.entree(1), Transaction{});
    EXPECT_EQ(b.t.f().etat.TamponReception, hexa(r[1].left(10)));
    EXPECT_TRUE(b.timer(2).Enabled());
    EXPECT_TRUE(b.timer(3).Enabled());

    // Frame 2's timeout gives up its half answer but for a last byte that may still start
    // frame 3's; frame 3's timeout leaves nothing awaited, and nothing kept.
    ASSERT_TRUE(b.timer(2).Tick());
    // substr drops the "0x", which leaves "00030000" as the start of frame 3's answer, its
    // transaction and protocol. A leftover "00" is a prefix of it and passes, as does an empty
    // buffer; eight digits or more do not.
    const std::string reste = b.t.f().etat.TamponReception;
    EXPECT_TRUE(reste.size() < 8 && (b.entree(3).numero.substr(2) + "0000").starts_with(reste)) << reste;
    ASSERT_TRUE(b.timer(3).Tick());
    EXPECT_EQ(b.t.f().etat.TamponReception, "");
    EXPECT_EQ(b.erreurs(), ligneTimeout(2) + "\n" + ligneTimeout(3));

    ASSERT_TRUE(b.reconnecter());
    b.resultats.clear();
    const auto r2 = BancTCP::reponses(b.envoyer(3));
    ASSERT_EQ(r2.size(), 3u);
    // Numbering goes on across the reconnection, 4 after 1 to 3, so a late answer to an old
    // request cannot match a new one.
    EXPECT_EQ(r2[0].left(2), QByteArray::fromHex("0004"));
    b.esclave.segments(r2);
    ASSERT_TRUE(b.toutLu());
    EXPECT_EQ(b.resultats, (std::vector<QString>{resultatTrame(1), resultatTrame(2), resultatTrame(3)}));
    // Only the timeouts of frames 2 and 3 are counted; the loss of the connection adds nothing.
    EXPECT_EQ(b.t.f().etat.CompteurErreurs, 2);
    EXPECT_EQ(b.compteurs(), "Questions: 6     Erreurs: 2");
    exigerPropre(b);
}

INSTANTIATE_TEST_SUITE_P(Table, FermetureAuMilieu, testing::Values(false, true),
    [](const auto& info) { return std::string(info.param ? "reset" : "fin"); });

// The receive buffer outlives the connection, so the start of an answer that will never be
// completed stands in front of the first read of the next connection until a response
// timeout empties it.
TEST(FautesTCP, AFragmentLeftByAClosedConnectionCostsTheFirstAnswerAfterAQuickReconnection)
{
    BancTCP b;
    ASSERT_TRUE(b.connecter());
    const auto r = BancTCP::reponses(b.envoyer(1));
    ASSERT_EQ(r.size(), 1u);
    // These 10 bytes stay in the buffer through the close and the reconnection, with no timeout in
    // between to clear them.
    b.esclave.segment(r[0].left(10));
    b.esclave.fermer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.t.f().windowTitle() == "(socket) - Déconnecté"; }));
    ASSERT_TRUE(b.reconnecter());

    const auto r2 = BancTCP::reponses(b.envoyer(1));
    ASSERT_EQ(r2.size(), 1u);
    b.esclave.segment(r2[0]);
    ASSERT_TRUE(b.toutLu());
    // The answer is complete and correct, yet it arrives behind the 10 old bytes and is not
    // decoded.
    EXPECT_TRUE(b.resultats.empty());
    // The second request uses entry 1 again, under its own number, and is still waiting.
    EXPECT_EQ(b.entree(1).numero, "0x0002");
    // The first request, answered only in part before the close, was reported when the
    // second one took its entry; the fragment stayed, as other answers may be arriving.
    EXPECT_EQ(b.erreurs(), ligneTimeout(1));
    // This timeout matters for more than its error line: it also clears the buffer, without which
    // the third answer would meet the same fragment.
    ASSERT_TRUE(b.timer(1).Tick());
    EXPECT_EQ(b.erreurs(), ligneTimeout(1) + "\n" + ligneTimeout(2));
    EXPECT_EQ(b.compteurs(), "Questions: 2     Erreurs: 2");

    const auto r3 = BancTCP::reponses(b.envoyer(1));
    ASSERT_EQ(r3.size(), 1u);
    b.esclave.segment(r3[0]);
    ASSERT_TRUE(b.toutLu());
    EXPECT_EQ(b.resultats, std::vector<QString>{resultatTrame(1)});
    exigerPropre(b, 1);
}

TEST(FautesTCP, ASlaveThatAcceptsAndNeverAnswersEndsEachFrameInItsOwnTimeout)
{
    BancTCP b;
    ASSERT_TRUE(b.connecter());
    // The requests are taken from the slave and dropped, so it holds the connection open without
    // sending a byte.
    ASSERT_EQ(b.envoyer(3).size(), 3u);
    QTest::qWait(50);
    EXPECT_EQ(b.liens.lecturesSocket, 0);
    // An order other than that of sending shows that each timer reports its own transaction and
    // leaves the others running.
    for (int k : {2, 3, 1})
        ASSERT_TRUE(b.timer(k).Tick());
    EXPECT_EQ(b.erreurs(), ligneTimeout(2) + "\n" + ligneTimeout(3) + "\n" + ligneTimeout(1));
    EXPECT_EQ(b.compteurs(), "Questions: 3     Erreurs: 3");
    exigerPropre(b);

    // A timer that has reported stays quiet.
    EXPECT_FALSE(b.timer(1).Tick());

    // The slave now answers by itself, so the test clicks directly and waits for the results
    // instead of collecting the requests with envoyer.
    b.esclave.repondreAutomatiquement = true;
    b.resultats.clear();
    b.t.w<QComboBox>("ComboBoxNbTransacModbusTCP")->setEditText("3");
    b.t.cliquer("Button1TrameModbusTCP");
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.resultats.size() == 3; }));
    EXPECT_EQ(b.resultats, (std::vector<QString>{resultatTrame(1), resultatTrame(2), resultatTrame(3)}));
    exigerPropre(b);
}

TEST(FautesTCP, ARefusedConnectionLeavesTheWindowUsableAndALaterOneWorks)
{
    // The number is kept because the slave listens on this same port later, when the window tries
    // again.
    const quint16 port = PortSansEcoute();
    ASSERT_NE(port, 0);
    BancTCP b;
    b.t.connecterSocket(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.t.f().etat.EtatConnexion == 0; }));
    EXPECT_EQ(b.t.f().windowTitle(), "(socket) - Erreur a la connection");
    // 111 is ECONNREFUSED on Linux.
    EXPECT_EQ(b.t.dialogs.errors, std::vector<std::string>{"Erreur socket asynchrone 111"});

    // Sending on the page that is still shown: numbered and timed, but nothing leaves.
    b.t.w<QComboBox>("ComboBoxNbTransacModbusTCP")->setEditText("3");
    b.t.cliquer("Button1TrameModbusTCP");
    EXPECT_EQ(b.t.f().etat.NumeroTransaction, "0x0003");
    EXPECT_TRUE(b.timer(3).Enabled());
    // With no connection the timeouts are the only way for these entries to be freed before the
    // next burst.
    for (int k = 1; k <= 3; ++k)
        ASSERT_TRUE(b.timer(k).Tick());
    EXPECT_EQ(b.compteurs(), "Questions: 3     Erreurs: 3");

    ASSERT_TRUE(b.esclave.ecouter(port));
    // One click is enough here, since the refusal already brought EtatConnexion back to 0.
    b.t.cliquer("ButtonConnect");
    ASSERT_TRUE(QTest::qWaitFor([&] { return b.t.socket.Active() && b.esclave.connecte(); }));
    EXPECT_EQ(b.t.f().windowTitle(), "(socket) - Connecté");
    const auto r = BancTCP::reponses(b.envoyer(3));
    ASSERT_EQ(r.size(), 3u);
    b.esclave.segments(r);
    ASSERT_TRUE(b.toutLu());
    EXPECT_EQ(b.resultats, (std::vector<QString>{resultatTrame(1), resultatTrame(2), resultatTrame(3)}));
    EXPECT_EQ(b.compteurs(), "Questions: 6     Erreurs: 3");
    // Still the refusal alone: neither the three timeouts nor the second connection added an error
    // box.
    EXPECT_EQ(b.t.dialogs.errors.size(), 1u);
}

} // namespace
