// The live table without a terminal: the model's statistics, the throttle of its drawings, the
// layout and the texts of its cells, the plain lines over a pipe, and the guard that gives a
// terminal back (on a pseudo-terminal, in a child that a signal ends).
#include "cli/tableau/Tableau.h"
#include "cli/protocole/Echappement.h"
#include "cli/tableau/CadenceDessin.h"
#include "cli/tableau/Colonnes.h"
#include "cli/tableau/GardeTerminal.h"
#include "cli/tableau/LignesTableau.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cmath>
#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace vantrel::cli;
using namespace vantrel::cli::tableau;
using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::HasSubstr;

namespace {

// The clock's epoch as a fixed start: the model, the throttle and the plain lines are handed their
// time as an argument, so these tests walk through whole seconds without waiting.
const Horloge::time_point t0{};

TEST(Tableau, ChangesCountFromOneTextToAnotherNeverTheFirstNorTheSameAgain)
{
    Tableau t;
    const auto i = t.Ajouter("puissance");
    t.Valeur(i, "12", 12, t0);
    // The row is read through this reference after later calls to Valeur, so Lignes() has to give
    // the model's own row; no row is added once the reference is taken.
    const Ligne& l = t.Lignes()[i];
    EXPECT_EQ(l.changements, 0u);
    EXPECT_FALSE(l.dernierChangement);
    EXPECT_EQ(l.versionChangement, 0u) << "a first value is no change";

    // The same text one second later must leave the version still: a newer time alone is no
    // change.
    const auto version = t.Version();
    t.Valeur(i, "12", 12, t0 + 1s);
    EXPECT_EQ(t.Version(), version);
    EXPECT_FALSE(l.dernierChangement);

    // 12 to 13 and back to 12 is two changes, though the text ends where it began, and the row's
    // time is that of the second one.
    t.Valeur(i, "13", 13, t0 + 2s);
    t.Valeur(i, "12", 12, t0 + 3s);
    EXPECT_EQ(l.valeur, "12");
    EXPECT_EQ(l.changements, 2u);
    EXPECT_EQ(l.dernierChangement, t0 + 3s);
    EXPECT_EQ(l.versionChangement, t.Version());
}

TEST(Tableau, MinimumAndMaximumKeepTheTextsTheNumbersCameAs)
{
    Tableau t;
    const auto n = t.Ajouter("n");
    const auto texte = t.Ajouter("texte");
    // Each entry has its part: 10.0 starts both ends, 9.50 lowers the minimum, 12 raises the
    // maximum, and 11 falls between. The nan and the text without a number move neither end, yet
    // both count as changes: six different texts in a row make five. The minimum stays "9.50", not
    // "9.5", since the text is kept as it came.
    const struct {
        const char* texte;
        std::optional<double> nombre;
    } valeurs[]
        = {{"10.0", 10.0}, {"9.50", 9.5}, {"12", 12.0}, {"nan", std::nan("")}, {"ABC", std::nullopt}, {"11", 11.0}};
    for (const auto& v : valeurs)
        t.Valeur(n, v.texte, v.nombre, t0);
    t.Valeur(texte, "ABC", std::nullopt, t0);
    t.Valeur(texte, "DEF", std::nullopt, t0);
    const Ligne& l = t.Lignes()[n];
    EXPECT_EQ(l.min, "9.50");
    EXPECT_EQ(l.max, "12");
    EXPECT_EQ(l.nombreMin, 9.5);
    EXPECT_EQ(l.nombreMax, 12.0);
    EXPECT_EQ(l.changements, 5u);
    EXPECT_FALSE(t.Lignes()[texte].nombreMin) << "a text has no ends";
}

TEST(Tableau, ResetStartsTheStatisticsAgainFromTheCurrentValue)
{
    Tableau t;
    const auto n = t.Ajouter("n");
    const auto texte = t.Ajouter("texte");
    // Never given a value: the reset must not make one up for it.
    const auto vide = t.Ajouter("vide");
    // Before the reset this row has a minimum of 1, a maximum of 9 and three changes; after it,
    // both ends are the current 4 and the count is 0.
    for (int v : {5, 1, 9, 4})
        t.Valeur(n, std::to_string(v), v, t0 + std::chrono::seconds(v));
    t.Erreur(n, "(0x0001) Erreur Timeout");
    t.Valeur(texte, "A", std::nullopt, t0);
    t.Valeur(texte, "B", std::nullopt, t0 + 1s);
    t.Pied({120, 3, 800, 4000, EtatLiaison::Reconnexion});
    const auto version = t.Version();
    t.Reinitialiser();
    EXPECT_GT(t.Version(), version);
    // The counts and the latencies go back to nothing, but the state of the link is a present
    // fact, not a statistic, so it stays Reconnexion.
    EXPECT_EQ(t.Pied(), (Compteurs{0, 0, std::nullopt, std::nullopt, EtatLiaison::Reconnexion}));

    const Ligne& l = t.Lignes()[n];
    EXPECT_EQ(l.valeur, "4");
    EXPECT_EQ(l.min, "4");
    EXPECT_EQ(l.max, "4");
    EXPECT_EQ(l.changements, 0u);
    EXPECT_FALSE(l.dernierChangement);
    EXPECT_EQ(l.erreur, "");
    EXPECT_EQ(t.Lignes()[texte].valeur, "B");
    EXPECT_FALSE(t.Lignes()[texte].nombreMin);
    EXPECT_FALSE(t.Lignes()[vide].aValeur);
    // And they go on from there.
    t.Valeur(n, "2", 2, t0 + 10s);
    // The 2 lowers the minimum, while the maximum is the 4 kept by the reset and not the 9 seen
    // before it.
    EXPECT_EQ(l.min, "2");
    EXPECT_EQ(l.max, "4");
    EXPECT_EQ(l.changements, 1u);
}

TEST(Tableau, ItsVersionMovesWithWhatAViewShowsOnly)
{
    Tableau t;
    const auto i = t.Ajouter("a");
    t.Valeur(i, "1", 1, t0);
    t.Erreur(i, "e");
    t.Pied({10, 1, 800, 900, EtatLiaison::Ouverte});
    t.Titre("tcp 127.0.0.1:502");
    // The cases share one table and run in order, each from what the one before left. That is why
    // "the link lost" repeats the 11 questions of the case above it: only the state of the link
    // differs. A case moved or inserted can change what its neighbours test.
    const struct {
        const char* cas;
        std::function<void()> faire;
        bool bouge;
    } cas[] = {
        {"the same value", [&] { t.Valeur(i, "1", 1, t0 + 1s); }, false},
        {"the same error", [&] { t.Erreur(i, "e"); }, false},
        {"the same foot",
            [&] {
                t.Pied({10, 1, 800, 900, EtatLiaison::Ouverte});
            },
            false},
        {"the same title", [&] { t.Titre("tcp 127.0.0.1:502"); }, false},
        {"another value", [&] { t.Valeur(i, "2", 2, t0 + 2s); }, true},
        {"another error", [&] { t.Erreur(i, "f"); }, true},
        {"no error", [&] { t.Erreur(i, ""); }, true},
        {"one more question",
            [&] {
                t.Pied({11, 1, 800, 900, EtatLiaison::Ouverte});
            },
            true},
        {"the link lost",
            [&] {
                t.Pied({11, 1, 800, 900, EtatLiaison::Perdue});
            },
            true},
        {"another title", [&] { t.Titre("rtu /dev/ttyUSB0"); }, true},
    };
    for (const auto& c : cas) {
        const auto avant = t.Version();
        c.faire();
        EXPECT_EQ(t.Version() != avant, c.bouge) << c.cas;
    }
}

// The drawings a view makes of a table updated every `pas`, from 0 to `duree`.
std::vector<int> dessins(
    Horloge::duration pas, Horloge::duration duree, bool horloge, const std::function<bool(Horloge::duration)>& change)
{
    CadenceDessin cadence;
    std::vector<int> ms;
    // Simulated time, with `duree` itself left out: one second in steps of 1 ms gives the instants
    // 0 to 999. `change` is asked afresh at each step, so a change that falls while the throttle
    // holds is not remembered here, unlike in a real table.
    for (auto t = Horloge::duration::zero(); t < duree; t += pas)
        if (cadence.Du(t0 + t, change(t), horloge)) {
            // Told only when a drawing was due: the next delays are measured from this instant, so
            // calling it at every step would push the next drawing back for ever.
            cadence.Dessine(t0 + t);
            ms.push_back(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(t).count()));
        }
    return ms;
}

TEST(CadenceDessin, AtMostTenDrawingsASecondWhateverTheCycle)
{
    const auto toujours = [](Horloge::duration) { return true; };
    EXPECT_THAT(dessins(1ms, 1s, true, toujours), ElementsAre(0, 100, 200, 300, 400, 500, 600, 700, 800, 900));
    // A million updates still give ten drawings, at 0, 100 and so on up to 900 ms.
    EXPECT_EQ(dessins(1us, 1s, false, toujours).size(), 10u);
    // A cycle slower than the throttle: each change drawn as it comes.
    EXPECT_THAT(dessins(250ms, 1s, false, toujours), ElementsAre(0, 250, 500, 750));
}

TEST(CadenceDessin, AQuietTableDrawsOnceASecondForItsClockAndAChangeAtOnce)
{
    const auto jamais = [](Horloge::duration) { return false; };
    EXPECT_THAT(dessins(10ms, 3500ms, true, jamais), ElementsAre(0, 1000, 2000, 3000));
    // The drawing at 0 is the first one, due even when nothing has changed; without a clock to
    // show, no other follows.
    EXPECT_THAT(dessins(10ms, 3500ms, false, jamais), ElementsAre(0)) << "nothing to show, nothing drawn";
    // One change at 2.5 s after a quiet spell: drawn then, not at the next tick of the clock.
    const auto une = [](Horloge::duration t) { return t == 2500ms; };
    EXPECT_THAT(dessins(10ms, 3500ms, false, une), ElementsAre(0, 2500));
}

TEST(CadenceDessin, SaysHowLongUntilItsNextDrawing)
{
    CadenceDessin c;
    EXPECT_EQ(c.Attente(t0, false, false), Horloge::duration::zero()) << "the first drawing is due at once";
    c.Dessine(t0);
    // Times since the drawing at t0. A change waits for the end of the 100 ms (at 40 ms, 60
    // remain) and the clock for the end of its second (at 300 ms, 700 remain). With both, the
    // nearer wins: 60 ms, not 960. A moment already past gives zero, never a negative wait. With
    // neither, the answer is a flat second, whatever the time elapsed.
    const struct {
        Horloge::duration apres;
        bool change, horloge;
        Horloge::duration attente;
    } cas[] = {
        {0ms, true, false, 100ms},
        {40ms, true, true, 60ms},
        {150ms, true, false, 0ms},
        {300ms, false, true, 700ms},
        {1500ms, false, true, 0ms},
        {300ms, false, false, 1s},
    };
    for (const auto& k : cas)
        EXPECT_EQ(c.Attente(t0 + k.apres, k.change, k.horloge), k.attente)
            << std::chrono::duration_cast<std::chrono::milliseconds>(k.apres).count() << " ms";
}

class Colonnes : public testing::Test {
protected:
    // The width of a character is the locale's to say.
    void SetUp() override
    {
        // Copied into a string, because the text setlocale returns may be overwritten by the next
        // call to it.
        avant_ = std::setlocale(LC_CTYPE, nullptr);
        ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr);
    }
    // The locale belongs to the whole process, so the tests that follow must find the one that was
    // there.
    void TearDown() override { std::setlocale(LC_CTYPE, avant_.c_str()); }

private:
    std::string avant_;
};

TEST_F(Colonnes, TheyFillTheScreenFromEightyColumnsUpAndKeepTheirMinimumBelow)
{
    for (int largeur : {68, 80, 100, 132, 200, 400}) {
        const Disposition d = Disposer(largeur);
        // The error column is the last: its right end has to land exactly on the screen's width.
        EXPECT_EQ(d.debut[Erreur] + d.largeur[Erreur], largeur) << largeur;
        // One blank column separates neighbours, hence the + 1: a column that starts at 0 and is
        // 20 wide puts the next at 21.
        for (int c = 1; c < NombreColonnes; ++c)
            EXPECT_EQ(d.debut[c], d.debut[c - 1] + d.largeur[c - 1] + 1) << largeur;
        EXPECT_LE(d.largeur[Nom], 32);
        EXPECT_LE(d.largeur[Valeur], 40);
        EXPECT_GE(d.largeur[Valeur], 10);
        EXPECT_EQ(d.largeur[Changements], 7);
        EXPECT_EQ(d.largeur[Depuis], 9);
    }
    // 68 is the narrowest width the loop above sees filled; at 40 the columns keep the widths they
    // have at 68.
    const Disposition etroite = Disposer(40);
    EXPECT_EQ(etroite.largeur, Disposer(68).largeur) << "the screen cuts what does not fit";
}

TEST_F(Colonnes, ACellTakesItsColumnsOnTheScreenAndSaysWhenItIsCut)
{
    // The cut mark takes one column of the width: "abcdefg" in 6 keeps five letters and the mark.
    // When a wide character does not fit, a space makes up the difference: in 4 columns, one
    // character of two, the mark of one, then one space.
    const struct {
        const char* texte;
        int largeur;
        bool aDroite;
        Jeu jeu;
        const char* cellule;
    } cas[] = {
        {"abc", 5, false, Jeu::Utf8, "abc  "},
        {"abc", 5, true, Jeu::Utf8, "  abc"},
        {"abcdef", 6, true, Jeu::Utf8, "abcdef"},
        {"abcdefg", 6, true, Jeu::Utf8, "abcde…"},
        {"abcdefg", 6, true, Jeu::Ascii, "abcde~"},
        {"température", 12, false, Jeu::Utf8, "température "},
        {"température", 6, false, Jeu::Utf8, "tempé…"},
        // Two columns a character: never half of one.
        {"温度计", 6, false, Jeu::Utf8, "温度计"},
        {"温度计", 5, false, Jeu::Utf8, "温度…"},
        {"温度计", 4, false, Jeu::Utf8, "温… "},
        // A combining accent takes none.
        {"e\xCC\x81t\xC3\xA9", 4, true, Jeu::Utf8, " e\xCC\x81t\xC3\xA9"},
        {"\\x1B[31m", 5, false, Jeu::Utf8, "\\x1B…"},
        {"abc", 0, false, Jeu::Utf8, ""},
    };
    for (const auto& c : cas) {
        const std::string cellule = Cellule(c.texte, c.largeur, c.aDroite, c.jeu);
        EXPECT_EQ(cellule, c.cellule) << c.texte << " in " << c.largeur;
        // Measured in columns, since bytes would mislead: "température" is 11 columns but 12 bytes
        // in UTF-8.
        EXPECT_EQ(LargeurAffichee(cellule), c.largeur) << c.texte << " in " << c.largeur;
    }
}

TEST_F(Colonnes, DurationsCountsAndLatenciesStayShort)
{
    // Units are cut, not rounded: 59999 ms is still 59 s, and 86399 s still 23 h 59. 90000 s is
    // one day of 86400 s and one hour. At 200 days the hours are dropped.
    const struct {
        Horloge::duration duree;
        const char* texte;
    } durees[] = {{0ms, "0 s"}, {59999ms, "59 s"}, {60s, "1 min 00"}, {3599s, "59 min 59"}, {3600s, "1 h 00"},
        {86399s, "23 h 59"}, {90000s, "1 j 01 h"}, {std::chrono::hours(24 * 200), "200 j"}};
    for (const auto& d : durees) {
        EXPECT_EQ(TexteDepuis(d.duree), d.texte);
        // Nine is the width of the Depuis column, which "59 min 59" fills exactly. Counting bytes
        // is enough because these texts are plain ASCII.
        EXPECT_LE(std::string(d.texte).size(), 9u);
    }
    EXPECT_EQ(TexteCompte(1234567, 7), "1234567");
    // Eight digits do not fit in 7, so thousands are dropped until the number and its suffix do. A
    // million million would take eight characters as 1000000M, so it goes on to 1000G.
    EXPECT_EQ(TexteCompte(12345678, 7), "12345k");
    EXPECT_EQ(TexteCompte(1'000'000'000'000, 7), "1000G");
    EXPECT_EQ(TexteCompte(UINT64_MAX, 7), "18446P");

    EXPECT_EQ(TexteLatence(std::nullopt, Jeu::Utf8), "-");
    EXPECT_EQ(TexteLatence(850, Jeu::Utf8), "850 µs");
    EXPECT_EQ(TexteLatence(850, Jeu::Ascii), "850 us");
    EXPECT_EQ(TexteLatence(9999, Jeu::Utf8), "9999 µs");
    EXPECT_EQ(TexteLatence(12'345, Jeu::Utf8), "12 ms");
    // Latencies are rounded, unlike durations: 12.5 s shows as 13 s.
    EXPECT_EQ(TexteLatence(12'500'000, Jeu::Utf8), "13 s");

    // Each accented letter or arrow gives way to a single ASCII character, so the text keeps its
    // width.
    EXPECT_EQ(NotreTexte("r remise à zéro   ↑ ↓ pages : défiler", Jeu::Ascii), "r remise a zero   ^ v pages : defiler");
    EXPECT_EQ(NotreTexte("fermée", Jeu::Utf8), "fermée");
}

// What a pipe holds now.
std::string vider(int fd)
{
    std::string lu;
    char tampon[4096];
    // Ends because the pipe does not block: once it is empty, read fails instead of waiting for a
    // writer that is still open.
    for (ssize_t n; (n = ::read(fd, tampon, sizeof tampon)) > 0;)
        lu.append(tampon, static_cast<std::size_t>(n));
    return lu;
}

// Checks that every line opens with a UTC time to the microsecond, then drops it, so the tests
// compare only what follows. A line without that time fails the expectation and yields an empty
// text, which keeps the number of lines right.
std::vector<std::string> sansHeure(const std::string& texte)
{
    std::vector<std::string> lignes;
    std::istringstream flux(texte);
    const std::regex horodate("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z (.*)$");
    for (std::string ligne; std::getline(flux, ligne);) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(ligne, m, horodate)) << ligne;
        lignes.push_back(m[1]);
    }
    return lignes;
}

class LignesSimples : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(::pipe2(tube_, O_CLOEXEC | O_NONBLOCK), 0);
        ChoisirJeu(Jeu::Utf8);
    }
    void TearDown() override
    {
        // The character set is a choice for the whole process, so it is not left on Utf8 for later
        // tests.
        ChoisirJeu(Jeu::Ascii);
        ::close(tube_[0]);
        ::close(tube_[1]);
    }
    // With -1, the closes in TearDown do no more than fail if the pipe was never made.
    int tube_[2] = {-1, -1};
};

TEST_F(LignesSimples, OneLinePerNewValueOrErrorAtMostTenTimesASecond)
{
    Tableau t;
    const auto compteur = t.Ajouter("compteur");
    const auto fixe = t.Ajouter("fixe");
    const auto texte = t.Ajouter("texte");
    // A row that never gets a value: no line may appear for it.
    t.Ajouter("sans valeur");
    t.Valeur(fixe, "1234", 1234, t0);
    t.Valeur(texte, "\x1b]0;titre\x07\xff", std::nullopt, t0);
    LignesTableau vue(t, tube_[1]);
    // No descriptor to wait on: a loop over this view has only its timeouts to wake it.
    EXPECT_EQ(vue.Descripteur(), -1);

    // A second of a 1 ms cycle.
    for (int ms = 0; ms < 1000; ++ms) {
        const auto maintenant = t0 + std::chrono::milliseconds(ms);
        t.Valeur(compteur, std::to_string(ms), ms, maintenant);
        if (ms == 450)
            t.Erreur(compteur, "(0x0001) Erreur Timeout \x1b[2J");
        // The foot changes at every turn too, yet must add no line of its own.
        t.Pied({static_cast<uint64_t>(ms), 0, std::nullopt, std::nullopt, EtatLiaison::Ouverte});
        vue.Rafraichir(maintenant);
        EXPECT_EQ(vue.Lire(maintenant), Evenement::Aucun);
    }
    const auto lignes = sansHeure(vider(tube_[0]));
    // Three lines at the first drawing, one for each row with a value, then one for the counter at
    // each of the nine drawings from 100 to 900 ms, and one for the error: 3 + 9 + 1 = 13. The
    // error is set at 450 ms and so waits for the drawing at 500, where it follows the value.
    ASSERT_EQ(lignes.size(), 13u) << testing::PrintToString(lignes);
    EXPECT_EQ(lignes[0], "compteur = 0 (min 0, max 0, 0 changement)");
    EXPECT_EQ(lignes[1], "fixe = 1234 (min 1234, max 1234, 0 changement)");
    // Escaped, as in every line of vantrel-cli.
    EXPECT_EQ(lignes[2], "texte = \\x1B]0;titre\\x07\\xFF (0 changement)");
    EXPECT_EQ(lignes[3], "compteur = 100 (min 0, max 100, 100 changements)");
    EXPECT_EQ(lignes[7], "compteur = 500 (min 0, max 500, 500 changements)");
    EXPECT_EQ(lignes[8], "compteur : erreur : (0x0001) Erreur Timeout \\x1B[2J");
    EXPECT_EQ(lignes[12], "compteur = 900 (min 0, max 900, 900 changements)");

    // The end writes what the throttle held back; then nothing is left to write.
    vue.Terminer(t0 + 1000ms);
    // The values 901 to 999 came after the last drawing; only the latest is written, with the
    // count of all the changes.
    EXPECT_THAT(sansHeure(vider(tube_[0])), ElementsAre("compteur = 999 (min 0, max 999, 999 changements)"));
    vue.Terminer(t0 + 1100ms);
    EXPECT_EQ(vider(tube_[0]), "");
    EXPECT_EQ(vue.ErreurSortie(), "");
}

TEST_F(LignesSimples, AClosedOutputIsSaid)
{
    Tableau t;
    t.Valeur(t.Ajouter("a"), "1", 1, t0);
    LignesTableau vue(t, tube_[1]);
    ::close(tube_[0]);
    // Puts an open descriptor back in the slot, so that TearDown does not close a number already
    // given up, which something else could have taken since.
    tube_[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // Writing to a pipe without a reader raises SIGPIPE, which by default would end the test
    // program; ignored, it lets the write fail with an error the view can report.
    const auto sigpipe = std::signal(SIGPIPE, SIG_IGN);
    vue.Rafraichir(t0);
    std::signal(SIGPIPE, sigpipe);
    EXPECT_THAT(vue.ErreurSortie(), HasSubstr("la sortie"));
}

// A child on the slave side of a pseudo-terminal: the guard in place, the terminal in raw mode
// as ncurses would leave it, then `finir`. The parent reads what reached the terminal.
struct FinSousGarde {
    int statut = -1;
    std::string ecrit;
    struct termios apres {};
};

// Runs `avant`, then `finir` under a guard, in a forked child, because most of these endings kill
// the process. The parent keeps both sides of the pseudo-terminal open, and reads there what was
// written and which modes are left.
FinSousGarde sousGarde(
    const struct termios& origine, const std::function<void()>& finir, const std::function<void()>& avant = [] {})
{
    int maitre = -1, esclave = -1;
    struct termios modes = origine;
    EXPECT_EQ(::openpty(&maitre, &esclave, nullptr, &modes, nullptr), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(maitre);
        // Before the guard exists, so that it finds the signal handlers set here already in place.
        avant();
        {
            GardeTerminal garde(esclave, esclave, "<fin de l'écran>");
            // Raw mode comes after the guard is built, while the terminal still had `origine`:
            // modes found restored at the end are therefore the guard's doing.
            struct termios brut = origine;
            ::cfmakeraw(&brut);
            ::tcsetattr(esclave, TCSANOW, &brut);
            // May never return. If it does, the guard's destructor runs at the end of this block,
            // and _exit then leaves without the exit handlers the child inherited from the test
            // program.
            finir();
        }
        ::_exit(0);
    }
    FinSousGarde fin;
    int statut = 0;
    const auto limite = std::chrono::steady_clock::now() + 5s;
    for (int essai = 0; essai < 500 && ::waitpid(pid, &statut, WNOHANG) == 0; ++essai) {
        // A child that hangs is killed, and shows as 128 + 9 = 137 instead of blocking the whole
        // run.
        if (std::chrono::steady_clock::now() > limite) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &statut, 0);
            break;
        }
        ::usleep(10'000);
    }
    // The shell's convention, so one number tells both ends apart: killed by SIGTERM (15) gives
    // 143, exit(7) gives 7.
    fin.statut = WIFSIGNALED(statut) ? 128 + WTERMSIG(statut) : WEXITSTATUS(statut);
    ::fcntl(maitre, F_SETFL, O_NONBLOCK);
    char tampon[256];
    // Non-blocking, since the parent's own slave side is still open and a plain read would wait
    // for more.
    for (ssize_t n; (n = ::read(maitre, tampon, sizeof tampon)) > 0;)
        fin.ecrit.append(tampon, static_cast<std::size_t>(n));
    ::tcgetattr(esclave, &fin.apres);
    ::close(maitre);
    ::close(esclave);
    return fin;
}

TEST(GardeTerminal, AFatalSignalGivesTheTerminalBackThenEndsTheProcessAsItWould)
{
    struct termios origine {};
    ::cfmakeraw(&origine);
    // Among these are flags that raw mode clears, ICANON, ECHO, ISIG and OPOST, so finding them
    // set again proves a restoration.
    origine.c_lflag |= ICANON | ECHO | ISIG;
    origine.c_iflag |= ICRNL;
    origine.c_oflag |= OPOST | ONLCR;
    for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGSEGV}) {
        SCOPED_TRACE(strsignal(signal));
        // Under AddressSanitizer the fault is its own to report: the guard leaves a handled
        // signal alone.
        struct sigaction avant {};
        // With a null new action this only reads the present one; a forked child inherits it, so
        // the answer holds there too.
        sigaction(signal, nullptr, &avant);
        if (avant.sa_handler != SIG_DFL)
            continue;
        const auto fin = sousGarde(origine, [signal] { ::raise(signal); });
        EXPECT_EQ(fin.statut, 128 + signal);
        EXPECT_EQ(fin.ecrit, "<fin de l'écran>");
        EXPECT_EQ(fin.apres.c_lflag & (ICANON | ECHO | ISIG), static_cast<tcflag_t>(ICANON | ECHO | ISIG));
        EXPECT_EQ(fin.apres.c_oflag & (OPOST | ONLCR), static_cast<tcflag_t>(OPOST | ONLCR));
    }
    // exit() and std::terminate do as well; the guard's own end leaves the terminal to ncurses.
    const auto sortie = sousGarde(origine, [] { std::exit(7); });
    EXPECT_EQ(sortie.statut, 7);
    // std::exit does not unwind the stack, so the guard's destructor never runs here: the text has
    // to come from something that acts at exit.
    EXPECT_EQ(sortie.ecrit, "<fin de l'écran>");
    // The terminate handler is set to abort first, so the ending is SIGABRT whatever handler the
    // test program had.
    const auto terminaison = sousGarde(
        origine, [] { std::terminate(); }, [] { std::set_terminate(std::abort); });
    EXPECT_EQ(terminaison.statut, 128 + SIGABRT);
    EXPECT_EQ(terminaison.ecrit, "<fin de l'écran>");
    const auto fin = sousGarde(origine, [] {});
    EXPECT_EQ(fin.statut, 0);
    EXPECT_EQ(fin.ecrit, "");
}

// Uses _exit, which a signal handler may call where exit may not. The status for SIGTERM is 50 +
// 15 = 65, distinct from the 143 of a death by the signal and the 0 of a normal end.
void surSignal(int signal)
{
    ::_exit(50 + signal);
}

TEST(GardeTerminal, LeavesTheSignalsTheRunHandlesToIt)
{
    struct termios origine {};
    ::cfmakeraw(&origine);
    origine.c_lflag |= ICANON | ECHO;
    const auto avecUnGestionnaire = [] {
        struct sigaction action {};
        action.sa_handler = surSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGTERM, &action, nullptr);
    };
    // The handler is installed through `avant`, ahead of the guard: a guard that replaced it would
    // give 143 and the end text instead of 65 and nothing.
    const auto fin = sousGarde(
        origine, [] { ::raise(SIGTERM); }, avecUnGestionnaire);
    EXPECT_EQ(fin.statut, 50 + SIGTERM);
    EXPECT_EQ(fin.ecrit, "") << "the run's handler ends it its own way, the screen with it";
}

} // namespace
