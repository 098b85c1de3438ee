// The send steps without a window: a link and timers that write into the view's journal, so
// that one list shows reports, sends and timer restarts in the order they happened.
#include "modbus/exchange/Envoi.h"

#include "VueEnregistree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include <string>
#include <vector>

using namespace vantrel;

namespace {

// Labels passed as the function field of a frame. The expected requests further down carry the
// matching codes 03, 04 and 06 as their function byte.
constexpr const char* L03 = "03 (0x03) Read Holding Registers";
constexpr const char* L04 = "04 (0x04) Read Input Registers";
constexpr const char* L06 = "06 (0x06) Write Single Register";

// Fake link that logs instead of transmitting. Two failures can be set up separately: ouverte
// refuses a request when it is handed over, while prises lets the handover succeed and then cuts
// the number taken when the step ends.
class EmetteurEnregistre final : public Emetteur {
public:
    explicit EmetteurEnregistre(std::vector<std::string>& journal)
        : journal_(journal)
    {}
    bool EnvoyerHexa(const std::string& requete) override
    {
        // Logged in both cases, so a refused request still shows its place in the order of events;
        // only the word in front tells it from a sent one.
        journal_.push_back((ouverte ? "envoi " : "refus ") + requete);
        return ouverte;
    }
    // The journal gets the entry number counted from 1, whereas TransactionsEnCours is indexed
    // from 0: "redemarrer 2" goes with TransactionsEnCours[1].
    void RedemarrerTimer(int k) override { journal_.push_back("redemarrer " + std::to_string(k)); }
    std::size_t TerminerEtape(std::size_t n) override
    {
        etapes.push_back(n);
        // With prises at its default SIZE_MAX the minimum is n, so the whole step counts as taken.
        // With prises = 1 and a step of three, the answer is 1.
        return std::min(n, prises);
    }

    bool ouverte = true;
    // How many of a step's requests the link's write takes whole.
    std::size_t prises = SIZE_MAX;
    // The requests each step ended with.
    std::vector<std::size_t> etapes;

private:
    // Not owned: the vector has to outlive this object, and other writers may append to it between
    // two sends.
    std::vector<std::string>& journal_;
};

// GoogleTest builds a new fixture for each test, so numbering starts afresh and a first request
// gets 0x0001 unless the test sets NumeroTransaction beforehand.
class EnvoiTest : public testing::Test {
protected:
    Signalements signalements()
    {
        // The order of the two callbacks matters: the first receives the validation messages, the
        // second the text of a failed integer conversion. Both capture this, so they must not be
        // used after the fixture is gone.
        return {[this](const std::string& m) { boites.push_back(m); },
            [this](const std::string& m) { erreurs.push_back(m); }};
    }
    // The link mode, as the radio buttons set it.
    void mode(bool serie)
    {
        // Both flags are written together so that exactly one is set, whatever an earlier call in
        // the same test left behind.
        etat.ModeSerie = serie ? 1 : 0;
        etat.ModeSocket = serie ? 0 : 1;
    }
    Envoi serie(const ChampsTrame& trame, const std::string& esclave = "01")
    {
        mode(true);
        return EnvoyerFormulaireModbus(etat, {esclave, trame}, signalements(), vue, liaison);
    }
    // Frames left out of the array are value-initialised. modeSerie set to true runs the TCP step
    // while the state says serial, which the page test needs.
    Envoi tcp(const std::string& nombre, const std::array<ChampsTrame, 3>& trames, bool modeSerie = false)
    {
        mode(modeSerie);
        return EnvoyerFormulaireModbusTCP(etat, {"01", nombre, trames}, signalements(), vue, liaison);
    }

    Etat etat;
    VueEnregistree vue;
    // Must stay declared after vue: members are initialised in declaration order and this one
    // binds a reference to vue.journal.
    EmetteurEnregistre liaison{vue.journal};
    std::vector<std::string> boites;
    std::vector<std::string> erreurs;
};

TEST_F(EnvoiTest, SerialFirstRequestIsNumberOneInEntryOneSentThenTimed)
{
    // The quantity is typed in decimal: "10" becomes 000A in the frame, followed by the CRC C5CD.
    EXPECT_EQ(serie({L03, "0000", "10"}), Envoi::Envoye);
    EXPECT_EQ(vue.journal, (std::vector<std::string>{"envoi 01030000000AC5CD", "redemarrer 1"}));
    EXPECT_EQ(etat.NumeroTransaction, "0x0001");
    EXPECT_EQ(etat.TransactionsEnCours[0], (Transaction{"0x0001", "01030000000AC5CD", true}));
}

TEST_F(EnvoiTest, SerialRequestStillAwaitedIsReportedBeforeTheNextIsNumberedAndSent)
{
    serie({L03, "0000", "10"});
    vue.journal.clear();
    EXPECT_EQ(serie({L03, "0000", "10"}), Envoi::Envoye);
    // The counters still say one question, because the timeout of the old request is reported
    // before the new one is counted. The old request's timer is dealt with before the send as
    // well.
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"compteurs[Modbus] Questions: 1     Erreurs: 1", "erreur[Modbus] Erreur Timeout",
            "timer 1", "envoi 01030000000AC5CD", "redemarrer 1"}));
    EXPECT_EQ(vue.issues(), std::vector<std::string>{"[Modbus] 1 Remplacee"});
    EXPECT_EQ(etat.TransactionsEnCours[0], (Transaction{"0x0002", "01030000000AC5CD", true}));
}

TEST_F(EnvoiTest, SerialRefusedByTheLinkIsNumberedAndRecordedButNeitherAwaitedNorTimed)
{
    // The refusal has to leave the entry recorded under its number but with attendReponse false;
    // otherwise the second send would report a timeout for a request that never left.
    liaison.ouverte = false;
    EXPECT_EQ(serie({L03, "0000", "10"}), Envoi::Refuse);
    EXPECT_EQ(vue.journal, std::vector<std::string>{"refus 01030000000AC5CD"});
    EXPECT_EQ(etat.NumeroTransaction, "0x0001");
    EXPECT_EQ(etat.TransactionsEnCours[0], (Transaction{"0x0001", "01030000000AC5CD", false}));
    // Nothing awaits an answer, so the next step reports nothing.
    liaison.ouverte = true;
    vue.journal.clear();
    serie({L03, "0000", "10"});
    EXPECT_EQ(vue.journal, (std::vector<std::string>{"envoi 01030000000AC5CD", "redemarrer 1"}));
    EXPECT_EQ(etat.CompteurErreurs, 0);
}

// A step stopped by its validation changes nothing, whatever stopped it.
struct InvalideCase {
    const char* nom;
    bool tcp;
    std::string esclave;
    ChampsTrame trame;
    std::vector<std::string> boites;
    std::vector<std::string> erreurs;
};

// Found by GoogleTest through argument-dependent lookup, so a failing case prints its name rather
// than a dump of the struct's bytes.
void PrintTo(const InvalideCase& c, std::ostream* os)
{
    *os << c.nom;
}

class EnvoiInvalide : public EnvoiTest, public testing::WithParamInterface<InvalideCase> {};

TEST_P(EnvoiInvalide, ReportsAndTouchesNothing)
{
    const auto& c = GetParam();
    // Entry one is seeded as still awaited, so a step that reported replaced requests before
    // validating would leave a trace in the journal and in the error counter.
    etat.TransactionsEnCours[0] = {"0x0009", "01030000000AC5CD", true};
    etat.NumeroTransaction = "0x0009";
    // Copied before the mode is set, so the comparison is made field by field and not on the whole
    // state.
    const Etat avant = etat;
    mode(!c.tcp);
    const Envoi envoi = c.tcp
        ? EnvoyerFormulaireModbusTCP(etat, {c.esclave, "1", {c.trame}}, signalements(), vue, liaison)
        : EnvoyerFormulaireModbus(etat, {c.esclave, c.trame}, signalements(), vue, liaison);
    EXPECT_EQ(envoi, Envoi::Invalide);
    EXPECT_EQ(boites, c.boites);
    EXPECT_EQ(erreurs, c.erreurs);
    EXPECT_TRUE(vue.journal.empty());
    EXPECT_EQ(etat.NumeroTransaction, avant.NumeroTransaction);
    EXPECT_EQ(etat.TransactionsEnCours, avant.TransactionsEnCours);
    EXPECT_EQ(etat.CompteurErreurs, 0);
}

// Each case lists the expected message boxes, then the expected conversion errors. In the first
// one the empty quantity is reported ahead of the two-digit address. "1x" shows that a leading
// digit is not enough: the whole text must be an integer. The lambda turns nom into the test's
// name, so each nom must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, EnvoiInvalide,
    testing::Values(InvalideCase{"serial_two_checks", false, "01", {L03, "00", ""},
                        {"(Trame Modbus) Longueur non valide !!!", "(Trame Modbus) Adresse non valide !!!"}, {}},
        InvalideCase{
            "serial_slave", false, "1", {L03, "0000", "1"}, {"(Trame Modbus) Adresse esclave non valide !!!"}, {}},
        // The checks before the conversion still report; the later ones do not run.
        InvalideCase{"serial_quantity_no_integer", false, "01", {L03, "00", "abc"},
            {"(Trame Modbus) Adresse non valide !!!"}, {"'abc' n'est pas une valeur entière correcte"}},
        InvalideCase{"tcp_frame_one", true, "01", {L06, "0001", "", "", "", "12"},
            {"(Trame Modbus/TCP 1) Data non valide !!!"}, {}},
        InvalideCase{"tcp_quantity_no_integer", true, "01", {L03, "0000", "1x"}, {},
            {"'1x' n'est pas une valeur entière correcte"}}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST_F(EnvoiTest, TcpFramesGoOutInOrderEachTimedRightAfterItsSend)
{
    etat.NumeroTransaction = "0x0004";
    EXPECT_EQ(tcp("3",
                  {ChampsTrame{L03, "0000", "2"}, ChampsTrame{L04, "0000", "2"},
                      ChampsTrame{L06, "0001", "", "", "", "0001"}}),
        Envoi::Envoye);
    // Each frame begins with its own transaction number: from 0x0004, the three get 0005, 0006 and
    // 0007. Each timer restarts before the next frame goes out, not after the whole batch.
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"envoi 000500000006010300000002", "redemarrer 1", "envoi 000600000006010400000002",
            "redemarrer 2", "envoi 000700000006010600010001", "redemarrer 3"}));
    EXPECT_EQ(etat.NumeroTransaction, "0x0007");
    EXPECT_EQ(etat.TransactionsEnCours[0], (Transaction{"0x0005", "000500000006010300000002", true, Page::ModbusTCP}));
    EXPECT_EQ(etat.TransactionsEnCours[1], (Transaction{"0x0006", "000600000006010400000002", true, Page::ModbusTCP}));
    EXPECT_EQ(etat.TransactionsEnCours[2], (Transaction{"0x0007", "000700000006010600010001", true, Page::ModbusTCP}));
}

TEST_F(EnvoiTest, TcpEntriesStillAwaitedAreAllReportedBeforeAnyFrameIsNumbered)
{
    const std::array<ChampsTrame, 3> trames{ChampsTrame{L03, "0000", "1"}, ChampsTrame{L03, "0010", "1"}};
    tcp("2", trames);
    vue.journal.clear();
    tcp("2", trames);
    // Error counts rise 1, 2 while the question count stays at 2, since neither new frame has been
    // counted yet. The new numbers 0x0003 and 0x0004 appear only after both reports.
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"compteurs[ModbusTCP] Questions: 2     Erreurs: 1",
            "erreur[ModbusTCP] (0x0001) Erreur Timeout", "timer 1", "compteurs[ModbusTCP] Questions: 2     Erreurs: 2",
            "erreur[ModbusTCP] (0x0002) Erreur Timeout", "timer 2", "envoi 000300000006010300000001", "redemarrer 1",
            "envoi 000400000006010300100001", "redemarrer 2"}));
    EXPECT_EQ(vue.issues(), (std::vector<std::string>{"[ModbusTCP] 1 Remplacee", "[ModbusTCP] 2 Remplacee"}));
}

TEST_F(EnvoiTest, TcpFramesRefusedAreNumberedRecordedAndTimedSoThatTheirTimeoutsReportThem)
{
    liaison.ouverte = false;
    EXPECT_EQ(tcp("2", {ChampsTrame{L03, "0000", "1"}, ChampsTrame{L03, "0010", "1"}}), Envoi::Refuse);
    // Unlike the serial step, a refused TCP frame still restarts its timer, and a refusal of frame
    // 1 does not stop frame 2 from being tried.
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{
            "refus 000100000006010300000001", "redemarrer 1", "refus 000200000006010300100001", "redemarrer 2"}));
    EXPECT_EQ(etat.NumeroTransaction, "0x0002");
    EXPECT_FALSE(etat.TransactionsEnCours[0].attendReponse);
    EXPECT_FALSE(etat.TransactionsEnCours[1].attendReponse);
    EXPECT_EQ(etat.TransactionsEnCours[1].numero, "0x0002");
}

TEST_F(EnvoiTest, TcpFramesTheWriteDidNotTakeWholeAwaitNothing)
{
    // Every EnvoyerHexa call succeeds here; the shortfall is known only from TerminerEtape, called
    // once for the step with 3 and answering 1. Entries two and three then stop awaiting but keep
    // their numbers.
    liaison.prises = 1;
    EXPECT_EQ(tcp("3", {ChampsTrame{L03, "0000", "1"}, ChampsTrame{L03, "0010", "1"}, ChampsTrame{L03, "0020", "1"}}),
        Envoi::Refuse);
    EXPECT_EQ(liaison.etapes, std::vector<std::size_t>{3});
    EXPECT_TRUE(etat.TransactionsEnCours[0].attendReponse);
    EXPECT_FALSE(etat.TransactionsEnCours[1].attendReponse);
    EXPECT_FALSE(etat.TransactionsEnCours[2].attendReponse);
    EXPECT_EQ(etat.TransactionsEnCours[2].numero, "0x0003");
}

TEST_F(EnvoiTest, TcpCountOneLeavesEntriesTwoAndThreeAlone)
{
    // Seeded as awaited, so that replacing or reporting it by mistake would show in the journal or
    // in the final comparison.
    const Transaction entree2{"0x0007", "000700000006010300000001", true, Page::ModbusTCP};
    etat.NumeroTransaction = "0x0007";
    etat.TransactionsEnCours[1] = entree2;
    // Frame 2 holds a fault, but inactive frames are not looked at.
    tcp("1", {ChampsTrame{L03, "0000", "1"}, ChampsTrame{L03, "", ""}});
    EXPECT_TRUE(boites.empty());
    EXPECT_EQ(vue.journal, (std::vector<std::string>{"envoi 000800000006010300000001", "redemarrer 1"}));
    EXPECT_EQ(etat.TransactionsEnCours[1], entree2);
}

TEST_F(EnvoiTest, OneEntryAloneIsReportedWrittenAndTimedAlone)
{
    const ChampsTrame lecture{L03, "0000", "1"};
    tcp("3", {lecture, lecture, lecture});
    vue.journal.clear();
    const Transaction entree1 = etat.TransactionsEnCours[0];
    const Transaction entree3 = etat.TransactionsEnCours[2];

    // The position in the array selects the entry and a null pointer skips it. The middle frame
    // therefore replaces 0x0002 and takes the next free number, 0x0004, not its old one.
    EXPECT_EQ(EmettreTramesModbusTCP(etat, "01", {nullptr, &lecture, nullptr}, vue, liaison), Envoi::Envoye);
    EXPECT_EQ(vue.journal,
        (std::vector<std::string>{"compteurs[ModbusTCP] Questions: 3     Erreurs: 1",
            "erreur[ModbusTCP] (0x0002) Erreur Timeout", "timer 2", "envoi 000400000006010300000001", "redemarrer 2"}));
    EXPECT_EQ(etat.TransactionsEnCours[0], entree1);
    EXPECT_EQ(etat.TransactionsEnCours[1], (Transaction{"0x0004", "000400000006010300000001", true, Page::ModbusTCP}));
    EXPECT_EQ(etat.TransactionsEnCours[2], entree3);
}

TEST_F(EnvoiTest, EntryOneReportsOnThePageOfTheLinkMode)
{
    tcp("1", {ChampsTrame{L03, "0000", "1"}});
    vue.journal.clear();
    // The entry being replaced was sent in socket mode, yet its timeout appears on the Modbus
    // page, without the transaction number in brackets: the mode at the time of the report
    // decides.
    tcp("1", {ChampsTrame{L03, "0000", "1"}}, true);
    EXPECT_EQ(vue.appels("erreur"), std::vector<std::string>{"erreur[Modbus] Erreur Timeout"});
}

TEST_F(EnvoiTest, ATerminalRequestTakesEntryOneAwaitingNothingAndReportsNoneItReplaces)
{
    serie({L03, "0000", "1"});
    ASSERT_TRUE(etat.TransactionsEnCours[0].attendReponse);
    vue.journal.clear();
    // The request passes through neither the view nor the link, so the awaited 0x0001 is
    // overwritten silently. The number and the question count still advance.
    EnregistrerRequeteTerminal(etat, "010300000001840A");
    EXPECT_EQ(etat.TransactionsEnCours[0], (Transaction{"0x0002", "010300000001840A", false}));
    EXPECT_EQ(etat.NombreQuestions, 2u);
    EXPECT_TRUE(vue.journal.empty());
}

} // namespace
