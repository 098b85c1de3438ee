#include "modbus/response/ReponseModbusTCP.h"

#include "modbus/frame/Positions.h"
#include "modbus/response/Decodage.h"
#include "modbus/session/Annonce.h"

#include <algorithm>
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
constexpr size_t CarLongueur = Caracteres(mbap::Longueur);
constexpr size_t CaracteresChamp = Caracteres(mbap::TailleChamp);

// Transaction identifier, protocol identifier and length field: enough to tell how far a
// response runs.
constexpr size_t LongueurEntete = Caracteres(mbap::Unite);
// Length field of a well-formed header: the unit identifier and a PDU of at least its
// function code and at most 253 bytes. Its high byte is therefore always 0.
constexpr int LongueurChampMin = 2;
constexpr int LongueurChampMax = 254;

// Each kind of response as far as its function code, its exception code or byte count, and
// its echo.
constexpr size_t LongueurFonction = car(pdu::Fonction + 1);
constexpr size_t LongueurException = car(pdu::CodeException + 1);
constexpr size_t LongueurAvantDonnees = car(pdu::Donnees);
constexpr size_t LongueurEcho = car(pdu::FinQuantite);

// The four identifier characters of entry i when a response can answer it, else empty:
// entry 1 may hold a request of the serial page or the terminal, and a number of five digits
// or more never equals a four-digit identifier. A request of this page is answered whatever
// its length (one sent without a command has no function code).
std::string_view identifiantEnAttente(const Etat& etat, size_t i)
{
    const Transaction& entree = etat.TransactionsEnCours[i];
    if (entree.page != Page::ModbusTCP || entree.numero.size() != 2 + CaracteresChamp)
        return {};
    return std::string_view(entree.numero).substr(2);
}

// Entry (1 to 3) whose pending request has this identifier, or 0.
int entreeDe(const Etat& etat, std::string_view identifiant)
{
    for (size_t i = 0; i < etat.TransactionsEnCours.size(); ++i) {
        const std::string_view attendu = identifiantEnAttente(etat, i);
        if (!attendu.empty() && attendu == identifiant)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

bool estModbus(std::string_view front)
{
    return front.substr(CarProtocole, CaracteresChamp) == "0000";
}

// The length field of a whole header: the bytes behind it, high byte first.
int champLongueur(std::string_view entete)
{
    return Octet(entete, mbap::Longueur) * 256 + Octet(entete, mbap::Longueur + 1);
}

bool longueurBienFormee(std::string_view entete)
{
    if (Octet(entete, mbap::Longueur) < 0 || Octet(entete, mbap::Longueur + 1) < 0)
        return false;
    const int longueur = champLongueur(entete);
    return longueur >= LongueurChampMin && longueur <= LongueurChampMax;
}

// Whether the text may start a response to a pending entry: its identifier, protocol 0000
// and a length in range, as far as the text goes.
bool debutPossible(const Etat& etat, std::string_view texte)
{
    const size_t n = std::min(texte.size(), LongueurEntete);
    // The length field's high byte.
    if (n >= CarLongueur + Caracteres(1) && texte.substr(CarLongueur, Caracteres(1)) != "00")
        return false;
    for (size_t c = CarProtocole; c < std::min(n, CarProtocole + CaracteresChamp); ++c) {
        if (texte[c] != '0')
            return false;
    }
    if (n == LongueurEntete && !longueurBienFormee(texte))
        return false;
    const std::string_view debut = texte.substr(CarIdentifiant, std::min(n, CaracteresChamp));
    for (size_t i = 0; i < etat.TransactionsEnCours.size(); ++i) {
        const std::string_view attendu = identifiantEnAttente(etat, i);
        if (!attendu.empty() && attendu.substr(0, debut.size()) == debut)
            return true;
    }
    return false;
}

// Characters to drop from the front of the text: up to the next byte where a response to
// a pending entry may start, or the whole text.
size_t jusquAuProchainDebut(const Etat& etat, std::string_view texte)
{
    for (size_t p = Caracteres(1); p < texte.size(); p += Caracteres(1)) {
        // Most junk bytes already fail on the first digit of the protocol identifier.
        if (texte.size() - p > CarProtocole && texte[p + CarProtocole] != '0')
            continue;
        if (debutPossible(etat, texte.substr(p)))
            return p;
    }
    return texte.size();
}

// What one pass made of the front of the buffer.
struct Passe {
    enum Quoi { Attendre, Avancer, Vider } quoi;
    size_t longueur = 0; // characters handled, for Avancer
};

// The function code of a request, or -1 where it has none or it is no hex pair.
int fonctionDe(std::string_view requete)
{
    return requete.size() >= car(pdu::Fonction + 1) ? Octet(requete, mbap::Taille + pdu::Fonction) : -1;
}

// A response whose identifier and protocol say it answers entry k. The request's fields are
// read as far as it goes: one sent without a command ends before them.
Passe reponseAttendue(Etat& etat, VueModbus& vue, std::string_view front, int k)
{
    if (front.size() < LongueurFonction)
        return {Passe::Attendre};
    const std::string t = "0x" + std::string(front.substr(CarIdentifiant, CaracteresChamp));
    // Copied, as the entry is emptied while its exchange ends.
    const std::string copieRequete = etat.TransactionsEnCours[static_cast<size_t>(k - 1)].requete;
    const std::string_view requete(copieRequete);
    const int fonction = Octet(front, mbap::Taille + pdu::Fonction);
    // An error line, counted, and its announcement.
    const auto erreur = [&](Issue issue, Suite suite, const std::string& ligne) {
        CompterErreur(etat, vue, Page::ModbusTCP);
        vue.AjouterErreur(Page::ModbusTCP, ligne);
        Annoncer(etat, vue, {.page = Page::ModbusTCP, .k = k, .issue = issue, .ligneErreur = ligne}, suite);
    };

    if (fonction >= pdu::BitException) {
        if (EstExceptionDe(fonction, fonctionDe(requete))) {
            if (front.size() < LongueurException)
                return {Passe::Attendre};
            const std::string code = "0x" + std::string(front.substr(car(pdu::CodeException), 2));
            erreur(Issue::Exception, Suite::Libere, LigneException(t + " ", code));
            return {Passe::Avancer, LongueurException};
        }
        erreur(Issue::CodeErreurInconnu, Suite::Ouvert, t + " Code Erreur Inconnu");
        return {Passe::Vider};
    }

    if (front.substr(car(pdu::Fonction), 2) != Champ(requete, car(pdu::Fonction), 2)) {
        erreur(Issue::CodeCommandeInconnu, Suite::Ouvert, t + " Code Commande Inconnu");
        return {Passe::Vider};
    }

    switch (ContenuReponse(CommandeDuCode(fonction))) {
    case Contenu::Registres: {
        if (front.size() < LongueurAvantDonnees)
            return {Passe::Attendre};
        const int n = Octet(front, mbap::Taille + pdu::NombreOctets);
        // An odd last data byte belongs to this response too.
        const size_t longueur = LongueurAvantDonnees + Caracteres(static_cast<size_t>(n));
        if (front.size() < longueur)
            return {Passe::Attendre};
        const std::string_view adresse = Champ(requete, car(pdu::Adresse), CaracteresAdresse);
        const std::string_view registres = front.substr(car(pdu::Donnees), CaracteresRegistres(n));
        const std::vector<std::string> lignes = LignesLues(etat, adresse, registres);
        vue.AfficherRegistres(Page::ModbusTCP, lignes);
        RafraichirCompteurs(etat, vue, Page::ModbusTCP);
        Annoncer(etat, vue,
            {.page = Page::ModbusTCP, .k = k, .issue = Issue::Lecture, .registres = registres, .lignes = lignes},
            Suite::Libere);
        return {Passe::Avancer, longueur};
    }
    case Contenu::Echo: {
        if (front.size() < LongueurEcho)
            return {Passe::Attendre};
        const Issue echo = VerifierEcho(
            etat, Champ(requete, car(pdu::Adresse), CaracteresEcho), front.substr(car(pdu::Adresse), CaracteresEcho));
        Annoncer(etat, vue, {.page = Page::ModbusTCP, .k = k, .issue = echo}, Suite::Libere);
        RafraichirCompteurs(etat, vue, Page::ModbusTCP);
        return {Passe::Avancer, LongueurEcho};
    }
    case Contenu::Inconnu:
        break;
    }
    return {Passe::Vider};
}

// Handles the front of the buffer: a response to a pending entry, a response nobody waits
// for any more, or bytes that start no response.
Passe passe(Etat& etat, VueModbus& vue, std::string_view front)
{
    if (front.size() >= CarProtocole + CaracteresChamp && estModbus(front)) {
        const int k = entreeDe(etat, front.substr(CarIdentifiant, CaracteresChamp));
        if (k != 0)
            return reponseAttendue(etat, vue, front, k);
    }
    if (front.size() < LongueurEntete) {
        // Too short to judge: kept only while it may grow into an answer to a pending entry.
        if (debutPossible(etat, front))
            return {Passe::Attendre};
        return {Passe::Avancer, jusquAuProchainDebut(etat, front)};
    }
    if (!estModbus(front) || !longueurBienFormee(front))
        return {Passe::Avancer, jusquAuProchainDebut(etat, front)};

    // A well-formed response that answers nothing pending (a late answer to a request whose
    // entry has been rewritten or has timed out) is skipped by its own length, so that the
    // answers glued behind it are still decoded. Its length is trusted once the protocol
    // identifier is Modbus and the length in range: nothing else tells where it ends.
    const size_t longueur = LongueurEntete + Caracteres(static_cast<size_t>(champLongueur(front)));
    if (front.size() < longueur)
        return {Passe::Attendre};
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
        if (fait.quoi == Passe::Vider) {
            etat.TamponReception.clear();
            return;
        }
        consommee.position += fait.longueur;
    }
}

} // namespace vantrel
