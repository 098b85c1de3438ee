/*
 * Builds the chain of plans for a run from the inside out. The innermost deals the requests in
 * rounds, directly or once per unit list through PlanUnites; the scan, follow-up and map plans
 * then each take ownership of the plan before them. The order of wrapping decides which plan sees
 * results already gathered by another.
 */
#include "cli/deroulement/Commandes.h"

#include "cli/deroulement/PlanBalayage.h"
#include "cli/deroulement/PlanCarte.h"
#include "cli/deroulement/PlanSuites.h"
#include "cli/deroulement/PlanTours.h"
#include "cli/deroulement/PlanUnites.h"
#include "cli/deroulement/Tempo.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli {

std::unique_ptr<Plan> PlanDe(const OptionsCli& options, int places)
{
    PlanTours::UniteDuTour unite = [u = options.unite](uint64_t) { return u; };
    if (options.scan) {
        // Round 1 gives the first unit: from 5, round 3 gives 5 + 3 - 1 = 7. Round 0 is raised to
        // 1 so that the subtraction cannot wrap.
        unite = [premier = options.scan->premier](uint64_t tour) {
            return EntierEnHexa(premier + std::max<uint64_t>(tour, 1) - 1, 2);
        };
    }
    const auto tours = [&](const std::vector<RequeteCli>& requetes) -> std::unique_ptr<Plan> {
        return std::make_unique<PlanTours>(requetes, std::min(options.enVol, places), Tempo::RythmeDe(options),
            Tempo::ToursDe(options), unite);
    };
    std::unique_ptr<Plan> plan = options.unites.size() > 1
        ? std::make_unique<PlanUnites>(options.requetes, options.unites, tours)
        : tours(options.requetes);
    // The scan sees an identification whole, as its follow-ups gathered it.
    if (options.scan)
        plan = std::make_unique<PlanBalayage>(std::move(plan), options.requetes.size());
    plan = std::make_unique<PlanSuites>(std::move(plan));
    if (options.carte)
        plan = std::make_unique<PlanCarte>(std::move(plan), options.carte);
    return plan;
}

} // namespace vantrel::cli
