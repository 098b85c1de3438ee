#include "cli/deroulement/Emission.h"

#include "cli/protocole/FinSilence.h"
#include "cli/protocole/Fonctions.h"
#include "modbus/exchange/Transactions.h"
#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli {

namespace {

// A broadcast awaits no answer: no response timer starts for it.
class SansAttente final : public Emetteur {
public:
    explicit SansAttente(Emetteur& emetteur)
        : emetteur_(emetteur)
    {}
    bool EnvoyerHexa(const std::string& requete) override { return emetteur_.EnvoyerHexa(requete); }
    void RedemarrerTimer(int) override {}

private:
    Emetteur& emetteur_;
};

} // namespace

Emission::Emission(Etat& etat, const Tramage& tramage, VueModbus& vue)
    : etat_(etat)
    , tramage_(tramage)
    , vue_(vue)
{}

void Emission::ChoisirPage()
{
    etat_.ModeSerie = tramage_.PageDuCoeur() == Page::Modbus ? 1 : 0;
    etat_.ModeSocket = tramage_.PageDuCoeur() == Page::ModbusTCP ? 1 : 0;
}

void Emission::emettreEtendue(int k, const Demande& demande, Emetteur& e)
{
    // A place is only ever taken free, but the serial page keeps its entry after a timeout.
    SignalerRequeteRemplacee(etat_, k, vue_);
    const std::string pdu = ConstruirePduEtendue(*demande.requete->etendue);
    const std::string trame = tramage_.Envelopper(etat_.NumeroTransaction, demande.unite, pdu);
    AvancerNumeroTransaction(etat_);
    etat_.TransactionsEnCours[static_cast<size_t>(k - 1)]
        = {etat_.NumeroTransaction, trame, false, tramage_.PageDuCoeur(), true};
    // As the core's steps: over Modbus/TCP the timer starts whether the link took the request
    // or not, so that it ends in its timeout; on RTU only when it did.
    const bool envoyee = e.EnvoyerHexa(trame);
    if (envoyee)
        RequeteEnvoyee(etat_, k);
    if (envoyee || tramage_.Transactions())
        e.RedemarrerTimer(k);
}

bool Emission::Envoyer(const std::array<std::optional<Demande>, 3>& nouvelles, Emetteur& e)
{
    if (tramage_.PlacesMax() > 1) {
        bool desNotres = false;
        bool memeUnite = true;
        const std::string* unite = nullptr;
        std::array<const ChampsTrame*, 3> champs{};
        for (size_t i = 0; i < nouvelles.size(); ++i) {
            if (!nouvelles[i])
                continue;
            desNotres = desNotres || nouvelles[i]->requete->etendue.has_value();
            memeUnite = memeUnite && (!unite || *unite == nouvelles[i]->unite);
            unite = &nouvelles[i]->unite;
            champs[i] = &nouvelles[i]->requete->champs;
        }
        if (!unite)
            return false;
        if (!desNotres && memeUnite) {
            // The core's requests alone go out in the core's one step, as from the window.
            EmettreTramesModbusTCP(etat_, *unite, champs, vue_, e);
            return false;
        }
        // Place by place, so that the numbers follow the places as in the core's step.
        for (int k = 1; k <= 3; ++k) {
            const std::optional<Demande>& d = nouvelles[static_cast<size_t>(k - 1)];
            if (!d)
                continue;
            if (d->requete->etendue) {
                emettreEtendue(k, *d, e);
            } else {
                std::array<const ChampsTrame*, 3> une{};
                une[static_cast<size_t>(k - 1)] = &d->requete->champs;
                EmettreTramesModbusTCP(etat_, d->unite, une, vue_, e);
            }
        }
        return false;
    }
    if (!nouvelles[0])
        return false;
    const Demande& d = *nouvelles[0];
    const LigneFonction* ligne
        = d.requete->etendue ? FonctionDuCode(static_cast<int>(d.requete->etendue->fonction)) : nullptr;
    brute_ = ligne && ligne->pduLibre && tramage_.PageDuCoeur() == Page::Modbus;
    const bool diffusion = tramage_.Diffusion(d.unite);
    SansAttente sansAttente(e);
    Emetteur& em = diffusion ? static_cast<Emetteur&>(sansAttente) : e;
    if (d.requete->etendue)
        emettreEtendue(1, d, em);
    else
        EmettreTrameModbus(etat_, d.unite, d.requete->champs, vue_, em);
    return diffusion;
}

bool Emission::Decoder(std::string_view unite)
{
    if (brute_ && etat_.TransactionsEnCours[0].jugee)
        return decouperBrute(unite, false);
    if (tramage_.PageDuCoeur() == Page::Modbus)
        DecoderTamponModbus(etat_, unite, vue_);
    else
        DecoderTamponModbusTCP(etat_, vue_);
    return false;
}

void Emission::Silence(std::string_view unite)
{
    if (brute_ && etat_.TransactionsEnCours[0].jugee)
        decouperBrute(unite, true);
}

bool Emission::decouperBrute(std::string_view unite, bool silence)
{
    std::string& tampon = etat_.TamponReception;
    const auto ignorer = [&](std::size_t caracteres) {
        if (caracteres >= 2)
            vue_.Ignorer({.quoi = Ignores::Quoi::SansTrame, .octets = caracteres / 2});
    };
    const int esclave = unite.size() == 2 ? HexPairValue(unite[0], unite[1]) : -1;
    // Copied, as the entry is emptied while its exchange ends.
    const std::string requete = etat_.TransactionsEnCours[0].requete;
    // Every pass cuts a frame off the buffer or returns.
    while (!tampon.empty()) {
        using E = ReponseBrute::Etat;
        const ReponseBrute r
            = ChercherReponseBrute(VueOctets::DeTexteHexa(tampon), esclave, VueOctets::DeTexteHexa(requete), silence);
        switch (r.etat) {
        case E::Attendre:
            return false;
        case E::Silence:
            return true;
        case E::Aucune:
            ignorer(tampon.size());
            tampon.clear();
            return false;
        case E::Trame:
            break;
        }
        const std::size_t debut = 2 * r.debut;
        const std::size_t fin = debut + 2 * r.octets;
        const std::string trame = tampon.substr(debut, fin - debut);
        ignorer(debut);
        if (vue_.JugerTrame({.page = Page::Modbus, .k = 1, .trame = trame, .controleBon = r.crcBon})) {
            // A finished exchange empties the buffer, as the core's decoder does.
            ignorer(tampon.size() - fin);
            tampon.clear();
            return false;
        }
        tampon.erase(0, fin);
    }
    return false;
}

} // namespace vantrel::cli
