/*
 * Ties each outcome decoded from the link to the request that caused it, measures its latency and
 * passes one result to the output. Control goes through it in three steps: Envoyees notes the
 * transaction number and send time of each place just filled, Lecture stamps the arrival of bytes,
 * and AnnoncerIssue combines both. Lecture therefore has to run before the outcomes of that
 * reading are announced, or they would be timed against the previous one.
 */
#include "cli/Attribution.h"

#include "modbus/session/Annonce.h"

#include <QLoggingCategory>

#include <algorithm>

namespace vantrel::cli {

namespace {

Q_LOGGING_CATEGORY(lcCli, "vantrel.cli", QtInfoMsg)

} // namespace

Attribution::Attribution(const OptionsCli& options, Cadence& cadence, const ResponseTimers& timers, Sortie& sortie)
    : requetes_(options.requetes)
    , cadence_(cadence)
    , timers_(timers)
    , sortie_(sortie)
{
    // Built in the order of requetes_, so the index that EnVol returns serves for both lists.
    for (const RequeteCli& r : requetes_)
        descriptions_.push_back(
            {"0x" + std::string(CodeFonction(CommandeDe(r.champs.commande))), "0x" + r.champs.adresse});
}

void Attribution::Envoyees(const std::array<int, 3>& places, const Etat& etat)
{
    const Horloge::time_point maintenant = Horloge::now();
    for (size_t i = 0; i < places.size(); ++i) {
        // A negative entry means nothing left at that place: its earlier number and send time must
        // stay, as its answer may still be awaited.
        if (places[i] >= 0)
            places_[i] = {etat.TransactionsEnCours[i].numero, maintenant};
    }
}

void Attribution::Lecture()
{
    instantLecture_ = Horloge::now();
    if (sortie_.FormatDesResultats().Horodate())
        heureLecture_ = std::chrono::system_clock::now();
}

void Attribution::AnnoncerIssue(const IssueEchange& issue)
{
    const int k = issue.k;
    // Places count from 1 and the array from 0: k = 3 is places_[2].
    const size_t place = static_cast<size_t>(k - 1);
    if (issue.finEchange && k >= 1 && k <= static_cast<int>(timers_.size()))
        timers_[place]->SetEnabled(false);
    const bool reponse = issue.issue != Issue::Timeout && issue.issue != Issue::Remplacee;

    Resultat resultat;
    resultat.registres.assign(issue.lignes.begin(), issue.lignes.end());
    if (!issue.ligneErreur.empty())
        resultat.erreurs.emplace_back(issue.ligneErreur);
    const int requete = cadence_.EnVol(k);
    if (requete >= 0) {
        const Description& d = descriptions_[static_cast<size_t>(requete)];
        resultat.transaction = places_[place].numero;
        resultat.fonction = d.fonction;
        resultat.adresse = d.adresse;
    }
    const bool terminee = requete >= 0 && issue.finEchange;
    if (terminee) {
        if (reponse) {
            // Counted up to the reading, not up to now, so decoding and writing earlier results of
            // the same reading add nothing to the latency.
            const auto us
                = std::chrono::duration_cast<std::chrono::microseconds>(instantLecture_ - places_[place].envoi);
            resultat.latenceUs = static_cast<uint64_t>(std::max<int64_t>(0, us.count()));
            latences_.Ajouter(*resultat.latenceUs);
        }
        // Comes after the number, the send time and the request's index have been used, since the
        // place can then go to another request.
        cadence_.Liberer(k);
    }
    qCDebug(lcCli, "%s", trace(issue, requete, resultat.latenceUs).c_str());
    // A successful write has neither registers nor errors, and still goes to the output because it
    // is finished.
    if (!resultat.registres.empty() || !resultat.erreurs.empty() || terminee)
        sortie_.Ecrire(resultat, heure(reponse));
}

std::chrono::system_clock::time_point Attribution::heure(bool reponse) const
{
    if (!sortie_.FormatDesResultats().Horodate())
        return {};
    // A timeout or a replaced request has no reading of its own, so the present time stands for
    // it.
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
