// The function-code table is the one list of requests: the bash completion and the manual page,
// which are files of their own, say the same words, in the same order, with as many arguments.
#include "cli/protocole/Fonctions.h"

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
    for (const LigneFonction& f : TableFonctions())
        EXPECT_EQ(arguments[std::string(f.mot)], f.arguments.size()) << f.mot;
}

} // namespace
