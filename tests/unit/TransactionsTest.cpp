#include "modbus/exchange/Transactions.h"

#include "modbus/frame/Crc.h"
#include "modbus/response/Traitement.h"

#include "VueEnregistree.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

TEST(AvancerNumeroTransactionTest, CountsUpInFourUpperCaseDigits)
{
    Etat etat;
    AvancerNumeroTransaction(etat);
    EXPECT_EQ(etat.NumeroTransaction, "0x0001");
    EXPECT_EQ(etat.NombreQuestions, 1u);

    const std::pair<std::string, std::string> pas[]
        = {{"0x0009", "0x000A"}, {"0x00FF", "0x0100"}, {"0x0FFF", "0x1000"}, {"0xFFFE", "0xFFFF"}};
    for (const auto& [avant, apres] : pas) {
        etat.NumeroTransaction = avant;
        AvancerNumeroTransaction(etat);
        EXPECT_EQ(etat.NumeroTransaction, apres) << avant;
    }
}

TEST(AvancerNumeroTransactionTest, WrapsPastFFFFWhileTheQuestionCountKeepsGrowing)
{
    Etat etat;
    for (int i = 0; i < 0xFFFF; ++i)
        AvancerNumeroTransaction(etat);
    EXPECT_EQ(etat.NumeroTransaction, "0xFFFF");
    EXPECT_EQ(etat.NombreQuestions, 0xFFFFu);

    AvancerNumeroTransaction(etat);
    EXPECT_EQ(etat.NumeroTransaction, "0x0000");
    EXPECT_EQ(etat.NombreQuestions, 0x10000u);
    AvancerNumeroTransaction(etat);
    EXPECT_EQ(etat.NumeroTransaction, "0x0001");
    EXPECT_EQ(etat.NombreQuestions, 0x10001u);
}

struct TimeoutCase {
    int k;
    bool modeSerie;
    std::vector<std::string> journal;
    int64_t erreurs;
    bool entreeLiberee;
};

class TimeoutReponseTest : public testing::TestWithParam<TimeoutCase> {};

TEST_P(TimeoutReponseTest, ReportsOnThePageOfTheLinkMode)
{
    const auto& c = GetParam();
    Etat etat;
    etat.NumeroTransaction = "0x0005";
    etat.NombreQuestions = 5;
    etat.CompteurErreurs = 2;
    etat.TamponReception = "0001000000";
    etat.TransactionsEnCours = {Transaction{"0x0003", "000300000006010300000001", true},
        Transaction{"0x0004", "000400000006010400000001", true},
        Transaction{"0x0005", "000500000006010600010003", true}};
    auto attendues = etat.TransactionsEnCours;
    Transaction& signalee = attendues[static_cast<size_t>(c.k - 1)];
    // Reported: freed, or kept by the serial page for a late answer but no longer awaited.
    signalee = c.entreeLiberee ? Transaction{} : Transaction{signalee.numero, signalee.requete};
    VueEnregistree vue;

    TimeoutReponse(etat, c.k, c.modeSerie, vue);

    EXPECT_EQ(vue.journal, c.journal);
    EXPECT_EQ(etat.CompteurErreurs, c.erreurs);
    EXPECT_EQ(etat.TamponReception, "");
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(etat.TransactionsEnCours[i - 1], attendues[i - 1]) << "entry " << i;
    EXPECT_EQ(etat.NumeroTransaction, "0x0005");
}

INSTANTIATE_TEST_SUITE_P(Table, TimeoutReponseTest,
    testing::Values(
        TimeoutCase{1, true,
            {"compteurs[Modbus] Questions: 5     Erreurs: 3", "erreur[Modbus] Erreur Timeout", "timer 1"}, 3, false},
        TimeoutCase{1, false,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0003) Erreur Timeout",
                "timer 1"},
            3, true},
        TimeoutCase{2, true,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0004) Erreur Timeout",
                "timer 2"},
            3, true},
        TimeoutCase{2, false,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0004) Erreur Timeout",
                "timer 2"},
            3, true},
        TimeoutCase{3, true,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0005) Erreur Timeout",
                "timer 3"},
            3, true},
        TimeoutCase{3, false,
            {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3", "erreur[ModbusTCP] (0x0005) Erreur Timeout",
                "timer 3"},
            3, true}));

TEST(TimeoutReponseTest, TwoUnansweredFramesCountTwoErrors)
{
    Etat etat;
    etat.NombreQuestions = 4;
    etat.TransactionsEnCours[0] = Transaction{"0x0003", "000300000006010300000001"};
    etat.TransactionsEnCours[1] = Transaction{"0x0004", "000400000006010300000001"};
    VueEnregistree vue;

    TimeoutReponse(etat, 1, false, vue);
    TimeoutReponse(etat, 2, false, vue);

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
    RequeteEnvoyee(etat, 0);
    RequeteEnvoyee(etat, 4);
    EXPECT_FALSE(etat.TransactionsEnCours[0].attendReponse);
    EXPECT_TRUE(etat.TransactionsEnCours[1].attendReponse);
    EXPECT_FALSE(etat.TransactionsEnCours[2].attendReponse);
}

class RequetesRemplaceesTest : public testing::Test {
protected:
    RequetesRemplaceesTest()
    {
        etat.NumeroTransaction = "0x0005";
        etat.NombreQuestions = 5;
        etat.TamponReception = "000300000005";
        // Entry 2 never went out (socket closed): nothing waits for its answer.
        etat.TransactionsEnCours = {Transaction{"0x0003", "000300000006010300000001", true},
            Transaction{"0x0004", "000400000006010400000001", false},
            Transaction{"0x0005", "000500000006010600010003", true}};
    }
    Etat etat;
    VueEnregistree vue;
};

TEST_F(RequetesRemplaceesTest, EachRequestStillAwaitedIsReportedAsItsTimeoutWouldBeButTheBufferStays)
{
    const Transaction entree2 = etat.TransactionsEnCours[1];
    SignalerRequetesRemplacees(etat, 3, false, vue);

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

    // Reported once: the next step finds nothing more to report.
    vue.journal.clear();
    SignalerRequetesRemplacees(etat, 3, false, vue);
    EXPECT_TRUE(vue.journal.empty());
}

TEST_F(RequetesRemplaceesTest, OnlyTheEntriesTheStepWritesAreLookedAt)
{
    SignalerRequetesRemplacees(etat, 1, false, vue);
    EXPECT_EQ(vue.appels("erreur"), std::vector<std::string>{"erreur[ModbusTCP] (0x0003) Erreur Timeout"});
    EXPECT_TRUE(etat.TransactionsEnCours[2].attendReponse);
    EXPECT_EQ(etat.CompteurErreurs, 1);
}

TEST_F(RequetesRemplaceesTest, EntryOneFollowsTheLinkModeAsItsTimeoutDoes)
{
    SignalerRequetesRemplacees(etat, 3, true, vue);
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
    TimeoutReponse(etat, 1, true, vue);
    TimeoutReponse(etat, 3, true, vue);
    vue.journal.clear();
    SignalerRequetesRemplacees(etat, 3, true, vue);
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
    bool attendEncore;
};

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
    etat.TransactionsEnCours[0] = Transaction{"0x0001", c.requete, true};
    etat.TamponReception = c.recu;
    VueEnregistree vue;
    if (c.serie)
        TraiterReponseModbus(etat, "01", vue);
    else
        TraiterReponseModbusTCP(etat, vue);
    EXPECT_EQ(etat.TransactionsEnCours[0].attendReponse, c.attendEncore);

    const int64_t erreurs = etat.CompteurErreurs;
    vue.journal.clear();
    SignalerRequetesRemplacees(etat, 1, c.serie, vue);
    EXPECT_EQ(vue.appels("erreur").size(), c.attendEncore ? 1u : 0u);
    EXPECT_EQ(etat.CompteurErreurs, erreurs + (c.attendEncore ? 1 : 0));
}

const std::string LectureRtu = avecCrc("010300100001");
const std::string LectureTcp = "000100000006010300100001";

INSTANTIATE_TEST_SUITE_P(Table, FinEchangeTest,
    testing::Values(FinCase{"serial_read", true, LectureRtu, avecCrc("010302002A"), false},
        FinCase{"serial_exception", true, LectureRtu, avecCrc("018302"), false},
        // The serial decoder stops the timer but keeps the entry: answered all the same.
        FinCase{"serial_unknown_error_code", true, LectureRtu, avecCrc("018402"), false},
        FinCase{"serial_other_slave", true, LectureRtu, avecCrc("110302002A"), true},
        FinCase{"serial_incomplete", true, LectureRtu, "010302", true},
        FinCase{"serial_other_function", true, LectureRtu, avecCrc("010402002A"), true},
        FinCase{"tcp_read", false, LectureTcp, "000100000005010302002A", false},
        FinCase{"tcp_exception", false, LectureTcp, "000100000003018302", false},
        // These leave the timer running, so their timeout, or the next send, still reports them.
        FinCase{"tcp_unknown_error_code", false, LectureTcp, "000100000003019002", true},
        FinCase{"tcp_unknown_command", false, LectureTcp, "000100000005010402002A", true},
        FinCase{"tcp_other_transaction", false, LectureTcp, "000900000005010302002A", true}),
    [](const auto& info) { return std::string(info.param.nom); });

} // namespace
