#include "cli/protocole/Fonctions.h"

#include "cli/protocole/FonctionBrute.h"
#include "cli/protocole/FonctionIdentification.h"
#include "cli/protocole/FonctionsBits.h"
#include "cli/protocole/FonctionsDiagnostic.h"
#include "cli/protocole/FonctionsFichiers.h"
#include "cli/protocole/FonctionsRegistres.h"
#include "cli/protocole/Quantites.h"
#include "cli/protocole/ReponsesEtendues.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

// The PDU bytes a single or multiple write's answer repeats: the address and the value or
// quantity.
constexpr std::size_t kEchoAdresseValeur = 4;

// What every row names, whoever sends it.
LigneFonction commune(uint8_t code, std::string_view mot, std::vector<std::string_view> arguments,
    std::string_view argumentsAide, std::string_view libelle, std::string_view note, int quantiteMax, bool lecture,
    std::size_t echo)
{
    LigneFonction l;
    l.code = code;
    l.mot = mot;
    l.arguments = std::move(arguments);
    l.argumentsAide = argumentsAide;
    l.libelle = libelle;
    l.note = note;
    l.quantiteMax = quantiteMax;
    l.lecture = lecture;
    l.echo = echo;
    return l;
}

LigneFonction coeur(uint8_t code, std::string_view mot, std::vector<std::string_view> arguments,
    std::string_view argumentsAide, Commande commande, std::string_view note, int quantiteMax, int quantiteEcritureMax,
    bool lecture, std::size_t echo)
{
    LigneFonction l = commune(
        code, mot, std::move(arguments), argumentsAide, LibelleCommande(commande), note, quantiteMax, lecture, echo);
    l.quantiteEcritureMax = quantiteEcritureMax;
    l.coeur = commande;
    return l;
}

template <class Famille>
LigneFonction propre(FonctionCli code, std::string_view mot, std::vector<std::string_view> arguments,
    std::string_view argumentsAide, std::string_view libelle, std::string_view note, int quantiteMax, bool lecture,
    std::size_t echo, Famille)
{
    LigneFonction l = commune(static_cast<uint8_t>(code), mot, std::move(arguments), argumentsAide, libelle, note,
        quantiteMax, lecture, echo);
    l.preparer = Famille::preparer;
    l.verifier = Famille::verifier;
    l.pdu = Famille::pdu;
    l.reponse = Famille::reponse;
    if constexpr (requires { Famille::typer; })
        l.typer = Famille::typer;
    if constexpr (requires { Famille::sansReponse; })
        l.sansReponse = Famille::sansReponse;
    if constexpr (requires { Famille::avertissement; })
        l.avertissement = Famille::avertissement;
    return l;
}

// A row whose last argument may be left out.
LigneFonction facultatif(LigneFonction l, std::string_view argument)
{
    l.facultatif = argument;
    return l;
}

// A family's four functions, as its rows take them.
template <auto Preparer, auto Verifier, auto Pdu, auto Reponse> struct FamilleDe {
    static constexpr auto preparer = Preparer;
    static constexpr auto verifier = Verifier;
    static constexpr auto pdu = Pdu;
    static constexpr auto reponse = Reponse;
};

using Bits = FamilleDe<bits::Preparer, bits::Verifier, bits::Pdu, bits::Reponse>;
using Identifiant
    = FamilleDe<identification::Preparer, identification::Verifier, identification::Pdu, identification::Reponse>;

struct Diagnostic : FamilleDe<diagnostic::Preparer, diagnostic::Verifier, diagnostic::Pdu, diagnostic::Reponse> {
    static constexpr auto sansReponse = diagnostic::SansReponse;
    static constexpr auto avertissement = diagnostic::Avertissement;
};

using Brute = FamilleDe<brute::Preparer, brute::Verifier, brute::Pdu, brute::Reponse>;

// A row whose PDU is typed whole (raw).
LigneFonction pduLibre(LigneFonction l)
{
    l.pduLibre = true;
    return l;
}

struct Fichiers : FamilleDe<fichiers::Preparer, fichiers::Verifier, fichiers::Pdu, fichiers::Reponse> {
    static constexpr auto typer = fichiers::Typer;
};

struct Registres : FamilleDe<registres::Preparer, registres::Verifier, registres::Pdu, registres::Reponse> {
    static constexpr auto typer = registres::Typer;
};

// The PDU bytes mask write's answer repeats: the address and both masks.
constexpr std::size_t kEchoMasque = 6;

} // namespace

const std::vector<LigneFonction>& TableFonctions()
{
    using F = FonctionCli;
    static const std::vector<LigneFonction> table{
        coeur(0x03, "read-holding", {"ADRESSE", "LONGUEUR"}, "ADR LONG", Commande::Lecture03, "", kRegistresLusMax, 0, true, 0),
        coeur(0x04, "read-input", {"ADRESSE", "LONGUEUR"}, "ADR LONG", Commande::Lecture04, "", kRegistresLusMax, 0, true, 0),
        coeur(0x06, "write-single", {"ADRESSE", "DATA"}, "ADR DATA", Commande::Ecriture06, "(DATA : 4 chiffres)", 0, 0,
            false, kEchoAdresseValeur),
        coeur(0x10, "write-multiple", {"ADRESSE", "DATA"}, "ADR DATA", Commande::Ecriture16,
            "(4 chiffres par registre)", kRegistresEcritsMax, 0, false, kEchoAdresseValeur),
        coeur(0x17, "read-write", {"ADRESSE", "LONGUEUR", "ADRESSE_ÉCRITURE", "DATA"}, "ADR LONG ADR_ÉCR DATA",
            Commande::LectureEcriture23, "", kLecture23Max, kEcriture23Max, true, 0),
        propre(F::LectureBobines, "read-coils", {"ADRESSE", "LONGUEUR"}, "ADR LONG", "01 (0x01) Read Coils",
            "(LONG : 1 à 2000 bits)", kBitsLusMax, true, 0, Bits{}),
        propre(F::LectureEntrees, "read-discrete", {"ADRESSE", "LONGUEUR"}, "ADR LONG", "02 (0x02) Read Discrete Inputs",
            "(LONG : 1 à 2000 bits)", kBitsLusMax, true, 0, Bits{}),
        propre(F::EcritureBobine, "write-coil", {"ADRESSE", "0|1"}, "ADR 0|1", "05 (0x05) Write Single Coil", "", 0,
            false, kEchoAdresseValeur, Bits{}),
        propre(F::EcritureBobines, "write-coils", {"ADRESSE", "BITS"}, "ADR BITS", "15 (0x0F) Write Multiple Coils",
            "(BITS : 0 et 1)", kBitsEcritsMax, false, kEchoAdresseValeur, Bits{}),
        facultatif(propre(F::Identification, "read-device-id", {},
                                    "[basic|regular|extended|OBJET]", "43 (0x2B) / 14 Read Device Identification",
                                    "(basic par défaut)", 0, true, 0, Identifiant{}),
            "basic|regular|extended|OBJET"),
        propre(F::StatutException, "read-exception-status", {}, "", "07 (0x07) Read Exception Status",
            "(8 bits)", 0, true, 0, Diagnostic{}),
        facultatif(propre(F::Diagnostic, "diagnostic", {"SOUS"}, "SOUS [DATA]", "08 (0x08) Diagnostics",
                                   "(SOUS : 2 ou 4 chiffres ; DATA : 0000)", 0, true, 0, Diagnostic{}),
            "DATA"),
        propre(F::CompteurEvenements, "comm-event-counter", {}, "", "11 (0x0B) Get Comm Event Counter", "", 0, true, 0,
            Diagnostic{}),
        propre(F::JournalEvenements, "comm-event-log", {}, "", "12 (0x0C) Get Comm Event Log", "", 0, true, 0,
            Diagnostic{}),
        propre(F::IdentifiantServeur, "report-server-id", {}, "", "17 (0x11) Report Server ID", "", 0, true, 0,
            Diagnostic{}),
        propre(F::LectureFichier, "read-file-record", {"FICHIER:ENREG:LONG[,...]"}, "FICHIER:ENREG:LONG[,...]",
            "20 (0x14) Read File Record", "", 0, true, 0, Fichiers{}),
        propre(F::EcritureFichier, "write-file-record", {"FICHIER:ENREG:DATA[,...]"}, "FICHIER:ENREG:DATA[,...]",
            "21 (0x15) Write File Record", "", 0, false, 0, Fichiers{}),
        propre(F::EcritureMasque, "mask-write", {"ADRESSE", "ET", "OU"}, "ADR ET OU", "22 (0x16) Mask Write Register",
            "", 0, false, kEchoMasque, Registres{}),
        propre(F::LectureFifo, "read-fifo", {"ADRESSE"}, "ADR", "24 (0x18) Read FIFO Queue",
            "(31 valeurs au plus)", static_cast<int>(registres::kFifoMax), true, 0, Registres{}),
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

RequeteEtendue FaireRequeteEtendue(
    FonctionCli fonction, const std::vector<std::string>& arguments, TypeValeur type, Ordre ordre)
{
    RequeteEtendue r;
    r.fonction = fonction;
    r.arguments = arguments;
    r.type = type;
    r.ordre = ordre;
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

bool SansReponseAttendue(const RequeteEtendue& r)
{
    const LigneFonction* ligne = FonctionDuCode(static_cast<int>(r.fonction));
    return ligne && ligne->sansReponse && ligne->sansReponse(r);
}

std::string AvertissementEtendue(const RequeteEtendue& r)
{
    const LigneFonction* ligne = FonctionDuCode(static_cast<int>(r.fonction));
    return ligne && ligne->avertissement ? ligne->avertissement(r) : std::string();
}

} // namespace vantrel::cli
