/*
 * Holds the response timeouts of three places as instants in records owned elsewhere, which must
 * outlive this object because it keeps pointers to them. Restarting or stopping one touches its
 * record alone; the single wake-up is a separate instant, compared with the records when the owner
 * asks. The owner's cycle is Reveil to arm, Reveille once woken, Echue until it returns none, then
 * Reveil again.
 */
#include "cli/deroulement/Echeances.h"

#include <utility>

namespace vantrel::cli {

Echeances::Echeances(Horloge horloge, const std::array<Echeance*, kNombre>& echeances, uint32_t intervalleMs)
    : horloge_(std::move(horloge))
    , echeances_(echeances)
{
    for (Echeance* e : echeances_)
        *e = Echeance{false, std::nullopt, intervalleMs};
}

Echeance* Echeances::echeance(int k)
{
    return k >= 1 && k <= kNombre ? echeances_[static_cast<size_t>(k - 1)] : nullptr;
}

const Echeance* Echeances::echeance(int k) const
{
    return k >= 1 && k <= kNombre ? echeances_[static_cast<size_t>(k - 1)] : nullptr;
}

void Echeances::Redemarrer(int k)
{
    if (Echeance* e = echeance(k)) {
        e->enCours = true;
        // With an interval of 0 the deadline counts as running but has no instant, so EnCours says
        // true while Prochaine and Echue pass over it.
        e->instant = e->intervalleMs > 0 ? std::optional(horloge_() + std::chrono::milliseconds(e->intervalleMs))
                                         : std::nullopt;
    }
}

void Echeances::Arreter(int k)
{
    if (Echeance* e = echeance(k)) {
        e->enCours = false;
        e->instant.reset();
    }
}

void Echeances::ToutArreter()
{
    for (int k = 1; k <= kNombre; ++k)
        Arreter(k);
    reveil_.reset();
}

bool Echeances::EnCours(int k) const
{
    const Echeance* e = echeance(k);
    return e && e->enCours;
}

void Echeances::FixerIntervalle(int k, uint32_t intervalleMs)
{
    if (Echeance* e = echeance(k))
        e->intervalleMs = intervalleMs;
}

uint32_t Echeances::Intervalle(int k) const
{
    const Echeance* e = echeance(k);
    return e ? e->intervalleMs : 0;
}

std::optional<Echeances::Instant> Echeances::Prochaine() const
{
    std::optional<Instant> prochaine;
    for (const Echeance* e : echeances_) {
        if (e->enCours && e->instant && (!prochaine || *e->instant < *prochaine))
            prochaine = e->instant;
    }
    return prochaine;
}

std::optional<Echeances::Instant> Echeances::Reveil()
{
    const std::optional<Instant> prochaine = Prochaine();
    // With a wake-up set at 500 ms and the earliest deadline at 800, nothing changes; after
    // Reveille, the same call returns 800.
    if (!prochaine || (reveil_ && *reveil_ <= *prochaine))
        return std::nullopt;
    reveil_ = prochaine;
    return prochaine;
}

void Echeances::Reveille()
{
    reveil_.reset();
}

std::optional<int> Echeances::Echue(Instant t)
{
    for (int k = 1; k <= kNombre; ++k) {
        const Echeance& e = *echeances_[static_cast<size_t>(k - 1)];
        if (e.enCours && e.instant && *e.instant <= t) {
            // Stopping it here lets a caller loop until none is left.
            Arreter(k);
            return k;
        }
    }
    return std::nullopt;
}

} // namespace vantrel::cli
