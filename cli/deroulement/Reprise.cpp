#include "cli/deroulement/Reprise.h"

#include <algorithm>

namespace vantrel::cli {

void Reprise::Perdue(Horloge::time_point t)
{
    if (!perte_)
        perte_ = t;
}

std::chrono::seconds Reprise::Attente()
{
    const std::chrono::seconds attente = prochaine_;
    prochaine_ = std::min(prochaine_ * 2, kAttenteMax);
    return attente;
}

void Reprise::Retablie(Horloge::time_point t)
{
    if (!perte_)
        return;
    passe_ += PerteEnCours(t);
    perte_.reset();
    ++reconnexions_;
}

Reprise::Horloge::duration Reprise::PerteEnCours(Horloge::time_point t) const
{
    return perte_ && t > *perte_ ? t - *perte_ : Horloge::duration::zero();
}

Reprise::Horloge::duration Reprise::SansLiaisonEnTout(Horloge::time_point t) const
{
    return passe_ + PerteEnCours(t);
}

std::string Reprise::Ligne(Horloge::time_point t) const
{
    return "Reconnexions: " + std::to_string(reconnexions_) + "     Sans liaison: " + SecondesEnFrancais(SansLiaisonEnTout(t));
}

std::string SecondesEnFrancais(Reprise::Horloge::duration d)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    const long long dixiemes = (std::max<long long>(ms, 0) + 50) / 100;
    return std::to_string(dixiemes / 10) + "," + std::to_string(dixiemes % 10) + " s";
}

} // namespace vantrel::cli
