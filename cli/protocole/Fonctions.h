#pragma once
// The requests only vantrel-cli sends: read coils (01) and discrete inputs (02), write one coil
// (05) or several (15), Read Device Identification (43 / 14). Their words, their checks and
// their frames as hex text, as the core builds the window's requests. Standard C++ only.
#include "modbus/request/Verification.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

enum class FonctionCli : uint8_t {
    LectureBobines = 0x01,
    LectureEntrees = 0x02,
    EcritureBobine = 0x05,
    EcritureBobines = 0x0F,
    Identification = 0x2B,
};

// The limits of one request: 2000 bits read, 1968 written (what a 253-byte PDU holds).
inline constexpr int kBitsLusMax = 2000;
inline constexpr int kBitsEcritsMax = 1968;

// Read Device Identification: the MEI type, and the read code of the basic category (VendorName,
// ProductCode, MajorMinorRevision) in stream access.
inline constexpr uint8_t kTypeMeiIdentification = 0x0E;
inline constexpr uint8_t kCodeIdentificationBasique = 0x01;

struct RequeteEtendue {
    FonctionCli fonction = FonctionCli::LectureBobines;
    // The words as typed ("read-coils 0010 5"): they name the request in the messages.
    std::string texte;
    // Four hex digits.
    std::string adresse;
    // 01 and 02: the bits to read, decimal.
    std::string longueur;
    // 05: 0 or 1; 15: the bits, 0 and 1, the first bit first.
    std::string data;
    // 43: the object the answer starts from; 00, then what a "more follows" answer names.
    uint8_t objet = 0;
};

// A request word of the command line and the arguments it takes, by their names in --help.
struct MotRequete {
    std::string_view mot;
    FonctionCli fonction;
    std::vector<std::string_view> arguments;
};

// read-coils ADRESSE LONGUEUR, read-discrete ADRESSE LONGUEUR, write-coil ADRESSE 0|1,
// write-coils ADRESSE BITS, read-device-id.
const std::vector<MotRequete>& RequetesEtendues();
std::string_view MotDe(FonctionCli fonction);

// The request of a word and its arguments (as many as the word takes): the text names it
// ("read-coils 0010 5"), the address is upper-cased as the command line does for the others.
RequeteEtendue FaireRequeteEtendue(FonctionCli fonction, const std::vector<std::string>& arguments);

// The checks before anything is sent, one message per failed check, in the core's words
// behind the request's text in parentheses:
//   "(read-coils 0010 5000) Adresse non valide !!!"   the address is not four hex digits
//   "(read-coils 0010 5000) Longueur non valide !!!"  not a decimal count of 1 to 2000 bits
//   "(write-coil 0010 2) Data absent !!!"             no value, no bits
//   "(write-coil 0010 2) Data non valide !!!"         05: not 0 or 1; 15: not 1 to 1968 of 0 and 1
// read-device-id takes no field and always passes. True when everything passed.
bool VerifierRequeteEtendue(const RequeteEtendue& requete, const Signalement& signaler);

// The PDU of a checked request: 01/02 address and count; 05 address and FF00 (1) or 0000 (0);
// 15 address, count of bits, byte count and the bits packed from the least significant bit of
// the first byte; 43 MEI type 0E, read code 01 and the object id.
std::string ConstruirePduEtendue(const RequeteEtendue& requete);

} // namespace vantrel::cli
