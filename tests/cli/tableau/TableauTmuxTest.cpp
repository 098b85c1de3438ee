// The live table on a real terminal: the demo program (DemoTableau.cpp) in a tmux session of
// its own (SessionTmux.h), read back with capture-pane, escape sequences included, to see what
// is highlighted; the pane's shell notes the terminal's modes before and after the demo, and its
// status.
#include "tests/cli/tableau/SessionTmux.h"
#include "tests/support/Processus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <iostream>
#include <regex>
#include <sstream>
#include <thread>

using namespace vantrel::test;
using testing::AllOf;
using testing::HasSubstr;
using testing::Not;

namespace {

using namespace vantrel::test::tmux;

// The demo (DemoTableau.cpp) in its tmux session.
class SessionDemo : public SessionTmux {
public:
    SessionDemo(int largeur, int hauteur, const std::vector<std::string>& arguments = {},
        const std::string& locale = "C.UTF-8", const std::string& terminal = "")
        : SessionTmux(largeur, hauteur, avecDemo(arguments), locale, terminal)
    {}

private:
    static std::vector<std::string> avecDemo(std::vector<std::string> arguments)
    {
        arguments.insert(arguments.begin(), DEMO_TABLEAU);
        return arguments;
    }
};

constexpr const char* kTitre = " démo du tableau";

TEST(LiveTableInTmux, AChangingValueIsHighlightedAndAStillOneIsNot)
{
    SessionDemo s(80, 24);
    ASSERT_TRUE(s.demarree());
    // Its first value is no change: once it has changed, every drawing shows it changed since
    // the one before; "fixe" never changes.
    ASSERT_TRUE(attendre([&] {
        const auto l = s.ligne("compteur");
        return l && mots(l->texte).size() >= 5 && mots(l->texte)[4] != "0";
    })) << s.texte();
    for (int capture = 0; capture < 3; ++capture) {
        const auto compteur = s.ligne("compteur");
        const auto fixe = s.ligne("fixe");
        ASSERT_TRUE(compteur && fixe) << s.texte();
        const std::string valeur = mots(compteur->texte)[1];
        EXPECT_EQ(compteur->enInverse(valeur), true) << compteur->texte;
        EXPECT_EQ(fixe->enInverse("1234"), false) << fixe->texte;
        std::this_thread::sleep_for(150ms);
    }
    // The name in UTF-8 takes the columns it should: the values line up on the right.
    const auto lignes = s.ecran();
    const auto trouver = [&](const std::string& debut) {
        for (const auto& l : lignes)
            if (l.rfind(debut, 0) == 0)
                return l;
        return std::string();
    };
    const std::string fixe = trouver("fixe ");
    const std::string temperature = trouver("température ");
    ASSERT_FALSE(fixe.empty() || temperature.empty()) << s.texte();
    EXPECT_EQ(colonne(fixe, fixe.find("1234") + 4), colonne(temperature, temperature.find("20.") + 4)) << s.texte();
    // The device's escape sequences are shown, not obeyed: no colour, no title, no clear.
    const std::string texte = trouver("texte ");
    EXPECT_THAT(texte, HasSubstr("\\x1B[31mROUG")) << s.texte();
    EXPECT_THAT(trouver("erreur "), HasSubstr("Exception 02 \\")) << s.texte();
    EXPECT_NE(s.format("#{pane_title}"), "titre");
    EXPECT_THAT(s.texte(), HasSubstr(kTitre));
}

TEST(LiveTableInTmux, OnATerminalThatShowsAsciiOnlyEverythingShownIsAscii)
{
    SessionDemo s(80, 24, {}, "C");
    ASSERT_TRUE(s.demarree());
    ASSERT_TRUE(s.montre("compteur")) << s.texte();
    const std::string texte = s.texte();
    for (const char c : texte)
        ASSERT_LT(static_cast<unsigned char>(c), 0x80) << texte;
    // The run's texts escaped, ours without their accents, a cut marked in ASCII.
    EXPECT_THAT(texte,
        AllOf(HasSubstr(" d\\xC3\\xA9mo du tableau"), HasSubstr("temp\\xC3\\xA~"), HasSubstr("derniere erreur"),
            HasSubstr("r remise a zero   ^ v pages : defiler"), HasSubstr("latence p50 850 us")));
}

TEST(LiveTableInTmux, AResizeRedrawsToTheNewSize)
{
    SessionDemo s(80, 24);
    ASSERT_TRUE(s.demarree());
    ASSERT_TRUE(s.montre("compteur"));
    EXPECT_TRUE(dispose(s, 80, 24, "5 lignes")) << s.texte();
    redimensionner(s, 120, 30);
    EXPECT_TRUE(dispose(s, 120, 30, "5 lignes")) << s.texte();
    redimensionner(s, 80, 24);
    EXPECT_TRUE(dispose(s, 80, 24, "5 lignes")) << s.texte();
}

TEST(LiveTableInTmux, SpacePausesTheDrawingRResetsAndTheRowsScroll)
{
    SessionDemo s(80, 24, {"--lignes", "40"});
    ASSERT_TRUE(s.demarree());
    ASSERT_TRUE(s.montre("lignes 1-20 sur 40")) << s.texte();
    EXPECT_THAT(s.texte(), Not(HasSubstr("ligne 40")));

    const auto nombre = [](const std::string& texte, const std::string& apres) {
        const auto m = mots(texte.substr(texte.find(apres) + apres.size()));
        return m.empty() ? -1L : std::atol(m[0].c_str());
    };
    ASSERT_TRUE(attendre([&] { return nombre(s.texte(), "questions ") > 200; })) << s.texte();

    s.touches({"Space"});
    ASSERT_TRUE(s.montre("PAUSE")) << s.texte();
    const auto avant = s.ligne("compteur");
    std::this_thread::sleep_for(400ms);
    const auto apres = s.ligne("compteur");
    ASSERT_TRUE(avant && apres);
    EXPECT_EQ(avant->texte, apres->texte) << "the drawing moved while paused";

    // r while paused: the statistics start again, the rows' (the counter's changes) and the
    // run's (the questions); the drawing is a new picture, still paused.
    s.touches({"r"});
    EXPECT_TRUE(attendre([&] {
        const auto l = s.ligne("compteur");
        return l && std::atol(mots(l->texte)[4].c_str()) < 50 && nombre(s.texte(), "questions ") < 50;
    })) << s.texte();
    EXPECT_THAT(s.texte(), HasSubstr("PAUSE"));

    s.touches({"Space"});
    EXPECT_TRUE(attendre([&] { return s.texte().find("PAUSE") == std::string::npos; })) << s.texte();
    const auto repris = s.ligne("compteur");
    ASSERT_TRUE(repris);
    EXPECT_TRUE(attendre([&] {
        const auto ensuite = s.ligne("compteur");
        return ensuite && ensuite->texte != repris->texte;
    })) << "the drawing stands still after the pause";

    s.touches({"NPage"});
    EXPECT_TRUE(s.montre("lignes 21-40 sur 40")) << s.texte();
    EXPECT_THAT(s.texte(), AllOf(HasSubstr("ligne 40"), Not(HasSubstr("compteur"))));
    s.touches({"Home"});
    EXPECT_TRUE(s.montre("lignes 1-20 sur 40")) << s.texte();
    s.touches({"Down"});
    EXPECT_TRUE(s.montre("lignes 2-21 sur 40")) << s.texte();
}

// How the demo ends, and the status its shell sees.
struct Fin {
    const char* nom;
    std::vector<std::string> arguments;
    std::function<void(const SessionTmux&)> finir;
    int statut;
    const char* message;
};

TEST(LiveTableInTmux, EveryWayOutGivesTheTerminalBack)
{
    const auto rien = [](const SessionTmux&) {};
    const std::vector<std::string> dans800ms = {"--fin-apres-ms", "800"};
    const auto avec = [&](const char* fin) {
        auto a = dans800ms;
        a.insert(a.begin(), {"--fin", fin});
        return a;
    };
    const Fin fins[] = {
        {"q", {}, [](const SessionTmux& s) { s.touches({"q"}); }, 0, nullptr},
        {"SIGTERM", {}, [](const SessionTmux& s) { ::kill(s.pid(), SIGTERM); }, 128 + SIGTERM, nullptr},
        {"Ctrl-C", {}, [](const SessionTmux& s) { s.touches({"C-c"}); }, 128 + SIGINT, nullptr},
        {"SIGHUP", {}, [](const SessionTmux& s) { ::kill(s.pid(), SIGHUP); }, 128 + SIGHUP, nullptr},
        {"an exception unwinding", avec("exception"), rien, 3, "exception : une exception traverse le tableau"},
        {"std::terminate", avec("terminate"), rien, 128 + SIGABRT, "terminate called"},
        {"exit()", avec("exit"), rien, 4, nullptr},
    };
    for (const Fin& fin : fins) {
        SCOPED_TRACE(fin.nom);
        SessionDemo s(80, 24, fin.arguments);
        ASSERT_TRUE(s.demarree());
        ASSERT_TRUE(s.montre(kTitre)) << s.texte();
        // The screen holds the terminal: alternate screen, no cursor, the keypad's mode.
        EXPECT_EQ(s.format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "1 0 1");
        fin.finir(s);
        const auto statut = s.statut();
        ASSERT_TRUE(statut) << s.texte();
        EXPECT_EQ(*statut, fin.statut);
        EXPECT_EQ(s.fichier("apres.txt"), s.fichier("avant.txt")) << "stty -a differs";
        EXPECT_EQ(s.format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0");
        EXPECT_THAT(s.texte(), Not(HasSubstr("compteur"))) << "the table is left on the screen";
        if (fin.message != nullptr) {
            EXPECT_THAT(s.texte(), HasSubstr(fin.message));
        }
    }
}

TEST(LiveTableInTmux, ATerminalNcursesCannotDriveGetsPlainLinesAndIsToldWhy)
{
    const struct {
        const char* terminal;
        const char* raison;
    } cas[] = {
        {"dumb", "terminal « dumb » qui ne sait pas placer le curseur : le tableau s'écrit en lignes simples"},
        {"vantrel-inconnu", "terminal « vantrel-inconnu » inconnu de terminfo : le tableau s'écrit en lignes simples"},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.terminal);
        SessionDemo s(80, 24, {}, "C.UTF-8", c.terminal);
        ASSERT_TRUE(s.demarree());
        EXPECT_TRUE(s.montre("compteur = ")) << s.texte();
        EXPECT_THAT(s.historique(), HasSubstr(c.raison));
        EXPECT_EQ(s.format("#{alternate_on} #{cursor_flag} #{keypad_cursor_flag}"), "0 1 0");
        ::kill(s.pid(), SIGTERM);
        const auto statut = s.statut();
        ASSERT_TRUE(statut) << s.texte();
        EXPECT_EQ(*statut, 128 + SIGTERM);
        EXPECT_EQ(s.fichier("apres.txt"), s.fichier("avant.txt")) << "stty -a differs";
    }
}

TEST(LiveTableOffATerminal, PlainLinesAndNoScreen)
{
    const Execution e = executer({DEMO_TABLEAU, "--duree-ms", "600"}, 10s);
    ASSERT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.sortie.find('\x1b'), std::string::npos) << "escape sequences on a file";
    EXPECT_EQ(e.erreurs, "");
    std::size_t compteur = 0;
    const std::regex horodate("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{6}Z (.*)$");
    for (const auto& ligne : e.lignes()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(ligne, m, horodate)) << ligne;
        compteur += m[1].str().rfind("compteur = ", 0) == 0;
    }
    // At most ten refreshes a second (and the last at the end), whatever the 1 ms cycle.
    EXPECT_GE(compteur, 2u) << e.sortie;
    EXPECT_LE(compteur, 8u) << e.sortie;
    EXPECT_THAT(e.sortie,
        AllOf(HasSubstr(" fixe = 1234 (min 1234, max 1234, 0 changement)\n"),
            HasSubstr(" texte = \\x1B[31mROUGE\\x1B]0;titre\\x07 (0 changement)\n"),
            HasSubstr(" erreur : erreur : Exception 02 \\x1B[2J\n")));
}

// Printed for the benchmarks, not asserted: what an update costs the run when it is not drawn,
// and the processor's share of a 1 ms cycle with the screen drawing ten times a second.
TEST(LiveTableInTmux, WhatAnUpdateCosts)
{
    SessionDemo s(80, 24, {"--mesure", "mesure.txt"});
    ASSERT_TRUE(s.demarree());
    ASSERT_TRUE(s.statut()) << s.texte();
    const std::string mesures = s.fichier("mesure.txt");
    EXPECT_THAT(mesures, AllOf(HasSubstr("mise_a_jour_non_dessinee_ns "), HasSubstr("cycle_1ms_cpu_pourcent ")));
    std::cout << mesures;
    RecordProperty("mesures", mesures);
}

} // namespace
