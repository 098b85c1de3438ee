#pragma once
// A scan, over the rounds of its units: a unit that does not answer is not there, and writes no
// line; one that answers in any way is found, but for a gateway's exceptions 0A and 0B, which say
// the unit behind it cannot be reached: its line says it is absent behind the gateway. An echo
// missing or wrong is the line's fault, not the unit's: said, the unit not found. The run
// succeeds when one unit at least was found, and ends with their count.
// Over Modbus/TCP several units are asked at once (the rounds overlap); what they give is
// written in the order of the units all the same: the lines of a unit wait until every unit
// before it is done with.
#include "cli/deroulement/Plan.h"

#include <bitset>
#include <cstddef>
#include <map>
#include <memory>
#include <vector>

namespace vantrel::cli {

class PlanBalayage final : public Plan {
public:
    // `parUnite`: the requests each unit is asked, its round.
    PlanBalayage(std::unique_ptr<Plan> tours, std::size_t parUnite);

    std::optional<Demande> Suivante() override;
    std::optional<Resultat> Voir(const Demande& demande, Resultat resultat) override;
    void Liberee(const Demande& demande) override;
    std::vector<Resultat> Retenus(bool fin) override;
    bool Termine() const override { return tours_->Termine(); }
    void Echeance() override { tours_->Echeance(); }
    void Arreter() override { tours_->Arreter(); }
    void Interrompre() override { tours_->Interrompre(); }
    bool DernierTour() const override { return tours_->DernierTour(); }
    std::optional<uint64_t> ToursEnRetard() const override { return tours_->ToursEnRetard(); }
    std::string LigneFin() const override;
    std::optional<bool> Reussite() const override { return trouves_.any(); }

    int EsclavesTrouves() const { return static_cast<int>(trouves_.count()); }
    // Units a gateway said it could not reach, and that nothing else showed there.
    int AbsentsDerrierePasserelle() const { return static_cast<int>((passerelle_ & ~trouves_).count()); }

private:
    // A unit's round: its requests given and done with, what it writes.
    struct Tour {
        std::size_t donnees = 0;
        std::size_t liberees = 0;
        std::vector<Resultat> resultats;
    };

    std::unique_ptr<Plan> tours_;
    std::size_t parUnite_;
    // The rounds not written yet, from the lowest.
    std::map<uint64_t, Tour> enCours_;
    std::bitset<256> trouves_;
    std::bitset<256> passerelle_;
};

} // namespace vantrel::cli
