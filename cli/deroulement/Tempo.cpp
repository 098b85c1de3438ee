#include "cli/deroulement/Tempo.h"

#include "cli/protocole/TempsLigne.h"
#include "platform/PreciseTimer.h"

#include <algorithm>
#include <climits>
#include <utility>

#ifdef __linux__
#include <sched.h>
#endif

namespace vantrel::cli {

// 3.5 characters, or 1.75 ms at any speed above 19200 baud, where the characters are too short
// for a line to time.
std::chrono::microseconds Tempo::SilenceRtu(const ComSettings& serie)
{
    if (serie.baudRate <= 0 || serie.baudRate > 19200)
        return std::chrono::microseconds(1750);
    return std::chrono::microseconds(static_cast<int64_t>(3.5 * CaractereUs(serie) + 0.5));
}

double Tempo::CaractereUs(const ComSettings& serie)
{
    const double stop
        = serie.stopBits == ComSettings::StopBits::One ? 1.0 : serie.stopBits == ComSettings::StopBits::Two ? 2.0 : 1.5;
    return DureeCaractereUs(serie.baudRate, BitsParCaractere(serie.dataBits, serie.parity != ComSettings::Parity::None, stop));
}

PlanTours::Rythme Tempo::RythmeDe(const OptionsCli& options)
{
    // A scan over Modbus/TCP asks up to --in-flight units at once; on RTU, one at a time.
    if (options.scan)
        return options.tramageTcp() ? PlanTours::Rythme::Chevauche : PlanTours::Rythme::ParTour;
    if (options.cycleMs)
        return PlanTours::Rythme::Cycle;
    return options.tours || options.dureeS ? PlanTours::Rythme::Enchaine : PlanTours::Rythme::UneFois;
}

std::optional<uint64_t> Tempo::ToursDe(const OptionsCli& options)
{
    if (options.scan)
        return uint64_t{options.scan->dernier} - options.scan->premier + 1;
    return options.tours;
}

Tempo::Tempo(const OptionsCli& options, Plan& plan, const Guard& garde, std::function<void()> suite,
    std::function<void(int k)> diffusee)
    : options_(options)
    , plan_(plan)
    , garde_(garde)
    , suite_(std::move(suite))
    , diffusee_(std::move(diffusee))
{
    duree_.setSingleShot(true);
    duree_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&duree_, &QTimer::timeout, [this] {
        garde_([&] {
            dureeEcoulee_ = true;
            plan_.Arreter();
            suite_();
        });
    });
    for (int k = 1; k <= static_cast<int>(diffusion_.size()); ++k) {
        QTimer& t = diffusion_[static_cast<size_t>(k - 1)];
        t.setSingleShot(true);
        t.setTimerType(Qt::PreciseTimer);
        QObject::connect(&t, &QTimer::timeout, [this, k] {
            garde_([&] {
                diffusee_(k);
                suite_();
            });
        });
    }
    if (options_.cycleMs) {
        cycle_ = std::make_unique<PreciseTimer>();
        cycle_->SetInterval(*options_.cycleMs);
        cycle_->OnTimer = [this] {
            garde_([&] {
                plan_.Echeance();
                suite_();
            });
        };
    }
}

Tempo::~Tempo() = default;

void Tempo::Demarrer()
{
#ifdef __linux__
    // Back to back, throughput is what counts: as a batch task the program does not preempt
    // a slave on the same processor each time an answer comes in, so the slave answers
    // everything in flight and the program reads it all in one go and refills the places in
    // one write. The CPU per request falls by a third to a half; a cycle keeps the usual
    // policy, for its ticks must come on time; so does a policy the user chose (chrt).
    if (RythmeDe(options_) == PlanTours::Rythme::Enchaine && sched_getscheduler(0) == SCHED_OTHER) {
        const sched_param parametres{};
        sched_setscheduler(0, SCHED_BATCH, &parametres);
    }
#endif
    if (cycle_)
        cycle_->SetEnabled(true);
    if (options_.dureeS) {
        // At most 2,000,000 s (Options): within the timer's 31 bits of milliseconds.
        const double ms = *options_.dureeS * 1000.0 + 0.5;
        duree_.start(static_cast<int>(std::min<double>(ms, INT_MAX)));
    }
}

void Tempo::Suivre()
{
    if (cycle_ && plan_.DernierTour())
        cycle_->SetEnabled(false);
}

void Tempo::Diffusion(int k)
{
    diffusion_[static_cast<size_t>(k - 1)].start(kDelaiDiffusionMs);
}

void Tempo::Arreter()
{
    if (cycle_)
        cycle_->SetEnabled(false);
    duree_.stop();
    for (QTimer& t : diffusion_)
        t.stop();
}

} // namespace vantrel::cli
