#include "cli/deroulement/Emission.h"

#include "cli/protocole/FinSilence.h"
#include "cli/protocole/Fonctions.h"
#include "modbus/exchange/Transactions.h"
#include "modbus/response/Decodage.h"
#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"
#include "modbus/session/Annonce.h"
#include "modbus/text/Hexa.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <utility>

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

// Each frame in the form the framing's wire carries it.
class SurLeFil final : public Emetteur {
public:
    SurLeFil(const Tramage& tramage, Emetteur& emetteur)
        : tramage_(tramage)
        , emetteur_(emetteur)
    {}
    bool EnvoyerHexa(const std::string& requete) override { return emetteur_.EnvoyerHexa(tramage_.SurLeFil(requete)); }
    void RedemarrerTimer(int k) override { emetteur_.RedemarrerTimer(k); }
    std::size_t TerminerEtape(std::size_t n) override { return emetteur_.TerminerEtape(n); }

private:
    const Tramage& tramage_;
    Emetteur& emetteur_;
};

} // namespace

bool AttendUneReponse(const Demande& demande)
{
    return !demande.requete->etendue || !SansReponseAttendue(*demande.requete->etendue);
}

Emission::Emission(Etat& etat, const Tramage& tramage, VueModbus& vue)
    : etat_(etat)
    , tramage_(tramage)
    , vue_(vue)
    , reception_(tramage.NouvelleReception())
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

bool Emission::Envoyer(const std::array<std::optional<Demande>, 3>& nouvelles, Emetteur& emetteur)
{
    SurLeFil e(tramage_, emetteur);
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
                SansAttente sansAttente(e);
                emettreEtendue(k, *d, AttendUneReponse(*d) ? static_cast<Emetteur&>(e) : sansAttente);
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
    const bool diffusion = tramage_.Diffusion(d.unite) || !AttendUneReponse(d);
    SansAttente sansAttente(e);
    Emetteur& em = diffusion ? static_cast<Emetteur&>(sansAttente) : e;
    if (d.requete->etendue)
        emettreEtendue(1, d, em);
    else
        EmettreTrameModbus(etat_, d.unite, d.requete->champs, vue_, em);
    return diffusion;
}

bool Emission::decoderCoeur(std::string_view unite)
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
    const int esclave = unite.size() == 2 ? ValeurPaireHexa(unite[0], unite[1]) : -1;
    // Copied, as the entry is emptied while its exchange ends.
    const std::string requete = etat_.TransactionsEnCours[0].requete;
    // Every pass cuts a frame off the buffer or returns.
    while (!tampon.empty()) {
        using E = ReponseBrute::Cas;
        const ReponseBrute r
            = ChercherReponseBrute(VueOctets::DeTexteHexa(tampon), esclave, VueOctets::DeTexteHexa(requete), silence);
        switch (r.cas) {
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

bool Emission::Decoder(std::string_view unite, std::size_t lus)
{
    if (!reception_)
        return decoderCoeur(unite);
    std::string& tampon = etat_.TamponReception;
    lus = std::min(lus, tampon.size());
    lus_.clear();
    AjouterOctetsDeTexteHexa(lus_, std::string_view(tampon).substr(lus));
    tampon.erase(lus);
    // On the serial page an answer ends its exchange: what comes behind it is no answer.
    const bool serie = tramage_.PageDuCoeur() == Page::Modbus;
    const auto attendue = [&] { return etat_.TransactionsEnCours[0].attendReponse; };
    // A view: cutting the read changes no entry.
    const std::string_view requete
        = serie && attendue() ? std::string_view(etat_.TransactionsEnCours[0].requete) : std::string_view();
    const std::vector<Morceau> morceaux
        = reception_->Lire(VueOctets(lus_.data(), lus_.size()), VueOctets::DeTexteHexa(requete));
    std::size_t ecartes = 0;
    for (const Morceau& m : morceaux) {
        if (m.quoi == Morceau::Quoi::Ecarte || (serie && !attendue())) {
            ecartes += m.taille;
            continue;
        }
        ecarter(std::exchange(ecartes, 0));
        if (m.quoi == Morceau::Quoi::ControleFaux) {
            controleFaux(m);
            continue;
        }
        AjouterTexteHexa(tampon, m.octets.data(), m.octets.size());
        // The framing told where this frame ends: a raw answer waits for no silence.
        if (brute_ && etat_.TransactionsEnCours[0].jugee)
            decouperBrute(unite, true);
        else
            decoderCoeur(unite);
        // A whole frame leaves nothing behind for the next read (a datagram is never glued to
        // the next one).
        ecartes += tampon.size() / 2;
        tampon.clear();
    }
    if (serie && !attendue())
        ecartes += reception_->Oublier();
    ecarter(ecartes);
    return false;
}

std::size_t Emission::Oublier()
{
    return reception_ ? reception_->Oublier() : 0;
}

void Emission::ecarter(std::size_t octets)
{
    if (octets > 0)
        vue_.Ignorer({.quoi = Ignores::Quoi::SansTrame, .octets = octets});
}

void Emission::controleFaux(const Morceau& m)
{
    const std::string ligne(m.ligne);
    const Page page = tramage_.PageDuCoeur();
    decodage::CompterErreur(etat_, vue_, page);
    vue_.AjouterErreur(page, ligne);
    Annoncer(etat_, vue_, {.page = page, .k = 1, .issue = m.issue, .ligneErreur = ligne, .uniteRecue = m.unite},
        Suite::Libere);
}

} // namespace vantrel::cli
