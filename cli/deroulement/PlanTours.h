#pragma once
// The requests of the command line in rounds: a round sends every request once, in order, each
// to the unit of its round. Requests wait for their answers in at most `places` places (three
// over Modbus/TCP, one over RTU, never more than there are requests); a freed place takes the
// next request, never the place of one still awaited.
//
// - UneFois: one round.
// - Enchaine: rounds back to back, each freed place taking the next request at once, from the
//   next round if the current one has gone out whole.
// - Cycle: a round starts at each tick, once the previous round has ended (every request
//   answered or timed out); a tick that finds it still running starts the next round as soon as
//   it ends, and that round is counted late. Ticks missed meanwhile do not pile up.
// - ParTour: rounds one after the other, each once the previous one has ended (a scan on RTU: a
//   round per unit, so that every request awaited is to the same unit).
// - Chevauche: rounds back to back as Enchaine, but every place is used, however few requests a
//   round has (a scan over Modbus/TCP: up to `places` units asked at once, each answer known by
//   its transaction identifier).
//
// Standard C++ only.
#include "cli/deroulement/Plan.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

class PlanTours : public Plan {
public:
    enum class Rythme { UneFois, Enchaine, Cycle, ParTour, Chevauche };
    // The unit of round n (from 1).
    using UniteDuTour = std::function<std::string(uint64_t tour)>;

    // The first round starts at once; `tours` caps the rounds (none: no cap).
    PlanTours(const std::vector<RequeteCli>& requetes, int places, Rythme rythme, std::optional<uint64_t> tours,
        UniteDuTour unite);

    std::optional<Demande> Suivante() override;
    void Liberee(const Demande& demande) override;
    bool Termine() const override;
    void Echeance() override;
    void Arreter() override;
    void Interrompre() override;
    bool DernierTour() const override { return !peutCommencer(); }
    std::optional<uint64_t> ToursEnRetard() const override;

    int Places() const { return places_; }
    uint64_t ToursCommences() const { return tours_; }

private:
    bool peutCommencer() const;
    bool tourFini() const;
    void commencer();

    const std::vector<RequeteCli>& requetes_;
    int places_;
    Rythme rythme_;
    std::optional<uint64_t> plafond_;
    UniteDuTour unite_;
    int enVol_ = 0;
    // Next request of the current round; the request count once it has gone out whole.
    std::size_t prochaine_ = 0;
    uint64_t tours_ = 0;
    uint64_t enRetard_ = 0;
    bool echeanceEnAttente_ = false;
    bool arrete_ = false;
    bool interrompu_ = false;
};

} // namespace vantrel::cli
