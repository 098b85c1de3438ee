/*
 * Starts child processes with posix_spawn, keeps their output in files of a private temporary
 * folder, and waits on them by polling. The waits rest on enVie(), which asks the kernel without
 * blocking and, on the call that finds the child ended, has fini() keep its status and processor
 * time. From then on pid_ is -1, which stops later calls from signalling or reaping another
 * process. Conditions on the log reread the file at each look, and executer() builds on the same
 * calls to run a program to its end.
 */
#include "tests/support/Processus.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program; passing it on gives the child the test's own
// environment.
extern char** environ;

namespace vantrel::test {

namespace {

// The shell's convention: exit(3) gives 3, an end by SIGTERM (15) gives 143. The waits here do not
// ask for stopped children, so a status is one or the other.
int statutDe(int status)
{
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The child starts with the signals a program expects at its start: none blocked, and the
// usual default actions, whatever the test runner ignores or blocks (a job started in the
// background of a shell ignores SIGINT, for one).
void signauxParDefaut(posix_spawnattr_t& attributs)
{
    sigset_t aucun, parDefaut;
    sigemptyset(&aucun);
    sigemptyset(&parDefaut);
    // An ignored signal stays ignored across exec, so it has to be reset by name.
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD})
        sigaddset(&parDefaut, signal);
    posix_spawnattr_setsigmask(&attributs, &aucun);
    posix_spawnattr_setsigdefault(&attributs, &parDefaut);
    // Without these flags posix_spawn would disregard both sets.
    posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

// Port 0 is allowed: bind() then picks a free one. Address and port go in network byte order.
sockaddr_in boucleLocale(int port)
{
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adresse.sin_port = htons(static_cast<uint16_t>(port));
    return adresse;
}

} // namespace

DossierTemporaire::DossierTemporaire(const std::string& prefixe)
{
    std::string modele = (std::filesystem::temp_directory_path() / (prefixe + "-XXXXXX")).string();
    // mkdtemp writes the unique name over the X's, in place, hence a string of our own that
    // becomes the path.
    if (!mkdtemp(modele.data()))
        throw std::runtime_error("cannot make a temporary folder from " + modele);
    chemin_ = modele;
}

DossierTemporaire::~DossierTemporaire()
{
    // The overload with an error code: a folder that cannot be removed must not throw out of a
    // destructor.
    std::error_code ignore;
    std::filesystem::remove_all(chemin_, ignore);
}

std::string DossierTemporaire::suffixe() const
{
    return std::filesystem::path(chemin_).filename().string();
}

// A file that is missing or empty gives an empty string, so a log can be looked at before anything
// is in it.
std::string lireFichier(const std::string& chemin)
{
    std::ifstream in(chemin, std::ios::binary);
    std::ostringstream texte;
    texte << in.rdbuf();
    return texte.str();
}

// dossier_ is declared before the paths, so it exists when they are made. An empty erreurs_ means
// that there is no separate error file, and the other methods read it so.
Processus::Processus(const std::vector<std::string>& argv, Sorties sorties)
    : nom_(argv.empty() ? std::string() : std::filesystem::path(argv[0]).filename().string())
    , sortie_(dossier_.fichier("sortie"))
    , erreurs_(sorties == Sorties::Separees ? dossier_.fichier("erreurs") : std::string())
{
    if (argv.empty())
        throw std::invalid_argument("no program to start");
    // Both ends stay -1 without Tube, which the closing below relies on. They are close-on-exec;
    // the copy that dup2 makes as the child's output is not.
    int tube[2] = {-1, -1};
    if (sorties == Sorties::Tube && pipe2(tube, O_CLOEXEC) != 0)
        throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    if (sorties == Sorties::Tube) {
        posix_spawn_file_actions_adddup2(&actions, tube[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, sortie_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, sortie_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A duplicate, not a second opening: both streams share one file offset, so neither
        // overwrites the other.
        if (erreurs_.empty())
            posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        else
            posix_spawn_file_actions_addopen(
                &actions, STDERR_FILENO, erreurs_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    // Nothing else of the test goes with it: a pty end or a socket the test holds must close
    // when the test closes it.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributs;
    posix_spawnattr_init(&attributs);
    signauxParDefaut(attributs);

    // These point into the strings of argv, which outlive the call; the list must end with a null
    // pointer.
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The error comes back as the result, not in errno.
    const int rc = posix_spawn(&pid_, args[0], &actions, &attributs, args.data(), environ);
    posix_spawnattr_destroy(&attributs);
    posix_spawn_file_actions_destroy(&actions);
    // The child holds the writing end now: the reader sees the end of the output when it ends.
    if (tube[1] >= 0)
        close(tube[1]);
    tube_ = tube[0];
    // The destructor does not run when a constructor throws, so the reading end is closed here;
    // the folder goes with its member.
    if (rc != 0) {
        pid_ = -1;
        if (tube_ >= 0)
            close(tube_);
        throw std::runtime_error("cannot start " + argv[0] + ": " + std::strerror(rc));
    }
}

Processus::~Processus()
{
    // Told as it stands at the end of the test: still running, or ended during it.
    std::string texte;
    if (!finAttendue_ && testEnEchec && testEnEchec()) {
        // Brings the status up to date, which rapport() only reads; this must come before
        // terminer(), or a running child would be reported as ended.
        enVie();
        texte = rapport();
    }
    terminer(SIGTERM, 5s);
    if (tube_ >= 0)
        close(tube_);
    if (!texte.empty()) {
        std::fflush(stdout);
        std::cerr << texte << std::flush;
    }
}

bool Processus::enVie()
{
    // The guard matters: given -1, wait4 would reap whichever child of the test had ended.
    if (pid_ < 0)
        return false;
    int status = 0;
    rusage usage{};
    if (wait4(pid_, &status, WNOHANG, &usage) != pid_)
        return true;
    fini(status, usage);
    return false;
}

void Processus::fini(int status, const rusage& usage)
{
    // Once reaped, the number may be given to another process, so it is forgotten at once.
    pid_ = -1;
    statut_ = statutDe(status);
    // User and system time together: 1 s + 600000 us and 0 s + 500000 us make 2.1 s.
    tempsCpu_ = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool Processus::lireTube(const std::function<void(std::string_view)>& morceau, std::chrono::milliseconds delai)
{
    // The end was already seen by an earlier call, or there was no pipe at all.
    if (tube_ < 0)
        return true;
    const auto fin = Horloge::now() + delai;
    std::vector<char> tampon(1 << 16);
    for (;;) {
        // Worked out anew at each turn, so that pieces and interruptions do not extend the delay.
        // It is held at 0 below because poll takes a negative time as no limit.
        const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(fin - Horloge::now());
        pollfd attente{tube_, POLLIN, 0};
        const int pret
            = poll(&attente, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, reste.count())));
        if (pret < 0 && errno == EINTR)
            continue;
        if (pret <= 0)
            return false;
        const ssize_t n = read(tube_, tampon.data(), tampon.size());
        if (n < 0 && errno == EINTR)
            continue;
        // End of output or a read error. With tube_ at -1, neither a later call nor the destructor
        // uses the descriptor again.
        if (n <= 0) {
            close(tube_);
            tube_ = -1;
            return true;
        }
        // The view is into the buffer that the next read overwrites: the callee must copy what it
        // keeps.
        morceau(std::string_view(tampon.data(), static_cast<std::size_t>(n)));
    }
}

std::string Processus::journal() const
{
    return lireFichier(sortie_);
}

std::string Processus::erreurs() const
{
    return erreurs_.empty() ? std::string() : lireFichier(erreurs_);
}

// Reads only the last 8192 bytes, then counts breaks backwards. For "a\nb\nc\n" and 2 lines, pos
// goes from 5 to 3 to 1, and the text from 2 on, "b\nc\n", is returned after the mark.
std::string Processus::finJournal(std::size_t lignes) const
{
    constexpr std::streamoff plafond = 8192;
    std::ifstream in(sortie_, std::ios::binary | std::ios::ate);
    const std::streamoff taille = in ? static_cast<std::streamoff>(in.tellg()) : 0;
    const std::streamoff debut = std::max<std::streamoff>(0, taille - plafond);
    std::string texte(static_cast<std::size_t>(taille - debut), '\0');
    in.seekg(debut);
    in.read(texte.data(), static_cast<std::streamsize>(texte.size()));
    // Back from the end, over the break that ends the log: `lignes` breaks mark where to start.
    std::size_t pos = texte.empty() || texte.back() != '\n' ? texte.size() : texte.size() - 1;
    // At 0 there is nothing before to search, and pos - 1 would wrap round to a search of the
    // whole text.
    for (std::size_t n = 0; n < lignes && pos != std::string::npos; ++n)
        pos = pos == 0 ? std::string::npos : texte.rfind('\n', pos - 1);
    // Fewer breaks than asked: all that was read is returned, marked if the ceiling cut its
    // beginning.
    if (pos == std::string::npos)
        return debut == 0 ? texte : "[...]" + texte;
    // The bound serves a request for 0 lines of a log without a final break, where pos + 1 is past
    // the end.
    return "[...]\n" + texte.substr(std::min(pos + 1, texte.size()));
}

std::string Processus::rapport() const
{
    std::ostringstream texte;
    texte << "--- " << nom_;
    if (statut_)
        texte << " ended with status " << *statut_;
    else
        texte << " (pid " << pid_ << ") is running";
    texte << "; the end of its log:\n" << finJournal();
    const std::string erreurs = this->erreurs();
    if (!erreurs.empty())
        texte << "--- its error output:\n" << erreurs.substr(erreurs.size() > 4096 ? erreurs.size() - 4096 : 0);
    texte << "---\n";
    return texte.str();
}

bool Processus::attendre(const std::function<bool()>& condition, std::chrono::milliseconds delai)
{
    const auto fin = Horloge::now() + delai;
    for (;;) {
        // Looked at before the process and the clock, so a condition that already holds succeeds
        // even with no delay left.
        if (condition())
            return true;
        // One last look after the end: what it wrote on its way out counts.
        if (!enVie() || Horloge::now() >= fin)
            return condition();
        std::this_thread::sleep_for(10ms);
    }
}

bool Processus::attendreLigne(const std::string& ligne, std::chrono::milliseconds delai)
{
    return attendre(
        [&] {
            const std::string texte = journal();
            // The closing break is required, so a line still being written does not match: "port
            // 15" is not found in "port 1502".
            return texte.rfind(ligne + "\n", 0) == 0 || texte.find("\n" + ligne + "\n") != std::string::npos;
        },
        delai);
}

bool Processus::attendrePort(int port, std::chrono::milliseconds delai)
{
    return attendre([port] { return portOuvert(port); }, delai);
}

bool Processus::attendreChemins(const std::vector<std::string>& chemins, std::chrono::milliseconds delai)
{
    return attendre(
        [&] {
            for (const std::string& chemin : chemins)
                if (!std::filesystem::exists(chemin))
                    return false;
            return true;
        },
        delai);
}

int Processus::portTCP() const
{
    const std::string texte = journal();
    // The first of either loopback a server names.
    size_t at = std::string::npos;
    size_t apres = 0;
    for (const std::string repere : {"127.0.0.1:", "[::1]:"}) {
        const size_t trouve = texte.find(repere);
        if (trouve < at) {
            at = trouve;
            apres = trouve + repere.size();
        }
    }
    return at == std::string::npos ? 0 : std::atoi(texte.c_str() + apres);
}

int Processus::attendrePortTCP(std::chrono::milliseconds delai)
{
    // The result can be dropped: portTCP() itself gives 0 when nothing was said.
    attendre([this] { return portTCP() != 0; }, delai);
    return portTCP();
}

void Processus::signaler(int signal)
{
    // kill with -1 would reach every process the test has the right to signal.
    if (pid_ >= 0)
        kill(pid_, signal);
}

std::optional<int> Processus::attendreFin(std::chrono::milliseconds delai)
{
    // Set even if the delay runs out: from here the destructor shows no report.
    finAttendue_ = true;
    const auto fin = Horloge::now() + delai;
    while (enVie()) {
        if (Horloge::now() >= fin)
            return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    return statut_;
}

std::optional<int> Processus::arreter(int signal, std::chrono::milliseconds delai)
{
    finAttendue_ = true;
    return terminer(signal, delai);
}

// Leaves finAttendue_ alone, unlike arreter(). A child that had already ended gets no signal, and
// its own status is returned.
std::optional<int> Processus::terminer(int signal, std::chrono::milliseconds delai)
{
    if (!enVie())
        return statut_;
    kill(pid_, signal);
    const auto fin = Horloge::now() + delai;
    while (enVie()) {
        if (Horloge::now() >= fin) {
            // SIGKILL cannot be caught, so the wait may block. The child is not yet reaped, so the
            // number is still its own. statut_ is filled although nothing is returned.
            kill(pid_, SIGKILL);
            int status = 0;
            rusage usage{};
            wait4(pid_, &status, 0, &usage);
            fini(status, usage);
            return std::nullopt;
        }
        std::this_thread::sleep_for(5ms);
    }
    return statut_;
}

// A final break adds no empty line, but an empty line in the middle is kept: "a\n\nb\n" gives "a",
// "" and "b".
std::vector<std::string> Execution::lignes() const
{
    std::vector<std::string> resultat;
    std::istringstream flux(sortie);
    for (std::string ligne; std::getline(flux, ligne);)
        resultat.push_back(ligne);
    return resultat;
}

std::ostream& operator<<(std::ostream& os, const Execution& e)
{
    return os << "status " << e.statut << "\n--- stdout\n" << e.sortie << "--- stderr\n" << e.erreurs;
}

Execution executer(const std::vector<std::string>& argv, std::chrono::milliseconds limite,
    std::optional<std::chrono::milliseconds> interruption)
{
    Processus p(argv, Processus::Sorties::Separees);
    Execution e;
    const auto debut = Horloge::now();
    int interruptions = 0;
    for (;;) {
        // Also the pause of this loop, and what keeps the destructor of p from printing output
        // that the caller receives anyway.
        if (const auto statut = p.attendreFin(5ms)) {
            e.statut = *statut;
            break;
        }
        const auto ecoule = Horloge::now() - debut;
        if (ecoule >= limite) {
            p.arreter(SIGKILL);
            // Set by hand, so that a run out of time differs from a program that something else
            // killed (137).
            e.statut = -1;
            break;
        }
        // With 200 ms, SIGINT goes at 200 and at 400 ms, and no third time.
        if (interruption && interruptions < 2 && ecoule >= *interruption * (interruptions + 1)) {
            p.signaler(SIGINT);
            ++interruptions;
        }
    }
    // Read before p goes, since its folder and both files go with it.
    e.sortie = p.journal();
    e.erreurs = p.erreurs();
    return e;
}

bool portOuvert(int port)
{
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return false;
    const sockaddr_in adresse = boucleLocale(port);
    const bool ouvert = connect(s, reinterpret_cast<const sockaddr*>(&adresse), sizeof adresse) == 0;
    close(s);
    return ouvert;
}

PortFerme::PortFerme()
{
    socket_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in adresse = boucleLocale(0);
    socklen_t taille = sizeof adresse;
    // The order counts: getsockname can tell the port only after bind has chosen it.
    if (socket_ < 0 || bind(socket_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0
        || getsockname(socket_, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0) {
        if (socket_ >= 0)
            close(socket_);
        throw std::runtime_error("cannot bind a socket on 127.0.0.1");
    }
    port_ = ntohs(adresse.sin_port);
}

PortFerme::~PortFerme()
{
    close(socket_);
}

} // namespace vantrel::test
