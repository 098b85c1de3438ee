// vantrel-cli under a flood of random bytes at full speed, on Modbus/TCP and on a pseudo serial
// line: a cycle of 300 ms, one read per round that the peer never answers, a response timeout of
// 200 ms, for S seconds. Prints the peak resident memory and how late the timers fired:
// each response timeout against its request's arrival at the peer plus 200 ms, each round's
// request against the first one plus n cycles.
//
//   junk_flood SECONDS        (JUNK_FLOOD_CLI=PATH measures another vantrel-cli)
#include "tests/support/PairHostile.h"
#include "tests/support/Processus.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

using namespace vantrel::test;
using Systeme = std::chrono::system_clock;

namespace {

double p99(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(0.99 * static_cast<double>(v.size())))];
}

long hwmKo(pid_t pid)
{
    std::string chemin = "/proc/";
    chemin += std::to_string(pid);
    chemin += "/status";
    std::ifstream status(chemin);
    std::string ligne;
    while (std::getline(status, ligne)) {
        if (ligne.rfind("VmHWM:", 0) == 0)
            return std::stol(ligne.substr(6));
    }
    return 0;
}

// "2027-01-03T05:59:13.434635Z" as an instant.
Systeme::time_point instant(const std::string& texte)
{
    std::tm tm{};
    strptime(texte.c_str(), "%Y-%m-%dT%H:%M:%S", &tm);
    const auto secondes = Systeme::from_time_t(timegm(&tm));
    const size_t point = texte.find('.');
    const long micro = point == std::string::npos ? 0 : std::stol(texte.substr(point + 1, 6));
    return secondes + std::chrono::microseconds(micro);
}

struct Resultat {
    long rssKo = 0;
    std::vector<double> retardsTimeouts, retardsCycle;
    size_t requetes = 0;
};

Resultat courir(bool serie, int secondes)
{
    std::mutex verrou;
    std::vector<Systeme::time_point> arrivees;
    const auto noter = [&](const std::string&, int) {
        std::lock_guard garde(verrou);
        arrivees.push_back(Systeme::now());
        return std::vector<EnvoiHostile>{};
    };
    std::unique_ptr<PairHostile> pair;
    // Another build of the program may be measured the same way, for a before and after.
    const char* autre = std::getenv("JUNK_FLOOD_CLI");
    std::vector<std::string> argv{autre && *autre ? autre : VANTREL_CLI};
    if (serie) {
        auto rtu = std::make_unique<PairHostileRtu>(noter);
        argv.insert(argv.end(), {"rtu", rtu->chemin(), "--baud", "115200"});
        pair = std::move(rtu);
    } else {
        auto tcp = std::make_unique<PairHostileTcp>(noter);
        argv.insert(argv.end(), {"tcp", "127.0.0.1:" + std::to_string(tcp->port())});
        pair = std::move(tcp);
    }
    pair->inonder(true);
    argv.insert(argv.end(), {"--json", "--timeout", "200", "--cycle", "300", "--duration", std::to_string(secondes),
                                "read-holding", "0000", "1"});
    Processus cli(argv, Processus::Sorties::Separees);
    Resultat r;
    while (cli.enVie()) {
        r.rssKo = std::max(r.rssKo, hwmKo(cli.pid()));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    pair->arreter();
    const std::regex forme(R"rx("time":"([^"]+)".*"transaction":"0x([0-9A-F]{4})".*Erreur Timeout)rx");
    std::vector<std::pair<int, Systeme::time_point>> timeouts;
    std::istringstream sortie(cli.journal());
    for (std::string ligne; std::getline(sortie, ligne);) {
        std::smatch m;
        if (std::regex_search(ligne, m, forme))
            timeouts.emplace_back(std::stoi(m[2], nullptr, 16), instant(m[1]));
    }
    r.requetes = arrivees.size();
    for (const auto& [numero, quand] : timeouts) {
        const size_t i = static_cast<size_t>(numero - 1);
        if (i < arrivees.size())
            r.retardsTimeouts.push_back(
                std::chrono::duration<double, std::milli>(quand - arrivees[i]).count() - 200.0);
    }
    for (size_t i = 0; i < arrivees.size(); ++i)
        r.retardsCycle.push_back(std::chrono::duration<double, std::milli>(
            arrivees[i] - (arrivees[0] + std::chrono::milliseconds(300 * static_cast<long>(i)))).count());
    return r;
}

} // namespace

int main(int argc, char** argv)
{
    const int secondes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    for (const bool serie : {false, true}) {
        const Resultat r = courir(serie, secondes);
        const std::string nom = serie ? "cli_junk_flood_rtu" : "cli_junk_flood";
        std::vector<double> tous = r.retardsTimeouts;
        if (!serie)
            tous.insert(tous.end(), r.retardsCycle.begin(), r.retardsCycle.end());
        std::printf("%s_rss_mb: %.1f\n", nom.c_str(), static_cast<double>(r.rssKo) / 1024.0);
        std::printf("%s_timer_late_ms_p99: %.1f\n", nom.c_str(), p99(tous));
        std::printf("%s_cycle_late_ms_p99: %.1f\n", nom.c_str(), p99(r.retardsCycle));
        std::printf("%s_requests: %zu\n", nom.c_str(), r.requetes);
    }
    return 0;
}
