#pragma once
// Addresses as people write them: the register or bit a word of the command line (or a register
// map's column) means, in hex as the window's fields take it, in decimal with --decimal, or in
// the 5- and 6-digit notation of PLC documents, which also names the table; the unit
// identifier, alone or as a list. Every refusal says the form it expects, with an example.
// Standard C++ only.
//
// The forms, for a word whose request names its table (read-holding, a map line with a table):
//   hex (the default)  1 to 4 hex digits, either case, with or without 0x: 10, 0010, 0x0010
//   --decimal          0 to 65535 in decimal, 1 to 5 digits: 16; 0x10 stays hex
//   PLC notation       the table's digit, then the register counted from 1: 40017 (4 digits,
//                      registers 1 to 9999) or 400017 (5 digits, 1 to 65536); the digit must be
//                      the table's. With --decimal only the 6-digit form, since 40017 is an
//                      ordinary decimal address there.
// For a word that names no table (read REF, write REF, a map line without a table) only the PLC
// notation, 5 or 6 digits in either base: it alone says which table.
// PLC table digits: 0 coils, 1 discrete inputs, 3 input registers, 4 holding registers; 40001 is
// holding register 0x0000, the first of the vendor's document.
#include "cli/protocole/Refus.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::cli {

enum class Table { Bobines, Discretes, Entrees, Maintien };

// How numbers of the command line are read: hex, as the window's fields, or decimal (--decimal).
enum class Base { Hexa, Decimale };

// The map's word: coil, discrete, input, holding.
std::string_view MotTable(Table table);
// As messages name it: "bobine", "entrée discrète", "registre d'entrée", "registre de maintien".
std::string_view LibelleTable(Table table);
// Its digit in the PLC notation: 0, 1, 3, 4.
char ChiffreAutomate(Table table);
// Bits (coils, discrete inputs) or 16-bit registers.
bool TableDeBits(Table table);
// Coils and holding registers can be written.
bool TableInscriptible(Table table);
// The read request's word: read-coils, read-discrete, read-input, read-holding.
std::string_view MotLecture(Table table);

struct Reference {
    Table table = Table::Maintien;
    uint16_t adresse = 0;
    bool operator==(const Reference&) const = default;
};

// A register or bit address of a request whose table is known (`table`); a PLC reference is
// taken when its digit is that table's.
//   "« 4x12 » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation
//    automate"
//   (--decimal) "« 4x12 » n'est pas une adresse : 16 (en décimal avec --decimal, de 0 à 65535),
//    0x10 en hexa, ou 400001 en notation automate"
//   "« 70000 » n'est pas une adresse : en décimal de 0 à 65535"
//   "« 30001 » est un registre d'entrée en notation automate (3x), pas un registre de maintien"
//   "« 00017 » est une bobine en notation automate (0x), pas une entrée discrète"
//   and the PLC notation's own refusals below.
std::variant<uint16_t, Refus> LireAdresse(std::string_view texte, Table table, Base base);

// A reference that says its table: the PLC notation alone.
//   "« 0010 » ne dit pas sa table : en notation automate, 40001 (registre de maintien 0x0000),
//    30001, 10001 ou 00001, 5 ou 6 chiffres"
//   "« 20001 » : en notation automate, le premier chiffre dit la table : 0 (bobines),
//    1 (entrées discrètes), 3 (registres d'entrée) ou 4 (registres de maintien)"
//   "« 40000 » : en notation automate, les registres comptent à partir de 1 : 40001 est le
//    registre 0x0000"
//   "« 470000 » : en notation automate à 6 chiffres, le registre va de 1 à 65536 (400001 à
//    465536)"
std::variant<Reference, Refus> LireReferenceAutomate(std::string_view texte);

// The PLC notation of a register: 5 digits up to register 9999 (40017), 6 beyond (465536).
std::string NotationAutomate(Reference reference);

// A unit identifier: 1 or 2 hex digits with or without 0x (1, 01, 0x01); with --decimal 0 to 255
// (0x01 stays hex).
//   "« 1FF » n'est pas un identifiant d'unité : 1, 01 ou 0x01 (1 ou 2 chiffres hexa, 00 à FF)"
//   (--decimal) "« 300 » n'est pas un identifiant d'unité : 0 à 255 en décimal (--decimal), ou
//    0x01 en hexa"
std::variant<uint8_t, Refus> LireUnite(std::string_view texte, Base base);

// A list of units separated by commas, each a unit or a range PREMIER-DERNIER (01,02,05 or
// 01-04,10), in the order given, each unit once.
//   "liste d'unités vide entre deux virgules : « 01,,02 » (01,02,05 ou 01-04)"
//   "« 05-01 » : le premier de la plage passe le dernier"
//   "l'unité 0x02 revient deux fois dans « 01-03,02 »"
//   and LireUnite's refusals for an item.
std::variant<std::vector<uint8_t>, Refus> LireUnites(std::string_view texte, Base base);

// DATA of write-single and write-multiple with --decimal (and no --type): registers in decimal,
// 0 to 65535, separated by commas (0x10 stays hex), as the registers' hex text; write-single
// (`registreUnique`) takes one.
//   "(write-single 0010 70000) « 70000 » n'est pas un registre : de 0 à 65535 en décimal
//    (--decimal), ou 0x1F en hexa ; plusieurs séparés par des virgules (1234,5)"
//   "(write-single 0010 1,2) write-single écrit un seul registre"
std::variant<std::string, Refus> DataDecimale(std::string_view requete, std::string_view data, bool registreUnique);

// What --help shows: the three forms side by side, each row with the register it reaches, then
// a note on each form.
std::string AideReferences();

} // namespace vantrel::cli
