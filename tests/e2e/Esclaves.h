#pragma once
// Real peers for the window: the slave simulators as child processes and a socat pseudo
// serial line between a simulator and the window. Whatever a test starts here is stopped
// when its object goes out of scope, also when the test fails half way.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace vantrel::e2e {

using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;

// A private folder under /tmp, removed with everything in it.
class DossierTemporaire {
public:
    DossierTemporaire()
    {
        char modele[] = "/tmp/vantrel-e2e-XXXXXX";
        if (!mkdtemp(modele))
            throw std::runtime_error("mkdtemp");
        chemin_ = modele;
    }
    ~DossierTemporaire()
    {
        std::error_code ignore;
        std::filesystem::remove_all(chemin_, ignore);
    }
    DossierTemporaire(const DossierTemporaire&) = delete;
    DossierTemporaire& operator=(const DossierTemporaire&) = delete;

    const std::string& chemin() const { return chemin_; }
    // The last part of the folder's name, unique among the folders that exist at once.
    std::string suffixe() const { return std::filesystem::path(chemin_).filename().string(); }

private:
    std::string chemin_;
};

// A child process whose standard output and error go to a log file; a file rather than a
// pipe, so that a chatty child never blocks on a full pipe while the test looks elsewhere.
class Processus {
public:
    Processus(const std::vector<std::string>& argv, const std::string& journal)
        : journal_(journal)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~Processus() { arreter(); }
    Processus(const Processus&) = delete;
    Processus& operator=(const Processus&) = delete;

    bool enVie()
    {
        if (pid_ < 0)
            return false;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return false;
        }
        return true;
    }

    std::string journal() const
    {
        std::ifstream in(journal_);
        std::ostringstream texte;
        texte << in.rdbuf();
        return texte.str();
    }

    // Waits, without the event loop, until the log satisfies the condition; false once the
    // time is up or the process has ended.
    bool attendreJournal(const std::function<bool(const std::string&)>& condition, std::chrono::milliseconds delai)
    {
        const auto fin = Horloge::now() + delai;
        for (;;) {
            if (condition(journal()))
                return true;
            if (!enVie() || Horloge::now() >= fin)
                return condition(journal());
            std::this_thread::sleep_for(10ms);
        }
    }

    // SIGTERM, then SIGKILL if it is still there after 3 s.
    void arreter()
    {
        if (pid_ < 0)
            return;
        kill(pid_, SIGTERM);
        const auto fin = Horloge::now() + 3s;
        while (Horloge::now() < fin) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(5ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    std::string journal_;
};

// Two linked pseudo-terminals made by socat: the simulator opens `esclave()`, the window
// `fenetre()`. The names carry the folder's unique suffix, so that two pairs alive at once
// never share a serial lock file.
class LigneSerie {
public:
    LigneSerie()
    {
        socat_ = std::make_unique<Processus>(std::vector<std::string>{SOCAT_PROGRAM, "pty,raw,echo=0,link=" + esclave(),
                                                 "pty,raw,echo=0,link=" + fenetre()},
            dossier_.chemin() + "/socat.log");
        const auto fin = Horloge::now() + 5s;
        while (Horloge::now() < fin && !prete() && socat_->enVie())
            std::this_thread::sleep_for(10ms);
    }

    bool prete() const { return std::filesystem::exists(esclave()) && std::filesystem::exists(fenetre()); }
    std::string esclave() const { return dossier_.chemin() + "/esclave-" + dossier_.suffixe(); }
    std::string fenetre() const { return dossier_.chemin() + "/fenetre-" + dossier_.suffixe(); }
    std::string journal() const { return socat_->journal(); }

private:
    DossierTemporaire dossier_;
    std::unique_ptr<Processus> socat_;
};

// A slave simulator, started and waited for until it prints "ready".
class Esclave {
public:
    // vantrel-slave (libmodbus) with the given options.
    static std::unique_ptr<Esclave> vantrel(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv{VANTREL_SLAVE};
        argv.insert(argv.end(), options.begin(), options.end());
        return std::unique_ptr<Esclave>(new Esclave(argv, 10s));
    }
    // tools/pymodbus_slave.py (pymodbus, independent of libmodbus); its start-up is slower.
    static std::unique_ptr<Esclave> pymodbus(const std::vector<std::string>& options)
    {
        std::vector<std::string> argv{"/usr/bin/python3", PYMODBUS_SLAVE};
        argv.insert(argv.end(), options.begin(), options.end());
        return std::unique_ptr<Esclave>(new Esclave(argv, 20s));
    }

    bool pret() const { return pret_; }
    std::string journal() const { return processus_->journal(); }

    // The Modbus/TCP port from the banner line "...Modbus/TCP on 127.0.0.1:PORT...", or 0.
    int portTCP() const
    {
        const std::string texte = journal();
        const std::string repere = "127.0.0.1:";
        const auto at = texte.find(repere);
        return at == std::string::npos ? 0 : std::atoi(texte.c_str() + at + repere.size());
    }

private:
    Esclave(const std::vector<std::string>& argv, std::chrono::milliseconds delai)
        : processus_(std::make_unique<Processus>(argv, dossier_.chemin() + "/esclave.log"))
    {
        pret_ = processus_->attendreJournal(
            [](const std::string& texte) { return texte.find("\nready\n") != std::string::npos; }, delai);
    }

    DossierTemporaire dossier_;
    std::unique_ptr<Processus> processus_;
    bool pret_ = false;
};

} // namespace vantrel::e2e
