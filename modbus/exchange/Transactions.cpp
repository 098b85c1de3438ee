#include "modbus/exchange/Transactions.h"

#include "modbus/session/Affichage.h"
#include "modbus/session/Annonce.h"
#include "modbus/session/AttenteTCP.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel {

namespace {

bool entreeValide(const Etat& etat, int k)
{
    return k >= 1 && k <= static_cast<int>(etat.TransactionsEnCours.size());
}

// The report of a request that got no answer, as its timeout gives it (or with the line
// given), then its announcement.
void signalerSansReponse(Etat& etat, int k, Issue issue, VueModbus& vue, std::string_view autreLigne = {})
{
    ++etat.CompteurErreurs;
    if (k == 1 && EnModeSerie(etat)) {
        const std::string ligne = autreLigne.empty() ? "Erreur Timeout" : std::string(autreLigne);
        vue.AfficherCompteurs(Page::Modbus, TexteCompteurs(etat));
        vue.AjouterErreur(Page::Modbus, ligne);
        // The texts stay, so that a late answer is still decoded against them.
        Annoncer(etat, vue, {.page = Page::Modbus, .k = k, .issue = issue, .ligneErreur = ligne}, Suite::Termine);
    } else {
        const std::string ligne = autreLigne.empty()
            ? "(" + etat.TransactionsEnCours[static_cast<size_t>(k - 1)].numero + ") Erreur Timeout"
            : std::string(autreLigne);
        vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
        vue.AjouterErreur(Page::ModbusTCP, ligne);
        Annoncer(etat, vue, {.page = Page::ModbusTCP, .k = k, .issue = issue, .ligneErreur = ligne}, Suite::Libere);
    }
}

} // namespace

void AvancerNumeroTransaction(Etat& etat)
{
    const uint32_t suivant = (static_cast<uint32_t>(EntierDeTexte(etat.NumeroTransaction)) + 1) & 0xFFFF;
    etat.NumeroTransaction = "0x" + EntierEnHexa(suivant, 4);
    ++etat.NombreQuestions;
}

void RequeteEnvoyee(Etat& etat, int k)
{
    if (entreeValide(etat, k))
        etat.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse = true;
}

void TimeoutReponse(Etat& etat, int k, VueModbus& vue, std::string_view ligne, Issue issue)
{
    if (!entreeValide(etat, k))
        return;
    const bool serie = k == 1 && EnModeSerie(etat);
    // The serial page awaits one answer: what it holds is that answer's, or nobody's. Over
    // Modbus/TCP the other entries' answers may be half received: they stay.
    if (serie)
        etat.TamponReception.clear();
    signalerSansReponse(etat, k, issue, vue, ligne);
    if (!serie)
        GarderReponsesEnAttente(etat);
}

void SignalerRequetesRemplacees(Etat& etat, int n, VueModbus& vue)
{
    const int dernier = std::min(n, static_cast<int>(etat.TransactionsEnCours.size()));
    for (int k = 1; k <= dernier; ++k)
        SignalerRequeteRemplacee(etat, k, vue);
}

void SignalerRequeteRemplacee(Etat& etat, int k, VueModbus& vue)
{
    // Announced as ended, its timer guards nothing any more: a step whose send the link
    // refuses does not start it again, and it must not report the same request a second time.
    if (entreeValide(etat, k) && etat.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse)
        signalerSansReponse(etat, k, Issue::Remplacee, vue);
}

} // namespace vantrel
