#include "modbus/response/ReponseModbus.h"

#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"
#include "modbus/response/Decodage.h"
#include "modbus/session/Affichage.h"
#include "modbus/session/Annonce.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

using namespace decodage;

namespace {

// Where PDU byte i starts in the hex text of a serial frame, request or response: behind
// the slave address.
constexpr size_t car(size_t octetPdu)
{
    return Caracteres(rtu::Pdu + octetPdu);
}

// Nothing is judged before the first four bytes are in.
constexpr size_t LongueurMinimum = Caracteres(4);
// A request that can be answered holds its slave, function, address and quantity; one the view
// judges (a function code only vantrel-cli sends) may be its slave, function and CRC alone.
constexpr size_t LongueurRequeteUtile = car(pdu::FinQuantite);
constexpr size_t LongueurRequeteJugee = Caracteres(4);
// Bytes skipped in front of an answer at most: noise picked up between frames, or another
// unit's frame a gateway hands over with ours.
constexpr size_t OctetsSautesMax = OctetsSautesMaxModbus;
constexpr size_t TrameMax = TrameMaxModbus;

class Decodeur {
public:
    Decodeur(Etat& etat, std::string_view adrEsclave, VueModbus& vue)
        : etat_(etat)
        , tampon_(etat.TamponReception)
        , adrEsclave_(adrEsclave)
        , vue_(vue)
        // Copied, as the entry is emptied while its exchange ends.
        , requete_(etat.TransactionsEnCours[0].requete)
    {}

    void decoder();

private:
    // The request may have been typed by hand: a function code that is not hex matches nothing.
    int fonctionRequete() const { return Octet(requete_, rtu::Pdu + pdu::Fonction); }
    // The number of registers the request asks, or none where its text does not say.
    std::optional<int> quantite() const
    {
        const int haut = Octet(requete_, rtu::Pdu + pdu::Quantite);
        const int bas = Octet(requete_, rtu::Pdu + pdu::Quantite + 1);
        if (haut < 0 || bas < 0)
            return std::nullopt;
        return haut * 256 + bas;
    }
    void annoncer(Issue issue, Suite suite, const std::string& ligne)
    {
        Annoncer(etat_, vue_,
            {.page = Page::Modbus,
                .k = 1,
                .issue = issue,
                .ligneErreur = ligne,
                .uniteRecue = uniteRecue_,
                .codeException = codeException_},
            suite);
    }
    void erreur(Issue issue, Suite suite, const std::string& ligne)
    {
        CompterErreur(etat_, vue_, Page::Modbus);
        vue_.AjouterErreur(Page::Modbus, ligne);
        annoncer(issue, suite, ligne);
    }
    // Characters let go that started no answer.
    void ignorer(size_t caracteres)
    {
        if (caracteres >= Caracteres(1))
            vue_.Ignorer({.quoi = Ignores::Quoi::SansTrame, .octets = caracteres / 2});
    }
    // Decodes the frame of these characters, its CRC good or not. False when the exchange
    // stays open and what follows the frame may still hold its answer.
    bool trame(std::string_view t, int fonction, bool crcBon);

    Etat& etat_;
    std::string& tampon_;
    std::string_view adrEsclave_;
    VueModbus& vue_;
    const std::string requete_;
    // The slave address of the frame being decoded, and its exception code.
    int uniteRecue_ = -1;
    int codeException_ = -1;
};

bool Decodeur::trame(std::string_view recu, int fonction, bool crcBon)
{
    const std::string_view requete(requete_);
    const std::string erreurCrc = "Erreur CRC";
    if (fonction >= pdu::BitException) {
        if (EstExceptionDe(fonction, fonctionRequete())) {
            const std::string code = "0x" + std::string(recu.substr(car(pdu::CodeException), 2));
            const std::string ligne = crcBon ? LigneException("", code) : erreurCrc;
            codeException_ = crcBon ? Octet(recu, rtu::Pdu + pdu::CodeException) : -1;
            erreur(crcBon ? Issue::Exception : Issue::ErreurCrc, Suite::Libere, ligne);
            return true;
        }
        // Its timer stops, but the entry stays until the next send writes over it.
        erreur(Issue::CodeErreurInconnu, Suite::Termine, "Code Erreur Inconnu");
        return true;
    }
    if (fonction != fonctionRequete()) {
        // A stray answer: reported, and cut off alone, as the request's own answer may follow.
        erreur(Issue::CodeCommandeInconnu, Suite::Ouvert, "Code Commande Inconnu");
        return false;
    }

    switch (ContenuReponse(CommandeDuCode(fonction))) {
    case Contenu::Registres: {
        const int n = Octet(recu, rtu::Pdu + pdu::NombreOctets);
        if (!crcBon) {
            ++etat_.CompteurErreurs;
            vue_.AjouterErreur(Page::Modbus, erreurCrc);
            annoncer(Issue::ErreurCrc, Suite::Libere, erreurCrc);
            break;
        }
        // Two bytes a register asked: any other count would show registers never asked for,
        // or fewer than were.
        if (const std::optional<int> q = quantite(); q && n != static_cast<int>(pdu::OctetsRegistre) * *q) {
            erreur(Issue::ErreurLongueur, Suite::Libere, "Erreur Longueur");
            return true;
        }
        const std::string_view adresse = requete.substr(car(pdu::Adresse), CaracteresAdresse);
        const std::string_view registres = recu.substr(car(pdu::Donnees), CaracteresRegistres(n));
        const std::vector<std::string> lignes = LignesLues(etat_, adresse, registres);
        vue_.AfficherRegistres(Page::Modbus, lignes);
        Annoncer(etat_, vue_,
            {.page = Page::Modbus,
                .k = 1,
                .issue = Issue::Lecture,
                .registres = registres,
                .lignes = lignes,
                .uniteRecue = uniteRecue_},
            Suite::Libere);
        break;
    }
    case Contenu::Echo: {
        const Issue echo = VerifierEcho(
            etat_, requete.substr(car(pdu::Adresse), CaracteresEcho), recu.substr(car(pdu::Adresse), CaracteresEcho));
        if (crcBon) {
            annoncer(echo, Suite::Libere, {});
        } else {
            ++etat_.CompteurErreurs;
            vue_.AjouterErreur(Page::Modbus, erreurCrc);
            annoncer(Issue::ErreurCrc, Suite::Libere, erreurCrc);
        }
        break;
    }
    case Contenu::Inconnu:
        return true;
    }
    RafraichirCompteurs(etat_, vue_, Page::Modbus);
    return true;
}

void Decodeur::decoder()
{
    // The slave address as typed names a byte only when it is two hex digits.
    const int esclave = adrEsclave_.size() == 2 ? ValeurPaireHexa(adrEsclave_[0], adrEsclave_[1]) : -1;
    // Every pass cuts a frame off the buffer or returns, so the passes end.
    while (tampon_.size() >= LongueurMinimum) {
        const VueOctets recu = VueOctets::DeTexteHexa(tampon_);
        // The request's own function, but none whose answer this page reads: as always,
        // nothing to show, and the bytes dropped.
        if (!etat_.TransactionsEnCours[0].jugee && recu[0] == esclave && recu[1] == fonctionRequete()
            && ContenuReponse(CommandeDuCode(recu[1])) == Contenu::Inconnu) {
            tampon_.clear();
            return;
        }
        using T = ReponseRtuTrouvee::Cas;
        const ReponseRtuTrouvee r
            = ChercherReponseRtu(recu, esclave, VueOctets::DeTexteHexa(requete_), OctetsSautesMax, TrameMax);
        if (r.cas == T::Attendre)
            return;
        if (r.cas == T::Aucune) {
            // Nothing for this slave in it: dropped, as the bytes of another slave.
            ignorer(tampon_.size());
            tampon_.clear();
            return;
        }
        const size_t debut = Caracteres(r.debut);
        const size_t fin = debut + Caracteres(r.octets);
        const std::string t = tampon_.substr(debut, fin - debut);
        ignorer(debut);
        uniteRecue_ = recu[r.debut];
        // A request of a function the core does not read: its frame to the view.
        const bool fini = etat_.TransactionsEnCours[0].jugee
            ? vue_.JugerTrame({.page = Page::Modbus, .k = 1, .trame = t, .controleBon = r.cas == T::Bonne})
            : trame(t, r.fonction, r.cas == T::Bonne);
        if (fini) {
            // A finished exchange empties the buffer: what came behind its answer is no answer.
            ignorer(tampon_.size() - fin);
            tampon_.clear();
            return;
        }
        tampon_.erase(0, fin);
    }
}

} // namespace

void DecoderTamponModbus(Etat& etat, std::string_view adrEsclaveTexte, VueModbus& vue)
{
    std::string& tampon = etat.TamponReception;
    if (tampon.size() < LongueurMinimum)
        return;
    // Without a request holding slave, function, address and quantity there is nothing
    // to answer; the bytes are dropped as for another slave.
    const Transaction& entree = etat.TransactionsEnCours[0];
    if (entree.requete.size() < (entree.jugee ? LongueurRequeteJugee : LongueurRequeteUtile)) {
        tampon.clear();
        return;
    }
    Decodeur(etat, adrEsclaveTexte, vue).decoder();
}

} // namespace vantrel
