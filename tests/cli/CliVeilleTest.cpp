// vantrel-cli watch against vantrel-slave: plain lines when the output is not a terminal, and
// the live table on a real terminal, in a tmux session of its own (SessionTmux.h), read back with
// capture-pane: a value another client changes is highlighted, a resize redraws, every end gives
// the terminal back as it was, the run's messages wait for the end of the screen. Every slave a
// test starts is stopped when the test ends.
#include "tests/cli/Programme.h"
#include "tests/cli/tableau/SessionTmux.h"
#include "tests/support/Esclaves.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <thread>

using namespace vantrel::e2e;
using namespace vantrel::test::tmux;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace {

// vantrel-slave on 127.0.0.1, on a port of its own.
class SimulateurTcp {
public:
    explicit SimulateurTcp(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> argv{"--tcp", "0", "--quiet"};
        argv.insert(argv.end(), options.begin(), options.end());
        esclave_ = Esclave::vantrel(argv);
    }
    bool pret() const { return esclave_->pret(); }
    std::string adresse() const { return "127.0.0.1:" + std::to_string(esclave_->portTCP()); }
    // Another client writes a holding register, as a device's own logic would change it.
    void ecrire(const std::string& registre, const std::string& valeur) const
    {
        const ExecutionCli e = vantrelCli({"tcp", adresse(), "write-single", registre, valeur}, 10s);
        ASSERT_EQ(e.statut, 0) << e;
    }
    void arreter() { esclave_->arreter(); }
    // Started again on the port it had; the old socket's end may hold it a moment.
    bool redemarrer()
    {
        const std::string port = std::to_string(esclave_->portTCP());
        for (int essai = 0; essai < 20; ++essai) {
            esclave_ = Esclave::vantrel({"--tcp", port, "--quiet"});
            if (esclave_->pret() && esclave_->portTCP() > 0)
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

private:
    std::unique_ptr<Esclave> esclave_;
};

// vantrel-cli with these arguments after its link to the simulator.
std::vector<std::string> watch(const SimulateurTcp& s, const std::vector<std::string>& arguments)
{
    return avec({VANTREL_CLI, "tcp", s.adresse(), "watch"}, arguments);
}

// The number after `apres` in a text: the foot's "questions 12".
long nombre(const std::string& texte, const std::string& apres)
{
    const std::size_t at = texte.find(apres);
    if (at == std::string::npos)
        return -1;
    const auto m = mots(texte.substr(at + apres.size()));
    return m.empty() ? -1 : std::atol(m[0].c_str());
}

// The text of a row's column, counted from 0 after its two words of name ("HR 0x0010").
std::string colonneDe(const std::optional<LigneRendue>& ligne, std::size_t colonne)
{
    if (!ligne)
        return {};
    const auto m = mots(ligne->texte);
    return m.size() > colonne + 2 ? m[colonne + 2] : std::string();
}

// The run's closing counters line, once the table has given the terminal back.
std::optional<Compteurs> compteursApres(const SessionTmux& s)
{
    for (const std::string& l : decouper(s.historique())) {
        if (l.rfind("Questions: ", 0) == 0)
            return lireCompteurs(l);
    }
    return std::nullopt;
}

// The terminal as the screen found it: the same modes, the alternate screen left, the cursor
// shown, the keypad's mode left, and no row of the table on it.
void terminalRendu(const SessionTmux& s)
{
    EXPECT_EQ(s.fichier("apres.txt"), s.fichier("avant.txt")) << "stty -a differs";
    EXPECT_EQ(s.format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0");
    EXPECT_THAT(s.texte(), Not(HasSubstr("HR 0x0010"))) << "the table is left on the screen";
}

TEST(WatchOffATerminal, PlainLinesOfTheValuesTheirChangesAndTheErrorsThenTheCounters)
{
    SimulateurTcp sim;
    ASSERT_TRUE(sim.pret());
    Processus cli(watch(sim, {"--cycle", "100", "--duration", "1.5", "read-holding", "0010", "2", "read-coils", "0000",
                      "2", "read-device-id", "read-holding", "FF02", "1"}),
        Processus::Sorties::Separees);
    ASSERT_TRUE(cli.attendre([&] { return cli.journal().find("HR 0x0011 = 0x0011") != std::string::npos; }, 10s))
        << cli.rapport();
    sim.ecrire("0011", "002A");
    const auto statut = cli.attendreFin(10s);
    ASSERT_TRUE(statut) << cli.rapport();
    // The reserved address answers an exception every round: the run's errors.
    EXPECT_EQ(*statut, 1) << cli.rapport();
    const std::string sortie = cli.journal();
    EXPECT_EQ(sortie.find('\x1b'), std::string::npos) << "escape sequences on a file";
    EXPECT_EQ(cli.erreurs(), "");

    const Execution e{0, sortie, ""};
    auto lignes = e.lignes();
    ASSERT_FALSE(lignes.empty());
    const Compteurs c = lireCompteurs(lignes.back());
    EXPECT_GT(c.questions, 0) << lignes.back();
    EXPECT_GT(c.erreurs, 0) << lignes.back();
    lignes.pop_back();
    const std::regex forme("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z (.*)$");
    std::vector<std::string> textes;
    for (const std::string& l : lignes) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, forme)) << l;
        textes.push_back(m[1]);
    }
    const auto contient = [&](const std::string& t) {
        return std::find(textes.begin(), textes.end(), t) != textes.end();
    };
    for (const char* attendue : {"HR 0x0010 = 0x0010 (min 0x0010, max 0x0010, 0 changement)",
             "HR 0x0011 = 0x0011 (min 0x0011, max 0x0011, 0 changement)",
             "HR 0x0011 = 0x002A (min 0x0011, max 0x002A, 1 changement)", "CO 0x0000 = 1 (min 1, max 1, 0 changement)",
             "CO 0x0001 = 0 (min 0, max 0, 0 changement)", "VendorName = Vantrel (0 changement)",
             "ProductCode = vantrel-slave (0 changement)"})
        EXPECT_TRUE(contient(attendue)) << attendue << "\n" << sortie;
    // A still value is said once; the error of each round with the time it came, without the
    // transaction's number.
    EXPECT_EQ(std::count(textes.begin(), textes.end(), "HR 0x0010 = 0x0010 (min 0x0010, max 0x0010, 0 changement)"),
        1);
    const std::regex erreur(R"(^HR 0xFF02 : erreur : \(0x02\) Illegal Data Address \(\d\d:\d\d:\d\d\)$)");
    EXPECT_TRUE(std::any_of(textes.begin(), textes.end(), [&](const std::string& t) {
        return std::regex_match(t, erreur);
    })) << sortie;
}

TEST(WatchOffATerminal, AMapsEntriesByNameForEachUnitWithTheirUnitsAndTheLogBeside)
{
    SimulateurTcp sim;
    ASSERT_TRUE(sim.pret());
    const DossierTemporaire dossier;
    const std::string carte = std::string(CARTES) + "/vantrel-slave.csv";
    const std::string log = dossier.fichier("veille.jsonl");
    Processus cli(watch(sim, {"--map", carte, "--unit", "01,02", "--log", log, "--cycle", "100", "--duration", "1.5",
                      "tension", "pompe"}),
        Processus::Sorties::Separees);
    ASSERT_TRUE(cli.attendre([&] { return cli.journal().find("02 pompe = 1") != std::string::npos; }, 10s))
        << cli.rapport();
    const ExecutionCli ecrit = vantrelCli({"tcp", sim.adresse(), "--map", carte, "write", "tension=230.0"}, 10s);
    ASSERT_EQ(ecrit.statut, 0) << ecrit;
    const auto statut = cli.attendreFin(10s);
    ASSERT_TRUE(statut) << cli.rapport();
    EXPECT_EQ(*statut, 0) << cli.rapport();
    EXPECT_EQ(cli.erreurs(), "");
    const std::string sortie = cli.journal();
    for (const char* attendue : {" 01 tension = 3.2 V (min 3.2 V, max 3.2 V, 0 changement)\n",
             " 01 tension = 230.0 V (min 3.2 V, max 230.0 V, 1 changement)\n",
             " 01 pompe = 1 (min 1, max 1, 0 changement)\n", " 02 tension = 3.2 V (min 3.2 V, max 3.2 V, 0 changement)\n"})
        EXPECT_THAT(sortie, HasSubstr(attendue)) << sortie;
    EXPECT_EQ(sortie.find("[0x"), std::string::npos) << "the raw registers are the log's";

    // The log has every outcome, by name, one JSON object a line; the output none of them.
    const std::vector<std::string> enregistrements = Execution{0, lireFichier(log), ""}.lignes();
    const Compteurs c = lireCompteurs(Execution{0, sortie, ""}.lignes().back());
    EXPECT_EQ(static_cast<long>(enregistrements.size()), c.questions);
    for (const std::string& e : enregistrements) {
        EXPECT_EQ(e.front(), '{') << e;
        EXPECT_THAT(e, AllOf(HasSubstr(R"("values":[{"name":")"), HasSubstr(R"("unit":"0)"))) << e;
    }
}

TEST(WatchOffATerminal, OverRtuAsOverModbusTcp)
{
    Banc banc(Simulateur::Vantrel, Liaison::Rtu);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e
        = banc.cli({"watch", "--cycle", "50", "--count", "3", "--type", "i16", "read-input", "0000", "2"}, 20s);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_THAT(e.sortie,
        AllOf(HasSubstr(" IR 0x0000 = 4096 (min 4096, max 4096, 0 changement)\n"),
            HasSubstr(" IR 0x0001 = 4097 (min 4097, max 4097, 0 changement)\n")));
    EXPECT_EQ(lireCompteurs(e.compteurs()).questions, 3) << e;
}

// --- On a terminal. ---

TEST(WatchInTmux, AValueAnotherClientChangesIsHighlightedRResetsAndQGivesTheTerminalBack)
{
    SimulateurTcp sim;
    ASSERT_TRUE(sim.pret());
    // A drawing every round: a value that changed stays highlighted until the next one.
    SessionTmux s(80, 24, watch(sim, {"--cycle", "500", "--type", "u16", "read-holding", "0010", "2"}));
    ASSERT_TRUE(s.demarree());
    ASSERT_TRUE(attendre([&] { return colonneDe(s.ligne("HR 0x0011"), 0) == "17"; })) << s.texte();
    EXPECT_EQ(s.format("#{alternate_on} #{cursor_flag}"), "1 0");
    EXPECT_THAT(s.texte(), AllOf(HasSubstr(sim.adresse() + "   unité 01   cycle 500 ms"), HasSubstr("liaison ouverte")));

    sim.ecrire("0011", "002A");
    EXPECT_TRUE(attendre([&] {
        const auto change = s.ligne("HR 0x0011");
        const auto fixe = s.ligne("HR 0x0010");
        return colonneDe(change, 0) == "42" && change->enInverse("42") == true && fixe && fixe->enInverse("16") == false;
    })) << s.texte();
    // Its ends and its change count follow.
    EXPECT_TRUE(attendre([&] {
        const auto l = s.ligne("HR 0x0011");
        return colonneDe(l, 1) == "17" && colonneDe(l, 2) == "42" && colonneDe(l, 3) == "1";
    })) << s.texte();
    // Once the next drawing has come, it is no longer new.
    EXPECT_TRUE(attendre([&] {
        const auto l = s.ligne("HR 0x0011");
        return l && l->enInverse("42") == false;
    })) << s.texte();

    // r: the rows' statistics and the foot's counters start again.
    ASSERT_TRUE(attendre([&] { return nombre(s.texte(), "questions ") >= 4; })) << s.texte();
    s.touches({"r"});
    EXPECT_TRUE(attendre([&] {
        const auto l = s.ligne("HR 0x0011");
        return colonneDe(l, 1) == "42" && colonneDe(l, 3) == "0" && nombre(s.texte(), "questions ") < 3;
    })) << s.texte();

    s.touches({"q"});
    const auto statut = s.statut();
    ASSERT_TRUE(statut) << s.texte();
    EXPECT_EQ(*statut, 0);
    terminalRendu(s);
    // The counters line of the whole run, r or not.
    const auto c = compteursApres(s);
    ASSERT_TRUE(c) << s.historique();
    EXPECT_GE(c->questions, 4);
    EXPECT_EQ(c->erreurs, 0);
}

TEST(WatchInTmux, AResizeRedrawsToTheNewSize)
{
    SimulateurTcp sim;
    ASSERT_TRUE(sim.pret());
    SessionTmux s(80, 24, watch(sim, {"--cycle", "200", "read-holding", "0010", "3", "read-coils", "0000", "2"}));
    ASSERT_TRUE(s.demarree());
    // The rows below their headings, whatever the size.
    const auto lignes = [](const std::vector<std::string>& l) {
        return l[2].rfind("HR 0x0010", 0) == 0 && l[6].rfind("CO 0x0001", 0) == 0;
    };
    EXPECT_TRUE(dispose(s, 80, 24, "5 lignes", lignes)) << s.texte();
    redimensionner(s, 120, 30);
    EXPECT_TRUE(dispose(s, 120, 30, "5 lignes", lignes)) << s.texte();
    redimensionner(s, 80, 24);
    EXPECT_TRUE(dispose(s, 80, 24, "5 lignes", lignes)) << s.texte();
    s.touches({"q"});
    ASSERT_TRUE(s.statut()) << s.texte();
    terminalRendu(s);
}

// How a run ends, and what it leaves after the screen.
struct FinVeille {
    const char* nom;
    std::vector<std::string> arguments;
    std::function<void(const SessionTmux&, SimulateurTcp&)> finir;
    // The status, or none when it is the counters line's: 0 without an error, 1 with one (a
    // request that was in flight when the run was stopped at once).
    std::optional<int> statut;
    const char* message;
};

TEST(WatchInTmux, EveryEndGivesTheTerminalBackThenTheMessagesAndTheCounters)
{
    const std::vector<std::string> lecture{"--cycle", "100", "read-holding", "0010", "2"};
    const FinVeille fins[] = {
        {"Ctrl-C", lecture, [](const SessionTmux& s, SimulateurTcp&) { s.touches({"C-c"}); }, 0, nullptr},
        {"SIGTERM", lecture, [](const SessionTmux& s, SimulateurTcp&) { ::kill(s.pid(), SIGTERM); }, std::nullopt,
            nullptr},
        // The request still awaited is interrupted, an error of the run.
        {"q twice, the answer awaited never coming",
            {"--cycle", "100", "--timeout", "0", "read-holding", "0010", "2", "read-holding", "FF00", "1"},
            [](const SessionTmux& s, SimulateurTcp&) {
                s.touches({"q"});
                // Said first in the title, which the narrow screen cuts at its end.
                EXPECT_TRUE(s.montre(" fin : réponses attendues, q : tout de suite   127.0.0.1:")) << s.texte();
                s.touches({"q"});
            },
            1, nullptr},
        {"the link lost", lecture, [](const SessionTmux&, SimulateurTcp& sim) { sim.arreter(); }, 1,
            "vantrel-cli: liaison perdue avec 127.0.0.1:"},
        {"--duration", avec({"--duration", "1"}, lecture), [](const SessionTmux&, SimulateurTcp&) {}, 0, nullptr},
    };
    for (const FinVeille& fin : fins) {
        SCOPED_TRACE(fin.nom);
        SimulateurTcp sim;
        ASSERT_TRUE(sim.pret());
        SessionTmux s(80, 24, watch(sim, fin.arguments));
        ASSERT_TRUE(s.demarree());
        ASSERT_TRUE(attendre([&] { return colonneDe(s.ligne("HR 0x0011"), 0) == "0x0011"; })) << s.texte();
        EXPECT_EQ(s.format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "1 0 1");
        fin.finir(s, sim);
        const auto statut = s.statut();
        ASSERT_TRUE(statut) << s.texte();
        terminalRendu(s);
        const auto c = compteursApres(s);
        ASSERT_TRUE(c) << s.historique();
        EXPECT_EQ(*statut, fin.statut.value_or(c->erreurs > 0 ? 1 : 0)) << s.historique();
        if (fin.message != nullptr) {
            const std::string h = s.historique();
            EXPECT_THAT(h, HasSubstr(fin.message));
            EXPECT_LT(h.find(fin.message), h.find("Questions: ")) << "the messages come before the counters";
        }
    }
}

TEST(WatchInTmux, ThroughAReconnectionTheTableGoesOnAndTheFootSaysTheLinksState)
{
    SimulateurTcp sim;
    ASSERT_TRUE(sim.pret());
    SessionTmux s(100, 24,
        watch(sim, {"--reconnect", "--cycle", "200", "--timeout", "300", "read-holding", "0010", "1"}));
    ASSERT_TRUE(s.demarree());
    ASSERT_TRUE(attendre([&] { return nombre(s.texte(), "questions ") >= 2; })) << s.texte();
    EXPECT_THAT(s.texte(), HasSubstr("liaison ouverte"));

    sim.arreter();
    ASSERT_TRUE(s.montre("liaison reconnexion…")) << s.texte();
    const long avant = nombre(s.texte(), "questions ");
    ASSERT_TRUE(sim.redemarrer());
    // The first attempt comes a second after the loss: the counters go on from where they were.
    EXPECT_TRUE(attendre([&] {
        const std::string t = s.texte();
        return t.find("liaison ouverte") != std::string::npos && nombre(t, "questions ") > avant + 1;
    })) << s.texte();
    EXPECT_EQ(colonneDe(s.ligne("HR 0x0010"), 0), "0x0010") << s.texte();
    // What the loss and the return had to say waits for the end.
    EXPECT_TRUE(s.montre(" messages à la fin")) << s.texte();
    EXPECT_THAT(s.texte(), Not(HasSubstr("liaison rétablie")));

    s.touches({"q"});
    ASSERT_TRUE(s.statut()) << s.texte();
    terminalRendu(s);
    const std::string h = s.historique();
    EXPECT_THAT(h, AllOf(HasSubstr("liaison perdue avec " + sim.adresse()),
                       HasSubstr("liaison rétablie avec " + sim.adresse()), HasSubstr("Reconnexions: 1")));
}

TEST(WatchInTmux, TheRunsMessagesWaitForTheEndOfTheScreen)
{
    const struct {
        const char* nom;
        std::vector<std::string> simulateur;
        std::vector<std::string> arguments;
        const char* message;
    } cas[] = {
        // Each answer carries the identifier of the request before: every other one is let go,
        // and said.
        {"answers let go", {"--fault", "lagging-tid"},
            {"--cycle", "100", "--in-flight", "1", "--timeout", "50", "read-holding", "0010", "1"},
            "vantrel-cli: Réponse ignorée : identifiant 0x"},
        // The log beside the table, on a full disk: said once, and the run goes on.
        {"a log that cannot be written", {}, {"--cycle", "100", "--log", "/dev/full", "read-holding", "0010", "1"},
            "vantrel-cli: --log : « /dev/full » ne s'écrit plus (No space left on device)"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        SimulateurTcp sim(c.simulateur);
        ASSERT_TRUE(sim.pret());
        SessionTmux s(100, 24, watch(sim, c.arguments));
        ASSERT_TRUE(s.demarree());
        // The title counts them.
        ASSERT_TRUE(s.montre(" à la fin")) << s.texte();
        EXPECT_THAT(s.texte(), Not(HasSubstr(c.message)));
        EXPECT_TRUE(attendre([&] { return nombre(s.texte(), "questions ") >= 3; })) << s.texte() << "the run goes on";
        s.touches({"q"});
        ASSERT_TRUE(s.statut()) << s.texte();
        terminalRendu(s);
        const std::string h = s.historique();
        EXPECT_THAT(h, HasSubstr(c.message));
        EXPECT_LT(h.find(c.message), h.find("Questions: "));
    }
}

TEST(WatchInTmux, ATraceOntoTheTerminalIsRefusedBeforeAnythingOpens)
{
    SimulateurTcp sim;
    ASSERT_TRUE(sim.pret());
    SessionTmux s(80, 24, watch(sim, {"--trace", "read-holding", "0010", "1"}));
    ASSERT_TRUE(s.demarree());
    const auto statut = s.statut();
    ASSERT_TRUE(statut) << s.texte();
    EXPECT_EQ(*statut, 2);
    EXPECT_THAT(s.historique(), HasSubstr("vantrel-cli: watch et --trace sans fichier écriraient tous deux sur le "
                                          "terminal : donnez un fichier à --trace (--trace=FICHIER)"));
    EXPECT_EQ(s.fichier("apres.txt"), s.fichier("avant.txt"));
}

TEST(WatchInTmux, ATerminalNcursesCannotDriveGetsPlainLinesAndIsToldWhy)
{
    SimulateurTcp sim;
    ASSERT_TRUE(sim.pret());
    SessionTmux s(80, 24, watch(sim, {"--cycle", "100", "--duration", "1", "read-holding", "0010", "1"}), "C.UTF-8",
        "dumb");
    ASSERT_TRUE(s.demarree());
    const auto statut = s.statut();
    ASSERT_TRUE(statut) << s.texte();
    EXPECT_EQ(*statut, 0);
    EXPECT_THAT(s.historique(),
        AllOf(HasSubstr("vantrel-cli: terminal « dumb » qui ne sait pas placer le curseur : le tableau s'écrit en "
                        "lignes simples"),
            HasSubstr(" HR 0x0010 = 0x0010 (min 0x0010, max 0x0010, 0 changement)"), HasSubstr("Questions: ")));
    EXPECT_EQ(s.fichier("apres.txt"), s.fichier("avant.txt"));
}

} // namespace
