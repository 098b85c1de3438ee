#pragma once
// vantrel-cli run as a user runs it, to its end within a bound, and what its output means.
#include "tests/support/Processus.h"

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace vantrel::e2e {

using namespace vantrel::test;

struct ExecutionCli : Execution {
    // The output without its closing counters line, and that line.
    std::vector<std::string> lignesSansCompteurs() const
    {
        auto l = lignes();
        if (!l.empty() && l.back().rfind("Questions: ", 0) == 0)
            l.pop_back();
        return l;
    }
    std::string compteurs() const
    {
        const auto l = lignes();
        return l.empty() ? std::string() : l.back();
    }
};

// Runs vantrel-cli with these arguments; killed once `limite` has passed (status -1).
// `signalApres`: SIGINT is sent once that long has passed (and again after as long, if it is
// still running).
inline ExecutionCli vantrelCli(const std::vector<std::string>& arguments,
    std::chrono::milliseconds limite = std::chrono::seconds(30),
    std::optional<std::chrono::milliseconds> signalApres = std::nullopt)
{
    std::vector<std::string> argv{VANTREL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return {executer(argv, limite, signalApres)};
}

// "Questions: N     Erreurs: M     Latence p50: X µs     p99: Y µs[     Tours en retard: R]"
struct Compteurs {
    long questions = -1;
    long erreurs = -1;
    long enRetard = -1;
};

inline Compteurs lireCompteurs(const std::string& ligne)
{
    static const std::regex forme(R"(^Questions: (\d+)     Erreurs: (\d+)     Latence p50: (\d+ µs|-)     )"
                                  R"(p99: (\d+ µs|-)(     Tours en retard: (\d+))?$)");
    std::smatch m;
    Compteurs c;
    if (!std::regex_match(ligne, m, forme))
        return c;
    c.questions = std::stol(m[1]);
    c.erreurs = std::stol(m[2]);
    if (m[6].matched)
        c.enRetard = std::stol(m[6]);
    return c;
}

} // namespace vantrel::e2e
