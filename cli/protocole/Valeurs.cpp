/*
 * Converts between registers and typed values, both ways. Reading takes hex text to bytes, bytes
 * to a 64-bit pattern and the pattern to text and JSON; writing goes from typed items to patterns,
 * bytes and hex text. The kTypes table gives each type its width and its kind, which choose the
 * path, and placeSurLeFil alone settles the byte order for both directions. The functions share no
 * changing state, and bad input comes back as a Refus or an error text.
 */
#include "cli/protocole/Valeurs.h"

#include "cli/protocole/Echappement.h"
#include "cli/protocole/Json.h"
#include "modbus/text/Hexa.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>

namespace vantrel::cli {

namespace {

// octets is the width of one value on the wire; for ascii it is one register, two characters.
// genre picks how the pattern is read or written, whatever the width.
struct Description {
    TypeValeur type;
    std::string_view nom;
    int octets;
    enum Genre { Hexa, NonSigne, Signe, Reel, Ascii } genre;
};

// A new type needs its row here, and its word in the message of LireType, which is written out by
// hand. The hex row stays first, as description falls back on it.
constexpr std::array<Description, 10> kTypes{{
    {TypeValeur::Hexa, "hex", 2, Description::Hexa},
    {TypeValeur::U16, "u16", 2, Description::NonSigne},
    {TypeValeur::I16, "i16", 2, Description::Signe},
    {TypeValeur::U32, "u32", 4, Description::NonSigne},
    {TypeValeur::I32, "i32", 4, Description::Signe},
    {TypeValeur::F32, "f32", 4, Description::Reel},
    {TypeValeur::U64, "u64", 8, Description::NonSigne},
    {TypeValeur::I64, "i64", 8, Description::Signe},
    {TypeValeur::F64, "f64", 8, Description::Reel},
    {TypeValeur::Ascii, "ascii", 2, Description::Ascii},
}};

constexpr std::array<std::pair<Ordre, std::string_view>, 4> kOrdres{{
    {Ordre::ABCD, "ABCD"},
    {Ordre::CDAB, "CDAB"},
    {Ordre::BADC, "BADC"},
    {Ordre::DCBA, "DCBA"},
}};

const Description& description(TypeValeur type)
{
    for (const Description& d : kTypes) {
        if (d.type == type)
            return d;
    }
    // A type with no row is treated as hex.
    return kTypes[0];
}

// The words of --type and --order in either case: "F32", "cdab".
bool memeMot(std::string_view nom, std::string_view mot)
{
    // Folds ASCII letters by hand, so the locale has no say.
    const auto minuscule = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return nom.size() == mot.size() && std::equal(nom.begin(), nom.end(), mot.begin(), [&](char a, char b) {
        return minuscule(a) == minuscule(b);
    });
}

bool inverseRegistres(Ordre ordre)
{
    return ordre == Ordre::CDAB || ordre == Ordre::DCBA;
}

bool permuteOctets(Ordre ordre)
{
    return ordre == Ordre::BADC || ordre == Ordre::DCBA;
}

// Where byte k of a value (0 the most significant) stands among its bytes on the wire. The
// mapping is its own inverse, so it serves reading and writing.
size_t placeSurLeFil(size_t k, size_t octets, Ordre ordre)
{
    // Byte k is byte k % 2 of register k / 2, counted from the most significant. In a 4-byte value
    // under DCBA, byte 0 goes from register 0 to 1 and from octet 0 to 1, so it stands at place 3.
    size_t registre = k / 2;
    size_t octet = k % 2;
    // With 2 bytes there is one register and this gives 0 again, which is why the register order
    // does not touch 16-bit values.
    if (inverseRegistres(ordre))
        registre = octets / 2 - 1 - registre;
    if (permuteOctets(ordre))
        octet = 1 - octet;
    return 2 * registre + octet;
}

std::string adresseTexte(uint32_t adresse)
{
    return "0x" + EntierEnHexa(adresse, 4);
}

// The value of a run of bytes on the wire, most significant first once put back in order.
uint64_t motif(const uint8_t* fil, size_t octets, Ordre ordre)
{
    // Each turn pushes the earlier bytes up by 8 bits. Under CDAB the wire bytes 56 78 12 34 are
    // taken at places 2, 3, 0 and 1, giving 0x12345678. At most 8 bytes fit.
    uint64_t valeur = 0;
    for (size_t k = 0; k < octets; ++k)
        valeur = valeur << 8 | fil[placeSurLeFil(k, octets, ordre)];
    return valeur;
}

// m must hold nothing above the type's width, as motif leaves it: the unsigned and hex cases print
// it whole.
ValeurLue valeurNumerique(uint32_t adresse, const Description& d, uint64_t m)
{
    ValeurLue v{adresse, {}, {}};
    switch (d.genre) {
    case Description::Hexa:
        v.texte = "0x" + EntierEnHexa(m, 4);
        v.json = ChaineJson(v.texte);
        return v;
    case Description::NonSigne:
        v.texte = std::to_string(m);
        v.json = NombreJson(m);
        return v;
    case Description::Signe: {
        // Sign-extended from the value's width.
        const int decalage = 64 - 8 * d.octets;
        // The left shift brings the value's sign bit to bit 63 and the signed right shift copies
        // it back down: for i16, 0xFFFE moves by 48 bits and returns as -2.
        const int64_t valeur = static_cast<int64_t>(m << decalage) >> decalage;
        v.texte = std::to_string(valeur);
        v.json = NombreJson(valeur);
        return v;
    }
    case Description::Reel: {
        // Set by the branch that knows the width, as finiteness is asked of the float or double
        // itself, not of its text.
        bool fini = true;
        if (d.octets == 4) {
            const float f = std::bit_cast<float>(static_cast<uint32_t>(m));
            v.texte = TexteReel(f);
            fini = std::isfinite(f);
        } else {
            const double f = std::bit_cast<double>(m);
            v.texte = TexteReel(f);
            fini = std::isfinite(f);
        }
        // JSON's number is the same text; nan and inf, which it has none for, are strings.
        v.json = fini ? v.texte : ChaineJson(v.texte);
        return v;
    }
    // DecoderValeurs handles ascii before it comes here, since a whole run of registers makes a
    // single text.
    case Description::Ascii:
        break;
    }
    return v;
}

// --- writing -------------------------------------------------------------------------------

// What reading one item gave: its bit pattern, or why it is refused.
struct Lecture {
    enum Quoi { Bonne, NonValeur, HorsLimites } quoi;
    uint64_t motif = 0;
    // Left empty for floating-point types; the refusal then leaves out the range.
    std::string limites{}; // for HorsLimites: the range, in the form the item was typed
};

// Callers rely on this before from_chars: once every character is a digit of the base, the parse
// cannot stop early, and overflow is the one failure left. An empty run is refused, as after a
// lone sign.
bool chiffres(std::string_view t, int base)
{
    if (t.empty())
        return false;
    for (const char c : t) {
        const int v = ValeurChiffreHexa(c);
        if (v < 0 || v >= base)
            return false;
    }
    return true;
}

// Reads one integer item into a pattern of the type's width. A 0x item is the pattern itself, so
// the range of the signed value does not apply to it; a decimal item is checked against that range
// and then encoded.
Lecture lireEntier(std::string_view item, const Description& d)
{
    const int bits = 8 * d.octets;
    // Shifting a 64-bit 1 by 64 is undefined, so the full width has its own case. For 16 bits this
    // gives 0xFFFF.
    const uint64_t maxMotif = bits == 64 ? std::numeric_limits<uint64_t>::max() : (uint64_t{1} << bits) - 1;
    // A bare "0x", or a sign before 0x, goes on to the decimal path, where the x is refused as no
    // digit.
    if (item.size() > 2 && item[0] == '0' && (item[1] == 'x' || item[1] == 'X')) {
        const std::string_view hexa = item.substr(2);
        const std::string limites = "0x0 à 0x" + EntierEnHexa(maxMotif, 1);
        if (!chiffres(hexa, 16))
            return {Lecture::NonValeur};
        uint64_t m = 0;
        const auto [fin, erreur] = std::from_chars(hexa.data(), hexa.data() + hexa.size(), m, 16);
        // from_chars reports what passes 64 bits; the comparison catches what fits there but not
        // in the type, such as 0x10000 for u16.
        if (erreur != std::errc{} || m > maxMotif)
            return {Lecture::HorsLimites, 0, limites};
        return {Lecture::Bonne, m};
    }
    const bool negatif = !item.empty() && item[0] == '-';
    // One sign is taken off; a second one stays in the text and is refused as no digit.
    const std::string_view decimal = (!item.empty() && (item[0] == '-' || item[0] == '+')) ? item.substr(1) : item;
    if (!chiffres(decimal, 10))
        return {Lecture::NonValeur};
    const bool signe = d.genre == Description::Signe;
    const uint64_t maxPositif = signe ? maxMotif >> 1 : maxMotif;
    // The magnitude is checked apart from the sign, since the negative side reaches one further:
    // 32767 and 32768 for i16. For unsigned types the limit is 0, so "-0" passes and "-1" is out
    // of range.
    const uint64_t maxNegatif = signe ? maxPositif + 1 : 0;
    const std::string limites = signe ? "-" + std::to_string(maxNegatif) + " à " + std::to_string(maxPositif)
                                      : "0 à " + std::to_string(maxPositif);
    uint64_t m = 0;
    const auto [fin, erreur] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), m, 10);
    if (erreur != std::errc{} || m > (negatif ? maxNegatif : maxPositif))
        return {Lecture::HorsLimites, 0, limites};
    // Two's complement on 64 bits, cut to the width: -2 as i16 has m = 2, ~m + 1 ends in FFFE, and
    // the mask leaves 0xFFFE. Without the mask the upper bits would stay set.
    return {Lecture::Bonne, (negatif ? ~m + 1 : m) & maxMotif};
}

// T must be the type's own width: parsing rounds and checks the range for float or double
// directly, with no step through a wider type.
template <class T> Lecture lireReel(std::string_view item)
{
    // from_chars takes no plus sign; a second sign after it is still refused.
    if (item.size() > 1 && item[0] == '+' && item[1] != '-' && item[1] != '+')
        item.remove_prefix(1);
    T valeur{};
    const auto [fin, erreur] = std::from_chars(item.data(), item.data() + item.size(), valeur);
    if (erreur == std::errc::result_out_of_range)
        return {Lecture::HorsLimites};
    // from_chars stops quietly at the first character it cannot use, so the end must be checked:
    // "3.5abc" would otherwise pass as 3.5, and "0x10" as 0.
    if (erreur != std::errc{} || fin != item.data() + item.size())
        return {Lecture::NonValeur};
    if constexpr (sizeof(T) == 4)
        return {Lecture::Bonne, std::bit_cast<uint32_t>(valeur)};
    else
        return {Lecture::Bonne, std::bit_cast<uint64_t>(valeur)};
}

// The reverse of motif: appends the low `octets` bytes of m, each put at its place for the order.
// 0x12345678 under CDAB is appended as 56 78 12 34.
void ajouterAuFil(std::vector<uint8_t>& fil, uint64_t m, size_t octets, Ordre ordre)
{
    // Places count from the start of this value, not of the buffer, so the old size is kept before
    // growing it.
    const size_t debut = fil.size();
    fil.resize(debut + octets);
    for (size_t k = 0; k < octets; ++k)
        fil[debut + placeSurLeFil(k, octets, ordre)] = static_cast<uint8_t>(m >> (8 * (octets - 1 - k)));
}

std::string texteHexa(const std::vector<uint8_t>& fil)
{
    std::string texte;
    AjouterTexteHexa(texte, fil.data(), fil.size());
    return texte;
}

std::variant<std::string, Refus> encoderAscii(std::string_view prefixe, std::string_view data, Ordre ordre, bool unique)
{
    if (data.empty())
        return Refus{std::string(prefixe) + " Valeur absente !!!"};
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned they fail the second.
    for (const char c : data) {
        if (c < 0x20 || c > 0x7E)
            return Refus{std::string(prefixe) + " " + Citer(data)
                + " : ascii n'accepte que les caractères ASCII imprimables !!!"};
    }
    if (unique && data.size() > 2)
        return Refus{std::string(prefixe) + " write-single écrit un registre : 2 caractères ascii au plus !!!"};
    std::vector<uint8_t> fil;
    for (size_t i = 0; i < data.size(); i += 2) {
        // The cast to uint8_t comes before the shift so that no sign bit spreads. "ABC" gives the
        // pairs 0x4142 and 0x4300; under BADC they go out as 4241 and 0043, the filler being
        // swapped like any other byte.
        const uint64_t paire = static_cast<uint64_t>(static_cast<uint8_t>(data[i])) << 8
            | (i + 1 < data.size() ? static_cast<uint8_t>(data[i + 1]) : 0);
        ajouterAuFil(fil, paire, 2, ordre);
    }
    return texteHexa(fil);
}

} // namespace

std::variant<TypeValeur, Refus> LireType(std::string_view mot)
{
    for (const Description& d : kTypes) {
        if (memeMot(d.nom, mot))
            return d.type;
    }
    return Refus{"--type attend hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii : " + Citer(mot)};
}

std::variant<Ordre, Refus> LireOrdre(std::string_view mot)
{
    for (const auto& [ordre, nom] : kOrdres) {
        if (memeMot(nom, mot))
            return ordre;
    }
    return Refus{"--order attend ABCD, CDAB, BADC ou DCBA : " + Citer(mot)};
}

std::string_view NomType(TypeValeur type)
{
    return description(type).nom;
}

std::string_view NomOrdre(Ordre ordre)
{
    for (const auto& [o, nom] : kOrdres) {
        if (o == ordre)
            return nom;
    }
    // An order outside the table has no name.
    return {};
}

int RegistresParValeur(TypeValeur type)
{
    return description(type).octets / 2;
}

std::optional<std::string> VerifierNombreRegistres(std::string_view requete, TypeValeur type, long registres)
{
    // n is at least 1, so the remainder is defined. A count of 0 passes, being a multiple of any
    // n.
    const int n = RegistresParValeur(type);
    if (registres % n == 0)
        return std::nullopt;
    return "(" + std::string(requete) + ") Longueur non valide pour " + std::string(NomType(type)) + " : "
        + std::to_string(registres) + (registres > 1 ? " registres" : " registre") + ", pas un multiple de "
        + std::to_string(n) + " !!!";
}

std::string LigneValeur(const ValeurLue& valeur)
{
    return "(" + adresseTexte(valeur.adresse) + ") - " + valeur.texte;
}

// Cuts the run into values of the type's width, each with the address of its first register. What
// is left at the end does not lose the values before it: they are returned along with the error.
ValeursLues DecoderValeurs(uint32_t premiereAdresse, std::string_view registres, TypeValeur type, Ordre ordre)
{
    const Description& d = description(type);
    // Whole registers only, as the core reads them; the core's hex text holds nothing else.
    std::vector<uint8_t> fil(registres.size() / 4 * 2);
    // Digits 2i and 2i + 1 make byte i. The buffer's size was rounded down to whole registers, so
    // the indexes stay inside the text.
    for (size_t i = 0; i < fil.size(); ++i)
        fil[i] = static_cast<uint8_t>(ValeurPaireHexa(registres[2 * i], registres[2 * i + 1]));
    ValeursLues lues;
    if (d.genre == Description::Ascii) {
        // No registers means no value at all, rather than one empty text.
        if (fil.empty())
            return lues;
        std::string texte;
        // The pairs are put in order one register at a time, so the order swaps characters within
        // a register and never moves registers.
        for (size_t i = 0; i < fil.size(); i += 2) {
            const uint64_t paire = motif(fil.data() + i, 2, ordre);
            texte += static_cast<char>(paire >> 8);
            texte += static_cast<char>(paire & 0xFF);
        }
        lues.valeurs.push_back({premiereAdresse, "\"" + TexteImprimable(texte, true) + "\"", ChaineJson(texte)});
        return lues;
    }
    // hex shows the registers as they came.
    if (d.genre == Description::Hexa)
        ordre = Ordre::ABCD;
    const size_t octets = static_cast<size_t>(d.octets);
    lues.valeurs.reserve(fil.size() / octets);
    size_t i = 0;
    for (; i + octets <= fil.size(); i += octets) {
        // i counts bytes and addresses count registers: from 0x0010, the second u32 starts at i =
        // 4, hence 0x0012.
        const auto adresse = static_cast<uint32_t>(premiereAdresse + i / 2);
        lues.valeurs.push_back(valeurNumerique(adresse, d, motif(fil.data() + i, octets, ordre)));
    }
    // Three registers read as u32 make 6 bytes: the loop stops at i = 4 with one value, and reste
    // is 1 of the 2 registers needed.
    if (i < fil.size()) {
        const size_t reste = (fil.size() - i) / 2;
        lues.erreur = "(" + adresseTexte(static_cast<uint32_t>(premiereAdresse + i / 2)) + ") Valeur "
            + std::string(d.nom) + " incomplète : " + std::to_string(reste) + (reste > 1 ? " registres" : " registre")
            + " sur " + std::to_string(octets / 2);
    }
    return lues;
}

std::string ValeursJson(const std::vector<ValeurLue>& valeurs)
{
    std::string json = "[";
    for (const ValeurLue& v : valeurs) {
        // More than the opening bracket means a value stands before this one.
        if (json.size() > 1)
            json += ',';
        json += v.json;
    }
    json += ']';
    return json;
}

// Every item is read and checked before any text is returned, so one bad value refuses the whole
// list. Messages quote the item and count from 1.
std::variant<std::string, Refus> EncoderValeurs(
    std::string_view requete, std::string_view data, TypeValeur type, Ordre ordre, bool registreUnique)
{
    const Description& d = description(type);
    const std::string prefixe = "(" + std::string(requete) + ")";
    // Given back before any check, registreUnique included.
    if (d.genre == Description::Hexa)
        return std::string(data);
    if (d.genre == Description::Ascii)
        return encoderAscii(prefixe, data, ordre, registreUnique);
    // Refused on the type alone, before the items are looked at.
    if (registreUnique && d.octets > 2)
        return Refus{prefixe + " write-single écrit un registre : " + std::string(d.nom) + " en prend "
            + std::to_string(d.octets / 2) + " !!!"};

    std::vector<uint8_t> fil;
    size_t debut = 0;
    for (int n = 1;; ++n) {
        const size_t virgule = data.find(',', debut);
        const std::string_view item
            = data.substr(debut, virgule == std::string_view::npos ? data.npos : virgule - debut);
        // Covers empty data, two commas in a row and a comma at the end: for "1," debut equals the
        // size, which substr allows, and item 2 is empty.
        if (item.empty())
            return Refus{prefixe + " Valeur absente (n°" + std::to_string(n) + ") !!!"};
        Lecture lu{Lecture::NonValeur};
        if (d.genre == Description::Reel)
            lu = d.octets == 4 ? lireReel<float>(item) : lireReel<double>(item);
        else
            lu = lireEntier(item, d);
        const std::string cite = Citer(item);
        if (lu.quoi == Lecture::NonValeur)
            return Refus{prefixe + " " + cite + " n'est pas une valeur " + std::string(d.nom) + " !!!"};
        if (lu.quoi == Lecture::HorsLimites)
            return Refus{prefixe + " " + cite + " hors des limites de " + std::string(d.nom)
                + (lu.limites.empty() ? "" : " (" + lu.limites + ")") + " !!!"};
        ajouterAuFil(fil, lu.motif, static_cast<size_t>(d.octets), ordre);
        if (virgule == std::string_view::npos)
            break;
        debut = virgule + 1;
    }
    // Types wider than a register were refused above, so more than 2 bytes means more than one
    // value. Being after the loop, this lets a bad item be reported first.
    if (registreUnique && fil.size() > 2)
        return Refus{prefixe + " write-single écrit une seule valeur !!!"};
    return texteHexa(fil);
}

} // namespace vantrel::cli
