#pragma once
// A plan over another: everything it does not change goes to the plan below. Standard C++ only.
#include "cli/deroulement/Plan.h"

#include <memory>

namespace vantrel::cli {

class PlanDessus : public Plan {
public:
    std::optional<Demande> Suivante() override { return dessous_->Suivante(); }
    std::optional<Resultat> Voir(const Demande& demande, Resultat resultat) override
    {
        return dessous_->Voir(demande, std::move(resultat));
    }
    void Liberee(const Demande& demande) override { dessous_->Liberee(demande); }
    std::vector<Resultat> Retenus(bool fin) override { return dessous_->Retenus(fin); }
    bool Termine() const override { return dessous_->Termine(); }
    void Echeance() override { dessous_->Echeance(); }
    void Arreter() override { dessous_->Arreter(); }
    void Interrompre() override { dessous_->Interrompre(); }
    bool DernierTour() const override { return dessous_->DernierTour(); }
    std::optional<uint64_t> ToursEnRetard() const override { return dessous_->ToursEnRetard(); }
    std::string LigneFin() const override { return dessous_->LigneFin(); }
    std::optional<bool> Reussite() const override { return dessous_->Reussite(); }

protected:
    explicit PlanDessus(std::unique_ptr<Plan> dessous = nullptr)
        : dessous_(std::move(dessous))
    {}
    std::unique_ptr<Plan> dessous_;
};

} // namespace vantrel::cli
