#pragma once
// A device's register map (--map): a CSV file that names its values, with their table, address,
// type, scale and unit; the reads that fetch the entries asked for in as few requests as the
// limits allow; their answers as each entry's scaled value; a value in the entry's unit turned
// back into what a write sends. Standard C++ only.
//
// The file: CSV (RFC 4180: fields between double quotes may hold commas, quotes doubled and line
// breaks; blanks around an unquoted field are dropped), UTF-8, LF or CRLF, a UTF-8 byte order
// mark allowed. Blank lines and lines whose first character (after blanks) is # are skipped.
// The first line is the header; its columns, in any order, any case, those not needed left out:
//   nom          required: a letter or _, then letters, digits, _ . or - (64 at most), unique
//   table        holding, input, coil or discrete; may be left empty when the address is in
//                the PLC notation, which names the table (then they must agree)
//   adresse      required: as References.h reads it in the run's base (--decimal): 0010, 0x10,
//                40017 or 400017 for holding register 0x0010
//   type         registers: hex, u16, i16, u32, i32, f32, u64, i64, f64, or ascii:N for a text
//                of N registers (1 to 125); u16 when empty. Bits: empty
//   ordre        ABCD, CDAB, BADC or DCBA, as --order; ABCD when empty. Bits: empty
//   echelle      value = raw x echelle + decalage: decimal numbers (0.1, -2, 1e-3), echelle not
//   decalage     0; 1 and 0 when empty; for u16 ... f64 only
//   unite        a text shown after the value (W, °C)
//   acces        r, w or rw; rw for holding registers and coils when empty, r for the others,
//                which cannot be written
//   description  a text
// Entries of one table may not overlap, nor run past 0xFFFF. Every error is given, each as
// "ligne 4, colonne 3 (adresse) : « 4x12 » n'est pas une adresse : ...".
//
// Values shown: an entry without a scale (echelle 1, decalage 0) as --type shows it, exactly
// (every digit of a u64); with one, an integer type gives raw x echelle + decalage with the
// decimals of the echelle and decalage as written (0.1 and 273.15 give 2: 1234.50), a float
// type the shortest text that reads back to the same f32 or f64.
#include "cli/protocole/Quantites.h"
#include "cli/protocole/References.h"
#include "cli/protocole/Valeurs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel::cli {

enum class Acces { Lecture, Ecriture, LectureEcriture };

struct EntreeCarte {
    std::string nom;
    Table table = Table::Maintien;
    uint16_t adresse = 0;
    // Registers: the type and order of the value. Bits: left as they are.
    TypeValeur type = TypeValeur::U16;
    Ordre ordre = Ordre::ABCD;
    // Registers or bits it spans: 1 for a bit, 1, 2 or 4 for a number, N for ascii:N.
    int nombre = 1;
    double echelle = 1;
    double decalage = 0;
    // Decimals of the echelle and decalage as written, the more of the two: those of a scaled
    // integer value.
    int decimales = 0;
    std::string unite;
    Acces acces = Acces::LectureEcriture;
    std::string description;
    // Its line in the file.
    int ligne = 0;

    // A scale or an offset other than 1 and 0.
    bool Mise() const { return echelle != 1 || decalage != 0; }
    bool Lisible() const { return acces != Acces::Ecriture; }
    bool Inscriptible() const { return acces != Acces::Lecture; }
};

struct Carte {
    // In the order of the file.
    std::vector<EntreeCarte> entrees;

    // The entry of that name, or none.
    std::optional<std::size_t> Indice(std::string_view nom) const;
};

struct ErreursCarte {
    // Every error in the order of the file, at most 20, and then how many more there are.
    std::vector<std::string> messages;
};

// The map in `texte`, its addresses read in `base`.
std::variant<Carte, ErreursCarte> LireCarte(std::string_view texte, Base base = Base::Hexa);

// The map in a file (16 MiB at most), each message behind its path: "cartes/pac.csv, ligne 4,
// colonne 3 (adresse) : ...", or "« x.csv » ne se lit pas : No such file or directory".
std::variant<Carte, ErreursCarte> LireFichierCarte(const std::string& chemin, Base base = Base::Hexa);

// The entries `read NOM...` asks for, each once, in the order given.
//   "« puisance » n'est pas un nom de la carte : puissance ?" (the nearest name, if one is near)
//   "« consigne » s'écrit seulement (acces w) : elle ne se lit pas"
std::variant<std::vector<std::size_t>, Refus> ChoisirLectures(const Carte& carte, const std::vector<std::string>& noms);
// `read --all`: every entry that can be read.
std::vector<std::size_t> ToutesLesLectures(const Carte& carte);

// One request of a map's read: its table, first register or bit and count, and the entries it
// carries in address order.
struct LectureCarte {
    Table table = Table::Maintien;
    uint16_t adresse = 0;
    int nombre = 0;
    std::vector<std::size_t> entrees;
    bool operator==(const LectureCarte&) const = default;
};

// The requests that read `entrees`: table by table (coils, discrete inputs, input registers,
// holding registers), from the lowest address, an entry joins the request before it when the
// registers (or bits) between them are `ecart` or fewer and the request then spans no more than
// 125 registers or 2000 bits. The registers of a gap are read and dropped; with `ecart` 0, the
// default, only entries that follow each other share a request, since a device may refuse a read
// that covers a register it does not have.
std::vector<LectureCarte> GrouperLectures(const Carte& carte, const std::vector<std::size_t>& entrees, int ecart = 0);

// One entry's value out of a read, or why it has none.
struct ValeurCarte {
    std::size_t entree = 0;
    // "1234.5", "-33.6", "\"Vantrel\"", "0x002A", "1"; none when the read gave no value.
    std::optional<std::string> texte;
    // Its JSON: 1234.5, "nan", "Vantrel", "0x002A", 1; null when none.
    std::string json = "null";
    // The registers it was made of: "0x3039"; empty for a bit or when none came.
    std::vector<std::string> brut;
    // Why there is no value: the read's error line, or what the answer lacked.
    std::string erreur;
};

// The values of `lecture`'s entries from what its answer gave: for registers their hex text, four
// digits a register from the first one asked (as the core holds them); for bits, one character
// 0 or 1 a bit. An answer shorter than asked leaves the entries past its end without a value:
// "la réponse s'arrête avant : 1 registre sur 2".
std::vector<ValeurCarte> DecoderLecture(const Carte& carte, const LectureCarte& lecture, std::string_view donnees);

// The same entries when the read gave no answer to decode: each says `pourquoi` (the error line:
// "(0x0005) Erreur Timeout", "0x0005 (0x02) Illegal Data Address").
std::vector<ValeurCarte> EchecLecture(const Carte& carte, const LectureCarte& lecture, std::string_view pourquoi);

// "puissance - 1234.5 W [0x3039]", "energie - 3145.777 kWh [0x0030 0x0031]", "pompe - 1",
// "puissance - sans valeur : (0x0005) Erreur Timeout". The unit as TexteImprimable shows it.
std::string LigneValeurCarte(const Carte& carte, const ValeurCarte& valeur);

// {"name":"puissance","table":"holding","address":"0x0010","value":1234.5,"unit":"W",
//  "raw":["0x3039"],"error":null}; unit null when the map gives none.
std::string JsonValeurCarte(const Carte& carte, const ValeurCarte& valeur);

// What `write NOM=VALEUR` sends.
struct EcritureCarte {
    std::size_t entree = 0;
    Table table = Table::Maintien;
    uint16_t adresse = 0;
    // Holding registers: their hex text, four digits a register; a coil: "0" or "1".
    std::string donnees;
    // The request that carries it: write-single (one register), write-multiple, write-coil.
    std::string_view mot;
    bool operator==(const EcritureCarte&) const = default;
};

// VALEUR in the entry's unit, back through its decalage, echelle, type and order: a decimal
// number (0x and hex digits too for an integer without a scale; nan and inf for a float without
// one), 0 or 1 for a coil, the text itself for ascii:N (2N characters at most, the rest filled
// with the byte 0), 1 to 4 hex digits for hex. Refused, with what would do:
//   "« puissance » : write attend NOM=VALEUR (puissance=1234.5)"
//   "« tension=3 » : tension se lit seulement (acces r)"
//   "« puissance=abc » : « abc » n'est pas une valeur de puissance : un nombre en W (1234.5)"
//   "« puissance=7000 » : 7000 W est hors des limites de puissance : 0.0 à 6553.5 W (u16, échelle 0.1)"
//   "« puissance=1234.56 » : puissance va par pas de 0.1 W : 1234.5 ou 1234.6"
//   "« pompe=2 » : pompe est une bobine : 0 ou 1"
//   "« nom=Vantrel-slave » : nom tient 8 caractères (ascii:4)"
std::variant<EcritureCarte, Refus> EncoderEcriture(const Carte& carte, std::string_view affectation);

} // namespace vantrel::cli
