#include "cli/deroulement/PlanBalayage.h"

#include "cli/protocole/Adresses.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli {

namespace {

// A gateway's word for a unit it cannot reach: no path to it (0A), or no answer from it (0B).
bool ExceptionPasserelle(const Resultat& r)
{
    return r.issue == Issue::Exception && r.exception && (*r.exception == 0x0A || *r.exception == 0x0B);
}

constexpr std::string_view kAbsentPasserelle = "absent derrière la passerelle";

} // namespace

PlanBalayage::PlanBalayage(std::unique_ptr<Plan> tours, std::size_t parUnite)
    : tours_(std::move(tours))
    , parUnite_(parUnite)
{}

std::optional<Demande> PlanBalayage::Suivante()
{
    std::optional<Demande> d = tours_->Suivante();
    if (d)
        ++enCours_[d->tour].donnees;
    return d;
}

std::optional<Resultat> PlanBalayage::Voir(const Demande& demande, Resultat r)
{
    const bool echo = r.issue == Issue::EchoLocalAbsent || r.issue == Issue::EchoLocalDifferent;
    // An identification cut short by a timeout still shows the objects it gathered.
    const bool repondu = r.Repondu() || !r.objets.empty();
    if (!repondu && !echo)
        return std::nullopt;
    if (!r.fin && r.registres.empty() && r.erreurs.empty())
        return std::nullopt;
    const auto unite = static_cast<std::size_t>(EntierDeTexteOu("0x" + demande.unite, 0) & 0xFF);
    if (ExceptionPasserelle(r)) {
        passerelle_.set(unite);
        std::string detail;
        for (const std::string& e : r.erreurs)
            detail += (detail.empty() ? "" : " ; ") + e;
        r.erreurs = {std::string(kAbsentPasserelle) + (detail.empty() ? "" : " : " + detail)};
    } else if (repondu) {
        trouves_.set(unite);
    }
    std::optional<Resultat> sortie = tours_->Voir(demande, std::move(r));
    if (sortie)
        enCours_[demande.tour].resultats.push_back(std::move(*sortie));
    return std::nullopt;
}

void PlanBalayage::Liberee(const Demande& demande)
{
    ++enCours_[demande.tour].liberees;
    tours_->Liberee(demande);
}

std::vector<Resultat> PlanBalayage::Retenus(bool fin)
{
    std::vector<Resultat> prets;
    // Nothing is awaited any more: a round cut short by an interruption is as done as it gets.
    const bool tout = fin || tours_->Termine();
    while (!enCours_.empty()) {
        Tour& t = enCours_.begin()->second;
        if (!tout && (t.donnees < parUnite_ || t.liberees < t.donnees))
            break;
        for (Resultat& r : t.resultats)
            prets.push_back(std::move(r));
        enCours_.erase(enCours_.begin());
    }
    return prets;
}

std::string PlanBalayage::LigneFin() const
{
    std::string ligne = LigneEsclavesTrouves(EsclavesTrouves());
    if (const int absents = AbsentsDerrierePasserelle(); absents > 0)
        ligne += "     Absents derrière la passerelle: " + std::to_string(absents);
    return ligne;
}

} // namespace vantrel::cli
