#include "modbus/response/ReponseModbusTCP.h"

#include "modbus/session/Affichage.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <string>
#include <vector>

namespace vantrel {

namespace {

// Characters of a Modbus/TCP request up to its quantity or value: header, function,
// address, quantity.
constexpr size_t LongueurRequeteUtile = 24;
// Transaction identifier, protocol identifier and length field: enough to tell how far a
// response runs.
constexpr size_t LongueurEntete = 12;
// Length field of a well-formed header: the unit identifier and a PDU of at least its
// function code and at most 253 bytes.
constexpr int LongueurChampMin = 2;
constexpr int LongueurChampMax = 254;

int octet(std::string_view hex, size_t i)
{
    return HexPairValue(hex[2 * i], hex[2 * i + 1]);
}

void compterErreur(Etat& etat, VueModbus& vue)
{
    ++etat.CompteurErreurs;
    vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
}

// The four identifier characters of entry i when a response can answer it, else empty.
// Entry 1 may hold a serial or terminal request, too short to be answered here, and a
// number of five digits or more never equals a four-digit identifier.
std::string_view identifiantEnAttente(const Etat& etat, size_t i)
{
    const Transaction& entree = etat.TransactionsEnCours[i];
    if (entree.numero.size() != 6 || entree.requete.size() < LongueurRequeteUtile)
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

bool longueurBienFormee(std::string_view entete)
{
    const int haut = octet(entete, 4);
    const int bas = octet(entete, 5);
    if (haut < 0 || bas < 0)
        return false;
    const int longueur = haut * 256 + bas;
    return longueur >= LongueurChampMin && longueur <= LongueurChampMax;
}

// Whether the text may start a response to a pending entry: its identifier, protocol 0000
// and a length in range, as far as the text goes.
bool debutPossible(const Etat& etat, std::string_view texte)
{
    const size_t n = std::min(texte.size(), LongueurEntete);
    if (n >= 10 && texte.substr(8, 2) != "00")
        return false;
    for (size_t c = 4; c < std::min<size_t>(n, 8); ++c) {
        if (texte[c] != '0')
            return false;
    }
    if (n == LongueurEntete && !longueurBienFormee(texte))
        return false;
    const std::string_view debut = texte.substr(0, std::min<size_t>(n, 4));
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
    for (size_t p = 2; p < texte.size(); p += 2) {
        if (debutPossible(etat, texte.substr(p)))
            return p;
    }
    return texte.size();
}

// What one pass made of the front of the buffer.
struct Issue {
    enum Quoi { Attendre, Avancer, Vider } quoi;
    size_t longueur = 0; // characters handled, for Avancer
};

// A response whose identifier and protocol say it answers entry k.
Issue reponseAttendue(Etat& etat, VueModbus& vue, std::string_view front, int k)
{
    if (front.size() < 16)
        return {Issue::Attendre};
    const std::string t = "0x" + std::string(front.substr(0, 4));
    Transaction& entree = etat.TransactionsEnCours[static_cast<size_t>(k - 1)];
    const std::string requete = entree.requete;
    const int fonction = octet(front, 7);

    if (fonction >= 0x80) {
        const int fonctionRequete = HexPairValue(requete[14], requete[15]);
        if (fonctionRequete >= 0 && fonction == fonctionRequete + 0x80) {
            if (front.size() < 18)
                return {Issue::Attendre};
            const std::string code = "0x" + std::string(front.substr(16, 2));
            const auto libelle = LibelleException(code);
            const std::string ligne = libelle ? t + " (" + code + ")" + std::string(*libelle) : code;
            compterErreur(etat, vue);
            vue.AjouterErreur(Page::ModbusTCP, ligne);
            entree = Transaction{};
            vue.ArreterTimer(k);
            return {Issue::Avancer, 18};
        }
        compterErreur(etat, vue);
        vue.AjouterErreur(Page::ModbusTCP, t + " Code Erreur Inconnu");
        return {Issue::Vider};
    }

    const std::string fonctionTexte(front.substr(14, 2));
    if (fonctionTexte != std::string_view(requete).substr(14, 2)) {
        compterErreur(etat, vue);
        vue.AjouterErreur(Page::ModbusTCP, t + " Code Commande Inconnu");
        return {Issue::Vider};
    }

    if (fonctionTexte == "03" || fonctionTexte == "04" || fonctionTexte == "17") {
        if (front.size() < 18)
            return {Issue::Attendre};
        const int n = octet(front, 8);
        // An odd last data byte belongs to this response too.
        const size_t longueur = 18 + 2 * static_cast<size_t>(n);
        if (front.size() < longueur)
            return {Issue::Attendre};
        std::vector<std::string> registres;
        registres.reserve(static_cast<size_t>(n / 2));
        for (int j = 0; j < n / 2; ++j)
            registres.emplace_back(front.substr(18 + 4 * static_cast<size_t>(j), 4));
        std::vector<std::string> lignes;
        try {
            lignes = LignesRegistres("0x" + requete.substr(16, 4), registres);
        } catch (const ConversionError&) {
            // An address that is no number: keeping the response would block every later
            // one behind it until the timeout.
            etat.TamponReception.clear();
            throw;
        }
        vue.AfficherRegistres(Page::ModbusTCP, lignes);
        vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
        vue.ArreterTimer(k);
        entree = Transaction{};
        return {Issue::Avancer, longueur};
    }

    if (fonctionTexte == "06" || fonctionTexte == "10") {
        if (front.size() < 24)
            return {Issue::Attendre};
        // The request holds the address and value as typed: either letter case is the same digit.
        if (!MemeTexteHexa(std::string_view(requete).substr(16, 8), front.substr(16, 8)))
            ++etat.CompteurErreurs;
        vue.ArreterTimer(k);
        entree = Transaction{};
        vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
        return {Issue::Avancer, 24};
    }

    return {Issue::Vider};
}

// Handles the front of the buffer: a response to a pending entry, a response nobody waits
// for any more, or bytes that start no response.
Issue passe(Etat& etat, VueModbus& vue, std::string_view front)
{
    if (front.size() >= 8 && front.substr(4, 4) == "0000") {
        const int k = entreeDe(etat, front.substr(0, 4));
        if (k != 0)
            return reponseAttendue(etat, vue, front, k);
    }
    if (front.size() < LongueurEntete) {
        // Too short to judge: kept only while it may grow into an answer to a pending entry.
        if (debutPossible(etat, front))
            return {Issue::Attendre};
        return {Issue::Avancer, jusquAuProchainDebut(etat, front)};
    }
    if (front.substr(4, 4) != "0000" || !longueurBienFormee(front))
        return {Issue::Avancer, jusquAuProchainDebut(etat, front)};

    // A well-formed response that answers nothing pending (a late answer to a request whose
    // entry has been rewritten or has timed out) is skipped by its own length, so that the
    // answers glued behind it are still decoded.
    const size_t longueur = LongueurEntete + 2 * static_cast<size_t>(octet(front, 4) * 256 + octet(front, 5));
    if (front.size() < longueur)
        return {Issue::Attendre};
    return {Issue::Avancer, longueur};
}

// Cuts what the passes handled off the front of the buffer once, on every way out.
class Consommation {
public:
    explicit Consommation(std::string& tampon) : tampon_(tampon) {}
    ~Consommation() { tampon_.erase(0, std::min(position, tampon_.size())); }
    Consommation(const Consommation&) = delete;
    Consommation& operator=(const Consommation&) = delete;

    size_t position = 0;

private:
    std::string& tampon_;
};

} // namespace

void DecoderReponseModbusTCP(Etat& etat, VueModbus& vue)
{
    // The passes walk the buffer by position and cut once at the end, so that a read
    // carrying many responses or a long run of junk costs its length, not its square.
    Consommation consommee(etat.TamponReception);
    while (consommee.position < etat.TamponReception.size()) {
        const std::string_view front = std::string_view(etat.TamponReception).substr(consommee.position);
        const Issue issue = passe(etat, vue, front);
        if (issue.quoi == Issue::Attendre)
            return;
        if (issue.quoi == Issue::Vider) {
            etat.TamponReception.clear();
            return;
        }
        consommee.position += issue.longueur;
    }
}

} // namespace vantrel
