#pragma once
// Peers for the links of vantrel-cli beyond plain Modbus/TCP and RTU, standard library and
// POSIX only (no Qt, no test framework), so that a test with or without an event loop can use
// them; everything they start is stopped when they go out of scope.
//  - Enfant: a child process, its output in a log file.
//  - PasserelleTls: socat's TLS server in front of a plain TCP server (the application bytes
//    reach that server and only those).
//  - ServeurTlsOpenssl: `openssl s_server -rev` (each line sent back reversed).
//  - PontRtuTcp: socat turning a TCP connection into a pseudo serial line, for a slave's RTU
//    face (a serial-to-Ethernet gateway).
//  - RelaisEcho: a pseudo serial line between a master and a slave's RTU face that hands each
//    request back to the master before passing it on, as a two-wire RS-485 adapter does
//    (or hands back a wrong byte, or nothing).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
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

namespace vantrel::test::pairs {

using namespace std::chrono_literals;
using HorlogePairs = std::chrono::steady_clock;

// A private folder under /tmp, removed with everything in it.
class Dossier {
public:
    Dossier()
    {
        char modele[] = "/tmp/vantrel-pairs-XXXXXX";
        if (!mkdtemp(modele))
            throw std::runtime_error("mkdtemp");
        chemin_ = modele;
    }
    ~Dossier()
    {
        std::error_code ignore;
        std::filesystem::remove_all(chemin_, ignore);
    }
    Dossier(const Dossier&) = delete;
    Dossier& operator=(const Dossier&) = delete;
    const std::string& chemin() const { return chemin_; }
    std::string operator/(const std::string& nom) const { return chemin_ + "/" + nom; }

private:
    std::string chemin_;
};

// A child process whose standard output and error go to a log file; SIGTERM then SIGKILL
// when it goes out of scope.
class Enfant {
public:
    Enfant(const std::vector<std::string>& argv, std::string journal)
        : journal_(std::move(journal))
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, journal_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const int rc = posix_spawnp(&pid_, args[0], &actions, nullptr, args.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            pid_ = -1;
            throw std::runtime_error("cannot start " + argv[0]);
        }
    }
    ~Enfant() { arreter(); }
    Enfant(const Enfant&) = delete;
    Enfant& operator=(const Enfant&) = delete;

    bool enVie()
    {
        if (pid_ < 0)
            return false;
        if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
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
    // Waits until the log satisfies the condition; false once the time is up or the child ended.
    bool attendreJournal(const std::function<bool(const std::string&)>& condition, std::chrono::milliseconds delai)
    {
        const auto fin = HorlogePairs::now() + delai;
        while (!condition(journal())) {
            if (!enVie() || HorlogePairs::now() >= fin)
                return condition(journal());
            std::this_thread::sleep_for(10ms);
        }
        return true;
    }
    void arreter()
    {
        if (pid_ < 0)
            return;
        kill(pid_, SIGTERM);
        const auto fin = HorlogePairs::now() + 3s;
        while (HorlogePairs::now() < fin) {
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

// A TCP port of 127.0.0.1 that nobody listened on a moment ago.
inline uint16_t PortLibre()
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    uint16_t port = 0;
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0
        && ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n) == 0)
        port = ntohs(a.sin_port);
    ::close(s);
    return port;
}

// Whether someone listens on 127.0.0.1:port, found out without connecting (a connection would
// be a client to the server): the port cannot be bound.
inline bool Ecoute(uint16_t port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    const bool pris = ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno == EADDRINUSE;
    ::close(s);
    return pris;
}

inline bool AttendreEcoute(uint16_t port, Enfant& serveur, std::chrono::milliseconds delai = 10s)
{
    const auto fin = HorlogePairs::now() + delai;
    while (!Ecoute(port)) {
        if (!serveur.enVie() || HorlogePairs::now() >= fin)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// socat's TLS server on 127.0.0.1:port (a new process per connection), the plaintext passed
// to 127.0.0.1:interne. With `autorites`, it requires a client certificate from them.
class PasserelleTls {
public:
    PasserelleTls(uint16_t interne, const std::string& certificat, const std::string& cle,
        const std::string& autorites = "", const std::string& socat = "socat")
        : port_(PortLibre())
    {
        std::string tls = "OPENSSL-LISTEN:" + std::to_string(port_)
            + ",bind=127.0.0.1,reuseaddr,fork,cert=" + certificat + ",key=" + cle;
        tls += autorites.empty() ? ",verify=0" : ",cafile=" + autorites + ",verify=1";
        socat_ = std::make_unique<Enfant>(
            std::vector<std::string>{socat, tls, "TCP:127.0.0.1:" + std::to_string(interne)}, dossier_ / "socat.log");
        pret_ = AttendreEcoute(port_, *socat_);
    }
    bool pret() const { return pret_; }
    uint16_t port() const { return port_; }
    std::string journal() const { return socat_->journal(); }

private:
    Dossier dossier_;
    uint16_t port_;
    std::unique_ptr<Enfant> socat_;
    bool pret_ = false;
};

// `openssl s_server -rev` on 127.0.0.1:port: each line received goes back reversed. With
// `autorites`, a client certificate from them is required.
class ServeurTlsOpenssl {
public:
    ServeurTlsOpenssl(const std::string& certificat, const std::string& cle, const std::string& autorites = "")
        : port_(PortLibre())
    {
        std::vector<std::string> argv{"openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port_), "-cert",
            certificat, "-key", cle, "-rev"};
        if (!autorites.empty())
            argv.insert(argv.end(), {"-CAfile", autorites, "-Verify", "1"});
        serveur_ = std::make_unique<Enfant>(argv, dossier_ / "s_server.log");
        pret_ = AttendreEcoute(port_, *serveur_);
    }
    bool pret() const { return pret_; }
    uint16_t port() const { return port_; }
    std::string journal() const { return serveur_->journal(); }

private:
    Dossier dossier_;
    uint16_t port_;
    std::unique_ptr<Enfant> serveur_;
    bool pret_ = false;
};

// A pseudo serial line whose other end is a TCP server on 127.0.0.1:port: the slave opens
// `serie()`, the master connects to the port (one connection; socat ends with it).
class PontRtuTcp {
public:
    explicit PontRtuTcp(const std::string& socat = "socat")
        : port_(PortLibre())
    {
        // The line is made first, so that the slave can open it before anyone connects.
        socat_ = std::make_unique<Enfant>(std::vector<std::string>{socat, "PTY,raw,echo=0,link=" + serie(),
                                              "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr"},
            dossier_ / "socat.log");
        pret_ = AttendreEcoute(port_, *socat_) && std::filesystem::exists(serie());
    }
    bool pret() const { return pret_; }
    uint16_t port() const { return port_; }
    // Unique per bridge, so that two alive at once never share a serial lock file.
    std::string serie() const
    {
        return dossier_ / ("pont-" + std::filesystem::path(dossier_.chemin()).filename().string());
    }
    std::string journal() const { return socat_->journal(); }

private:
    Dossier dossier_;
    uint16_t port_;
    std::unique_ptr<Enfant> socat_;
    bool pret_ = false;
};

// A pseudo-terminal in raw mode: its master end, and the path of its other end kept open so
// that the line does not hang up while nobody else has it open.
class Pty {
public:
    Pty()
    {
        termios brut{};
        cfmakeraw(&brut);
        char nom[256] = {};
        if (openpty(&maitre_, &esclave_, nom, &brut, nullptr) != 0)
            throw std::runtime_error("openpty");
        chemin_ = nom;
        fcntl(maitre_, F_SETFL, fcntl(maitre_, F_GETFL) | O_NONBLOCK);
        fcntl(maitre_, F_SETFD, FD_CLOEXEC);
        fcntl(esclave_, F_SETFD, FD_CLOEXEC);
    }
    ~Pty()
    {
        ::close(maitre_);
        ::close(esclave_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    int maitre() const { return maitre_; }
    const std::string& chemin() const { return chemin_; }

private:
    int maitre_ = -1;
    int esclave_ = -1;
    std::string chemin_;
};

// What the adapter hands back of each request.
enum class Echo {
    Exact,  // the request, at once
    EnDeux, // the request in two writes 5 ms apart
    Faux,   // the request with its last byte changed
    Aucun,  // nothing: a plain relay
};

// The length of an RTU request from its first bytes: 0 while they do not tell, SIZE_MAX for a
// function whose request length is unknown here.
inline size_t LongueurRequeteRtu(const std::vector<uint8_t>& t)
{
    if (t.size() < 2)
        return 0;
    switch (t[1]) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x08:
        return 8;
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x11:
        return 4;
    case 0x0F:
    case 0x10:
        return t.size() < 7 ? 0 : 9u + t[6];
    case 0x16:
        return 10;
    case 0x17:
        return t.size() < 11 ? 0 : 13u + t[10];
    default:
        return SIZE_MAX;
    }
}

// The master opens `maitre()`, the slave `esclave()`. Each whole request from the master is
// echoed back to it (as `mode` says), then passed to the slave; what the slave sends goes to
// the master as it comes. A request whose length is unknown here passes without echo after
// 20 ms of silence. Runs on its own thread until it goes out of scope.
class RelaisEcho {
public:
    explicit RelaisEcho(Echo mode)
        : mode_(mode)
        , fil_([this] { tourner(); })
    {}
    ~RelaisEcho()
    {
        arret_ = true;
        fil_.join();
    }
    RelaisEcho(const RelaisEcho&) = delete;
    RelaisEcho& operator=(const RelaisEcho&) = delete;

    const std::string& maitre() const { return coteMaitre_.chemin(); }
    const std::string& esclave() const { return coteEsclave_.chemin(); }
    int requetes() const { return requetes_; }

private:
    static void ecrire(int fd, const uint8_t* o, size_t n)
    {
        const auto fin = HorlogePairs::now() + 1s;
        while (n > 0 && HorlogePairs::now() < fin) {
            const ssize_t k = ::write(fd, o, n);
            if (k > 0) {
                o += k;
                n -= static_cast<size_t>(k);
            } else if (k < 0 && errno != EAGAIN && errno != EINTR) {
                return;
            } else {
                std::this_thread::sleep_for(1ms);
            }
        }
    }
    void passer(const std::vector<uint8_t>& requete, bool avecEcho)
    {
        ++requetes_;
        if (avecEcho) {
            std::vector<uint8_t> echo = requete;
            switch (mode_) {
            case Echo::Exact:
                ecrire(coteMaitre_.maitre(), echo.data(), echo.size());
                break;
            case Echo::EnDeux:
                ecrire(coteMaitre_.maitre(), echo.data(), echo.size() / 2);
                std::this_thread::sleep_for(5ms);
                ecrire(coteMaitre_.maitre(), echo.data() + echo.size() / 2, echo.size() - echo.size() / 2);
                break;
            case Echo::Faux:
                echo.back() ^= 0xFF;
                ecrire(coteMaitre_.maitre(), echo.data(), echo.size());
                break;
            case Echo::Aucun:
                break;
            }
        }
        ecrire(coteEsclave_.maitre(), requete.data(), requete.size());
    }
    void tourner()
    {
        std::vector<uint8_t> entree;
        auto dernier = HorlogePairs::now();
        uint8_t tampon[4096];
        while (!arret_) {
            pollfd f[2] = {{coteMaitre_.maitre(), POLLIN, 0}, {coteEsclave_.maitre(), POLLIN, 0}};
            (void)::poll(f, 2, 5);
            for (;;) {
                const ssize_t n = ::read(coteMaitre_.maitre(), tampon, sizeof tampon);
                if (n <= 0)
                    break;
                entree.insert(entree.end(), tampon, tampon + n);
                dernier = HorlogePairs::now();
            }
            for (;;) {
                const size_t l = LongueurRequeteRtu(entree);
                if (l == 0 || l == SIZE_MAX || entree.size() < l)
                    break;
                passer(std::vector<uint8_t>(entree.begin(), entree.begin() + static_cast<long>(l)), true);
                entree.erase(entree.begin(), entree.begin() + static_cast<long>(l));
            }
            if (!entree.empty() && HorlogePairs::now() - dernier > 20ms) {
                passer(entree, false);
                entree.clear();
            }
            for (;;) {
                const ssize_t n = ::read(coteEsclave_.maitre(), tampon, sizeof tampon);
                if (n <= 0)
                    break;
                ecrire(coteMaitre_.maitre(), tampon, static_cast<size_t>(n));
            }
        }
    }

    Echo mode_;
    Pty coteMaitre_;
    Pty coteEsclave_;
    std::atomic<bool> arret_{false};
    std::atomic<int> requetes_{0};
    std::thread fil_;
};

} // namespace vantrel::test::pairs
