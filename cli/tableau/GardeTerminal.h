#pragma once
// While ncurses holds the terminal, every way out gives it back as it was: the screen's own
// end (endwin, in EcranCurses's destructor, which an exception unwinding also runs), exit()
// (an atexit handler), std::terminate (an uncaught exception, a noexcept broken), and a fatal
// signal: SIGHUP, SIGINT, SIGQUIT, SIGTERM, and the faults SIGILL, SIGABRT, SIGBUS, SIGFPE and
// SIGSEGV. A signal is caught only while it is at its default, that is while it would end the
// process; one the run handles itself (vantrel-cli's Ctrl-C and SIGTERM end the run, and so
// the screen) is left to it. The handler writes the terminal's strings that leave the screen
// and puts back the modes it had, both safe in a signal handler (write, tcsetattr), then lets
// the signal end the process as it would have.
#include <string>
#include <termios.h>

namespace vantrel::cli::tableau {

class GardeTerminal {
public:
    // `sortie` and `entree`: the terminal's descriptors (-1 when none), whose modes are saved
    // now, before ncurses changes them. `sequence`: what leaves ncurses's screen (attributes
    // off, the cursor shown, the keypad's mode left, the alternate screen left). One at a time:
    // a second while one stands is a fault of the program (std::logic_error).
    GardeTerminal(int sortie, int entree, const std::string& sequence);
    // Puts back the handlers it replaced; the terminal is ncurses's to restore by then.
    ~GardeTerminal();
    GardeTerminal(const GardeTerminal&) = delete;
    GardeTerminal& operator=(const GardeTerminal&) = delete;

    // Gives the terminal back now (once; then nothing): safe in a signal handler.
    static void Restaurer() noexcept;
    // Whether a guard stands: there is one terminal, and one screen on it at a time.
    static bool EnPlace();
};

} // namespace vantrel::cli::tableau
