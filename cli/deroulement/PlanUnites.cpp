#include "cli/deroulement/PlanUnites.h"

#include <algorithm>

namespace vantrel::cli {

PlanUnites::PlanUnites(const std::vector<RequeteCli>& requetes, std::vector<std::string> unites, const Dessous& dessous)
    : requetes_(requetes)
    , unites_(std::move(unites))
{
    parUnite_.reserve(requetes_.size() * unites_.size());
    for (std::size_t u = 0; u < unites_.size(); ++u)
        parUnite_.insert(parUnite_.end(), requetes_.begin(), requetes_.end());
    dessous_ = dessous(parUnite_);
}

std::optional<Demande> PlanUnites::Suivante()
{
    std::optional<Demande> d = dessous_->Suivante();
    if (!d || requetes_.empty())
        return d;
    const std::size_t n = requetes_.size();
    const std::size_t u = std::min(d->rang / n, unites_.size() - 1);
    d->unite = unites_[u];
    d->rang %= n;
    d->requete = &requetes_[d->rang];
    return d;
}

Demande PlanUnites::dessous(const Demande& demande) const
{
    Demande d = demande;
    const auto u = std::find(unites_.begin(), unites_.end(), demande.unite);
    const std::size_t rang = static_cast<std::size_t>(u - unites_.begin()) * requetes_.size() + demande.rang;
    if (u != unites_.end() && rang < parUnite_.size()) {
        d.rang = rang;
        d.requete = &parUnite_[rang];
    }
    return d;
}

std::optional<Resultat> PlanUnites::Voir(const Demande& demande, Resultat resultat)
{
    return dessous_->Voir(dessous(demande), std::move(resultat));
}

void PlanUnites::Liberee(const Demande& demande)
{
    dessous_->Liberee(dessous(demande));
}

} // namespace vantrel::cli
