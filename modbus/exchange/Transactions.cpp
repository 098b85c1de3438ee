#include "modbus/exchange/Transactions.h"

#include "modbus/session/Affichage.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel {

namespace {

bool entreeValide(const Etat& etat, int k)
{
    return k >= 1 && k <= static_cast<int>(etat.TransactionsEnCours.size());
}

// The report of a request that got no answer, as its timeout gives it.
void signalerSansReponse(Etat& etat, int k, bool modeSerie, VueModbus& vue)
{
    Transaction& entree = etat.TransactionsEnCours[static_cast<size_t>(k - 1)];
    ++etat.CompteurErreurs;
    if (k == 1 && modeSerie) {
        vue.AfficherCompteurs(Page::Modbus, TexteCompteurs(etat));
        vue.AjouterErreur(Page::Modbus, "Erreur Timeout");
        // The texts stay, so that a late answer is still decoded against them.
        entree.attendReponse = false;
    } else {
        vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
        vue.AjouterErreur(Page::ModbusTCP, "(" + entree.numero + ") Erreur Timeout");
        entree = Transaction{};
    }
}

} // namespace

void AvancerNumeroTransaction(Etat& etat)
{
    const uint32_t suivant = (static_cast<uint32_t>(StrToInt(etat.NumeroTransaction)) + 1) & 0xFFFF;
    etat.NumeroTransaction = "0x" + IntToHex(suivant, 4);
    ++etat.NombreQuestions;
}

void RequeteEnvoyee(Etat& etat, int k)
{
    if (entreeValide(etat, k))
        etat.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse = true;
}

void TimeoutReponse(Etat& etat, int k, bool modeSerie, VueModbus& vue)
{
    if (!entreeValide(etat, k))
        return;
    etat.TamponReception.clear();
    signalerSansReponse(etat, k, modeSerie, vue);
    vue.ArreterTimer(k);
}

void SignalerRequetesRemplacees(Etat& etat, int n, bool modeSerie, VueModbus& vue)
{
    const int dernier = std::min(n, static_cast<int>(etat.TransactionsEnCours.size()));
    for (int k = 1; k <= dernier; ++k)
        SignalerRequeteRemplacee(etat, k, modeSerie, vue);
}

void SignalerRequeteRemplacee(Etat& etat, int k, bool modeSerie, VueModbus& vue)
{
    if (!entreeValide(etat, k) || !etat.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse)
        return;
    signalerSansReponse(etat, k, modeSerie, vue);
    // Its timer guards nothing any more: a step whose send the link refuses does not start
    // it again, and it must not report the same request a second time.
    vue.ArreterTimer(k);
}

} // namespace vantrel
