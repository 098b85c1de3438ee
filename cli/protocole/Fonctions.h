#pragma once
// The function codes vantrel-cli speaks, one row each (TableFonctions): its code, its request
// word and arguments, --help's label and note, the limits of its quantities, whether it reads,
// what the echo of its answer repeats, and how it goes out. The window's five (03, 04, 06, 16,
// 23) go through the core's send steps and decoders; the others are vantrel-cli's own, whose
// checks, PDU and answer are functions of their family's file (FonctionsBits.cpp: 01, 02, 05,
// 15; FonctionIdentification.cpp: 43 / 14; FonctionsDiagnostic.cpp: 07, 08, 11, 12, 17;
// FonctionsFichiers.cpp: 20, 21; FonctionsRegistres.cpp: 22, 24; FonctionBrute.cpp: raw, any PDU).
// The option parser and --help's list are made from this table; the bash completion and the
// manual page's list are checked against it by a test.
// Adding a function code is its row here and its functions in its family's file. Where its
// answer ends on RTU is modbus/frame's (FinTrame.cpp), which knows every public function code.
// Standard C++ only.
#include "cli/protocole/Valeurs.h"
#include "modbus/frame/VueOctets.h"
#include "modbus/request/Commande.h"
#include "modbus/request/Verification.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

struct ReponseEtendue;

enum class FonctionCli : uint8_t {
    LectureBobines = 0x01,
    LectureEntrees = 0x02,
    EcritureBobine = 0x05,
    EcritureBobines = 0x0F,
    Identification = 0x2B,
    // raw: a PDU as typed, its function code its first byte. 00 is no function code: no other
    // row takes it.
    Brute = 0x00,
    StatutException = 0x07,
    Diagnostic = 0x08,
    CompteurEvenements = 0x0B,
    JournalEvenements = 0x0C,
    IdentifiantServeur = 0x11,
    LectureFichier = 0x14,
    EcritureFichier = 0x15,
    EcritureMasque = 0x16,
    LectureFifo = 0x18,
};

// Read Device Identification: the MEI type, and the read code of the basic category (VendorName,
// ProductCode, MajorMinorRevision) in stream access.
inline constexpr uint8_t kTypeMeiIdentification = 0x0E;
inline constexpr uint8_t kCodeIdentificationBasique = 0x01;
// The other read codes: the regular and extended categories, and one object alone.
inline constexpr uint8_t kCodeIdentificationReguliere = 0x02;
inline constexpr uint8_t kCodeIdentificationEtendue = 0x03;
inline constexpr uint8_t kCodeIdentificationObjet = 0x04;

// One record of a file (20, 21): its file and first record, its length in registers, and for a
// write its registers as hex text, four digits a register.
struct EnregistrementFichier {
    uint16_t fichier = 0;
    uint16_t enregistrement = 0;
    int longueur = 0;
    std::string data;
    // As typed ("1:0010:4"), for the messages.
    std::string texte;
    bool operator==(const EnregistrementFichier&) const = default;
};

struct LigneFonction;

// A request only vantrel-cli sends.
struct RequeteEtendue {
    FonctionCli fonction = FonctionCli::LectureBobines;
    // The words as typed ("read-coils 0010 5"): they name the request in the messages.
    std::string texte;
    // Its arguments as typed, in the order its row names them.
    std::vector<std::string> arguments;
    // What its family read of them: four hex digits, upper-cased; a decimal count; the data.
    std::string adresse;
    std::string longueur;
    std::string data;
    // 43: the object the answer starts from; 00, then what a "more follows" answer names.
    uint8_t objet = 0;
    // 43: its read code, 01 (basic) unless its argument says another category or an object.
    uint8_t codeLecture = kCodeIdentificationBasique;
    // 08: the sub-function.
    uint16_t sousFonction = 0;
    // 20, 21: the records, as many as its argument lists.
    std::vector<EnregistrementFichier> enregistrements;
    // How registers it writes were typed (--type, --order), and why they could not be; its
    // family's checks say so.
    TypeValeur type = TypeValeur::Hexa;
    Ordre ordre = Ordre::ABCD;
    std::string refus;
    // Its arguments could not be read as its family reads them ("1:0010" has no length): one
    // message per argument at fault, for its checks.
    std::vector<std::string> illisibles;
};

struct LigneFonction {
    uint8_t code = 0;
    // The request word ("read-holding"), as the command line, --help, the messages and JSON's
    // "request" name it.
    std::string_view mot;
    // Its arguments as the messages name them, and as --help abbreviates them (an optional one
    // in brackets there).
    std::vector<std::string_view> arguments;
    std::string_view argumentsAide;
    // An argument it may take after those: given unless the next word is a request word or
    // there is none ("diagnostic 0B read-holding 0000 1").
    std::string_view facultatif;
    // --help's label ("01 (0x01) Read Coils"; the window's five take the catalogue's) and note.
    std::string_view libelle;
    std::string_view note;
    // The most its quantity may be (registers or bits; for 23 the read quantity), and the most it
    // writes (23's write quantity); 0 where it has none.
    int quantiteMax = 0;
    int quantiteEcritureMax = 0;
    // A read: its answer carries data, and a broadcast could carry none back.
    bool lecture = false;
    // The PDU bytes of the request, from its address on, that a write's answer repeats; 0 for
    // none.
    std::size_t echo = 0;
    // The core's command that sends it and reads its answer, for the window's five.
    std::optional<Commande> coeur;
    // A PDU as typed (raw): its function code is its first byte, its answer any PDU of that code,
    // given whole; on RTU one whose bytes do not tell its length ends at a silence.
    bool pduLibre = false;
    // vantrel-cli's own, its family's functions: its fields from its arguments, its checks (one
    // message per failed check, behind `prefixe`), its PDU, and its answer from its PDU (from the
    // function code on) to its request's PDU.
    void (*preparer)(RequeteEtendue& requete) = nullptr;
    bool (*verifier)(const RequeteEtendue& requete, const std::string& prefixe, const Signalement& signaler) = nullptr;
    std::string (*pdu)(const RequeteEtendue& requete) = nullptr;
    ReponseEtendue (*reponse)(VueOctets requete, VueOctets reponse, const std::string& prefixe) = nullptr;
    // Where its answer carries registers: its lines and values again as --type and --order read
    // them (the answer function gives them in hex), an error line behind `prefixe`.
    void (*typer)(ReponseEtendue& reponse, TypeValeur type, Ordre ordre, const std::string& prefixe) = nullptr;
    // Whether this request awaits an answer (08 / 04 does not, by design), and the warning
    // written before anything is sent; both may be left empty: an answer, no warning.
    bool (*sansReponse)(const RequeteEtendue& requete) = nullptr;
    std::string (*avertissement)(const RequeteEtendue& requete) = nullptr;
};

// Every row, in --help's order.
const std::vector<LigneFonction>& TableFonctions();
// The row of a request word, of a function code; none if there is none.
const LigneFonction* FonctionDuMot(std::string_view mot);
const LigneFonction* FonctionDuCode(int code);

// The request of a word and its arguments (as many as the word takes): the text names it
// ("read-coils 0010 5"), the address is upper-cased as the command line does for the others.
// Registers it writes are typed as `type` and `ordre` say.
RequeteEtendue FaireRequeteEtendue(FonctionCli fonction, const std::vector<std::string>& arguments,
    TypeValeur type = TypeValeur::Hexa, Ordre ordre = Ordre::ABCD);

// The checks before anything is sent, one message per failed check, in the core's words behind
// the request's text in parentheses ("(read-coils 0010 5000) Longueur non valide !!!"). True
// when everything passed.
bool VerifierRequeteEtendue(const RequeteEtendue& requete, const Signalement& signaler);

// The PDU of a checked request, as hex text.
std::string ConstruirePduEtendue(const RequeteEtendue& requete);

// A request no device answers by design (diagnostic 04, force listen only mode): sent, and
// nothing awaited, as a broadcast.
bool SansReponseAttendue(const RequeteEtendue& requete);
// The warning to write before anything is sent, behind "vantrel-cli: "; empty for none.
std::string AvertissementEtendue(const RequeteEtendue& requete);

} // namespace vantrel::cli
