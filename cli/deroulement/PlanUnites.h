#pragma once
// --unit 01,02,05: every round asks each listed unit, in order, every request of the command line
// (all of the first unit's, then the next unit's), over a plan of rounds that sees each request to
// each unit as a request of its own. The requests handed out are the command line's, each with its
// unit, so that the output names it. Standard C++ only.
#include "cli/deroulement/PlanDessus.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::cli {

class PlanUnites final : public PlanDessus {
public:
    // The plan below, made over `requetes` given once per unit.
    using Dessous = std::function<std::unique_ptr<Plan>(const std::vector<RequeteCli>& requetes)>;
    PlanUnites(const std::vector<RequeteCli>& requetes, std::vector<std::string> unites, const Dessous& dessous);

    std::optional<Demande> Suivante() override;
    std::optional<Resultat> Voir(const Demande& demande, Resultat resultat) override;
    void Liberee(const Demande& demande) override;

private:
    // The request below of a request handed out, and back.
    Demande dessous(const Demande& demande) const;

    const std::vector<RequeteCli>& requetes_;
    std::vector<std::string> unites_;
    // The command line's requests once per unit: the plan below's.
    std::vector<RequeteCli> parUnite_;
};

} // namespace vantrel::cli
