#pragma once
// A scan, over the rounds of its units: a unit that does not answer is not there, and writes no
// line; one that answers in any way is found. An echo missing or wrong is the line's fault, not
// the unit's: said, the unit not found. The run succeeds when one unit at least was found, and
// ends with their count.
#include "cli/deroulement/Plan.h"

#include <bitset>
#include <memory>

namespace vantrel::cli {

class PlanBalayage final : public Plan {
public:
    explicit PlanBalayage(std::unique_ptr<Plan> tours);

    std::optional<Demande> Suivante() override { return tours_->Suivante(); }
    std::optional<Resultat> Voir(const Demande& demande, Resultat resultat) override;
    void Liberee(const Demande& demande) override { tours_->Liberee(demande); }
    bool Termine() const override { return tours_->Termine(); }
    void Echeance() override { tours_->Echeance(); }
    void Arreter() override { tours_->Arreter(); }
    void Interrompre() override { tours_->Interrompre(); }
    bool DernierTour() const override { return tours_->DernierTour(); }
    std::optional<uint64_t> ToursEnRetard() const override { return tours_->ToursEnRetard(); }
    std::string LigneFin() const override;
    std::optional<bool> Reussite() const override { return trouves_.any(); }

    int EsclavesTrouves() const { return static_cast<int>(trouves_.count()); }

private:
    std::unique_ptr<Plan> tours_;
    std::bitset<256> trouves_;
};

} // namespace vantrel::cli
