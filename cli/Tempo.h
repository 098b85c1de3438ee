#pragma once
// The clocks of the pacing: a tick of the cycle every --cycle milliseconds, the end of the
// rounds after --duration seconds, and, back to back, the scheduling policy of a batch task.
// Each moves the Cadence, then the run goes on (`suite`): it sends what the Cadence assigns.
#include "cli/Cadence.h"
#include "cli/Options.h"
#include "platform/Guard.h"

#include <QTimer>

#include <functional>
#include <memory>

namespace vantrel {
class PreciseTimer;
} // namespace vantrel

namespace vantrel::cli {

class Tempo {
public:
    // Once, back to back, or in a cycle, as the command line says.
    static Cadence::Rythme RythmeDe(const OptionsCli& options);

    Tempo(const OptionsCli& options, Cadence& cadence, const Guard& garde, std::function<void()> suite);
    ~Tempo();
    Tempo(const Tempo&) = delete;
    Tempo& operator=(const Tempo&) = delete;

    // The link is open: the clocks start.
    void Demarrer();
    // After each step: once no round can start any more, the cycle stops ticking.
    void Suivre();
    void Arreter();

private:
    const OptionsCli& options_;
    Cadence& cadence_;
    const Guard& garde_;
    std::function<void()> suite_;
    std::unique_ptr<PreciseTimer> cycle_;
    QTimer duree_;
};

} // namespace vantrel::cli
