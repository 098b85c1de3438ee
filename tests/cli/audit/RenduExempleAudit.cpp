// Writes the sample report (tests/cli/audit/ExempleAudit.h), compared with its earlier audit,
// as the HTML page --html gives, to the file named; with a second file, its JSON document there
// too; its terminal summary on the standard output. scripts/screenshots renders the page.
#include "cli/audit/ComparaisonAudit.h"
#include "cli/audit/JsonAudit.h"
#include "cli/audit/PageAudit.h"
#include "cli/audit/ResumeAudit.h"
#include "tests/cli/audit/ExempleAudit.h"

#include <cstdio>
#include <fstream>
#include <iostream>

int main(int argc, char** argv)
{
    using namespace vantrel::cli::audit;
    if (argc < 2 || argc > 3) {
        std::cerr << "usage : " << argv[0] << " PAGE.html [RAPPORT.json]\n";
        return 2;
    }
    const RapportAudit rapport = vantrel::test::RapportExemple();
    const Comparaison comparaison = Comparer(vantrel::test::RapportExempleAncien(), rapport);
    const auto ecrire = [](const char* chemin, const std::string& texte) {
        std::ofstream fichier(chemin, std::ios::binary);
        fichier << texte;
        fichier.close();
        if (!fichier) {
            std::cerr << "impossible d'écrire " << chemin << "\n";
            return false;
        }
        return true;
    };
    if (!ecrire(argv[1], PageAudit(rapport, &comparaison)))
        return 1;
    if (argc == 3 && !ecrire(argv[2], JsonAudit(rapport, vantrel::cli::Jeu::Utf8)))
        return 1;
    std::cout << ResumeAudit(rapport, &comparaison, vantrel::cli::Jeu::Utf8);
    return 0;
}
