#pragma once
// When each request of vantrel-cli goes out. A round sends every request once, in order.
// Requests wait for their answers in places 1 to 3 (the pending entries and response timers
// of the core): three over Modbus/TCP, one over RTU, never more than there are requests.
// A freed place takes the next request; it never takes the place of a request still awaited.
//
// - UneFois: one round.
// - Enchaine: rounds back to back, each freed place taking the next request at once, from
//   the next round if the current one has gone out whole.
// - Cycle: a round starts at each tick, once the previous round has ended (every request
//   answered or timed out); a tick that finds it still running starts the next round as soon
//   as it ends, and that round is counted late. Ticks missed meanwhile do not pile up.
// - ParTour: rounds one after the other, each once the previous one has ended (a scan: a round
//   per unit, so that every request awaited is to the same unit).
//
// Standard C++ only; the session feeds it the events and sends what Remplir assigns.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace vantrel::cli {

class Cadence {
public:
    enum class Rythme { UneFois, Enchaine, Cycle, ParTour };

    // The first round starts at once; `tours` caps the rounds (none: no cap).
    Cadence(size_t requetes, int places, Rythme rythme, std::optional<uint64_t> tours);

    // For each place, in order 1 to 3, the request (index in the command line) that takes
    // it now, or -1; marks them in flight.
    std::array<int, 3> Remplir();
    // The exchange in place k (1 to 3) ended: answered or timed out.
    void Liberer(int k);
    // A tick of the cycle fell due.
    void Echeance();
    // No round starts any more; the one under way goes out to its end.
    void Arreter();
    // Nothing goes out any more.
    void Interrompre();

    // Nothing in flight, and nothing will go out any more.
    bool Termine() const;
    // The request in place k, or -1.
    int EnVol(int k) const { return enVol_[static_cast<size_t>(k - 1)]; }
    int Places() const { return places_; }
    uint64_t ToursCommences() const { return tours_; }
    uint64_t ToursEnRetard() const { return enRetard_; }
    // No further round can start (the cap is reached or the run was stopped).
    bool DernierTour() const { return !peutCommencer(); }

private:
    bool peutCommencer() const;
    bool tourFini() const;
    void commencer();
    bool rienEnVol() const;

    size_t requetes_;
    int places_;
    Rythme rythme_;
    std::optional<uint64_t> plafond_;
    std::array<int, 3> enVol_{-1, -1, -1};
    // Next request of the current round; requetes_ once it has gone out whole.
    size_t prochaine_ = 0;
    uint64_t tours_ = 0;
    uint64_t enRetard_ = 0;
    bool echeanceEnAttente_ = false;
    bool arrete_ = false;
    bool interrompu_ = false;
};

} // namespace vantrel::cli
