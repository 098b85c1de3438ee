// How text from a device is shown, on a UTF-8 terminal and on one that is not: a line, a JSON
// string, each case by hand; the JSON read back by Python's json (the bytes themselves again)
// and by jq (no character that was not sent); the numbers JSON readers keep at 2^53 and past it;
// the lines of ours that quote another's text.
#include "cli/protocole/Echappement.h"
#include "cli/protocole/Json.h"
#include "tests/cli/CasTextes.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace vantrel::cli;
using vantrel::test::CasTexte;
using vantrel::test::casTextes;

namespace {

TEST(Echappement, EachCaseOnAUtf8TerminalAndOnAnother)
{
    for (const CasTexte& c : casTextes()) {
        SCOPED_TRACE(c.nom);
        EXPECT_EQ(TexteImprimable(c.octets, false, Jeu::Utf8), c.ligneUtf8);
        EXPECT_EQ(TexteImprimable(c.octets, false, Jeu::Ascii), c.ligneAscii);
        EXPECT_EQ(ChaineJson(c.octets, Jeu::Utf8), c.jsonUtf8);
        EXPECT_EQ(ChaineJson(c.octets, Jeu::Ascii), c.jsonAscii);
        for (const unsigned char o : c.ligneAscii + c.jsonAscii)
            EXPECT_TRUE(o >= 0x20 && o < 0x7F) << "not ASCII: " << static_cast<int>(o);
    }
    // Between double quotes, the quote is escaped too.
    EXPECT_EQ(TexteImprimable("\"a\"", true, Jeu::Utf8), R"(\"a\")");
    EXPECT_EQ(TexteImprimable("\"a\"", false, Jeu::Utf8), R"("a")");
}

// The terminal's codeset, chosen once, is what the forms without it take.
TEST(Echappement, TheChosenCodesetIsTheDefault)
{
    EXPECT_EQ(JeuChoisi(), Jeu::Ascii);
    EXPECT_EQ(TexteImprimable("\xC3\xA9", false), R"(\xC3\xA9)");
    ChoisirJeu(Jeu::Utf8);
    EXPECT_EQ(TexteImprimable("\xC3\xA9", false), "\xC3\xA9");
    EXPECT_EQ(ChaineJson("\xC3\xA9"), "\"\xC3\xA9\"");
    EXPECT_EQ(Citer("read-\x1B[31m"), R"(« read-\x1B[31m »)");
    ChoisirJeu(Jeu::Ascii);
    EXPECT_EQ(ChaineJson("\xC3\xA9"), R"("\u00E9")");
}

TEST(Echappement, JsonGivesTheBytesBackToPythonAndNoOtherCharacterToJq)
{
    std::vector<std::pair<std::string, std::string>> textes;
    for (const CasTexte& c : casTextes()) {
        for (const Jeu jeu : {Jeu::Utf8, Jeu::Ascii})
            textes.emplace_back(c.octets, ChaineJson(c.octets, jeu));
    }
    const vantrel::test::Execution e = vantrel::test::lireTextes(textes, PYTHON3, JQ);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignes(), std::vector<std::string>(textes.size(), "ok")) << e;
}

// Integers keep every digit through a reader of doubles: numbers up to 2^53 either way, strings
// of their digits past it.
TEST(Echappement, IntegersKeepEveryDigitThroughPythonAndJq)
{
    constexpr int64_t limite = int64_t{1} << 53;
    const std::vector<std::pair<std::string, std::string>> cas{
        {NombreJson(static_cast<uint64_t>(limite)), "9007199254740992"},
        {NombreJson(static_cast<uint64_t>(limite + 1)), "\"9007199254740993\""},
        {NombreJson(limite), "9007199254740992"},
        {NombreJson(limite + 1), "\"9007199254740993\""},
        {NombreJson(-limite), "-9007199254740992"},
        {NombreJson(-limite - 1), "\"-9007199254740993\""},
        {NombreJson(std::numeric_limits<uint64_t>::max()), "\"18446744073709551615\""},
        {NombreJson(std::numeric_limits<int64_t>::max()), "\"9223372036854775807\""},
        {NombreJson(std::numeric_limits<int64_t>::min()), "\"-9223372036854775808\""},
        {NombreJson(uint64_t{0}), "0"},
    };
    std::string tableau = "[";
    std::vector<std::string> chiffres;
    for (const auto& [json, attendu] : cas) {
        EXPECT_EQ(json, attendu);
        tableau += (tableau.size() > 1 ? "," : "") + json;
        chiffres.push_back(attendu.front() == '"' ? attendu.substr(1, attendu.size() - 2) : attendu);
    }
    tableau += "]";
    const vantrel::test::DossierTemporaire dossier("vantrel-nombres");
    const std::string fichier = dossier.fichier("nombres.json");
    std::ofstream(fichier) << tableau << '\n';
    const vantrel::test::Execution python = vantrel::test::executer(
        {PYTHON3, "-c", "import json, sys\nfor v in json.load(open(sys.argv[1])): print(v)", fichier});
    EXPECT_EQ(python.statut, 0) << python;
    EXPECT_EQ(python.lignes(), chiffres);
    const vantrel::test::Execution jq = vantrel::test::executer({JQ, "-r", ".[] | tostring", fichier});
    EXPECT_EQ(jq.statut, 0) << jq;
    EXPECT_EQ(jq.lignes(), chiffres);
}

// A line of ours quoting text nothing escaped before: its controls and bytes that are not UTF-8
// escaped, our French and what was escaped already as they are; a stream cut inside a
// character waits for the rest of it.
TEST(Echappement, LinesOfOursQuotingAnothersTextAreMadeSafe)
{
    EXPECT_EQ(LigneSure("'1\x1B[2J' n'est pas une valeur entière correcte\n"),
        "'1\\x1B[2J' n'est pas une valeur entière correcte\n");
    EXPECT_EQ(
        LigneSure("« caf\xE9\xE2\x80\xAE » \\x41 \xC2\x9B\r\n"), "« caf\\xE9\\xE2\\x80\\xAE » \\x41 \\xC2\\x9B\\x0D\n");
    EXPECT_EQ(FinEntiere("abc"), 3u);
    EXPECT_EQ(FinEntiere("ab\xC3"), 2u);
    EXPECT_EQ(FinEntiere("ab\xE2\x80"), 2u);
    EXPECT_EQ(FinEntiere("a\xF0\x9F\x98"), 1u);
    EXPECT_EQ(FinEntiere("a\xF0\x9F\x98\x80"), 5u);
    EXPECT_EQ(FinEntiere("ab\xC3\xA9"), 4u);
    // Not the start of anything a later byte could complete.
    EXPECT_EQ(FinEntiere("ab\xFF"), 3u);
    EXPECT_EQ(FinEntiere("ab\x80"), 3u);
}

} // namespace
