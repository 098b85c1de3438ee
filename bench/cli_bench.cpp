// vantrel-cli back to back against a Modbus/TCP slave on 127.0.0.1: three reads of 10
// holding registers kept in flight for S seconds, its output read from a pipe as a script
// would read it; then the same run with the registers as f32 values in word order CDAB,
// written as JSON Lines; then the same run reading every entry of vantrel-slave's example map
// by name (--map, read --all), each value on its line with its unit and raw registers.
//
//   cli_bench PORT|DEVICE SECONDS [NAME LINK OPTION...]
//
// Prints the requests answered per second of wall time (from starting the program to its
// exit) and the program's own CPU time (user and system) per request, from its counters line.
// With NAME and LINK, one run only, over that link, its figures under that name; the options
// go to vantrel-cli before the requests (--trace and --pcap, the settings of tls or of a serial
// line). A path (it holds a '/') is a serial device, for rtu and ascii; else a port of 127.0.0.1.
#include "tests/support/Processus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

using namespace vantrel::test;

namespace {

struct Mesure {
    bool lue = false;
    int statut = 0;
    double questions = 0;
    std::string erreurs, p50, p99;
    double mur = 0;
    double cpu = 0;
};

// The last whole line of a text.
std::string derniereLigne(const std::string& texte)
{
    const size_t fin = texte.rfind('\n');
    if (fin == std::string::npos)
        return texte;
    const size_t avant = fin == 0 ? std::string::npos : texte.rfind('\n', fin - 1);
    const size_t debut = avant == std::string::npos ? 0 : avant + 1;
    return texte.substr(debut, fin - debut);
}

// One run to its end. Its counters line is the last line of its output, or of its error output
// when the format keeps the output for the results (JSON).
Mesure courir(const std::vector<std::string>& arguments, std::chrono::milliseconds limite, bool compteursSurErreurs)
{
    Mesure mesure;
    const auto debut = Horloge::now();
    Processus cli(arguments, Processus::Sorties::Tube);

    // Only the last line matters: the counters.
    std::string reste;
    std::string derniere;
    const bool lu = cli.lireTube(
        [&](std::string_view morceau) {
            reste.append(morceau);
            const size_t fin = reste.rfind('\n');
            if (fin == std::string::npos)
                return;
            derniere = derniereLigne(reste.substr(0, fin + 1));
            reste.erase(0, fin + 1);
        },
        limite);
    const std::optional<int> statut = lu ? cli.attendreFin(10s) : std::nullopt;
    mesure.mur = std::chrono::duration<double>(Horloge::now() - debut).count();
    if (!statut) {
        std::fprintf(stderr, "cli_bench: vantrel-cli did not end in time\n%s", cli.rapport().c_str());
        return mesure;
    }
    mesure.statut = *statut;
    mesure.cpu = cli.tempsCpu().value_or(0);
    if (compteursSurErreurs)
        derniere = derniereLigne(cli.journal());

    const std::regex forme(R"(^Questions: (\d+)     Erreurs: (\d+)     Latence p50: (\d+) µs     p99: (\d+) µs$)");
    std::smatch m;
    if (!std::regex_match(derniere, m, forme)) {
        std::fprintf(stderr, "cli_bench: no counters line (status %d): %s\n%s", *statut, derniere.c_str(),
            cli.rapport().c_str());
        return mesure;
    }
    mesure.lue = true;
    mesure.questions = std::stod(m[1]);
    mesure.erreurs = m[2];
    mesure.p50 = m[3];
    mesure.p99 = m[4];
    return mesure;
}

// The figures of a run, under its name.
void ecrire(const std::string& nom, const Mesure& m)
{
    const char* n = nom.c_str();
    std::printf("%s_req_per_s: %.0f\n", n, m.questions / m.mur);
    std::printf("%s_cpu_us_per_req: %.1f\n", n, m.questions > 0 ? m.cpu * 1e6 / m.questions : 0.0);
    std::printf("%s_cpu_share: %.2f\n", n, m.cpu / m.mur);
    std::printf("%s_requests: %.0f\n", n, m.questions);
    std::printf("%s_errors: %s\n", n, m.erreurs.c_str());
    std::printf("%s_latency_us_p50: %s\n", n, m.p50.c_str());
    std::printf("%s_latency_us_p99: %s\n", n, m.p99.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 && argc < 5) {
        std::fprintf(stderr, "Usage: cli_bench PORT|DEVICE SECONDS [NAME LINK OPTION...]\n");
        return 2;
    }
    const std::string adresse = std::strchr(argv[1], '/') ? std::string(argv[1]) : std::string("127.0.0.1:") + argv[1];
    const auto limite = std::chrono::seconds(std::atoi(argv[2])) + 30s;
    const bool nommee = argc > 3;
    std::vector<std::string> arguments{VANTREL_CLI, nommee ? argv[4] : "tcp", adresse, "--duration", argv[2]};
    arguments.insert(arguments.end(), argv + std::min(argc, 5), argv + argc);
    const size_t requetes = arguments.size();
    arguments.insert(
        arguments.end(), {"read-holding", "0000", "10", "read-holding", "0010", "10", "read-holding", "0020", "10"});

    const Mesure m = courir(arguments, limite, false);
    if (!m.lue)
        return 1;
    ecrire(nommee ? argv[3] : "cli_tcp", m);
    if (nommee)
        return m.statut == 0 ? 0 : 1;

    std::vector<std::string> typees = arguments;
    typees.insert(
        typees.begin() + static_cast<std::ptrdiff_t>(requetes), {"--type", "f32", "--order", "CDAB", "--json"});
    const Mesure f = courir(typees, limite, true);
    if (!f.lue)
        return 1;
    const auto ecrireCourt = [](const char* nom, const Mesure& x) {
        std::printf("%s_req_per_s: %.0f\n", nom, x.questions / x.mur);
        std::printf("%s_cpu_us_per_req: %.1f\n", nom, x.questions > 0 ? x.cpu * 1e6 / x.questions : 0.0);
        std::printf("%s_errors: %s\n", nom, x.erreurs.c_str());
    };
    ecrireCourt("cli_tcp_f32", f);

    std::vector<std::string> carte(arguments.begin(), arguments.begin() + static_cast<std::ptrdiff_t>(requetes));
    carte.insert(carte.end(), {"--map", CARTE, "read", "--all"});
    const Mesure c = courir(carte, limite, false);
    if (!c.lue)
        return 1;
    ecrireCourt("cli_tcp_map", c);
    return m.statut == 0 && f.statut == 0 && c.statut == 0 ? 0 : 1;
}
