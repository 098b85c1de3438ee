#include "cli/deroulement/PlanSuites.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

bool identification(const RequeteCli& r)
{
    return r.etendue && r.etendue->fonction == FonctionCli::Identification;
}

} // namespace

PlanSuites::PlanSuites(std::unique_ptr<Plan> dessous)
    : PlanDessus(std::move(dessous))
{}

PlanSuites::Chaine* PlanSuites::chaineDe(const Demande& demande)
{
    // One request of the command line in one round, to one unit: the same in every part.
    for (Chaine& c : chaines_) {
        if (c.origine.rang == demande.rang && c.origine.tour == demande.tour && c.origine.unite == demande.unite)
            return &c;
    }
    return nullptr;
}

std::optional<Demande> PlanSuites::Suivante()
{
    // A follow-up goes first: its identification is under way.
    for (Chaine& c : chaines_) {
        if (c.suivanteEnAttente) {
            c.suivanteEnAttente = false;
            Demande d = c.origine;
            d.requete = &c.requete;
            return d;
        }
    }
    return dessous_->Suivante();
}

std::optional<Resultat> PlanSuites::Voir(const Demande& demande, Resultat r)
{
    if (!demande.requete || !identification(*demande.requete))
        return dessous_->Voir(demande, std::move(r));
    Chaine* c = chaineDe(demande);
    // A line that leaves the exchange open: what was gathered waits for its end.
    if (!r.fin)
        return dessous_->Voir(c ? c->origine : demande, std::move(r));
    const bool partie = r.issue == Issue::Lecture && r.erreurs.empty();
    if (!c) {
        if (!partie || !r.suiteAnnoncee)
            return dessous_->Voir(demande, std::move(r));
        chaines_.push_back({demande, *demande.requete, {}, r.envoi});
        c = &chaines_.back();
    }
    if (partie) {
        const SuiteIdentification::Etape etape
            = c->suite.Apres({0, 0, r.suiteAnnoncee, r.objetSuivant, r.objets});
        if (etape.suivant) {
            c->requete.etendue->objet = *etape.suivant;
            c->suivanteEnAttente = true;
            return std::nullopt;
        }
    } else if (r.issue == Issue::Lecture) {
        // The last part, said at fault by its judge: its objects with the others'.
        c->suite.Apres({0, 0, false, 0, r.objets});
    }
    // The end of the identification: every object gathered, the latency from its first request.
    c->finie = true;
    r.objets = c->suite.Objets();
    if (!r.objets.empty() || r.issue == Issue::Lecture)
        r.ObjetsEnLignes();
    r.envoi = c->envoi;
    if (r.latenceUs && r.arrivee >= c->envoi)
        r.latenceUs
            = static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(r.arrivee - c->envoi).count());
    return dessous_->Voir(c->origine, std::move(r));
}

void PlanSuites::Liberee(const Demande& demande)
{
    Chaine* c = chaineDe(demande);
    if (!c) {
        dessous_->Liberee(demande);
        return;
    }
    if (!c->finie)
        return;
    const Demande origine = c->origine;
    chaines_.remove_if([&](const Chaine& x) { return &x == c; });
    dessous_->Liberee(origine);
}

bool PlanSuites::Termine() const
{
    return chaines_.empty() && dessous_->Termine();
}

} // namespace vantrel::cli
