#pragma once
// What a run sends, and when: a plan. The session asks it for a request each time a place is
// free, hands it every outcome of its requests before the output has it, and gives each request
// back once its place is free again. So a plan that chooses its next request from the answers
// (a scan's rounds, a device identification's follow-ups, a bisection of an address range, an
// audit) needs nothing of the session but this. Standard C++ only.
#include "cli/deroulement/Vol.h"
#include "cli/sorties/Sortie.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

class Plan {
public:
    virtual ~Plan() = default;

    // The request to send now in a free place; none: nothing now (a round that waits for its
    // tick or for the end of the one in flight, a run that has given all).
    virtual std::optional<Demande> Suivante() = 0;
    // An outcome of one of its requests, just before the output: what the output writes of it,
    // changed if need be (the parts of a follow-up gathered), or none to write nothing.
    virtual std::optional<Resultat> Voir(const Demande& demande, Resultat resultat)
    {
        (void)demande;
        return resultat;
    }
    // Its request is done with: answered, given up, or a broadcast whose turnaround is over.
    virtual void Liberee(const Demande& demande) = 0;
    // Outcomes Voir held back (to write them in an order of its own), that the output may now
    // have, in their order; asked after each Liberee, and with `fin` once the run ends, when
    // nothing may stay held.
    virtual std::vector<Resultat> Retenus(bool fin)
    {
        (void)fin;
        return {};
    }
    // Nothing it gave is awaited and it gives nothing more.
    virtual bool Termine() const = 0;

    // The run's clocks and the user: a tick of the cycle; the end of --duration (the round under
    // way goes out to its end); an interruption (nothing more goes out).
    virtual void Echeance() {}
    virtual void Arreter() {}
    virtual void Interrompre() {}
    // No further round can start: the cycle may stop ticking.
    virtual bool DernierTour() const { return Termine(); }

    // For the end of the run: rounds that started late; a last line of its own ("Esclaves
    // trouvés: 3"); whether the run succeeded, when the plan says so rather than the error count.
    virtual std::optional<uint64_t> ToursEnRetard() const { return std::nullopt; }
    virtual std::string LigneFin() const { return {}; }
    virtual std::optional<bool> Reussite() const { return std::nullopt; }
    // The exit status, when the plan tells it whole (2: what it was to do could not be done).
    virtual std::optional<int> Statut() const { return std::nullopt; }

    // A plan that writes probes (Demande::sonde), one at a time in place 1: the bytes the link
    // reads are cut into frames for them, never decoded by the core, and each outcome carries
    // what came (Resultat::recuSonde).
    virtual bool Sondes() const { return false; }
    // It goes on when the link is lost: the probe in flight ends, and it may ask for a
    // reconnection (Sonde::Genre::Reconnexion). Otherwise the run ends.
    virtual bool SurvitPerte() const { return false; }
    // What a first Ctrl-C does to it, when it is not what it does to others (nothing more goes
    // out): said on the error output.
    virtual std::string LigneInterruption() const { return {}; }
    // When nothing is in flight and it gives nothing now: when to ask it again (a pause between
    // requests, a wait for a device to come back).
    virtual std::optional<std::chrono::steady_clock::time_point> Reveil() const { return std::nullopt; }
};

} // namespace vantrel::cli
