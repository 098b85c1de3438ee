/*
 * Runs several response deadlines on a single Qt timer. Each Delai turns the Timer calls into
 * changes on its entry in Echeances, and a restart goes through redemarrer, which arms the Qt
 * timer if needed. When that timer fires, reveiller calls OnTimer for each entry run out, then
 * arms it for the next.
 */
#include "cli/deroulement/DelaisReponse.h"

#include <algorithm>
#include <climits>

namespace vantrel::cli {

// Entry k's timer, with the Timer semantics: setting what it already has changes nothing.
class DelaisReponse::Delai final : public Timer {
public:
    Delai(DelaisReponse& delais, int k)
        : delais_(delais)
        , k_(k)
    {}

    bool Enabled() const override { return delais_.echeances_.EnCours(k_); }
    void SetEnabled(bool enabled) override
    {
        if (enabled == Enabled())
            return;
        if (enabled)
            delais_.redemarrer(k_);
        else
            delais_.echeances_.Arreter(k_);
    }
    uint32_t Interval() const override { return delais_.echeances_.Intervalle(k_); }
    void SetInterval(uint32_t milliseconds) override
    {
        // A new interval on a running timer counts again in full from now, not from the earlier
        // start.
        if (milliseconds == Interval())
            return;
        delais_.echeances_.FixerIntervalle(k_, milliseconds);
        if (Enabled())
            delais_.redemarrer(k_);
    }

private:
    DelaisReponse& delais_;
    int k_;
};

// The guard is kept by reference and must outlive this object. timers_ holds plain pointers to the
// objects delais_ owns.
DelaisReponse::DelaisReponse(
    uint32_t intervalleMs, const std::array<Echeance*, Echeances::kNombre>& echeances, const Guard& garde)
    : garde_(garde)
    , echeances_([] { return std::chrono::steady_clock::now(); }, echeances, intervalleMs)
{
    for (int k = 1; k <= Echeances::kNombre; ++k) {
        delais_[static_cast<size_t>(k - 1)] = std::make_unique<Delai>(*this, k);
        timers_[static_cast<size_t>(k - 1)] = delais_[static_cast<size_t>(k - 1)].get();
    }
    reveil_.setSingleShot(true);
    reveil_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reveil_, &QTimer::timeout, [this] { reveiller(); });
}

DelaisReponse::~DelaisReponse() = default;

void DelaisReponse::ToutArreter()
{
    echeances_.ToutArreter();
    reveil_.stop();
}

void DelaisReponse::redemarrer(int k)
{
    echeances_.Redemarrer(k);
    armer();
}

void DelaisReponse::armer()
{
    const std::optional<Echeances::Instant> reveil = echeances_.Reveil();
    if (!reveil)
        return;
    // Rounded up so that the wake-up does not come before the deadline: 2.3 ms left gives 3. A
    // deadline already past gives a negative count, raised to 0, and fires from the event loop.
    const auto reste = std::chrono::ceil<std::chrono::milliseconds>(*reveil - std::chrono::steady_clock::now()).count();
    reveil_.start(static_cast<int>(std::clamp<int64_t>(reste, 0, INT_MAX)));
}

void DelaisReponse::reveiller()
{
    echeances_.Reveille();
    // One instant serves the whole pass; a deadline restarted by a callback is counted from a
    // later reading of the clock.
    const Echeances::Instant maintenant = std::chrono::steady_clock::now();
    // Each timeout may stop or restart the others: the next is looked for after it.
    while (const std::optional<int> k = echeances_.Echue(maintenant)) {
        const Timer& timer = *timers_[static_cast<size_t>(*k - 1)];
        if (timer.OnTimer)
            garde_([&] { timer.OnTimer(); });
    }
    armer();
}

} // namespace vantrel::cli
