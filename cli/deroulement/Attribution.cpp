#include "cli/deroulement/Attribution.h"

#include "cli/fil/EchoLocal.h"
#include "cli/protocole/Identification.h"
#include "modbus/session/Annonce.h"
#include "modbus/text/Texte.h"

#include <QLoggingCategory>

#include <algorithm>

namespace vantrel::cli {

namespace {

Q_LOGGING_CATEGORY(lcCli, "vantrel.cli", QtInfoMsg)

} // namespace

Attribution::Attribution(
    const OptionsCli& options, Etat& etat, Cadence& cadence, const ResponseTimers& timers, Sortie& sortie)
    : requetes_(options.requetes)
    , options_(options)
    , etat_(etat)
    , cadence_(cadence)
    , timers_(timers)
    , sortie_(sortie)
{
    for (const RequeteCli& r : requetes_) {
        Description d;
        if (r.etendue) {
            d.code = static_cast<int>(r.etendue->fonction);
            if (!r.etendue->adresse.empty())
                d.adresse = "0x" + r.etendue->adresse;
        } else {
            const Commande commande = CommandeDe(r.champs.commande);
            d.code = StrToIntDef("0x" + std::string(CodeFonction(commande)), 0);
            d.adresse = "0x" + r.champs.adresse;
            if (commande == Commande::Lecture03 || commande == Commande::Lecture04
                || commande == Commande::LectureEcriture23) {
                d.registres = true;
                d.premierRegistre = static_cast<uint32_t>(StrToIntDef(d.adresse, 0));
            }
        }
        d.fonction = "0x" + IntToHex(static_cast<uint64_t>(d.code), 2);
        descriptions_.push_back(std::move(d));
    }
}

void Attribution::Envoyees(const std::array<int, 3>& places, const Etat& etat, const std::string& unite)
{
    const Horloge::time_point maintenant = Horloge::now();
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i] >= 0)
            places_[i] = {etat.TransactionsEnCours[i].numero, maintenant, unite};
    }
}

void Attribution::Relance(int k, const std::string& numero)
{
    if (k >= 1 && k <= static_cast<int>(places_.size()))
        places_[static_cast<size_t>(k - 1)].numero = numero;
}

void Attribution::Lecture()
{
    instantLecture_ = Horloge::now();
    if (sortie_.FormatDesResultats().Horodate())
        heureLecture_ = std::chrono::system_clock::now();
}

void Attribution::contenu(const IssueEchange& issue, int requete, Resultat& resultat)
{
    const std::optional<DetailReponse> detail = std::exchange(detail_, std::nullopt);
    if (detail && detail->objets) {
        for (const ObjetIdentification& o : *detail->objets)
            resultat.registres.push_back(LigneObjet(o));
        resultat.identification = IdentificationJson(*detail->objets);
        return;
    }
    if (detail && detail->valeurs)
        resultat.valeurs = *detail->valeurs;
    const Description* d = requete >= 0 ? &descriptions_[static_cast<size_t>(requete)] : nullptr;
    const bool typees = options_.type != TypeValeur::Hexa || sortie_.FormatDesResultats().Valeurs();
    if (issue.registres.empty() || !d || !d->registres || !typees) {
        resultat.registres.assign(issue.lignes.begin(), issue.lignes.end());
        return;
    }
    ValeursLues lues = DecoderValeurs(d->premierRegistre, issue.registres, options_.type, options_.ordre);
    // hex keeps the core's lines exactly; a type writes its own; a format of values needs none.
    if (!sortie_.FormatDesResultats().Valeurs()) {
        if (options_.type == TypeValeur::Hexa) {
            resultat.registres.assign(issue.lignes.begin(), issue.lignes.end());
        } else {
            resultat.registres.reserve(lues.valeurs.size());
            for (const ValeurLue& v : lues.valeurs)
                resultat.registres.push_back(LigneValeur(v));
        }
    }
    resultat.valeurs = std::move(lues.valeurs);
    // A device that answered fewer registers than a value takes: said and counted.
    if (!lues.erreur.empty()) {
        ++etat_.CompteurErreurs;
        resultat.erreurs.push_back(std::move(lues.erreur));
    }
}

void Attribution::AnnoncerIssue(const IssueEchange& issue)
{
    const int k = issue.k;
    const size_t place = static_cast<size_t>(k - 1);
    if (issue.finEchange && k >= 1 && k <= static_cast<int>(timers_.size()))
        timers_[place]->SetEnabled(false);
    const bool reponse = issue.issue != Issue::Timeout && issue.issue != Issue::Remplacee;

    Resultat resultat;
    const int requete = cadence_.EnVol(k);
    contenu(issue, requete, resultat);
    if (!issue.ligneErreur.empty())
        resultat.erreurs.emplace_back(issue.ligneErreur);
    resultat.unite = requete >= 0 ? places_[place].unite : options_.unite;
    if (requete >= 0) {
        const Description& d = descriptions_[static_cast<size_t>(requete)];
        resultat.transaction = places_[place].numero;
        resultat.fonction = d.fonction;
        resultat.adresse = d.adresse;
        resultat.codeFonction = d.code;
        resultat.mot = requetes_[static_cast<size_t>(requete)].mot;
    }
    const bool terminee = requete >= 0 && issue.finEchange;
    if (terminee) {
        if (reponse) {
            const auto us
                = std::chrono::duration_cast<std::chrono::microseconds>(instantLecture_ - places_[place].envoi);
            resultat.latenceUs = static_cast<uint64_t>(std::max<int64_t>(0, us.count()));
            latences_.Ajouter(*resultat.latenceUs);
        }
        cadence_.Liberer(k);
    }
    qCDebug(lcCli, "%s", trace(issue, requete, resultat.latenceUs).c_str());
    if (SurIssue)
        SurIssue(issue, resultat);
    if (options_.scan) {
        // A unit that does not answer is not there: no line. One that answers in any way is. An
        // echo missing or wrong is the line's fault, not the unit's: said, the unit not found.
        const bool echo
            = issue.ligneErreur == fil::EchoLocal::kAbsent || issue.ligneErreur == fil::EchoLocal::kDifferent;
        if (requete < 0 || (!reponse && !echo))
            return;
        if (reponse)
            trouves_.set(static_cast<size_t>(StrToIntDef("0x" + resultat.unite, 0) & 0xFF));
    }
    if (!resultat.registres.empty() || !resultat.erreurs.empty() || terminee)
        sortie_.Ecrire(resultat, heure(reponse));
}

std::chrono::system_clock::time_point Attribution::heure(bool reponse) const
{
    if (!sortie_.FormatDesResultats().Horodate())
        return {};
    return reponse ? heureLecture_ : std::chrono::system_clock::now();
}

std::string Attribution::trace(const IssueEchange& issue, int requete, std::optional<uint64_t> latenceUs) const
{
    std::string texte = DecrireIssue(issue);
    if (requete >= 0)
        texte += " | request " + std::to_string(requete + 1) + ": " + requetes_[static_cast<size_t>(requete)].texte;
    if (latenceUs)
        texte += " | " + std::to_string(*latenceUs) + " µs";
    return texte;
}

} // namespace vantrel::cli
