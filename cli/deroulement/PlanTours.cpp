#include "cli/deroulement/PlanTours.h"

#include <algorithm>

namespace vantrel::cli {

PlanTours::PlanTours(const std::vector<RequeteCli>& requetes, int places, Rythme rythme,
    std::optional<uint64_t> tours, UniteDuTour unite)
    : requetes_(requetes)
    , places_(static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(std::clamp(places, 1, 3)),
          rythme == Rythme::Chevauche ? std::size_t{3} : requetes.size())))
    , rythme_(rythme)
    , plafond_(rythme == Rythme::UneFois ? std::optional<uint64_t>(1) : tours)
    , unite_(std::move(unite))
{
    if (!requetes_.empty())
        commencer();
}

bool PlanTours::peutCommencer() const
{
    return !arrete_ && !interrompu_ && (!plafond_ || tours_ < *plafond_);
}

bool PlanTours::tourFini() const
{
    return prochaine_ >= requetes_.size() && enVol_ == 0;
}

void PlanTours::commencer()
{
    prochaine_ = 0;
    ++tours_;
}

std::optional<Demande> PlanTours::Suivante()
{
    if (interrompu_ || requetes_.empty() || enVol_ >= places_)
        return std::nullopt;
    if (rythme_ == Rythme::Cycle && echeanceEnAttente_ && tourFini()) {
        echeanceEnAttente_ = false;
        if (peutCommencer()) {
            commencer();
            ++enRetard_;
        }
    }
    if (prochaine_ >= requetes_.size()) {
        const bool suivant = rythme_ == Rythme::Enchaine || rythme_ == Rythme::Chevauche
            || (rythme_ == Rythme::ParTour && enVol_ == 0);
        if (!suivant || !peutCommencer())
            return std::nullopt;
        commencer();
    }
    ++enVol_;
    const std::size_t rang = prochaine_++;
    return Demande{&requetes_[rang], unite_(tours_), rang, tours_};
}

void PlanTours::Liberee(const Demande&)
{
    if (enVol_ > 0)
        --enVol_;
}

void PlanTours::Echeance()
{
    if (rythme_ != Rythme::Cycle || !peutCommencer())
        return;
    if (tourFini())
        commencer();
    else
        echeanceEnAttente_ = true;
}

void PlanTours::Arreter()
{
    arrete_ = true;
    echeanceEnAttente_ = false;
}

void PlanTours::Interrompre()
{
    interrompu_ = true;
    echeanceEnAttente_ = false;
}

bool PlanTours::Termine() const
{
    if (enVol_ > 0)
        return false;
    if (interrompu_ || requetes_.empty())
        return true;
    if (prochaine_ < requetes_.size())
        return false;
    // A cycle waits for its next tick; back to back and round by round, Suivante starts the next
    // round.
    return !peutCommencer();
}

std::optional<uint64_t> PlanTours::ToursEnRetard() const
{
    return rythme_ == Rythme::Cycle ? std::optional<uint64_t>(enRetard_) : std::nullopt;
}

} // namespace vantrel::cli
