#include "cli/protocole/Fonctions.h"

#include "cli/protocole/FonctionBrute.h"
#include "cli/protocole/FonctionIdentification.h"
#include "cli/protocole/FonctionsBits.h"
#include "cli/protocole/ReponsesEtendues.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

// The PDU bytes a single or multiple write's answer repeats: the address and the value or
// quantity.
constexpr std::size_t kEchoAdresseValeur = 4;

LigneFonction coeur(uint8_t code, std::string_view mot, std::vector<std::string_view> arguments,
    std::string_view argumentsAide, Commande commande, std::string_view note, int quantiteMax, int quantiteEcritureMax,
    bool lecture, std::size_t echo)
{
    LigneFonction l;
    l.code = code;
    l.mot = mot;
    l.arguments = std::move(arguments);
    l.argumentsAide = argumentsAide;
    l.libelle = LibelleCommande(commande);
    l.note = note;
    l.quantiteMax = quantiteMax;
    l.quantiteEcritureMax = quantiteEcritureMax;
    l.lecture = lecture;
    l.echo = echo;
    l.coeur = commande;
    return l;
}

template <class Famille>
LigneFonction propre(FonctionCli code, std::string_view mot, std::vector<std::string_view> arguments,
    std::string_view argumentsAide, std::string_view libelle, std::string_view note, int quantiteMax, bool lecture,
    std::size_t echo, Famille)
{
    LigneFonction l;
    l.code = static_cast<uint8_t>(code);
    l.mot = mot;
    l.arguments = std::move(arguments);
    l.argumentsAide = argumentsAide;
    l.libelle = libelle;
    l.note = note;
    l.quantiteMax = quantiteMax;
    l.lecture = lecture;
    l.echo = echo;
    l.preparer = Famille::preparer;
    l.verifier = Famille::verifier;
    l.pdu = Famille::pdu;
    l.reponse = Famille::reponse;
    return l;
}

struct Bits {
    static constexpr auto preparer = bits::Preparer;
    static constexpr auto verifier = bits::Verifier;
    static constexpr auto pdu = bits::Pdu;
    static constexpr auto reponse = bits::Reponse;
};

struct Identifiant {
    static constexpr auto preparer = identification::Preparer;
    static constexpr auto verifier = identification::Verifier;
    static constexpr auto pdu = identification::Pdu;
    static constexpr auto reponse = identification::Reponse;
};

struct Brute {
    static constexpr auto preparer = brute::Preparer;
    static constexpr auto verifier = brute::Verifier;
    static constexpr auto pdu = brute::Pdu;
    static constexpr auto reponse = brute::Reponse;
};

// A row whose PDU is typed whole (raw).
LigneFonction pduLibre(LigneFonction l)
{
    l.pduLibre = true;
    return l;
}

} // namespace

const std::vector<LigneFonction>& TableFonctions()
{
    using F = FonctionCli;
    static const std::vector<LigneFonction> table{
        coeur(0x03, "read-holding", {"ADRESSE", "LONGUEUR"}, "ADR LONG", Commande::Lecture03, "", 125, 0, true, 0),
        coeur(0x04, "read-input", {"ADRESSE", "LONGUEUR"}, "ADR LONG", Commande::Lecture04, "", 125, 0, true, 0),
        coeur(0x06, "write-single", {"ADRESSE", "DATA"}, "ADR DATA", Commande::Ecriture06, "(DATA : 4 chiffres)", 0, 0,
            false, kEchoAdresseValeur),
        coeur(0x10, "write-multiple", {"ADRESSE", "DATA"}, "ADR DATA", Commande::Ecriture16,
            "(4 chiffres par registre)", 123, 0, false, kEchoAdresseValeur),
        coeur(0x17, "read-write", {"ADRESSE", "LONGUEUR", "ADRESSE_ÉCRITURE", "DATA"}, "ADR LONG ADR_ÉCR DATA",
            Commande::LectureEcriture23, "", 125, 121, true, 0),
        propre(F::LectureBobines, "read-coils", {"ADRESSE", "LONGUEUR"}, "ADR LONG", "01 (0x01) Read Coils",
            "(LONG : 1 à 2000 bits)", bits::kLusMax, true, 0, Bits{}),
        propre(F::LectureEntrees, "read-discrete", {"ADRESSE", "LONGUEUR"}, "ADR LONG", "02 (0x02) Read Discrete Inputs",
            "(LONG : 1 à 2000 bits)", bits::kLusMax, true, 0, Bits{}),
        propre(F::EcritureBobine, "write-coil", {"ADRESSE", "0|1"}, "ADR 0|1", "05 (0x05) Write Single Coil", "", 0,
            false, kEchoAdresseValeur, Bits{}),
        propre(F::EcritureBobines, "write-coils", {"ADRESSE", "BITS"}, "ADR BITS", "15 (0x0F) Write Multiple Coils",
            "(BITS : 0 et 1)", bits::kEcritsMax, false, kEchoAdresseValeur, Bits{}),
        propre(F::Identification, "read-device-id", {}, "", "43 (0x2B) / 14 Read Device Identification",
            "(catégorie de base)", 0, true, 0, Identifiant{}),
        pduLibre(propre(F::Brute, "raw", {"HEX"}, "HEX", "PDU brute, code fonction d'abord",
            "(1 à 253 octets)", 0, false, 0, Brute{})),
    };
    return table;
}

const LigneFonction* FonctionDuMot(std::string_view mot)
{
    const auto& table = TableFonctions();
    const auto l = std::find_if(table.begin(), table.end(), [&](const LigneFonction& f) { return f.mot == mot; });
    return l == table.end() ? nullptr : &*l;
}

const LigneFonction* FonctionDuCode(int code)
{
    const auto& table = TableFonctions();
    const auto l = std::find_if(table.begin(), table.end(), [&](const LigneFonction& f) { return f.code == code; });
    return l == table.end() ? nullptr : &*l;
}

RequeteEtendue FaireRequeteEtendue(FonctionCli fonction, const std::vector<std::string>& arguments)
{
    RequeteEtendue r;
    r.fonction = fonction;
    r.arguments = arguments;
    const LigneFonction* ligne = FonctionDuCode(static_cast<int>(fonction));
    r.texte = ligne ? std::string(ligne->mot) : std::string();
    for (const std::string& a : arguments)
        r.texte += " " + a;
    if (ligne && ligne->preparer)
        ligne->preparer(r);
    return r;
}

bool VerifierRequeteEtendue(const RequeteEtendue& r, const Signalement& signaler)
{
    const LigneFonction* ligne = FonctionDuCode(static_cast<int>(r.fonction));
    return ligne && ligne->verifier && ligne->verifier(r, "(" + r.texte + ")", signaler);
}

std::string ConstruirePduEtendue(const RequeteEtendue& r)
{
    const LigneFonction* ligne = FonctionDuCode(static_cast<int>(r.fonction));
    return ligne && ligne->pdu ? ligne->pdu(r) : std::string();
}

} // namespace vantrel::cli
