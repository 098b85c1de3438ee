// vantrel-cli audit against vantrel-slave on 127.0.0.1, the simulator started here with a profile
// of ranges and a log of every request it gets:
//  - the default audit (its pause, samples and timeout), robustness included, of the profile the
//    tests use: its wall time, the requests the simulator got, its checks and failures, and the
//    report's own estimate of the same audit on a 9600-baud line;
//  - the map alone (--sections map) of that profile and of one of large ranges: the reads the
//    search made, beside the ideal (for each readable range, its length in reads of the largest
//    quantity, rounded up, and two probes at each of its two edges) and their ratio.
//
//   audit_bench
#include "cli/audit/EstimationLigne.h"
#include "cli/audit/JsonAudit.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Processus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

using namespace vantrel::test;
using namespace vantrel::cli::audit;

namespace {

struct Profil {
    const char* nom;
    std::string plages;
    // The ranges of each table, as (fonction, first, last).
    std::vector<std::tuple<int, unsigned, unsigned>> tables;
};

const Profil kTests = {"tests", "holding=0000-00FF,1000-107F;input=0000-003F;coils=0000-01FF;discrete=0000-00FF",
    {{3, 0x0000, 0x00FF}, {3, 0x1000, 0x107F}, {4, 0x0000, 0x003F}, {1, 0x0000, 0x01FF}, {2, 0x0000, 0x00FF}}};
const Profil kGrand = {"dense", "holding=0000-1FFF,4000-5FFF;input=0000-0FFF;coils=0000-3FFF;discrete=0000-1FFF",
    {{3, 0x0000, 0x1FFF}, {3, 0x4000, 0x5FFF}, {4, 0x0000, 0x0FFF}, {1, 0x0000, 0x3FFF}, {2, 0x0000, 0x1FFF}}};

uint64_t ideal(const Profil& p)
{
    uint64_t n = 0;
    for (const auto& [f, premier, dernier] : p.tables) {
        const unsigned q = f <= 2 ? 2000 : 125;
        n += (dernier - premier + q) / q + 4;
    }
    return n;
}

// The reads of one address alone the simulator refused at least 0x100 away from every range of
// their table: the search's looks where ranges may start and none does, which the ideal leaves
// out.
uint64_t videsLoin(const std::string& journal, const Profil& p)
{
    uint64_t n = 0;
    static const std::regex lecture("\"fc\":([1-4]),\"address\":(\\d+),\"quantity\":1[,}].*\"outcome\":\"exception");
    for (const std::string& ligne : Execution{0, lireFichier(journal), ""}.lignes()) {
        std::smatch m;
        if (!std::regex_search(ligne, m, lecture))
            continue;
        const int f = std::stoi(m[1]);
        const long a = std::stol(m[2]);
        bool loin = true;
        for (const auto& [g, premier, dernier] : p.tables) {
            if (g == f && a >= long(premier) - 0x100 && a <= long(dernier) + 0x100)
                loin = false;
        }
        n += loin;
    }
    return n;
}

// The requests the simulator logged, of these function codes (all when none given).
uint64_t requetes(const std::string& journal, const std::vector<int>& fonctions = {})
{
    uint64_t n = 0;
    static const std::regex fc("\"fc\":(\\d+)");
    for (const std::string& ligne : Execution{0, lireFichier(journal), ""}.lignes()) {
        std::smatch m;
        if (!std::regex_search(ligne, m, fc))
            continue;
        const int f = std::stoi(m[1]);
        if (fonctions.empty() || std::find(fonctions.begin(), fonctions.end(), f) != fonctions.end())
            ++n;
    }
    return n;
}

struct Course {
    Execution execution;
    double mur = 0;
};

Course auditer(const Esclave& esclave, const std::vector<std::string>& options, std::chrono::milliseconds limite)
{
    std::vector<std::string> argv{VANTREL_CLI, "tcp", "127.0.0.1:" + std::to_string(esclave.portTCP()), "audit", "--json"};
    argv.insert(argv.end(), options.begin(), options.end());
    const auto debut = Horloge::now();
    Course c{executer(argv, limite), 0};
    c.mur = std::chrono::duration<double>(Horloge::now() - debut).count();
    return c;
}

std::unique_ptr<Esclave> demarrer(const Profil& p, const std::string& journal)
{
    auto e = Esclave::vantrel({"--tcp", "0", "--quiet", "--ranges", p.plages, "--log", journal});
    if (!e->pret()) {
        std::fprintf(stderr, "audit_bench: the simulator did not start\n%s\n", e->rapport().c_str());
        std::exit(1);
    }
    return e;
}

} // namespace

int main()
{
    const DossierTemporaire dossier("vantrel-audit-bench");

    // The default audit, robustness included.
    {
        const std::string journal = dossier.fichier("defaut.jsonl");
        const auto esclave = demarrer(kTests, journal);
        const Course c = auditer(*esclave, {"--robustness"}, std::chrono::minutes(10));
        auto lu = LireJsonAudit(c.execution.sortie);
        if (c.execution.statut != 0 || !std::holds_alternative<RapportAudit>(lu)) {
            std::fprintf(stderr, "audit_bench: the audit failed (status %d)\n%s\n%s\n", c.execution.statut,
                c.execution.sortie.c_str(), c.execution.erreurs.c_str());
            return 1;
        }
        const RapportAudit& r = std::get<RapportAudit>(lu);
        const Comptes n = Compter(r.verifications);
        std::printf("audit_tcp_s: %.1f\n", c.mur);
        std::printf("audit_requests: %llu\n", static_cast<unsigned long long>(requetes(journal)));
        std::printf("audit_checks: %llu\n", static_cast<unsigned long long>(n.Total()));
        std::printf("audit_failed: %llu\n", static_cast<unsigned long long>(n[Verdict::Echoue]));
        std::printf("audit_9600_s: %.1f\n", static_cast<double>(Estimer9600(r).TotalUs()) / 1e6);
    }

    // The map alone, of two profiles.
    for (const Profil* p : {&kTests, &kGrand}) {
        const std::string journal = dossier.fichier(std::string(p->nom) + ".jsonl");
        const auto esclave = demarrer(*p, journal);
        const Course c = auditer(*esclave, {"--sections", "map", "--pause", "0"}, std::chrono::minutes(5));
        if (c.execution.statut != 0) {
            std::fprintf(stderr, "audit_bench: the map failed (status %d)\n%s\n", c.execution.statut,
                c.execution.erreurs.c_str());
            return 1;
        }
        // The map's reads, its straddle and end reads (two a table) aside.
        const uint64_t lectures = requetes(journal, {1, 2, 3, 4}) - 8;
        const uint64_t i = ideal(*p);
        const std::string prefixe = p == &kTests ? "audit_map" : "audit_map_dense";
        std::printf("%s_requests: %llu\n", prefixe.c_str(), static_cast<unsigned long long>(lectures));
        std::printf("%s_ideal_requests: %llu\n", prefixe.c_str(), static_cast<unsigned long long>(i));
        std::printf("%s_ratio: %.2f\n", prefixe.c_str(), static_cast<double>(lectures) / static_cast<double>(i));
        const uint64_t vides = videsLoin(journal, *p);
        std::printf("%s_empty_looks: %llu\n", prefixe.c_str(), static_cast<unsigned long long>(vides));
        std::printf("%s_ranges_ratio: %.2f\n", prefixe.c_str(),
            static_cast<double>(lectures - vides) / static_cast<double>(i));
    }
    return 0;
}
