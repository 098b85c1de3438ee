#pragma once
// vantrel-cli run as a user runs it: a child process with its own standard output and error,
// waited for within a bound, killed if it outlives it.
#include "tests/e2e/Esclaves.h"

#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vantrel::e2e {

struct Execution {
    // The exit status; -1 when the program had to be killed.
    int statut = -1;
    std::string sortie;
    std::string erreurs;

    std::vector<std::string> lignes() const
    {
        std::vector<std::string> resultat;
        std::istringstream flux(sortie);
        for (std::string ligne; std::getline(flux, ligne);)
            resultat.push_back(ligne);
        return resultat;
    }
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

inline std::string lireFichier(const std::string& chemin)
{
    std::ifstream in(chemin);
    std::ostringstream texte;
    texte << in.rdbuf();
    return texte.str();
}

// Runs vantrel-cli with these arguments. `signalApres`: SIGINT is sent once that long has
// passed (and again after as long, if it is still running).
inline Execution executer(const std::vector<std::string>& arguments,
    std::chrono::milliseconds limite = std::chrono::seconds(30),
    std::optional<std::chrono::milliseconds> signalApres = std::nullopt)
{
    DossierTemporaire dossier;
    const std::string sortie = dossier.chemin() + "/sortie";
    const std::string erreurs = dossier.chemin() + "/erreurs";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, sortie.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, erreurs.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv{VANTREL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start vantrel-cli");

    Execution e;
    const auto debut = Horloge::now();
    int signaux = 0;
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            e.statut = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        const auto ecoule = Horloge::now() - debut;
        if (ecoule >= limite) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            e.statut = -1;
            break;
        }
        if (signalApres && signaux < 2 && ecoule >= *signalApres * (signaux + 1)) {
            kill(pid, SIGINT);
            ++signaux;
        }
        std::this_thread::sleep_for(5ms);
    }
    e.sortie = lireFichier(sortie);
    e.erreurs = lireFichier(erreurs);
    return e;
}

inline std::ostream& operator<<(std::ostream& os, const Execution& e)
{
    return os << "status " << e.statut << "\n--- stdout\n" << e.sortie << "--- stderr\n" << e.erreurs;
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
