#pragma once
// The clocks of the pacing: a tick of the cycle every --cycle milliseconds, the end of the
// rounds after --duration seconds, the turnaround delay after a broadcast, and, back to back,
// the scheduling policy of a batch task.
// Each tells the plan, then the run goes on (`suite`): it sends what the plan gives.
#include "cli/deroulement/Plan.h"
#include "cli/deroulement/PlanTours.h"
#include "cli/options/Options.h"
#include "platform/Guard.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vantrel {
class PreciseTimer;
} // namespace vantrel

namespace vantrel::cli {

class Tempo {
public:
    // Once, back to back, in a cycle, or round by round for a scan, as the command line says.
    static PlanTours::Rythme RythmeDe(const OptionsCli& options);
    // The rounds a run makes at most: a scan makes one per unit.
    static std::optional<uint64_t> ToursDe(const OptionsCli& options);
    // The silence that separates RTU frames on this line.
    static std::chrono::microseconds SilenceRtu(const ComSettings& serie);

    // `diffusee`: a broadcast's turnaround is over.
    Tempo(const OptionsCli& options, Plan& plan, const Guard& garde, std::function<void()> suite,
        std::function<void()> diffusee);
    ~Tempo();
    Tempo(const Tempo&) = delete;
    Tempo& operator=(const Tempo&) = delete;

    // The link is open: the clocks start.
    void Demarrer();
    // After each step: once no round can start any more, the cycle stops ticking.
    void Suivre();
    // A broadcast went out in place 1: no answer comes, the place is freed once the slaves have
    // had the turnaround delay to carry it out.
    void Diffusion();
    void Arreter();

private:
    const OptionsCli& options_;
    Plan& plan_;
    const Guard& garde_;
    std::function<void()> suite_;
    std::function<void()> diffusee_;
    std::unique_ptr<PreciseTimer> cycle_;
    QTimer duree_;
    QTimer diffusion_;
};

} // namespace vantrel::cli
