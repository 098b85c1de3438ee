#pragma once
// The reads and writes of a register map by name (--map), over any plan: each answer to a read of
// the map becomes its entries' values (scaled, with their unit and raw registers), or each says
// why it has none (the read's error line); each outcome of a write of the map names its entry.
// The formats then write them (FormatNomme). Standard C++ only.
#include "cli/deroulement/PlanDessus.h"

#include <memory>

namespace vantrel::cli {

class PlanCarte final : public PlanDessus {
public:
    PlanCarte(std::unique_ptr<Plan> dessous, std::shared_ptr<const Carte> carte);

    std::optional<Resultat> Voir(const Demande& demande, Resultat resultat) override;

private:
    std::shared_ptr<const Carte> carte_;
};

} // namespace vantrel::cli
