/*
 * Recognises awaited answers by text alone: pending transaction numbers are compared character for
 * character with the hex receive buffer, so letter case counts. One prefix test judges a single
 * position, the scan repeats it byte by byte, and the trimming erases up to the position found.
 * Only the trimming changes the shared state.
 */
#include "modbus/session/AttenteTCP.h"

#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"

#include <algorithm>

namespace vantrel {

namespace {

constexpr std::size_t CarIdentifiant = Caracteres(mbap::Transaction);
constexpr std::size_t CarProtocole = Caracteres(mbap::Protocole);
constexpr std::size_t CarLongueur = Caracteres(mbap::Longueur);
constexpr std::size_t CaracteresChamp = Caracteres(mbap::TailleChamp);
// Transaction identifier, protocol identifier and length field.
constexpr std::size_t LongueurEntete = Caracteres(mbap::Unite);

} // namespace

std::string_view IdentifiantEnAttente(const Etat& etat, std::size_t i)
{
    const Transaction& entree = etat.TransactionsEnCours[i];
    // The size must be exactly the two-character prefix plus the field: "0x0001" gives "0001",
    // while "0x10000" is one too long and gives nothing.
    if (entree.numero.size() != 2 + CaracteresChamp)
        return {};
    return std::string_view(entree.numero).substr(2);
}

int EntreeDeIdentifiant(const Etat& etat, std::string_view identifiant)
{
    for (std::size_t i = 0; i < etat.TransactionsEnCours.size(); ++i) {
        const std::string_view attendu = IdentifiantEnAttente(etat, i);
        // Without the empty test, an empty identifier would match an idle entry.
        if (!attendu.empty() && attendu == identifiant)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

bool DebutReponsePossible(const Etat& etat, std::string_view texte)
{
    const std::size_t n = std::min(texte.size(), LongueurEntete);
    // The length field's high byte.
    if (n >= CarLongueur + Caracteres(1) && texte.substr(CarLongueur, Caracteres(1)) != "00")
        return false;
    for (std::size_t c = CarProtocole; c < std::min(n, CarProtocole + CaracteresChamp); ++c) {
        if (texte[c] != '0')
            return false;
    }
    if (n == LongueurEntete && LongueurTrameTcp(VueOctets::DeTexteHexa(texte.substr(0, n))).cas
            != LongueurTrame::Cas::Connue)
        return false;
    // A partial identifier is compared as a prefix, so "00" still fits a pending "0001".
    const std::string_view debut = texte.substr(CarIdentifiant, std::min(n, CaracteresChamp));
    for (std::size_t i = 0; i < etat.TransactionsEnCours.size(); ++i) {
        const std::string_view attendu = IdentifiantEnAttente(etat, i);
        if (!attendu.empty() && attendu.substr(0, debut.size()) == debut)
            return true;
    }
    return false;
}

std::size_t JusquAuProchainDebut(const Etat& etat, std::string_view texte)
{
    // Starts at the second byte, so a non-empty text always loses something; with "0001" awaited,
    // "FF0001" gives 2.
    for (std::size_t p = Caracteres(1); p < texte.size(); p += Caracteres(1)) {
        // Most junk bytes already fail on the first digit of the protocol identifier.
        if (texte.size() - p > CarProtocole && texte[p + CarProtocole] != '0')
            continue;
        if (DebutReponsePossible(etat, texte.substr(p)))
            return p;
    }
    return texte.size();
}

void GarderReponsesEnAttente(Etat& etat)
{
    std::string& tampon = etat.TamponReception;
    // The scan never tries position 0, so a front that already fits must be kept here or its first
    // byte would be lost.
    if (tampon.empty() || DebutReponsePossible(etat, tampon))
        return;
    tampon.erase(0, JusquAuProchainDebut(etat, tampon));
}

} // namespace vantrel
