// The function-code table is the one list of requests: the bash completion and the manual page,
// which are files of their own, say the same words, in the same order, with as many arguments
// (and the one some may leave out).
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/FonctionsDiagnostic.h"
#include "modbus/text/Texte.h"

#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace vantrel::cli;

namespace {

std::vector<std::string> motsDeLaTable()
{
    std::vector<std::string> mots;
    for (const LigneFonction& f : TableFonctions())
        mots.emplace_back(f.mot);
    return mots;
}

std::vector<std::string> mots(const std::string& liste)
{
    std::istringstream flux(liste);
    std::vector<std::string> m;
    for (std::string mot; flux >> mot;)
        m.push_back(mot);
    return m;
}

TEST(TableFonctions, TheBashCompletionHasEveryRequestWordAndItsArgumentCount)
{
    const std::string bash = vantrel::test::lireFichier(COMPLETION_BASH);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(bash, m, std::regex("local requetes=\"([^\"]*)\""))) << COMPLETION_BASH;
    EXPECT_EQ(mots(m[1]), motsDeLaTable());
    // watch's: the reads.
    ASSERT_TRUE(std::regex_search(bash, m, std::regex("local lectures=\"([^\"]*)\""))) << COMPLETION_BASH;
    std::vector<std::string> lectures;
    for (const LigneFonction& f : TableFonctions()) {
        if (f.lecture)
            lectures.emplace_back(f.mot);
    }
    EXPECT_EQ(mots(m[1]), lectures);

    // "    read-holding | read-input) echo 2 ;;" in _vantrel_cli_arguments.
    std::map<std::string, size_t> compte;
    const std::regex cas(R"(\n\s*([a-z|\s-]+)\) echo (\d+) ;;)");
    const size_t debut = bash.find("_vantrel_cli_arguments()");
    const std::string corps = bash.substr(debut, bash.find("esac", debut) - debut);
    for (auto it = std::sregex_iterator(corps.begin(), corps.end(), cas); it != std::sregex_iterator(); ++it) {
        std::string liste = (*it)[1];
        std::replace(liste.begin(), liste.end(), '|', ' ');
        for (const std::string& mot : mots(liste))
            compte[mot] = std::stoul((*it)[2]);
    }
    for (const LigneFonction& f : TableFonctions())
        EXPECT_EQ(compte.count(std::string(f.mot)) ? compte[std::string(f.mot)] : 0u, f.arguments.size()) << f.mot;

    // "    read-device-id) echo ..." in _vantrel_cli_facultatif: the words that may take one more.
    std::vector<std::string> facultatifs;
    const size_t debutF = bash.find("_vantrel_cli_facultatif()");
    const std::string corpsF = bash.substr(debutF, bash.find("esac", debutF) - debutF);
    const std::regex casF(R"(\n\s*([a-z-]+)\) echo )");
    for (auto it = std::sregex_iterator(corpsF.begin(), corpsF.end(), casF); it != std::sregex_iterator(); ++it)
        facultatifs.push_back((*it)[1]);
    std::vector<std::string> attendus;
    for (const LigneFonction& f : TableFonctions()) {
        if (!f.facultatif.empty())
            attendus.emplace_back(f.mot);
    }
    EXPECT_EQ(facultatifs, attendus);

    // The sub-functions of diagnostic offered are those its family knows by name.
    ASSERT_TRUE(std::regex_search(bash, m, std::regex(R"re(_vantrel_cli_sous_fonctions\(\)\s*\{\s*echo "([^"]*)")re")));
    std::vector<std::string> sous;
    for (const diagnostic::SousFonction& s : diagnostic::SousFonctionsConnues())
        sous.push_back(vantrel::EntierEnHexa(s.numero, 2));
    EXPECT_EQ(mots(m[1]), sous);
}

TEST(TableFonctions, TheManualPageListsEveryRequestWithItsArguments)
{
    const std::string page = vantrel::test::lireFichier(MANUEL);
    const size_t debut = page.find("\n.SH REQUESTS");
    ASSERT_NE(debut, std::string::npos);
    const std::string section = page.substr(debut + 1, page.find("\n.SH ", debut + 1) - debut);
    std::vector<std::string> trouves;
    std::map<std::string, size_t> arguments;
    const std::regex entree(R"re(\n\.BI? ([a-z\\-]+)(?: "([^"]*)")?)re");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), entree); it != std::sregex_iterator(); ++it) {
        std::string mot = (*it)[1];
        mot = std::regex_replace(mot, std::regex(R"(\\-)"), "-");
        if (mot.rfind("--", 0) == 0)
            continue;
        trouves.push_back(mot);
        arguments[mot] = mots((*it)[2]).size();
    }
    EXPECT_EQ(trouves, motsDeLaTable());
    // An argument that may be left out is there too, in brackets.
    for (const LigneFonction& f : TableFonctions())
        EXPECT_EQ(arguments[std::string(f.mot)], f.arguments.size() + (f.facultatif.empty() ? 0 : 1)) << f.mot;
}

} // namespace
