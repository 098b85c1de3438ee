#include "modbus/exchange/Transactions.h"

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

    const std::pair<std::string, std::string> pas[] = {
        {"0x0009", "0x000A"}, {"0x00FF", "0x0100"}, {"0x0FFF", "0x1000"}, {"0xFFFE", "0xFFFF"}};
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
    etat.TransactionsEnCours = {Transaction{"0x0003", "000300000006010300000001"},
                                Transaction{"0x0004", "000400000006010400000001"},
                                Transaction{"0x0005", "000500000006010600010003"}};
    const auto avant = etat.TransactionsEnCours;
    VueEnregistree vue;

    TimeoutReponse(etat, c.k, c.modeSerie, vue);

    EXPECT_EQ(vue.journal, c.journal);
    EXPECT_EQ(etat.CompteurErreurs, c.erreurs);
    EXPECT_EQ(etat.TamponReception, "");
    for (int i = 1; i <= 3; ++i) {
        const bool liberee = i == c.k && c.entreeLiberee;
        EXPECT_EQ(etat.TransactionsEnCours[i - 1], liberee ? Transaction{} : avant[i - 1]) << "entry " << i;
    }
    EXPECT_EQ(etat.NumeroTransaction, "0x0005");
}

INSTANTIATE_TEST_SUITE_P(Table, TimeoutReponseTest, testing::Values(
    TimeoutCase{1, true, {"erreur[Modbus] Erreur Timeout", "timer 1"}, 2, false},
    TimeoutCase{1, false,
                {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3",
                 "erreur[ModbusTCP] (0x0003) Erreur Timeout", "timer 1"},
                3, true},
    TimeoutCase{2, true,
                {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3",
                 "erreur[ModbusTCP] (0x0004) Erreur Timeout", "timer 2"},
                3, true},
    TimeoutCase{2, false,
                {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3",
                 "erreur[ModbusTCP] (0x0004) Erreur Timeout", "timer 2"},
                3, true},
    TimeoutCase{3, true,
                {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3",
                 "erreur[ModbusTCP] (0x0005) Erreur Timeout", "timer 3"},
                3, true},
    TimeoutCase{3, false,
                {"compteurs[ModbusTCP] Questions: 5     Erreurs: 3",
                 "erreur[ModbusTCP] (0x0005) Erreur Timeout", "timer 3"},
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
    EXPECT_EQ(vue.appels("erreur"), (std::vector<std::string>{"erreur[ModbusTCP] (0x0003) Erreur Timeout",
                                                               "erreur[ModbusTCP] (0x0004) Erreur Timeout"}));
    EXPECT_EQ(vue.appels("compteurs").back(), "compteurs[ModbusTCP] Questions: 4     Erreurs: 2");
    EXPECT_EQ(etat.TransactionsEnCours[0], Transaction{});
    EXPECT_EQ(etat.TransactionsEnCours[1], Transaction{});
}

} // namespace
