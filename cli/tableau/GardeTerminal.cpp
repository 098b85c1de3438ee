/*
 * Saves the terminal's modes and leaving sequence, then routes fatal signals, std::terminate and
 * exit() to one restoration. The constructor fills the file-level state before it hooks anything,
 * because a handler can read only globals. Each hook calls Restaurer(), which acts only while the
 * armed flag is set and clears it first, so whichever way out comes first does the work. The
 * destructor takes the hooks down and disarms without writing to the terminal.
 */
#include "cli/tableau/GardeTerminal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <unistd.h>

namespace vantrel::cli::tableau {

namespace {

constexpr std::array kSignaux = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGILL, SIGABRT, SIGBUS, SIGFPE, SIGSEGV};

// Read by the handlers: set before they are installed, cleared after they are gone.
struct Modes {
    int descripteur = -1;
    struct termios modes {};
};
volatile sig_atomic_t arme = 0;
int sortieGardee = -1;
// A fixed array, since a signal handler must not allocate; a sequence longer than 512 bytes is cut
// by the constructor.
std::array<char, 512> sequenceSortie{};
std::size_t longueurSequence = 0;
std::array<Modes, 2> terminaux;

std::array<bool, kSignaux.size()> remplaces{};
std::terminate_handler terminaisonPrecedente = nullptr;
bool aLaSortie = false;
bool enPlace = false;

void signalFatal(int signal)
{
    GardeTerminal::Restaurer();
    struct sigaction defaut {};
    defaut.sa_handler = SIG_DFL;
    sigemptyset(&defaut.sa_mask);
    // The default goes back first: otherwise the raise below would enter this handler again
    // instead of ending the process.
    sigaction(signal, &defaut, nullptr);
    // Blocked until the handler returns, then it ends the process as it would have.
    raise(signal);
}

// Hands on to the previous terminate handler, or to abort() if there was none. A SIGABRT that then
// reaches signalFatal finds the guard disarmed and simply ends the process.
void terminaison()
{
    GardeTerminal::Restaurer();
    (terminaisonPrecedente ? terminaisonPrecedente : std::abort)();
}

void restaurerALaSortie()
{
    GardeTerminal::Restaurer();
}

} // namespace

GardeTerminal::GardeTerminal(int sortie, int entree, const std::string& sequence)
{
    if (enPlace)
        throw std::logic_error("GardeTerminal: une autre garde tient déjà le terminal");
    enPlace = true;
    sortieGardee = sortie;
    longueurSequence = std::min(sequence.size(), sequenceSortie.size());
    std::memcpy(sequenceSortie.data(), sequence.data(), longueurSequence);
    std::size_t n = 0;
    // A descriptor given twice is saved once, and one that is not a terminal takes no slot: with
    // sortie a pipe and entree 0 on the terminal, slot 0 holds descriptor 0.
    for (const int fd : {sortie, entree})
        if (fd >= 0 && (n == 0 || terminaux[0].descripteur != fd) && ::tcgetattr(fd, &terminaux[n].modes) == 0)
            terminaux[n++].descripteur = fd;
    // Empties the slots left over, which may still hold an earlier guard's descriptors.
    for (; n < terminaux.size(); ++n)
        terminaux[n].descripteur = -1;
    arme = 1;

    for (std::size_t i = 0; i < kSignaux.size(); ++i) {
        struct sigaction avant {};
        sigaction(kSignaux[i], nullptr, &avant);
        // With SA_SIGINFO the handler is in the other field, so sa_handler means nothing. An
        // ignored signal (SIG_IGN) is not at its default either and is left alone.
        remplaces[i] = !(avant.sa_flags & SA_SIGINFO) && avant.sa_handler == SIG_DFL;
        if (!remplaces[i])
            continue;
        struct sigaction action {};
        action.sa_handler = signalFatal;
        sigemptyset(&action.sa_mask);
        sigaction(kSignaux[i], &action, nullptr);
    }
    terminaisonPrecedente = std::set_terminate(terminaison);
    // An atexit handler cannot be withdrawn, so it is registered once for the process; with no
    // guard armed it does nothing. If registering fails, the next guard tries again.
    if (!aLaSortie)
        aLaSortie = std::atexit(restaurerALaSortie) == 0;
}

GardeTerminal::~GardeTerminal()
{
    for (std::size_t i = 0; i < kSignaux.size(); ++i) {
        struct sigaction maintenant {};
        sigaction(kSignaux[i], nullptr, &maintenant);
        // Put back only what is still ours: a handler the run set since stays.
        if (remplaces[i] && !(maintenant.sa_flags & SA_SIGINFO) && maintenant.sa_handler == signalFatal) {
            struct sigaction defaut {};
            defaut.sa_handler = SIG_DFL;
            sigemptyset(&defaut.sa_mask);
            sigaction(kSignaux[i], &defaut, nullptr);
        }
        remplaces[i] = false;
    }
    if (std::get_terminate() == terminaison)
        std::set_terminate(terminaisonPrecedente);
    terminaisonPrecedente = nullptr;
    arme = 0;
    enPlace = false;
}

void GardeTerminal::Restaurer() noexcept
{
    if (!arme)
        return;
    // Disarmed before the first write, so that a signal arriving midway does not send the sequence
    // a second time.
    arme = 0;
    const char* p = sequenceSortie.data();
    std::size_t reste = longueurSequence;
    while (reste > 0) {
        const ssize_t n = ::write(sortieGardee, p, reste);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed write gives up the sequence only: the modes below are still put back.
        if (n <= 0)
            break;
        // A write may take part of the bytes: 12 taken out of 30 leaves 18 for the next turn.
        p += n;
        reste -= static_cast<std::size_t>(n);
    }
    for (const Modes& t : terminaux)
        if (t.descripteur >= 0)
            ::tcsetattr(t.descripteur, TCSANOW, &t.modes);
}

bool GardeTerminal::EnPlace()
{
    return enPlace;
}

} // namespace vantrel::cli::tableau
