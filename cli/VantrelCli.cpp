// vantrel-cli: the window's Modbus requests, decoding and counters from a shell.
#include "cli/options/Options.h"
#include "cli/audit/CommandeAudit.h"
#include "cli/deroulement/Commandes.h"
#include "cli/deroulement/Session.h"
#include "cli/deroulement/Surveillance.h"
#include "cli/options/Validation.h"
#include "cli/protocole/Echappement.h"
#include "cli/sorties/FormatNomme.h"
#include "cli/sorties/Journal.h"
#include "cli/ports/InventairePorts.h"
#include "cli/ports/RapportPorts.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <langinfo.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A signal handler takes no context argument, so the socket end it writes to has to be a global.
// It stays -1 until main has created the pair.
int signalEcriture = -1;

// Only a write is safe in a signal handler: the event loop reads which signal came and ends
// the run as it asks.
void signalRecu(int signal)
{
    const char octet = static_cast<char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(signalEcriture, &octet, 1);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace vantrel::cli;
    // Once, before any text is shown: a device's text shows as UTF-8 only on a terminal whose
    // locale says it shows UTF-8 (LC_ALL, LC_CTYPE, LANG).
    std::setlocale(LC_CTYPE, "");
    ChoisirJeu(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? Jeu::Utf8 : Jeu::Ascii);

    // The messages before the run quote what was typed: never raw on the terminal.
    const auto message = [](const std::string& ligne) { std::fprintf(stderr, "%s\n", LigneSure(ligne).c_str()); };
    const auto lues = LireOptions(argc, argv);
    if (const auto* erreur = std::get_if<ErreurUsage>(&lues)) {
        message(erreur->message);
        std::fputs("Essayez « vantrel-cli --help ».\n", stderr);
        return 2;
    }
    const OptionsCli& options = std::get<OptionsCli>(lues);
    if (options.aide) {
        std::fputs(TexteAide().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("vantrel-cli %s\n", VANTREL_VERSION);
        return std::fflush(stdout) == 0 ? 0 : 1;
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
    // The audit's plan and format: what they read or make before the link opens may refuse.
    std::unique_ptr<Plan> plan;
    std::unique_ptr<Format> format;
    if (options.audit) {
        auto commande = audit::PreparerAudit(options, isatty(fileno(stderr)) ? stderr : nullptr, stderr);
        if (const auto* refus = std::get_if<std::string>(&commande)) {
            message(*refus);
            return 2;
        }
        plan = std::move(std::get<audit::CommandeAudit>(commande).plan);
        format = std::move(std::get<audit::CommandeAudit>(commande).format);
    } else if (!options.ecoute && !ValiderRequetes(options, message)) {
        return 2;
    }
    // What changes how the device answers from then on is said before anything goes out.
    for (const RequeteCli& requete : options.requetes) {
        if (const std::string avertissement = requete.etendue ? AvertissementEtendue(*requete.etendue) : "";
            !avertissement.empty())
            message("vantrel-cli: " + avertissement);
    }

    // A file size limit would kill the run at the log's first write past it; ignored, the write
    // fails and the log says so.
    std::signal(SIGXFSZ, SIG_IGN);
    std::shared_ptr<Journal> journal;
    if (!options.journal.empty()) {
        Rotation rotation;
        if (!options.rotation.empty()) {
            const auto lue = LireRotation(options.rotation);
            if (const auto* refus = std::get_if<Refus>(&lue)) {
                message("vantrel-cli: " + refus->message);
                return 2;
            }
            rotation = std::get<Rotation>(lue);
        }
        auto ouvert = Journal::Ouvrir(options.journal, FormatDuJournal(options)->Entete(), rotation);
        if (const auto* refus = std::get_if<Refus>(&ouvert)) {
            message("vantrel-cli: " + refus->message);
            return 2;
        }
        journal = std::move(std::get<std::unique_ptr<Journal>>(ouvert));
        while (const auto dit = journal->Message())
            message("vantrel-cli: " + *dit);
    }

    if (!plan && !options.ecoute) {
        plan = PlanDe(options, TramageDe(options).PlacesMax());
        format = FormatDeLaCommande(options, journal);
    }

    QCoreApplication app(argc, argv);
    // listen is a command of its own: no plan, no format, nothing sent.
    std::unique_ptr<Surveillance> surveillance;
    std::unique_ptr<Session> session;
    if (options.ecoute)
        surveillance = std::make_unique<Surveillance>(options, stdout, stderr);
    else
        session = std::make_unique<Session>(options, std::move(plan), std::move(format), stdout, stderr);

    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        std::perror("vantrel-cli: socketpair");
        return 2;
    }
    signalEcriture = fds[1];
    QSocketNotifier notifier(fds[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char octet;
        if (::read(fds[0], &octet, 1) != 1)
            return;
        if (surveillance)
            surveillance->Arreter();
        else if (octet == SIGTERM)
            session->Arreter();
        else
            session->Interrompre();
    });
    struct sigaction action {};
    action.sa_handler = signalRecu;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    if (surveillance)
        return surveillance->Executer();
    int statut = session->Executer();
    if (journal) {
        journal->Fermer();
        while (const auto dit = journal->Message())
            message("vantrel-cli: " + *dit);
        // As a trace that stops: the run went on, but what it was to keep is not all there.
        if (journal->Perdus() > 0 && statut == 0)
            statut = 1;
    }
    return statut;
}
