// vantrel-cli back to back against a Modbus/TCP slave on 127.0.0.1: three reads of 10
// holding registers kept in flight for S seconds, its output read from a pipe as a script
// would read it.
//
//   cli_bench PORT SECONDS
//
// Prints the requests answered per second of wall time (from starting the program to its
// exit) and the program's own CPU time (user and system) per request, from its counters line.
#include "tests/support/Processus.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using namespace vantrel::test;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: cli_bench PORT SECONDS\n");
        return 2;
    }
    const std::string adresse = std::string("127.0.0.1:") + argv[1];
    const auto limite = std::chrono::seconds(std::atoi(argv[2])) + 30s;
    const auto debut = Horloge::now();
    Processus cli({VANTREL_CLI, "tcp", adresse, "--duration", argv[2], "read-holding", "0000", "10", "read-holding",
                      "0010", "10", "read-holding", "0020", "10"},
        Processus::Sorties::Tube);

    // Only the last line matters: the counters.
    std::string reste;
    std::string derniere;
    const bool lu = cli.lireTube(
        [&](std::string_view morceau) {
            reste.append(morceau);
            const size_t fin = reste.rfind('\n');
            if (fin == std::string::npos)
                return;
            const size_t avant = fin == 0 ? std::string::npos : reste.rfind('\n', fin - 1);
            const size_t debutLigne = avant == std::string::npos ? 0 : avant + 1;
            derniere = reste.substr(debutLigne, fin - debutLigne);
            reste.erase(0, fin + 1);
        },
        limite);
    const std::optional<int> statut = lu ? cli.attendreFin(10s) : std::nullopt;
    const double mur = std::chrono::duration<double>(Horloge::now() - debut).count();
    if (!statut) {
        std::fprintf(stderr, "cli_bench: vantrel-cli did not end in time\n%s", cli.rapport().c_str());
        return 1;
    }
    const double cpu = cli.tempsCpu().value_or(0);

    const std::regex forme(R"(^Questions: (\d+)     Erreurs: (\d+)     Latence p50: (\d+) µs     p99: (\d+) µs$)");
    std::smatch m;
    if (!std::regex_match(derniere, m, forme)) {
        std::fprintf(stderr, "cli_bench: no counters line (status %d): %s\n%s", *statut, derniere.c_str(),
            cli.rapport().c_str());
        return 1;
    }
    const double questions = std::stod(m[1]);
    std::printf("cli_tcp_req_per_s: %.0f\n", questions / mur);
    std::printf("cli_tcp_cpu_us_per_req: %.1f\n", questions > 0 ? cpu * 1e6 / questions : 0.0);
    std::printf("cli_tcp_cpu_share: %.2f\n", cpu / mur);
    std::printf("cli_tcp_requests: %.0f\n", questions);
    std::printf("cli_tcp_errors: %s\n", m[2].str().c_str());
    std::printf("cli_tcp_latency_us_p50: %s\n", m[3].str().c_str());
    std::printf("cli_tcp_latency_us_p99: %s\n", m[4].str().c_str());
    return *statut == 0 ? 0 : 1;
}
