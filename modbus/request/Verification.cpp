#include "modbus/request/Verification.h"

#include "modbus/text/Texte.h"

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

// A quantity must fit the two-byte field: 0 to 255 registers.
bool quantiteHorsLimites(const std::string& texte)
{
    const int32_t valeur = StrToInt(texte);
    return valeur >= 256 || valeur < 0;
}

// The data must hold four digits per register, and at most 255 bytes, which is all the
// one-byte byte count can announce.
bool dataNonConforme(const std::string& quantite, const std::string& data)
{
    const int64_t valeur = StrToInt(quantite);
    return 4 * valeur != static_cast<int64_t>(data.size()) || data.size() > 510;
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
    verifier(!champs.adresse.empty() && champs.adresse.size() != 4, messages.adresse);
    verifier(lectureEcriture23 && !champs.adresseEcriture.empty() && champs.adresseEcriture.size() != 4,
             messages.adresseEcriture);
    verifier(!ecriture06 && !champs.longueur.empty() && quantiteHorsLimites(champs.longueur),
             messages.longueur);
    verifier(lectureEcriture23 && !champs.longueurEcriture.empty()
                 && quantiteHorsLimites(champs.longueurEcriture),
             messages.longueurEcriture);
    verifier((ecriture06 || ecriture16 || lectureEcriture23) && champs.data.empty(), messages.dataAbsent);
    verifier(ecriture06 && !champs.data.empty() && champs.data.size() != 4, messages.dataNonValide);
    verifier(ecriture16 && !champs.longueur.empty() && !champs.data.empty()
                 && dataNonConforme(champs.longueur, champs.data),
             messages.dataNonValide);
    verifier(lectureEcriture23 && !champs.longueurEcriture.empty() && !champs.data.empty()
                 && dataNonConforme(champs.longueurEcriture, champs.data),
             messages.dataNonValide);
    return valide;
}

bool VerifierTrameModbus(const ChampsTrame& champs, const Signalement& signaler)
{
    return VerifierTrame(champs, MessagesTrame::Modbus(), signaler);
}

bool VerifierTramesModbusTCP(std::string_view nombreTrames, const std::array<ChampsTrame, 3>& trames,
                             const Signalement& signaler)
{
    bool valide = VerifierTrame(trames[0], MessagesTrame::ModbusTCP(1), signaler);
    // The frame count is read after frame 1's checks, so their boxes come first whatever it holds.
    const int actives = NombreTramesActives(nombreTrames);
    for (int n = 2; n <= actives; ++n) {
        if (!VerifierTrame(trames[n - 1], MessagesTrame::ModbusTCP(n), signaler))
            valide = false;
    }
    return valide;
}

} // namespace vantrel
