#pragma once
// Typed values (--type, --order): registers read shown as numbers or text, numbers or text
// written as registers. Standard C++ only.
//
// A value of 32 or 64 bits spans 2 or 4 registers. Its bytes, A the most significant, stand on
// the wire as the order says: ABCD big-endian (the default), CDAB the registers in reverse
// order, BADC the two bytes of each register swapped, DCBA both. Over four registers the same
// two swaps apply: ABCD gives AB CD EF GH, CDAB gives GH EF CD AB, BADC gives BA DC FE HG, DCBA
// gives HG FE DC BA. A 16-bit value and the characters of ascii (two per register, the first
// one in the high byte) only know the byte swap: CDAB reads as ABCD, DCBA as BADC.
//
// Values written: with a type other than hex, DATA is a list of values separated by commas,
// without blanks. Integers are decimal with an optional sign, or 0x (0X) and hex digits; a hex
// value is the bit pattern of the value's width, so 0xFFFF is -1 for i16 and 0x10000 is too
// wide for it. Floating-point values are decimal (3.5, -1.25e-3, .5), or nan, inf, -inf; hex is
// refused there. A value the type cannot hold is refused, a float too small to be told from 0
// too. For ascii, DATA is the text itself, printable ASCII only (no comma splitting, no
// escapes), two characters per register, an odd last one completed with the byte 0.
#include "cli/protocole/Refus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::cli {

enum class TypeValeur { Hexa, U16, I16, U32, I32, F32, U64, I64, F64, Ascii };
enum class Ordre { ABCD, CDAB, BADC, DCBA };

// The word of --type (hex, u16, ..., ascii) or of --order (ABCD, ...), in either case:
//   "--type attend hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii : « x »"
//   "--order attend ABCD, CDAB, BADC ou DCBA : « x »"
std::variant<TypeValeur, Refus> LireType(std::string_view mot);
std::variant<Ordre, Refus> LireOrdre(std::string_view mot);
std::string_view NomType(TypeValeur type);
std::string_view NomOrdre(Ordre ordre);

// Registers one value takes: 1 for hex, 16-bit types and ascii, 2 for 32-bit, 4 for 64-bit.
int RegistresParValeur(TypeValeur type);

// A count of registers to read that makes whole values, or the message that refuses it, naming
// the request by its words: "(read-holding 0010 3) Longueur non valide pour u32 : 3 registres,
// pas un multiple de 2 !!!".
std::optional<std::string> VerifierNombreRegistres(std::string_view requete, TypeValeur type, long registres);

// One value read: the address of its first register, its text on the line, its JSON.
struct ValeurLue {
    uint32_t adresse = 0;
    std::string texte; // 0x002A, -2, 3.1415927, nan, "Vantrel!"
    std::string json;  // "0x002A", -2, 3.1415927, "nan", "Vantrel!", "18446744073709551615" (past 2^53)
    bool operator==(const ValeurLue&) const = default;
};

// "(0x0010) - 3.1415927"; addresses in upper-case hex, at least four digits.
std::string LigneValeur(const ValeurLue& valeur);

struct ValeursLues {
    std::vector<ValeurLue> valeurs;
    // Registers left over that make no whole value (a device that answered fewer registers
    // than asked): "(0x0012) Valeur u32 incomplète : 1 registre sur 2"; else empty.
    std::string erreur;
};

// The registers of a read answer, as the core holds them (four hex digits each, high byte
// first), from the register at `premiereAdresse`. hex gives the window's lines
// ("(0x0010) - 0x002A"), the registers as they came whatever the order; ascii one value for the whole run, its text
// between double quotes as TexteImprimable shows a device's text, its JSON as ChaineJson writes it.
ValeursLues DecoderValeurs(uint32_t premiereAdresse, std::string_view registres, TypeValeur type, Ordre ordre);

// The values as a JSON array: [3.1415927,-2], ["0x002A"], ["Vantrel!"].
std::string ValeursJson(const std::vector<ValeurLue>& valeurs);

// DATA of write-single (`registreUnique`), write-multiple or read-write typed as `type`, as the
// registers' hex text (upper case, four digits a register), or the message that refuses it,
// naming the request by `requete` (its words as messages show them, already escaped) and the
// value at fault, escaped (Citer). hex gives DATA back as it is: its
// checks are the window's.
std::variant<std::string, Refus> EncoderValeurs(
    std::string_view requete, std::string_view data, TypeValeur type, Ordre ordre, bool registreUnique);

} // namespace vantrel::cli
