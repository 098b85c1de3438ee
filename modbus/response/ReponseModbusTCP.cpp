#include "modbus/response/ReponseModbusTCP.h"

#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"
#include "modbus/response/Decodage.h"
#include "modbus/session/Annonce.h"
#include "modbus/session/AttenteTCP.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

namespace {

using namespace decodage;

// Where PDU byte i starts in the hex text of a Modbus/TCP frame, request or response:
// behind the MBAP header.
constexpr size_t car(size_t octetPdu)
{
    return Caracteres(mbap::Taille + octetPdu);
}

// Characters of the header's two-byte fields.
constexpr size_t CarIdentifiant = Caracteres(mbap::Transaction);
constexpr size_t CarProtocole = Caracteres(mbap::Protocole);
constexpr size_t CaracteresChamp = Caracteres(mbap::TailleChamp);

// Transaction identifier, protocol identifier and length field: enough to tell how far a
// response runs.
constexpr size_t LongueurEntete = Caracteres(mbap::Unite);

// What each kind of answer's length field counts: the unit identifier and its PDU.
constexpr int LongueurChampException = 1 + pdu::CodeException + 1;
constexpr int LongueurChampEcho = 1 + pdu::FinQuantite;
constexpr int LongueurChampAvantDonnees = 1 + pdu::Donnees;

bool estModbus(std::string_view front)
{
    return front.substr(CarProtocole, CaracteresChamp) == "0000";
}

// What one pass made of the front of the buffer.
struct Passe {
    enum Quoi { Attendre, Avancer } quoi;
    size_t longueur = 0; // characters handled, for Avancer
};

// The function code of a request, or -1 where it has none or it is no hex pair.
int fonctionDe(std::string_view requete)
{
    return requete.size() >= car(pdu::Fonction + 1) ? Octet(requete, mbap::Taille + pdu::Fonction) : -1;
}

// The number of registers a request asks (for 23, its read quantity), or none where its text
// does not say.
std::optional<int> quantiteDe(std::string_view requete)
{
    if (requete.size() < car(pdu::FinQuantite))
        return std::nullopt;
    const int haut = Octet(requete, mbap::Taille + pdu::Quantite);
    const int bas = Octet(requete, mbap::Taille + pdu::Quantite + 1);
    if (haut < 0 || bas < 0)
        return std::nullopt;
    return haut * 256 + bas;
}

// A response whose identifier and protocol say it answers entry k: judged once the whole frame
// its length field announces is in, and cut off alone, whatever it holds. The request's fields
// are read as far as it goes: one sent without a command ends before them.
Passe reponseAttendue(Etat& etat, VueModbus& vue, std::string_view front, int k)
{
    if (front.size() < LongueurEntete)
        return {Passe::Attendre};
    const std::string t = "0x" + std::string(front.substr(CarIdentifiant, CaracteresChamp));
    // The unit identifier the answer came from, once its header holds it.
    int unite = -1;
    // An error line, counted, and its announcement.
    const auto erreur = [&](Issue issue, Suite suite, const std::string& ligne) {
        CompterErreur(etat, vue, Page::ModbusTCP);
        vue.AjouterErreur(Page::ModbusTCP, ligne);
        Annoncer(etat, vue,
            {.page = Page::ModbusTCP, .k = k, .issue = issue, .ligneErreur = ligne, .uniteRecue = unite}, suite);
    };
    // Built only when said: most answers are well formed.
    const auto erreurLongueur = [&] { erreur(Issue::ErreurLongueur, Suite::Libere, t + " Erreur Longueur"); };

    const LongueurTrame cadre = LongueurTrameTcp(VueOctets::DeTexteHexa(front.substr(0, LongueurEntete)));
    if (cadre.cas != LongueurTrame::Cas::Connue) {
        // No frame tells where its answer ends: that entry's answer is lost, and what follows
        // is searched for the next place an answer may start.
        erreurLongueur();
        return {Passe::Avancer, JusquAuProchainDebut(etat, front)};
    }
    const size_t longueur = Caracteres(cadre.octets);
    if (front.size() < longueur)
        return {Passe::Attendre};
    const std::string_view recu = front.substr(0, longueur);
    // What the length field counts: the bytes behind the header's first six.
    const int champ = static_cast<int>(cadre.octets - mbap::Unite);
    unite = Octet(recu, mbap::Unite);
    const Passe cette{Passe::Avancer, longueur};
    // A request of a function the core does not read: its frame, whatever it holds, to the view.
    if (etat.TransactionsEnCours[static_cast<size_t>(k - 1)].jugee) {
        vue.JugerTrame({.page = Page::ModbusTCP, .k = k, .trame = recu});
        return cette;
    }
    // Copied, as the entry is emptied while its exchange ends.
    const std::string copieRequete = etat.TransactionsEnCours[static_cast<size_t>(k - 1)].requete;
    const std::string_view requete(copieRequete);
    const int fonction = Octet(recu, mbap::Taille + pdu::Fonction);

    if (fonction >= pdu::BitException) {
        if (!EstExceptionDe(fonction, fonctionDe(requete))) {
            erreur(Issue::CodeErreurInconnu, Suite::Ouvert, t + " Code Erreur Inconnu");
            return cette;
        }
        if (champ != LongueurChampException) {
            erreurLongueur();
            return cette;
        }
        const std::string code = "0x" + std::string(recu.substr(car(pdu::CodeException), 2));
        const std::string ligne = LigneException(t + " ", code);
        CompterErreur(etat, vue, Page::ModbusTCP);
        vue.AjouterErreur(Page::ModbusTCP, ligne);
        Annoncer(etat, vue,
            {.page = Page::ModbusTCP,
                .k = k,
                .issue = Issue::Exception,
                .ligneErreur = ligne,
                .uniteRecue = unite,
                .codeException = Octet(recu, mbap::Taille + pdu::CodeException)},
            Suite::Libere);
        return cette;
    }

    if (recu.substr(car(pdu::Fonction), 2) != Champ(requete, car(pdu::Fonction), 2)) {
        erreur(Issue::CodeCommandeInconnu, Suite::Ouvert, t + " Code Commande Inconnu");
        return cette;
    }

    switch (ContenuReponse(CommandeDuCode(fonction))) {
    case Contenu::Registres: {
        const int n = champ >= LongueurChampAvantDonnees ? Octet(recu, mbap::Taille + pdu::NombreOctets) : -1;
        // The data fill the frame exactly, two bytes a register asked: any other count would
        // show registers never asked for, or bytes of the next frame.
        const std::optional<int> q = quantiteDe(requete);
        if (n < 0 || champ != LongueurChampAvantDonnees + n || (q && n != static_cast<int>(pdu::OctetsRegistre) * *q)) {
            erreurLongueur();
            return cette;
        }
        const std::string_view adresse = Champ(requete, car(pdu::Adresse), CaracteresAdresse);
        const std::string_view registres = recu.substr(car(pdu::Donnees), CaracteresRegistres(n));
        const std::vector<std::string> lignes = LignesLues(etat, adresse, registres);
        vue.AfficherRegistres(Page::ModbusTCP, lignes);
        RafraichirCompteurs(etat, vue, Page::ModbusTCP);
        Annoncer(etat, vue,
            {.page = Page::ModbusTCP,
                .k = k,
                .issue = Issue::Lecture,
                .registres = registres,
                .lignes = lignes,
                .uniteRecue = unite},
            Suite::Libere);
        return cette;
    }
    case Contenu::Echo: {
        if (champ != LongueurChampEcho) {
            erreurLongueur();
            return cette;
        }
        const Issue echo = VerifierEcho(
            etat, Champ(requete, car(pdu::Adresse), CaracteresEcho), recu.substr(car(pdu::Adresse), CaracteresEcho));
        Annoncer(etat, vue, {.page = Page::ModbusTCP, .k = k, .issue = echo, .uniteRecue = unite}, Suite::Libere);
        RafraichirCompteurs(etat, vue, Page::ModbusTCP);
        return cette;
    }
    case Contenu::Inconnu:
        break;
    }
    // The request's own function, but none this page reads: nothing to show, the exchange
    // left to its timeout, the answers behind it still decoded.
    return cette;
}

// Handles the front of the buffer: a response to a pending entry, a response nobody waits
// for any more, or bytes that start no response.
Passe passe(Etat& etat, VueModbus& vue, std::string_view front)
{
    if (front.size() >= CarProtocole + CaracteresChamp && estModbus(front)) {
        const int k = EntreeDeIdentifiant(etat, front.substr(CarIdentifiant, CaracteresChamp));
        if (k != 0)
            return reponseAttendue(etat, vue, front, k);
    }
    // Bytes that start no answer, skipped up to the next place one may start.
    const auto sansTrame = [&] {
        const size_t n = JusquAuProchainDebut(etat, front);
        vue.Ignorer({.quoi = Ignores::Quoi::SansTrame, .octets = n / 2});
        return Passe{Passe::Avancer, n};
    };
    if (front.size() < LongueurEntete) {
        // Too short to judge: kept only while it may grow into an answer to a pending entry.
        if (DebutReponsePossible(etat, front))
            return {Passe::Attendre};
        return sansTrame();
    }
    const LongueurTrame cadre = LongueurTrameTcp(VueOctets::DeTexteHexa(front.substr(0, LongueurEntete)));
    if (cadre.cas != LongueurTrame::Cas::Connue)
        return sansTrame();

    // A well-formed response that answers nothing pending (a late answer to a request whose
    // entry has been rewritten or has timed out) is skipped by its own length, so that the
    // answers glued behind it are still decoded. Its length is trusted once the protocol
    // identifier is Modbus and the length in range: nothing else tells where it ends.
    const size_t longueur = Caracteres(cadre.octets);
    if (front.size() < longueur)
        return {Passe::Attendre};
    vue.Ignorer({.quoi = Ignores::Quoi::Identifiant,
        .octets = cadre.octets,
        .identifiant = front.substr(CarIdentifiant, CaracteresChamp)});
    return {Passe::Avancer, longueur};
}

// Cuts what the passes handled off the front of the buffer once, on every way out.
class Consommation {
public:
    explicit Consommation(std::string& tampon)
        : tampon_(tampon)
    {}
    ~Consommation() { tampon_.erase(0, std::min(position, tampon_.size())); }
    Consommation(const Consommation&) = delete;
    Consommation& operator=(const Consommation&) = delete;

    size_t position = 0;

private:
    std::string& tampon_;
};

} // namespace

void DecoderTamponModbusTCP(Etat& etat, VueModbus& vue)
{
    // The passes walk the buffer by position and cut once at the end, so that a read
    // carrying many responses or a long run of junk costs its length, not its square.
    Consommation consommee(etat.TamponReception);
    while (consommee.position < etat.TamponReception.size()) {
        const std::string_view front = std::string_view(etat.TamponReception).substr(consommee.position);
        const Passe fait = passe(etat, vue, front);
        if (fait.quoi == Passe::Attendre)
            return;
        consommee.position += fait.longueur;
    }
}

} // namespace vantrel
