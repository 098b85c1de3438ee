#include "modbus/request/Verification.h"

#include "modbus/text/Texte.h"

#include <algorithm>
#include <cstdint>

namespace vantrel {

namespace {

MessagesTrame messagesAvecPrefixe(const std::string& prefixe)
{
    return MessagesTrame{
        .adresseAbsente = prefixe + " Adresse non valide !!!",
        .adresse = prefixe + " Adresse non valide !!!",
        .longueur = prefixe + " Longueur non valide !!!",
        .adresseEcriture = prefixe + " Adresse d'écriture non valide !!!",
        .longueurEcriture = prefixe + " Longueur d'écriture non valide !!!",
        .dataAbsent = prefixe + " Data absent !!!",
        .dataNonValide = prefixe + " Data non valide !!!",
    };
}

// Characters of a UTF-8 text: every byte but the continuation bytes of a sequence.
size_t caracteres(std::string_view texte)
{
    return static_cast<size_t>(std::count_if(
        texte.begin(), texte.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

bool hexa(std::string_view texte)
{
    return std::all_of(texte.begin(), texte.end(), [](char c) { return ValeurChiffreHexa(c) >= 0; });
}

// An address goes on the wire as it is typed: exactly four hex digits.
bool adresseNonValide(std::string_view texte)
{
    return caracteres(texte) != 4 || !hexa(texte);
}

bool adresseEsclaveValide(std::string_view texte)
{
    return caracteres(texte) == 2 && hexa(texte);
}

// A quantity must fit the two-byte field: 0 to 255 registers.
bool quantiteHorsLimites(const std::string& texte)
{
    const int32_t valeur = EntierDeTexte(texte);
    return valeur >= 256 || valeur < 0;
}

// The data must hold four digits per register, and at most 255 bytes, which is all the
// one-byte byte count can announce.
bool dataNonConforme(const std::string& quantite, const std::string& data)
{
    const int64_t valeur = EntierDeTexte(quantite);
    const size_t longueur = caracteres(data);
    return 4 * valeur != static_cast<int64_t>(longueur) || longueur > 510;
}

} // namespace

MessagesTrame MessagesTrame::Modbus()
{
    return messagesAvecPrefixe("(Trame Modbus)");
}

MessagesTrame MessagesTrame::ModbusTCP(int n)
{
    const std::string numero = std::to_string(n);
    MessagesTrame messages = messagesAvecPrefixe("(Trame Modbus/TCP " + numero + ")");
    // Frame 3's empty-address text lacks its closing parenthesis: kept exactly as users see it.
    if (n == 3)
        messages.adresseAbsente = "(Trame Modbus/TCP 3 Adresse non valide !!!";
    return messages;
}

bool VerifierTrame(const ChampsTrame& champs, const MessagesTrame& messages, const Signalement& signaler)
{
    const Commande commande = CommandeDe(champs.commande);
    const bool ecriture06 = commande == Commande::Ecriture06;
    const bool ecriture16 = commande == Commande::Ecriture16;
    const bool lectureEcriture23 = commande == Commande::LectureEcriture23;

    bool valide = true;
    const auto verifier = [&](bool echec, const std::string& message) {
        if (echec) {
            signaler(message);
            valide = false;
        }
    };

    // Each condition short-circuits left to right, so a quantity is converted only when
    // its field is in use and not empty: a hidden quantity may hold anything.
    verifier(champs.adresse.empty(), messages.adresseAbsente);
    verifier(!ecriture06 && champs.longueur.empty(), messages.longueur);
    verifier(lectureEcriture23 && champs.adresseEcriture.empty(), messages.adresseEcriture);
    verifier(lectureEcriture23 && champs.longueurEcriture.empty(), messages.longueurEcriture);
    verifier(!champs.adresse.empty() && adresseNonValide(champs.adresse), messages.adresse);
    verifier(lectureEcriture23 && !champs.adresseEcriture.empty() && adresseNonValide(champs.adresseEcriture),
        messages.adresseEcriture);
    verifier(!ecriture06 && !champs.longueur.empty() && quantiteHorsLimites(champs.longueur), messages.longueur);
    verifier(lectureEcriture23 && !champs.longueurEcriture.empty() && quantiteHorsLimites(champs.longueurEcriture),
        messages.longueurEcriture);
    verifier((ecriture06 || ecriture16 || lectureEcriture23) && champs.data.empty(), messages.dataAbsent);
    // Data that is not hex is refused even while its length cannot be compared (no quantity).
    verifier(ecriture06 && !champs.data.empty() && (caracteres(champs.data) != 4 || !hexa(champs.data)),
        messages.dataNonValide);
    verifier(ecriture16 && !champs.data.empty()
            && (!hexa(champs.data) || (!champs.longueur.empty() && dataNonConforme(champs.longueur, champs.data))),
        messages.dataNonValide);
    verifier(lectureEcriture23 && !champs.data.empty()
            && (!hexa(champs.data)
                || (!champs.longueurEcriture.empty() && dataNonConforme(champs.longueurEcriture, champs.data))),
        messages.dataNonValide);
    return valide;
}

bool VerifierAdresseEsclave(std::string_view adresseEsclave, bool modbusTCP, const Signalement& signaler)
{
    if (adresseEsclaveValide(adresseEsclave))
        return true;
    signaler(modbusTCP ? "(Trame Modbus/TCP) Adresse esclave non valide !!!"
                       : "(Trame Modbus) Adresse esclave non valide !!!");
    return false;
}

// The slave address leads the boxes: it stands above the forms on its page, and its one box
// comes once however many frames share it.
bool VerifierTrameModbus(std::string_view adresseEsclave, const ChampsTrame& champs, const Signalement& signaler)
{
    bool valide = VerifierAdresseEsclave(adresseEsclave, false, signaler);
    if (!VerifierTrame(champs, MessagesTrame::Modbus(), signaler))
        valide = false;
    return valide;
}

bool VerifierTramesModbusTCP(std::string_view adresseEsclave, std::string_view nombreTrames,
    const std::array<ChampsTrame, 3>& trames, const Signalement& signaler)
{
    bool valide = VerifierAdresseEsclave(adresseEsclave, true, signaler);
    if (!VerifierTrame(trames[0], MessagesTrame::ModbusTCP(1), signaler))
        valide = false;
    // The frame count is read after frame 1's checks, so their boxes come first whatever it holds.
    const int actives = NombreTramesActives(nombreTrames);
    for (int n = 2; n <= actives; ++n) {
        if (!VerifierTrame(trames[n - 1], MessagesTrame::ModbusTCP(n), signaler))
            valide = false;
    }
    return valide;
}

} // namespace vantrel
