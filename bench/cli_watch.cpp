// What watch's live table costs: vantrel-cli at a 1 ms cycle against a Modbus/TCP slave on
// 127.0.0.1, two reads of 10 holding registers a round (20 rows), for S seconds, three ways:
//   the plain run, its lines read from a pipe;
//   watch on a pseudo-terminal of 80 x 24 (TERM=xterm-256color, UTF-8), the screen drawn by
//   ncurses, everything it writes read and dropped as a terminal would take it;
//   watch with its output to a pipe: the plain lines.
//
//   cli_watch PORT SECONDS
//
// Prints each run's share of a processor (its CPU time, user and system, per second of wall
// time from its start to its exit), its answered requests per second, and for the screen the
// bytes it wrote to the terminal per second. The simulator's registers do not change: the
// screen redraws ten times a second for its foot's counters.
#include "tests/support/Processus.h"

#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <regex>
#include <string>
#include <vector>

using namespace vantrel::test;

namespace {

struct Mesure {
    bool lue = false;
    double questions = 0;
    std::string erreurs;
    double mur = 0;
    double cpu = 0;
    double octets = 0;
};

// The requests of the counters line found last in `texte`.
bool compteurs(const std::string& texte, Mesure& m)
{
    static const std::regex forme(R"(Questions: (\d+)     Erreurs: (\d+)     Latence)");
    std::optional<std::smatch> derniere;
    for (auto it = std::sregex_iterator(texte.begin(), texte.end(), forme); it != std::sregex_iterator(); ++it)
        derniere = *it;
    if (!derniere)
        return false;
    m.questions = std::stod((*derniere)[1]);
    m.erreurs = (*derniere)[2];
    m.lue = true;
    return true;
}

// A run whose output is a pipe, read to its end.
Mesure parTube(const std::vector<std::string>& argv, std::chrono::milliseconds limite)
{
    Mesure m;
    const auto debut = Horloge::now();
    Processus cli(argv, Processus::Sorties::Tube);
    std::string fin;
    const bool lu = cli.lireTube(
        [&](std::string_view morceau) {
            fin.append(morceau);
            if (fin.size() > 64 * 1024)
                fin.erase(0, fin.size() - 4096);
        },
        limite);
    const std::optional<int> statut = lu ? cli.attendreFin(10s) : std::nullopt;
    m.mur = std::chrono::duration<double>(Horloge::now() - debut).count();
    if (!statut) {
        std::fprintf(stderr, "cli_watch: vantrel-cli did not end in time\n%s", cli.rapport().c_str());
        return m;
    }
    m.cpu = cli.tempsCpu().value_or(0);
    if (!compteurs(fin, m))
        std::fprintf(stderr, "cli_watch: no counters line (status %d)\n%s", *statut, cli.rapport().c_str());
    return m;
}

// A run on a pseudo-terminal of 80 x 24, all it writes read as a terminal reads it.
Mesure surTerminal(const std::vector<std::string>& argv, std::chrono::milliseconds limite)
{
    Mesure m;
    struct winsize taille {};
    taille.ws_row = 24;
    taille.ws_col = 80;
    int maitre = -1;
    const auto debut = Horloge::now();
    const pid_t pid = ::forkpty(&maitre, nullptr, nullptr, &taille);
    if (pid < 0) {
        std::perror("cli_watch: forkpty");
        return m;
    }
    if (pid == 0) {
        ::setenv("TERM", "xterm-256color", 1);
        ::setenv("LC_ALL", "C.UTF-8", 1);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    std::string fin;
    char tampon[65536];
    const auto limiteAtteinte = debut + limite;
    for (;;) {
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limiteAtteinte - Horloge::now());
        if (reste.count() <= 0) {
            std::fprintf(stderr, "cli_watch: vantrel-cli on the terminal did not end in time\n");
            ::kill(pid, SIGKILL);
            break;
        }
        struct pollfd p {
            maitre, POLLIN, 0
        };
        if (::poll(&p, 1, static_cast<int>(reste.count())) <= 0)
            continue;
        const ssize_t n = ::read(maitre, tampon, sizeof tampon);
        // EIO once the child has closed its side of the terminal.
        if (n <= 0)
            break;
        m.octets += static_cast<double>(n);
        fin.append(tampon, static_cast<std::size_t>(n));
        if (fin.size() > 64 * 1024)
            fin.erase(0, fin.size() - 4096);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    m.mur = std::chrono::duration<double>(Horloge::now() - debut).count();
    ::close(maitre);
    const auto secondes = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
    m.cpu = secondes(usage.ru_utime) + secondes(usage.ru_stime);
    if (!compteurs(fin, m))
        std::fprintf(stderr, "cli_watch: no counters line on the terminal (status %d)\n", status);
    return m;
}

void ecrire(const char* nom, const Mesure& m, bool octets)
{
    std::printf("%s_cpu_share: %.3f\n", nom, m.cpu / m.mur);
    std::printf("%s_req_per_s: %.0f\n", nom, m.questions / m.mur);
    std::printf("%s_errors: %s\n", nom, m.erreurs.c_str());
    if (octets)
        std::printf("%s_terminal_bytes_per_s: %.0f\n", nom, m.octets / m.mur);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "Usage: cli_watch PORT SECONDS\n");
        return 2;
    }
    const std::string adresse = std::string("127.0.0.1:") + argv[1];
    const auto limite = std::chrono::seconds(std::atoi(argv[2])) + 30s;
    const std::vector<std::string> requetes{"read-holding", "0000", "10", "read-holding", "0010", "10"};
    const auto ligne = [&](bool veille) {
        std::vector<std::string> a{VANTREL_CLI, "tcp", adresse};
        if (veille)
            a.push_back("watch");
        a.insert(a.end(), {"--cycle", "1", "--duration", argv[2]});
        a.insert(a.end(), requetes.begin(), requetes.end());
        return a;
    };

    const Mesure simple = parTube(ligne(false), limite);
    const Mesure ecran = surTerminal(ligne(true), limite);
    const Mesure lignes = parTube(ligne(true), limite);
    if (!simple.lue || !ecran.lue || !lignes.lue)
        return 1;
    ecrire("cli_cycle_1ms", simple, false);
    ecrire("cli_watch", ecran, true);
    ecrire("cli_watch_lines", lignes, false);
    return 0;
}
