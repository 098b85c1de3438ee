// vantrel-cli: the window's Modbus requests, decoding and counters from a shell.
#include "cli/Options.h"
#include "cli/Session.h"
#include "cli/Validation.h"
#include "cli/ports/InventairePorts.h"
#include "cli/ports/RapportPorts.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int signalEcriture = -1;

// Only a write is safe in a signal handler: the event loop reads it and interrupts the run.
void signalRecu(int)
{
    const char octet = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalEcriture, &octet, 1);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel::cli;
    const auto lues = LireOptions(argc, argv);
    if (const auto* erreur = std::get_if<ErreurUsage>(&lues)) {
        std::fprintf(stderr, "%s\nEssayez « vantrel-cli --help ».\n", erreur->message.c_str());
        return 2;
    }
    const OptionsCli& options = std::get<OptionsCli>(lues);
    if (options.aide) {
        std::fputs(TexteAide().c_str(), stdout);
        return 0;
    }
    if (options.ports) {
        const auto liste
            = ports::InventorierPorts(ports::RacineSysteme(), ports::Identite::DuProcessus(), options.peripheriques);
        const std::string rapport
            = options.json ? ports::JsonRapport(liste) : ports::TexteRapport(liste, options.peripheriques.empty());
        if (std::fputs(rapport.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
            std::perror("vantrel-cli: ports");
            return 1;
        }
        return 0;
    }
    if (!ValiderRequetes(options, [](const std::string& ligne) { std::fprintf(stderr, "%s\n", ligne.c_str()); }))
        return 2;

    QCoreApplication app(argc, argv);
    Session session(options, stdout, stderr);

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        std::perror("vantrel-cli: socketpair");
        return 2;
    }
    signalEcriture = fds[1];
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char octet;
        if (::read(fds[0], &octet, 1) == 1)
            session.Interrompre();
    });
    struct sigaction action {};
    action.sa_handler = signalRecu;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    return session.Executer();
}
