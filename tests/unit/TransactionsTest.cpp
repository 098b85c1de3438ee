/*
 * Follows a request held in Etat through its life: it is numbered, marked as sent, then closed by
 * a decoder, a timeout or the next send. The tests fill Etat by hand, call the functions directly
 * and compare both the state left behind and what VueEnregistree recorded. The attendReponse mark
 * ties the functions together: a timeout clears it, a decoder clears it when it ends the exchange,
 * and SignalerRequetesRemplacees reports the entries that still carry it. Entries are passed as k
 * counted from 1, while TransactionsEnCours is indexed from 0.
 */
#include "modbus/exchange/Transactions.h"

#include "modbus/frame/Crc.h"
#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"

#include "VueEnregistree.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

TEST(AvancerNumeroTransactionTest, CountsUpInFourUpperCaseDigits)
{
    Etat etat;
    AvancerNumeroTransaction(etat);
    // A fresh state gives 0x0001 on the first step, so the number is advanced before it is used.
    EXPECT_EQ(etat.NumeroTransaction, "0x0001");
    EXPECT_EQ(etat.NombreQuestions, 1u);

    // The pairs cross the places where the text could go wrong: 9 to A needs an upper-case letter,
    // 0x00FF to 0x0100 carries while keeping the zero padding, and 0xFFFE reaches the last value
    // before the wrap.
    const std::pair<std::string, std::string> pas[]
        = {{"0x0009", "0x000A"}, {"0x00FF", "0x0100"}, {"0x0FFF", "0x1000"}, {"0xFFFE", "0xFFFF"}};
    for (const auto& [avant, apres] : pas) {
        // Overwriting the text shows that the next number comes from NumeroTransaction itself and
        // not from NombreQuestions, which merely goes on from 1 to 5 during this loop.
        etat.NumeroTransaction = avant;
        AvancerNumeroTransaction(etat);
        EXPECT_EQ(etat.NumeroTransaction, apres) << avant;
    }
}

TEST(AvancerNumeroTransactionTest, WrapsPastFFFFWhileTheQuestionCountKeepsGrowing)
{
    Etat etat;
    // After 65535 steps both counters stand at 0xFFFF. The next step separates them: the number
    // has only four digits and returns to 0x0000, while the count goes on to 0x10000.
    for (int i = 0; i < 0xFFFF; ++i)
        AvancerNumeroTransaction(etat);
    EXPECT_EQ(etat.NumeroTransaction, "0xFFFF");
    EXPECT_EQ(etat.NombreQuestions, 0xFFFFu);

    AvancerNumeroTransaction(etat);
    EXPECT_EQ(etat.NumeroTransaction, "0x0000");
    EXPECT_EQ(etat.NombreQuestions, 0x10000u);
    // Zero is an ordinary number in the cycle and is followed by 0x0001, as after a fresh start.
    AvancerNumeroTransaction(etat);
    EXPECT_EQ(etat.NumeroTransaction, "0x0001");
    EXPECT_EQ(etat.NombreQuestions, 0x10001u);
}

// The link mode, as the radio buttons set it.
void mode(Etat& etat, bool serie)
{
    // Both flags are written on each call, so a test that changes mode halfway keeps nothing of
    // the former one.
    etat.ModeSerie = serie ? 1 : 0;
    etat.ModeSocket = serie ? 0 : 1;
}

// One row gives the entry k that times out, the link mode and the expected outcome. entreeLiberee
// tells an entry reset to an empty Transaction from one that keeps its number and request.
struct TimeoutCase {
    int k;
    bool modeSerie;
    std::vector<std::string> journal;
    int64_t erreurs;
    bool entreeLiberee;
    std::string annonce;
    // Written in place of the timeout's line.
    std::string ligne = {};
};

class TimeoutReponseTest : public testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutReponseTest, ReportsOnThePageOfTheLinkMode)
{
    const auto& c = GetParam();
    Etat etat;
    etat.NumeroTransaction = "0x0005";
    etat.NombreQuestions = 5;
    // Starting from 2 and not 0 shows that the timeout adds one error to the total, giving the 3
    // of the table.
    etat.CompteurErreurs = 2;
    // The first half of entry 2's answer.
    const std::string moitie = "0004000000050104";
    // The header 0004 0000 0005 promises five bytes but only 01 and 04 have come, so the buffer
    // holds an unfinished answer carrying the number of entry 2.
    etat.TamponReception = moitie;
    etat.TransactionsEnCours = {Transaction{"0x0003", "000300000006010300000001", true},
        Transaction{"0x0004", "000400000006010400000001", true},
        Transaction{"0x0005", "000500000006010600010003", true}};
    // The expectation is a copy of all three entries in which only entry k is changed, so the
    // comparison at the end also proves that its neighbours were left alone.
    auto attendues = etat.TransactionsEnCours;
    Transaction& signalee = attendues[static_cast<size_t>(c.k - 1)];
    // The number has to be copied out first: signalee refers into attendues, and the next
    // statement may replace it with an empty entry.
    const std::string numero = signalee.numero;
    // Reported: freed, or kept by the serial page for a late answer but no longer awaited.
    signalee = c.entreeLiberee ? Transaction{} : Transaction{signalee.numero, signalee.requete};
    VueEnregistree vue;
    mode(etat, c.modeSerie);

    // An empty ligne takes the call without a fourth argument, so that the function's own timeout
    // text is what gets compared.
    if (c.ligne.empty())
        TimeoutReponse(etat, c.k, vue);
    else
        TimeoutReponse(etat, c.k, vue, c.ligne);

    EXPECT_EQ(vue.journal, c.journal);
    EXPECT_EQ(vue.issues(), std::vector<std::string>{c.annonce});
    ASSERT_EQ(vue.annonces.size(), 1u);
    EXPECT_EQ(vue.annonces[0].numero, numero);
    // The announcement describes the request as it was before the report, still awaited, although
    // the entry itself has lost its mark afterwards.
    EXPECT_TRUE(vue.annonces[0].enAttente);
    // Cutting after the first space removes the page prefix: "erreur[ModbusTCP] (0x0003) Erreur
    // Timeout" leaves "(0x0003) Erreur Timeout". This relies on page names holding no space.
    EXPECT_EQ(
        vue.annonces[0].ligneErreur, vue.appels("erreur").front().substr(vue.appels("erreur").front().find(' ') + 1));
    EXPECT_EQ(etat.CompteurErreurs, c.erreurs);
    // The serial page's one answer is given up with its bytes; over Modbus/TCP another entry's
    // half-received answer stays.
    const bool serie = c.k == 1 && c.modeSerie;
    // Entry 2 loses the buffer in either mode because the bytes start with its number, 0004. Entry
    // 3, and entry 1 over TCP, must not discard bytes that belong to another exchange.
    EXPECT_EQ(etat.TamponReception, serie || c.k == 2 ? "" : moitie);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(etat.TransactionsEnCours[i - 1], attendues[i - 1]) << "entry " << i;
    EXPECT_EQ(etat.NumeroTransaction, "0x0005");
}

// Only entry 1 follows the link mode; entries 2 and 3 report on the ModbusTCP page in both, hence
// their repeated expectations. The counters are shown before the error line, and the timer is
// stopped last. A line given by the caller is written as it is, without the "(0x0004)" in front,
// and the announcement remains a Timeout.
INSTANTIATE_TEST_SUITE_P(Table, TimeoutReponseTest,
    testing::Values(TimeoutCase{1, true,
                        {"compteurs[Modbus] Questions: 5     Erreurs: 3", "erreur[Modbus] Erreur Timeout", "timer 1"},
                        3, false, "[Modbus] 1 Timeout"},
        TimeoutCase{1, false,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0003) Erreur Timeout",
                "timer 1"},
            3, true, "[ModbusTCP] 1 Timeout"},
        TimeoutCase{2, true,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0004) Erreur Timeout",
                "timer 2"},
            3, true, "[ModbusTCP] 2 Timeout"},
        TimeoutCase{2, false,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0004) Erreur Timeout",
                "timer 2"},
            3, true, "[ModbusTCP] 2 Timeout"},
        TimeoutCase{3, true,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0005) Erreur Timeout",
                "timer 3"},
            3, true, "[ModbusTCP] 3 Timeout"},
        TimeoutCase{3, false,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0005) Erreur Timeout",
                "timer 3"},
            3, true, "[ModbusTCP] 3 Timeout"},
        // Another line in place of the timeout's, the rest as a timeout.
        TimeoutCase{1, true,
            {"compteurs[Modbus] Questions: 5     Erreurs: 3", "erreur[Modbus] Écho local absent", "timer 1"}, 3, false,
            "[Modbus] 1 Timeout", "Écho local absent"},
        TimeoutCase{2, false,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] Écho local différent", "timer 2"},
            3, true, "[ModbusTCP] 2 Timeout", "Écho local différent"}));

TEST(TimeoutReponseTest, TwoUnansweredFramesCountTwoErrors)
{
    Etat etat;
    etat.NombreQuestions = 4;
    // These entries are not marked as awaited, yet each timeout still counts: TimeoutReponse
    // reports the entry it is given without requiring the mark.
    etat.TransactionsEnCours[0] = Transaction{"0x0003", "000300000006010300000001"};
    etat.TransactionsEnCours[1] = Transaction{"0x0004", "000400000006010300000001"};
    VueEnregistree vue;
    mode(etat, false);

    TimeoutReponse(etat, 1, vue);
    TimeoutReponse(etat, 2, vue);

    EXPECT_EQ(etat.CompteurErreurs, 2);
    EXPECT_EQ(vue.appels("erreur"),
        (std::vector<std::string>{
            "erreur[ModbusTCP] (0x0003) Erreur Timeout", "erreur[ModbusTCP] (0x0004) Erreur Timeout"}));
    EXPECT_EQ(vue.appels("compteurs").back(), "compteurs[ModbusTCP] Questions: 4     Erreurs: 2");
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
    EXPECT_EQ(etat.TransactionsEnCours[1], Transaction{});
}

TEST(RequeteEnvoyeeTest, MarksOnlyItsOwnEntry)
{
    Etat etat;
    RequeteEnvoyee(etat, 2);
    // Entries run from 1 to 3, so 0 and 4 must be ignored; as indexes they would be -1 and 3, both
    // outside the array.
    RequeteEnvoyee(etat, 0);
    RequeteEnvoyee(etat, 4);
    EXPECT_FALSE(etat.TransactionsEnCours[0].attendReponse);
    EXPECT_TRUE(etat.TransactionsEnCours[1].attendReponse);
    EXPECT_FALSE(etat.TransactionsEnCours[2].attendReponse);
}

// Shared start for the send step tests: entries 1 and 3 are awaited, entry 2 is not, and the link
// is Modbus/TCP unless a test changes it.
class RequetesRemplaceesTest : public testing::Test {
protected:
    RequetesRemplaceesTest()
    {
        etat.NumeroTransaction = "0x0005";
        etat.NombreQuestions = 5;
        // This is the header of an answer to entry 1, so a report that cleared the buffer as a
        // timeout does would be noticed.
        etat.TamponReception = "000300000005";
        // Entry 2 never went out (socket closed): nothing waits for its answer.
        etat.TransactionsEnCours = {Transaction{"0x0003", "000300000006010300000001", true},
            Transaction{"0x0004", "000400000006010400000001", false},
            Transaction{"0x0005", "000500000006010600010003", true}};
        mode(etat, false);
    }
    Etat etat;
    VueEnregistree vue;
};

TEST_F(RequetesRemplaceesTest, EachRequestStillAwaitedIsReportedAsItsTimeoutWouldBeButTheBufferStays)
{
    // Copied before the call, so that the entry nobody waits for can be shown to come through
    // unchanged.
    const Transaction entree2 = etat.TransactionsEnCours[1];
    SignalerRequetesRemplacees(etat, 3, vue);

    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"compteurs[ModbusTCP] Questions: 5     Erreurs: 1",
            "erreur[ModbusTCP] (0x0003) Erreur Timeout", "timer 1", "compteurs[ModbusTCP] Questions: 5     Erreurs: 2",
            "erreur[ModbusTCP] (0x0005) Erreur Timeout", "timer 3"}));
    EXPECT_EQ(etat.CompteurErreurs, 2);
    EXPECT_EQ(etat.TamponReception, "000300000005");
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
    EXPECT_EQ(etat.TransactionsEnCours[1], entree2);
    EXPECT_EQ(etat.TransactionsEnCours[2], Transaction{});
    EXPECT_EQ(etat.NumeroTransaction, "0x0005");
    // The journal reads like two timeouts; only the issue, Remplacee, lets a listener tell a
    // replaced request from one that ran out of time.
    EXPECT_EQ(vue.issues(), (std::vector<std::string>{"[ModbusTCP] 1 Remplacee", "[ModbusTCP] 3 Remplacee"}));
    EXPECT_EQ(vue.annonces[1].numero, "0x0005");
    EXPECT_EQ(vue.annonces[1].ligneErreur, "(0x0005) Erreur Timeout");
    EXPECT_TRUE(vue.annonces[1].enAttente);

    // Reported and announced once: the next step finds nothing more to report.
    vue.journal.clear();
    // The journal was emptied but the announcements were not, so a total still at 2 proves that
    // this second call added none.
    SignalerRequetesRemplacees(etat, 3, vue);
    EXPECT_TRUE(vue.journal.empty());
    EXPECT_EQ(vue.annonces.size(), 2u);
}

TEST_F(RequetesRemplaceesTest, OnlyTheEntriesTheStepWritesAreLookedAt)
{
    // The second argument is how many entries the step will write. With 1, entry 3 keeps its mark
    // and can still be answered or time out.
    SignalerRequetesRemplacees(etat, 1, vue);
    EXPECT_EQ(vue.appels("erreur"), std::vector<std::string>{"erreur[ModbusTCP] (0x0003) Erreur Timeout"});
    EXPECT_TRUE(etat.TransactionsEnCours[2].attendReponse);
    EXPECT_EQ(etat.CompteurErreurs, 1);
}

TEST_F(RequetesRemplaceesTest, EntryOneFollowsTheLinkModeAsItsTimeoutDoes)
{
    // The fixture chose Modbus/TCP; changing the mode moves entry 1 to the Modbus page, while
    // entry 3 stays on ModbusTCP.
    mode(etat, true);
    SignalerRequetesRemplacees(etat, 3, vue);
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"compteurs[Modbus] Questions: 5     Erreurs: 1", "erreur[Modbus] Erreur Timeout",
            "timer 1", "compteurs[ModbusTCP] Questions: 5     Erreurs: 2", "erreur[ModbusTCP] (0x0005) Erreur Timeout",
            "timer 3"}));
    // The serial page keeps the texts, as after its timeout.
    EXPECT_EQ(etat.TransactionsEnCours[0], (Transaction{"0x0003", "000300000006010300000001"}));
    EXPECT_EQ(etat.TamponReception, "000300000005");
}

TEST_F(RequetesRemplaceesTest, ARequestWhoseTimeoutReportedIsNotReportedAgain)
{
    mode(etat, true);
    // On the serial page entry 1 keeps its texts after the timeout, so it is the cleared mark, not
    // an empty entry, that prevents a second report. The two errors counted are those of the
    // timeouts.
    TimeoutReponse(etat, 1, vue);
    TimeoutReponse(etat, 3, vue);
    vue.journal.clear();
    SignalerRequetesRemplacees(etat, 3, vue);
    EXPECT_TRUE(vue.journal.empty());
    EXPECT_EQ(etat.CompteurErreurs, 2);
}

std::string avecCrc(const std::string& hex)
{
    return hex + CrcTexte(hex);
}

// What a decoder leaves of the mark of entry 1, which the next send step then reports or not.
struct FinCase {
    const char* nom;
    bool serie;
    std::string requete;
    std::string recu;
    // Tells both whether the mark survives the decoder and whether the following send step adds
    // one more error.
    bool attendEncore;
    std::vector<std::string> annonces;
};

// GoogleTest finds this overload through the type of its argument and prints the row's name
// instead of a dump of its bytes.
void PrintTo(const FinCase& c, std::ostream* os)
{
    *os << c.nom;
}

class FinEchangeTest : public testing::TestWithParam<FinCase> {};

TEST_P(FinEchangeTest, AnExchangeWhoseTimerADecoderStopsWasAnswered)
{
    const auto& c = GetParam();
    Etat etat;
    etat.NumeroTransaction = "0x0001";
    etat.TransactionsEnCours[0] = Transaction{"0x0001", c.requete, true, c.serie ? Page::Modbus : Page::ModbusTCP};
    etat.TamponReception = c.recu;
    mode(etat, c.serie);
    VueEnregistree vue;
    // The decoders called directly, as the links and the benchmarks call them.
    if (c.serie)
        DecoderTamponModbus(etat, "01", vue);
    else
        DecoderTamponModbusTCP(etat, vue);
    EXPECT_EQ(etat.TransactionsEnCours[0].attendReponse, c.attendEncore);
    EXPECT_EQ(vue.issues(), c.annonces);
    // Rows that expect no announcement skip this loop; the comparison of issues above already
    // covers them.
    for (const auto& annonce : vue.annonces) {
        EXPECT_TRUE(annonce.enAttente);
        EXPECT_EQ(annonce.numero, "0x0001");
    }

    // Taken after decoding, since the decoder may have counted an error of its own; only what the
    // send step adds is measured.
    const int64_t erreurs = etat.CompteurErreurs;
    vue.journal.clear();
    SignalerRequetesRemplacees(etat, 1, vue);
    EXPECT_EQ(vue.appels("erreur").size(), c.attendEncore ? 1u : 0u);
    EXPECT_EQ(etat.CompteurErreurs, erreurs + (c.attendEncore ? 1 : 0));
}

// Slave 01, function 03, one register from address 0x0010. The TCP form puts the number 0001, the
// protocol 0000 and the length 0006 in front of the same six bytes and has no CRC.
const std::string LectureRtu = avecCrc("010300100001");
const std::string LectureTcp = "000100000006010300100001";

// The answer 010302002A carries two data bytes, 002A. A row marked "ouverte" is announced without
// ending the exchange, so the mark stays and the next send reports it. The rows with no
// announcement hold an answer that is not for this request, or not complete: slave 11 instead of
// 01, number 0009 instead of 0001, or 010302 without its two data bytes.
INSTANTIATE_TEST_SUITE_P(Table, FinEchangeTest,
    testing::Values(FinCase{"serial_read", true, LectureRtu, avecCrc("010302002A"), false, {"[Modbus] 1 Lecture"}},
        FinCase{"serial_exception", true, LectureRtu, avecCrc("018302"), false, {"[Modbus] 1 Exception"}},
        // The serial decoder stops the timer but keeps the entry: answered all the same.
        FinCase{
            "serial_unknown_error_code", true, LectureRtu, avecCrc("018402"), false, {"[Modbus] 1 CodeErreurInconnu"}},
        FinCase{"serial_other_slave", true, LectureRtu, avecCrc("110302002A"), true, {}},
        FinCase{"serial_incomplete", true, LectureRtu, "010302", true, {}},
        FinCase{"serial_other_function", true, LectureRtu, avecCrc("010402002A"), true,
            {"[Modbus] 1 CodeCommandeInconnu ouverte"}},
        FinCase{"tcp_read", false, LectureTcp, "000100000005010302002A", false, {"[ModbusTCP] 1 Lecture"}},
        FinCase{"tcp_exception", false, LectureTcp, "000100000003018302", false, {"[ModbusTCP] 1 Exception"}},
        // These leave the timer running, so their timeout, or the next send, still reports them.
        FinCase{"tcp_unknown_error_code", false, LectureTcp, "000100000003019002", true,
            {"[ModbusTCP] 1 CodeErreurInconnu ouverte"}},
        FinCase{"tcp_unknown_command", false, LectureTcp, "000100000005010402002A", true,
            {"[ModbusTCP] 1 CodeCommandeInconnu ouverte"}},
        FinCase{"tcp_other_transaction", false, LectureTcp, "000900000005010302002A", true, {}}),
    [](const auto& info) { return std::string(info.param.nom); });

// The serial page keeps a timed-out entry, so that an answer coming after its timeout is still
// decoded: it is announced, as no longer awaited.
TEST(AnnonceTardive, ASerialAnswerAfterItsTimeoutIsAnnouncedAsLate)
{
    Etat etat;
    mode(etat, true);
    etat.TransactionsEnCours[0] = Transaction{"0x0001", LectureRtu, true};
    VueEnregistree vue;
    TimeoutReponse(etat, 1, vue);
    // The answer goes in after the timeout, because a serial timeout of entry 1 empties the
    // buffer.
    etat.TamponReception = avecCrc("010302002A");
    DecoderTamponModbus(etat, "01", vue);

    EXPECT_EQ(vue.issues(), (std::vector<std::string>{"[Modbus] 1 Timeout", "[Modbus] 1 Lecture"}));
    ASSERT_EQ(vue.annonces.size(), 2u);
    EXPECT_TRUE(vue.annonces[0].enAttente);
    EXPECT_FALSE(vue.annonces[1].enAttente);
    EXPECT_EQ(vue.annonces[1].numero, "0x0001");
    EXPECT_EQ(vue.annonces[1].registres, "002A");
    // The address 0x0010 comes from the request kept in the entry, as a read answer carries only
    // values. Without the kept text this line could not be built.
    EXPECT_EQ(vue.annonces[1].lignes, std::vector<std::string>{"(0x0010) - 0x002A"});
    // The late answer finally frees the entry that the timeout had kept.
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
}

} // namespace
