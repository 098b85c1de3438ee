#include "modbus/exchange/Envoi.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/request/Construction.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

// Runs a validation. A quantity that is no integer ends it with the conversion error: the
// step ends then as after a failed check.
template <class F> bool valider(const Signalements& signalements, F&& verifier)
{
    try {
        return verifier();
    } catch (const ErreurConversion& e) {
        signalements.conversion(e.what());
        return false;
    }
}

// Entries are numbered from 1 and the array from 0. The index is not checked, so k must name an
// existing entry.
Transaction& entree(Etat& etat, int k)
{
    return etat.TransactionsEnCours[static_cast<size_t>(k - 1)];
}

} // namespace

Envoi EnvoyerFormulaireModbus(Etat& etat, const FormulaireModbus& formulaire, const Signalements& signalements,
    VueModbus& vue, Emetteur& emetteur)
{
    if (!valider(signalements, [&] {
            return VerifierTrameModbus(formulaire.adresseEsclave, formulaire.trame, signalements.verification);
        }))
        return Envoi::Invalide;
    return EmettreTrameModbus(etat, formulaire.adresseEsclave, formulaire.trame, vue, emetteur);
}

Envoi EnvoyerFormulaireModbusTCP(Etat& etat, const FormulaireModbusTCP& formulaire, const Signalements& signalements,
    VueModbus& vue, Emetteur& emetteur)
{
    if (!valider(signalements, [&] {
            return VerifierTramesModbusTCP(
                formulaire.adresseEsclave, formulaire.nombreTrames, formulaire.trames, signalements.verification);
        }))
        return Envoi::Invalide;
    // The validation has read the same count without error.
    const int actives = NombreTramesActives(formulaire.nombreTrames);
    // A null pointer marks a frame not sent: a count of 2 sets the first two and leaves entry 3
    // untouched. The others point into formulaire, which lives through the call.
    std::array<const ChampsTrame*, 3> trames{};
    for (int n = 1; n <= actives; ++n)
        trames[static_cast<size_t>(n - 1)] = &formulaire.trames[static_cast<size_t>(n - 1)];
    return EmettreTramesModbusTCP(etat, formulaire.adresseEsclave, trames, vue, emetteur);
}

Envoi EmettreTrameModbus(
    Etat& etat, std::string_view adresseEsclave, const ChampsTrame& trame, VueModbus& vue, Emetteur& emetteur)
{
    const std::string requete = ConstruireTrameModbus(adresseEsclave, trame);
    // Must precede the write to entry 1 below, which replaces the old request and sets its waiting
    // flag to false, leaving nothing to report.
    SignalerRequeteRemplacee(etat, 1, vue);
    AvancerNumeroTransaction(etat);
    entree(etat, 1) = {etat.NumeroTransaction, requete, false, Page::Modbus};
    if (!emetteur.EnvoyerHexa(requete))
        return Envoi::Refuse;
    RequeteEnvoyee(etat, 1);
    emetteur.RedemarrerTimer(1);
    return Envoi::Envoye;
}

Envoi EmettreTramesModbusTCP(Etat& etat, std::string_view unite, const std::array<const ChampsTrame*, 3>& trames,
    VueModbus& vue, Emetteur& emetteur)
{
    for (int k = 1; k <= 3; ++k) {
        if (trames[static_cast<size_t>(k - 1)])
            SignalerRequeteRemplacee(etat, k, vue);
    }
    bool refuse = false;
    std::array<int, 3> envoyees{};
    std::size_t n = 0;
    for (int k = 1; k <= 3; ++k) {
        const ChampsTrame* trame = trames[static_cast<size_t>(k - 1)];
        if (!trame)
            continue;
        // The identifier in the header is the number the entry records.
        const std::string requete = ConstruireTrameModbusTCP(etat.NumeroTransaction, unite, *trame);
        AvancerNumeroTransaction(etat);
        entree(etat, k) = {etat.NumeroTransaction, requete, false, Page::ModbusTCP};
        if (emetteur.EnvoyerHexa(requete)) {
            RequeteEnvoyee(etat, k);
            envoyees[n++] = k;
        } else {
            refuse = true;
        }
        emetteur.RedemarrerTimer(k);
    }
    // What the link did not take whole in its write never left: nothing awaits its answer.
    for (std::size_t i = std::min(emetteur.TerminerEtape(n), n); i < n; ++i) {
        entree(etat, envoyees[i]).attendReponse = false;
        refuse = true;
    }
    return refuse ? Envoi::Refuse : Envoi::Envoye;
}

void EnregistrerRequeteTerminal(Etat& etat, std::string requete)
{
    AvancerNumeroTransaction(etat);
    // As the waiting flag is false, SignalerRequeteRemplacee passes over this request when a later
    // step takes entry 1.
    etat.TransactionsEnCours[0] = {etat.NumeroTransaction, std::move(requete), false, Page::Modbus};
}

} // namespace vantrel
