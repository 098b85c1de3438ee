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

#include <array>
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
    // A character's time on it, in microseconds.
    static double CaractereUs(const ComSettings& serie);

    // `diffusee`: the turnaround of a broadcast, or of a request no device answers, in place k is
    // over.
    Tempo(const OptionsCli& options, Plan& plan, const Guard& garde, std::function<void()> suite,
        std::function<void(int k)> diffusee);
    ~Tempo();
    Tempo(const Tempo&) = delete;
    Tempo& operator=(const Tempo&) = delete;

    // The link is open: the clocks start.
    void Demarrer();
    // After each step: once no round can start any more, the cycle stops ticking.
    void Suivre();
    // A broadcast went out in place k (1 on RTU), or a request no device answers: no answer
    // comes, the place is freed once the slaves have had the turnaround delay to carry it out.
    void Diffusion(int k = 1);
    void Arreter();
    // --duration is over.
    bool DureeEcoulee() const { return dureeEcoulee_; }

private:
    const OptionsCli& options_;
    Plan& plan_;
    const Guard& garde_;
    std::function<void()> suite_;
    std::function<void(int k)> diffusee_;
    std::unique_ptr<PreciseTimer> cycle_;
    QTimer duree_;
    // One per place: over Modbus/TCP two may be under way at once.
    std::array<QTimer, 3> diffusion_;
    bool dureeEcoulee_ = false;
};

} // namespace vantrel::cli
