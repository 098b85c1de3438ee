#include "cli/deroulement/PlanCarte.h"

#include "cli/protocole/Json.h"

namespace vantrel::cli {

PlanCarte::PlanCarte(std::unique_ptr<Plan> dessous, std::shared_ptr<const Carte> carte)
    : PlanDessus(std::move(dessous))
    , carte_(std::move(carte))
{}

std::optional<Resultat> PlanCarte::Voir(const Demande& demande, Resultat resultat)
{
    std::optional<Resultat> r = dessous_->Voir(demande, std::move(resultat));
    if (!r || !demande.requete)
        return r;
    const RequeteCli& requete = *demande.requete;
    if (requete.ecritureCarte) {
        r->carte = carte_;
        r->entreeEcrite = requete.ecritureCarte->entree;
        return r;
    }
    // A line that leaves the exchange open (another function's answer) is no answer to the read.
    if (!requete.lectureCarte || !r->fin)
        return r;
    r->carte = carte_;
    if (r->issue == Issue::Lecture && r->erreurs.empty()) {
        r->valeursCarte = DecoderLecture(*carte_, *requete.lectureCarte, r->donnees);
        return r;
    }
    std::string pourquoi;
    for (const std::string& e : r->erreurs)
        pourquoi += (pourquoi.empty() ? "" : " ; ") + e;
    if (pourquoi.empty())
        pourquoi = MotIssue(r->issue);
    r->valeursCarte = EchecLecture(*carte_, *requete.lectureCarte, pourquoi);
    return r;
}

} // namespace vantrel::cli
