#include "cli/deroulement/Tramage.h"

#include "cli/protocole/Fonctions.h"
#include "modbus/exchange/Transactions.h"
#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"
#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"
#include "modbus/session/Affichage.h"
#include "modbus/session/Annonce.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

using Quoi = ReponseEtendue::Issue;

// Characters of a Modbus/TCP header as far as its length field, and of the identifier and
// protocol that tell whose answer a frame is.
constexpr size_t kEntete = Caracteres(mbap::Unite);
constexpr size_t kIdentifiant = Caracteres(mbap::TailleChamp);
constexpr size_t kIdentifiantProtocole = Caracteres(mbap::Longueur);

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

Transaction& entree(Etat& etat, int k)
{
    return etat.TransactionsEnCours[static_cast<size_t>(k - 1)];
}

const Transaction& entree(const Etat& etat, int k)
{
    return etat.TransactionsEnCours[static_cast<size_t>(k - 1)];
}

// A whole Modbus/TCP header: protocol 0, and a length that holds a unit identifier and a PDU of
// 1 to 253 bytes. Its frame's characters, or 0.
size_t trameParEntete(std::string_view texte)
{
    if (texte.size() < kEntete || texte.substr(Caracteres(mbap::Protocole), kIdentifiant) != "0000")
        return 0;
    const int haut = HexPairValue(texte[Caracteres(mbap::Longueur)], texte[Caracteres(mbap::Longueur) + 1]);
    const int bas = HexPairValue(texte[Caracteres(mbap::Longueur) + 2], texte[Caracteres(mbap::Longueur) + 3]);
    if (haut != 0 || bas < 2 || bas > 254)
        return 0;
    return kEntete + Caracteres(static_cast<size_t>(bas));
}

} // namespace

int PlacesMax(Trame trame)
{
    return trame == Trame::Tcp ? 3 : 1;
}

void ChoisirPage(Etat& etat, Trame trame)
{
    etat.ModeSerie = trame == Trame::Rtu ? 1 : 0;
    etat.ModeSocket = trame == Trame::Tcp ? 1 : 0;
}

Tramage::Tramage(Trame trame)
    : trame_(trame)
    , page_(trame == Trame::Tcp ? Page::ModbusTCP : Page::Modbus)
{}

bool Tramage::Emettre(Etat& etat, std::string_view unite, const std::array<const RequeteCli*, 3>& requetes, VueCli& vue,
    Emetteur& emetteur)
{
    const bool desNotres
        = std::any_of(requetes.begin(), requetes.end(), [](const RequeteCli* r) { return r && r->etendue; });
    if (trame_ == Trame::Tcp) {
        std::array<const ChampsTrame*, 3> champs{};
        for (size_t i = 0; i < requetes.size(); ++i) {
            if (requetes[i] && !requetes[i]->etendue) {
                champs[i] = &requetes[i]->champs;
                enVol_[i].reset();
            }
        }
        // The core's requests alone go out in the core's one step, as from the window.
        if (!desNotres) {
            EmettreTramesModbusTCP(etat, unite, champs, vue, emetteur);
            return false;
        }
        // Place by place, so that the numbers follow the places as in the core's step.
        for (int k = 1; k <= 3; ++k) {
            const RequeteCli* requete = requetes[static_cast<size_t>(k - 1)];
            if (!requete)
                continue;
            if (requete->etendue) {
                enVol_[static_cast<size_t>(k - 1)] = EnVol{{}, *requete->etendue, std::string(unite), {}};
                emettreEtendue(etat, k, vue, emetteur, false);
            } else {
                std::array<const ChampsTrame*, 3> une{};
                une[static_cast<size_t>(k - 1)] = champs[static_cast<size_t>(k - 1)];
                EmettreTramesModbusTCP(etat, unite, une, vue, emetteur);
            }
        }
        return false;
    }

    const RequeteCli* requete = requetes[0];
    if (!requete)
        return false;
    const bool diffusion = unite == "00";
    SansAttente sansAttente(emetteur);
    Emetteur& e = diffusion ? static_cast<Emetteur&>(sansAttente) : emetteur;
    if (requete->etendue) {
        enVol_[0] = EnVol{{}, *requete->etendue, std::string(unite), {}};
        emettreEtendue(etat, 1, vue, e, false);
    } else {
        enVol_[0].reset();
        EmettreTrameModbus(etat, unite, requete->champs, vue, e);
    }
    if (diffusion) {
        enVol_[0].reset();
        if (!garderDiffusions_)
            Diffusee(etat);
    }
    return diffusion;
}

void Tramage::Diffusee(Etat& etat)
{
    // Nothing is decoded against it: no slave answers a broadcast.
    entree(etat, 1) = Transaction{};
}

void Tramage::emettreEtendue(Etat& etat, int k, VueModbus& vue, Emetteur& emetteur, bool relance)
{
    EnVol& enVol = *enVol_[static_cast<size_t>(k - 1)];
    // A follow-up goes on with the same exchange: the request it writes over is not reported.
    if (!relance)
        SignalerRequeteRemplacee(etat, k, vue);
    const std::string pdu = ConstruirePduEtendue(enVol.requete);
    const std::string trame = trame_ == Trame::Tcp ? ConstruireTrameTcp(etat.NumeroTransaction, enVol.unite, pdu)
                                                   : ConstruireTrameRtu(enVol.unite, pdu);
    AvancerNumeroTransaction(etat);
    entree(etat, k) = {etat.NumeroTransaction, trame, false, page_};
    enVol.numero = etat.NumeroTransaction;
    // As the core's steps: over Modbus/TCP the timer starts whether the link took the request
    // or not, so that it ends in its timeout; on RTU only when it did.
    const bool envoyee = emetteur.EnvoyerHexa(trame);
    if (envoyee)
        RequeteEnvoyee(etat, k);
    if (envoyee || trame_ == Trame::Tcp)
        emetteur.RedemarrerTimer(k);
}

bool Tramage::notre(const Etat& etat, int k) const
{
    const std::optional<EnVol>& enVol = enVol_[static_cast<size_t>(k - 1)];
    const Transaction& t = entree(etat, k);
    return enVol && !enVol->numero.empty() && t.numero == enVol->numero && t.page == page_ && !t.requete.empty();
}

bool Tramage::notresEnAttente(const Etat& etat) const
{
    for (int k = 1; k <= 3; ++k) {
        if (notre(etat, k))
            return true;
    }
    return false;
}

int Tramage::entreeDuDebut(const Etat& etat) const
{
    const std::string_view tampon = etat.TamponReception;
    if (tampon.size() < kIdentifiantProtocole || tampon.substr(kIdentifiant, kIdentifiant) != "0000")
        return 0;
    for (int k = 1; k <= 3; ++k) {
        if (notre(etat, k) && tampon.substr(0, kIdentifiant) == std::string_view(entree(etat, k).numero).substr(2))
            return k;
    }
    return 0;
}

bool Tramage::debutPossible(const Etat& etat, size_t p, bool entier) const
{
    const std::string_view texte = std::string_view(etat.TamponReception).substr(p);
    if (entier && texte.size() < kIdentifiantProtocole)
        return false;
    for (int k = 1; k <= 3; ++k) {
        if (!notre(etat, k))
            continue;
        const std::string attendu = entree(etat, k).numero.substr(2) + "0000";
        const size_t n = std::min(texte.size(), attendu.size());
        if (texte.substr(0, n) == std::string_view(attendu).substr(0, n))
            return true;
    }
    return false;
}

bool Tramage::partieDuCoeur(Etat& etat, VueModbus& vue)
{
    std::string& tampon = etat.TamponReception;
    // Too short to tell whether it is an answer of ours.
    if (debutPossible(etat, 0, false))
        return false;
    size_t fin = trameParEntete(tampon);
    if (fin > tampon.size())
        return false;
    const bool trame = fin > 0;
    if (!trame) {
        // Not a frame: the core skips it as far as the next place an answer of ours starts. Where
        // the buffer ends, too few bytes to tell are the core's to wait on.
        fin = Caracteres(1);
        while (fin < tampon.size() && !debutPossible(etat, fin, true))
            fin += Caracteres(1);
        fin = std::min(fin, tampon.size());
    }
    std::string reste = tampon.substr(fin);
    tampon.resize(fin);
    try {
        DecoderTamponModbusTCP(etat, vue);
    } catch (...) {
        tampon += reste;
        throw;
    }
    if (!trame && reste.empty())
        return tampon.size() < fin;
    // What the core leaves of a whole frame, or of bytes an answer of ours follows, will never
    // grow into more: it goes, so that what follows is decoded.
    tampon = std::move(reste);
    return true;
}

bool Tramage::Decoder(Etat& etat, std::string_view unite, VueCli& vue, Emetteur& emetteur)
{
    std::string& tampon = etat.TamponReception;
    if (trame_ == Trame::Rtu) {
        if (!notre(etat, 1)) {
            DecoderTamponModbus(etat, unite, vue);
            return false;
        }
        // As the core's serial decoder: the answer is found behind noise, a stray frame is cut
        // off alone, and a finished answer takes whatever came with it.
        const int esclave = unite.size() == 2 ? HexPairValue(unite[0], unite[1]) : -1;
        while (!tampon.empty() && notre(etat, 1)) {
            using T = ReponseRtuTrouvee::Etat;
            const std::string requete = entree(etat, 1).requete;
            const ReponseRtuTrouvee trouvee = ChercherReponseRtu(VueOctets::DeTexteHexa(tampon), esclave,
                VueOctets::DeTexteHexa(requete), kTrameRtuMax, kTrameRtuMax);
            if (trouvee.etat == T::Attendre)
                return false;
            if (trouvee.etat == T::Aucune) {
                tampon.clear();
                return false;
            }
            const size_t fin = Caracteres(trouvee.debut + trouvee.octets);
            const ReponseEtendue reponse = DecoderReponseEtendue(
                Trame::Rtu, requete, std::string_view(tampon).substr(Caracteres(trouvee.debut), Caracteres(trouvee.octets)));
            const bool egaree = reponse.issue == Quoi::CodeInconnu && !reponse.codeErreur;
            if (egaree)
                tampon.erase(0, fin);
            else
                tampon.clear();
            if (reponse.issue == Quoi::Incomplete || reponse.issue == Quoi::Etrangere)
                return false;
            const bool relance = traiter(etat, 1, reponse, vue, emetteur);
            if (!egaree)
                return relance;
        }
        return false;
    }

    // Without a request of ours awaited, the core walks the whole buffer, as in the window.
    if (!notresEnAttente(etat)) {
        DecoderTamponModbusTCP(etat, vue);
        return false;
    }
    bool relance = false;
    while (!tampon.empty()) {
        const int k = entreeDuDebut(etat);
        if (k == 0) {
            if (!partieDuCoeur(etat, vue))
                break;
            if (!notresEnAttente(etat)) {
                DecoderTamponModbusTCP(etat, vue);
                break;
            }
            continue;
        }
        const ReponseEtendue reponse = DecoderReponseEtendue(Trame::Tcp, entree(etat, k).requete, tampon);
        if (reponse.issue == Quoi::Incomplete)
            break;
        tampon.erase(0, std::max<size_t>(reponse.longueur, Caracteres(1)));
        relance = traiter(etat, k, reponse, vue, emetteur) || relance;
    }
    return relance;
}

bool Tramage::traiter(Etat& etat, int k, const ReponseEtendue& reponse, VueCli& vue, Emetteur& emetteur)
{
    EnVol& enVol = *enVol_[static_cast<size_t>(k - 1)];
    const bool attendue = entree(etat, k).attendReponse;
    // The objects read-device-id has gathered: kept, with the lines they give, until the exchange ends.
    std::vector<ObjetIdentification> objets = enVol.suite.Objets();
    std::string erreurSuite;
    if (reponse.identification) {
        if (attendue) {
            const SuiteIdentification::Etape etape = enVol.suite.Apres(*reponse.identification);
            if (etape.suivant) {
                enVol.requete.objet = *etape.suivant;
                emettreEtendue(etat, k, vue, emetteur, true);
                vue.Relance(k, etat.NumeroTransaction);
                return true;
            }
            objets = enVol.suite.Objets();
            erreurSuite = etape.erreur;
        } else {
            objets = reponse.identification->objets;
        }
    }
    std::vector<std::string> lignes = reponse.lignes;
    if (!objets.empty()) {
        lignes.clear();
        for (const ObjetIdentification& o : objets)
            lignes.push_back(LigneObjet(o));
    }
    DetailReponse detail;
    if (!reponse.valeurs.empty())
        detail.valeurs = &reponse.valeurs;
    if (!objets.empty() || reponse.identification)
        detail.objets = &objets;

    const auto annoncer = [&](Issue issue, Suite suite, const std::string& ligne) {
        vue.Detail(detail);
        Annoncer(etat, vue, {.page = page_, .k = k, .issue = issue, .ligneErreur = ligne, .lignes = lignes}, suite);
    };
    // An error line, counted, shown on the page as the core shows its own.
    const auto erreur = [&](Issue issue, Suite suite, const std::string& ligne) {
        ++etat.CompteurErreurs;
        vue.AfficherCompteurs(page_, TexteCompteurs(etat));
        vue.AjouterErreur(page_, ligne);
        annoncer(issue, suite, ligne);
    };

    switch (reponse.issue) {
    case Quoi::Lignes:
        if (!erreurSuite.empty()) {
            erreur(Issue::Lecture, Suite::Libere, erreurSuite);
        } else {
            vue.AfficherRegistres(page_, lignes);
            annoncer(Issue::Lecture, Suite::Libere, {});
        }
        break;
    case Quoi::Ecriture:
        annoncer(Issue::Ecriture, Suite::Libere, {});
        break;
    case Quoi::EchoDifferent:
        ++etat.CompteurErreurs;
        annoncer(Issue::EchoDifferent, Suite::Libere, {});
        break;
    case Quoi::Exception:
        erreur(Issue::Exception, Suite::Libere, reponse.erreur);
        break;
    case Quoi::ErreurCrc:
        erreur(Issue::ErreurCrc, Suite::Libere, reponse.erreur);
        break;
    case Quoi::Malformee:
        erreur(Issue::MalFormee, Suite::Libere, reponse.erreur);
        break;
    case Quoi::CodeInconnu: {
        // As the core: the request may still get its own answer; on the serial page, the
        // exception of another function ends the wait but keeps the entry. What a read-device-id
        // gathered waits for the end of its exchange.
        const Suite suite = reponse.codeErreur && trame_ == Trame::Rtu ? Suite::Termine : Suite::Ouvert;
        if (suite == Suite::Ouvert) {
            detail = {};
            lignes.clear();
        }
        erreur(reponse.codeErreur ? Issue::CodeErreurInconnu : Issue::CodeCommandeInconnu, suite, reponse.erreur);
        break;
    }
    case Quoi::Incomplete:
    case Quoi::Etrangere:
        break;
    }
    return false;
}

void Tramage::Timeout(Etat& etat, int k, VueCli& vue, std::string_view ligne)
{
    std::vector<ObjetIdentification> objets;
    if (k >= 1 && k <= 3 && notre(etat, k))
        objets = enVol_[static_cast<size_t>(k - 1)]->suite.Objets();
    if (!objets.empty())
        vue.Detail({nullptr, &objets});
    TimeoutReponse(etat, k, vue, ligne);
}

} // namespace vantrel::cli
