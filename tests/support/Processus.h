#pragma once
// Peers of a test as child processes, and what goes around them: a private temporary folder, a
// port of 127.0.0.1 where nothing listens. Free of Qt, so that the tests of the Qt-free programs
// (vantrel-cli, vantrel-slave) use them as the window's tests do. Whatever a test starts here
// is stopped when its object goes out of scope, also when the test fails half way.
#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::test {

using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;

// A private folder under the temporary folder, removed with everything in it.
class DossierTemporaire {
public:
    explicit DossierTemporaire(const std::string& prefixe = "vantrel-test");
    ~DossierTemporaire();
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;

    const std::string& chemin() const { return chemin_; }
    std::string fichier(const std::string& nom) const { return chemin_ + "/" + nom; }
    // The last part of the folder's name, unique among the folders that exist at once.
    std::string suffixe() const;

private:
    std::string chemin_;
};

std::string lireFichier(const std::string& chemin);

// A child process: argv[0] is a path, searched nowhere and run without a shell, so no argument
// changes what runs. Its input is /dev/null; its output and error go to files, never to a pipe
// that a chatty child could fill while the test looks elsewhere, unless the caller asks for one
// and reads it.
class Processus {
public:
    enum class Sorties {
        Journal,  // output and error in one log, in the order they come
        Separees, // output and error each in its own file
        Tube,     // output to a pipe that lireTube() reads, as a script reads it; error to the log
    };

    explicit Processus(const std::vector<std::string>& argv, Sorties sorties = Sorties::Journal);
    // Stopped as by arreter(); if the test has failed, the end of the log is shown, unless the
    // test waited for the end itself and so has the output in hand.
    virtual ~Processus();
    // Whether the test in progress has failed: set in every test (EchecDuTest.cpp), unset in
    // the programs that are not tests.
    static inline bool (*testEnEchec)() = nullptr;
    Processus(const Processus&) = delete;
    Processus& operator=(const Processus&) = delete;

    pid_t pid() const { return pid_; }
    // The program's file name, for messages.
    const std::string& nom() const { return nom_; }

    // False once it has ended (it is reaped then).
    bool enVie();
    // Once it has ended: its exit code, or 128 + the signal that ended it.
    std::optional<int> statut() const { return statut_; }
    // Once it has ended: the processor time it used, user and system, in seconds.
    std::optional<double> tempsCpu() const { return tempsCpu_; }

    // With Sorties::Tube: hands each piece of the output to `morceau` as it comes, until the
    // process closes its output (at its end, as a rule). False when the time is up first.
    bool lireTube(const std::function<void(std::string_view)>& morceau, std::chrono::milliseconds delai);

    // The log (with Sorties::Separees: the standard output alone; with Sorties::Tube: the
    // standard error) and the standard error.
    std::string journal() const;
    std::string erreurs() const;
    // At most the last `lignes` lines of the log, and never more than a few kilobytes.
    std::string finJournal(std::size_t lignes = 30) const;
    // What it is, how it stands and the end of its log: for a failure message.
    std::string rapport() const;

    // Waits until the condition holds, looking every 10 ms; false once the time is up, or once
    // the process has ended and the condition still does not hold.
    bool attendre(const std::function<bool()>& condition, std::chrono::milliseconds delai);
    // A whole line of the log equal to `ligne`.
    bool attendreLigne(const std::string& ligne, std::chrono::milliseconds delai);
    // 127.0.0.1:port accepts a connection (the connection is closed at once).
    bool attendrePort(int port, std::chrono::milliseconds delai);
    // Every path exists.
    bool attendreChemins(const std::vector<std::string>& chemins, std::chrono::milliseconds delai);

    // A server given port 0 says in its log which port it took, as "127.0.0.1:PORT" or
    // "[::1]:PORT": the first such port of the log, or 0 while it has not said. Waiting for it
    // waits for the server without connecting to it, so a server that takes one connection only
    // still has it.
    int portTCP() const;
    // The port once said; 0 when the time is up, or when the process ended without saying it.
    int attendrePortTCP(std::chrono::milliseconds delai);

    void signaler(int signal);
    // Its status once it has ended, or nothing if it still runs after the delay.
    std::optional<int> attendreFin(std::chrono::milliseconds delai);
    // Sends the signal and waits up to the delay for the end; then SIGKILL, and it is reaped.
    // Its status when the signal ended it, nothing when it had to be killed.
    std::optional<int> arreter(int signal = SIGTERM, std::chrono::milliseconds delai = 5s);

private:
    std::optional<int> terminer(int signal, std::chrono::milliseconds delai);
    // Notes how it ended, once reaped.
    void fini(int status, const struct rusage& usage);

    DossierTemporaire dossier_{"vantrel-processus"};
    std::string nom_;
    std::string sortie_;
    std::string erreurs_;
    pid_t pid_ = -1;
    int tube_ = -1;
    std::optional<int> statut_;
    std::optional<double> tempsCpu_;
    bool finAttendue_ = false;
};

// A run to the end: what a program printed and how it ended.
struct Execution {
    // The exit status (128 + the signal when a signal ended it); -1 when it outlived its time.
    int statut = -1;
    std::string sortie;
    std::string erreurs;

    std::vector<std::string> lignes() const;
};

std::ostream& operator<<(std::ostream& os, const Execution& e);

// Runs a program to its end within `limite`, after which it is killed. `interruption`: SIGINT
// once that long has passed, and again after as long if it is still running.
Execution executer(const std::vector<std::string>& argv, std::chrono::milliseconds limite = 30s,
    std::optional<std::chrono::milliseconds> interruption = std::nullopt);

// True when 127.0.0.1:port accepts a connection now.
bool portOuvert(int port);

// A port of 127.0.0.1 where nothing listens, and where nothing can while this object lives: its
// socket is bound but never listens, so connections there are refused and no other socket may
// take the port in the meantime.
class PortFerme {
public:
    PortFerme();
    ~PortFerme();
    PortFerme(const PortFerme&) = delete;
    PortFerme& operator=(const PortFerme&) = delete;

    int port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace vantrel::test
