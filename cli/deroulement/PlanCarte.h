#pragma once
// The reads and writes of a register map by name (--map), over any plan: each answer to a read of
// the map becomes its entries' values (scaled, with their unit and raw registers), or each says
// why it has none (the read's error line); each outcome of a write of the map names its entry.
// The formats then write them (FormatNomme). Standard C++ only.
#include "cli/deroulement/Plan.h"

#include <memory>

namespace vantrel::cli {

class PlanCarte final : public Plan {
public:
    PlanCarte(std::unique_ptr<Plan> dessous, std::shared_ptr<const Carte> carte);

    std::optional<Demande> Suivante() override { return dessous_->Suivante(); }
    std::optional<Resultat> Voir(const Demande& demande, Resultat resultat) override;
    void Liberee(const Demande& demande) override { dessous_->Liberee(demande); }
    bool Termine() const override { return dessous_->Termine(); }
    void Echeance() override { dessous_->Echeance(); }
    void Arreter() override { dessous_->Arreter(); }
    void Interrompre() override { dessous_->Interrompre(); }
    bool DernierTour() const override { return dessous_->DernierTour(); }
    std::optional<uint64_t> ToursEnRetard() const override { return dessous_->ToursEnRetard(); }
    std::string LigneFin() const override { return dessous_->LigneFin(); }
    std::optional<bool> Reussite() const override { return dessous_->Reussite(); }

private:
    std::unique_ptr<Plan> dessous_;
    std::shared_ptr<const Carte> carte_;
};

} // namespace vantrel::cli
