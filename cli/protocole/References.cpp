/*
 * Reads the addresses, units and register values a user types, and writes addresses back in PLC
 * notation. One table, kTables, holds the words, labels and leading digit of each kind of
 * register; both the parsing and the messages draw on it. The readers return either the value or a
 * Refus with the text to show, and they try the explicit 0x form before those that depend on the
 * base. AideReferences builds its examples with the same functions, so the help follows the
 * notation they write.
 */
#include "cli/protocole/References.h"

#include "cli/protocole/Echappement.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace vantrel::cli {

namespace {

struct DescriptionTable {
    Table table;
    std::string_view mot;
    std::string_view libelle;
    std::string_view unDe; // with its article: "une bobine"
    char chiffre;
    std::string_view motLecture;
};

// The order matters: description falls back on the last entry by its index. The leading digits are
// those of PLC notation, which has no table 2 here.
constexpr std::array<DescriptionTable, 4> kTables{{
    {Table::Bobines, "coil", "bobine", "une bobine", '0', "read-coils"},
    {Table::Discretes, "discrete", "entrée discrète", "une entrée discrète", '1', "read-discrete"},
    {Table::Entrees, "input", "registre d'entrée", "un registre d'entrée", '3', "read-input"},
    {Table::Maintien, "holding", "registre de maintien", "un registre de maintien", '4', "read-holding"},
}};

const DescriptionTable& description(Table table)
{
    for (const DescriptionTable& d : kTables) {
        if (d.table == table)
            return d;
    }
    return kTables[3];
}

bool decimaux(std::string_view t)
{
    // The test for empty text is needed, as all_of is true of no characters at all; nombre can
    // then count on at least one digit.
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool hexadecimaux(std::string_view t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return ValeurChiffreHexa(c) >= 0; });
}

// "0x" or "0X" and what follows it; nothing when the text does not start so.
std::optional<std::string_view> apres0x(std::string_view t)
{
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
        return t.substr(2);
    return std::nullopt;
}

std::optional<uint32_t> nombre(std::string_view chiffres, int base)
{
    uint32_t valeur = 0;
    const auto [fin, erreur] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), valeur, base);
    // The whole text must be digits of the base: from_chars stops at the first other character,
    // and what it leaves makes this a refusal, as does a value past 32 bits.
    if (erreur != std::errc{} || fin != chiffres.data() + chiffres.size())
        return std::nullopt;
    return valeur;
}

// 0x and 1 to `max` hex digits, in either base.
std::optional<uint32_t> hexaExplicite(std::string_view t, size_t max)
{
    const auto chiffres = apres0x(t);
    // The limit counts the digits after the prefix, leading zeros included: with 4, "0x0010"
    // passes and "0x00010" does not. A bare "0x" is refused for want of digits.
    if (!chiffres || chiffres->size() > max || !hexadecimaux(*chiffres))
        return std::nullopt;
    return nombre(*chiffres, 16);
}

std::string formesAdresse(Base base)
{
    return base == Base::Hexa
        ? "0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate"
        : "16 (en décimal avec --decimal, de 0 à 65535), 0x10 en hexa, ou 400001 en notation automate";
}

// A word of 5 or 6 digits read as a PLC reference; the refusal when it is not a valid one.
std::variant<Reference, Refus> automate(std::string_view texte)
{
    // The callers have checked that the text is 5 or 6 decimal digits, so there is a first
    // character to look at.
    const auto t = std::find_if(
        kTables.begin(), kTables.end(), [&](const DescriptionTable& d) { return d.chiffre == texte[0]; });
    if (t == kTables.end())
        return Refus{Citer(texte)
            + " : en notation automate, le premier chiffre dit la table : 0 (bobines), 1 (entrées discrètes), "
              "3 (registres d'entrée) ou 4 (registres de maintien)"};
    // Four or five digits always convert, so the result is there to be read; it is 99999 at most.
    const uint32_t registre = *nombre(texte.substr(1), 10);
    if (registre == 0) {
        return Refus{Citer(texte) + " : en notation automate, les registres comptent à partir de 1 : "
            + NotationAutomate({t->table, 0}) + " est le " + std::string(t->libelle) + " 0x0000"};
    }
    // Only the 6-digit form can get here, since 5 digits leave a register of 9999 at most. 65536
    // is valid: it is address 0xFFFF.
    if (registre > 0x10000) {
        return Refus{Citer(texte) + " : en notation automate à 6 chiffres, le registre va de 1 à 65536 (" + t->chiffre
            + "00001 à " + t->chiffre + "65536)"};
    }
    // Registers count from 1 and addresses from 0: "40017" is register 17, address 0x0010.
    return Reference{t->table, static_cast<uint16_t>(registre - 1)};
}

bool formeAutomate(std::string_view texte, Base base)
{
    // Five digits are too many for a hex address, so in hex they can only be a PLC reference. With
    // decimal addresses "40001" is address 40001, and only six digits mark the notation.
    return decimaux(texte) && (texte.size() == 6 || (texte.size() == 5 && base == Base::Hexa));
}

std::variant<uint8_t, Refus> unite(std::string_view texte, Base base)
{
    const Refus refus{base == Base::Hexa
            ? Citer(texte) + " n'est pas un identifiant d'unité : 1, 01 ou 0x01 (1 ou 2 chiffres hexa, 00 à FF)"
            : Citer(texte) + " n'est pas un identifiant d'unité : 0 à 255 en décimal (--decimal), ou 0x01 en hexa"};
    // "10" is unit 16 in hex and unit 10 in decimal, while "0x10" is 16 in both.
    std::optional<uint32_t> valeur = hexaExplicite(texte, 2);
    if (!valeur && base == Base::Hexa && texte.size() <= 2 && hexadecimaux(texte))
        valeur = nombre(texte, 16);
    if (!valeur && base == Base::Decimale && texte.size() <= 3 && decimaux(texte))
        valeur = nombre(texte, 10);
    // Matters for three decimal digits, 256 to 999; two hex digits cannot pass 0xFF.
    if (!valeur || *valeur > 0xFF)
        return refus;
    return static_cast<uint8_t>(*valeur);
}

// Characters, not bytes, of UTF-8 text: what a terminal's column counts.
size_t largeur(std::string_view texte)
{
    // UTF-8 continuation bytes, 10xxxxxx, are skipped: "entrée" has 7 bytes and counts 6.
    return static_cast<size_t>(std::count_if(
        texte.begin(), texte.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

void colonne(std::string& ligne, std::string_view texte, size_t largeurColonne)
{
    ligne += texte;
    // A text that fills its column or passes it still gets one space, so that it never touches the
    // next one.
    ligne.append(largeurColonne > largeur(texte) ? largeurColonne - largeur(texte) : 1, ' ');
}

} // namespace

std::string_view MotTable(Table table)
{
    return description(table).mot;
}

std::string_view LibelleTable(Table table)
{
    return description(table).libelle;
}

char ChiffreAutomate(Table table)
{
    return description(table).chiffre;
}

bool TableDeBits(Table table)
{
    return table == Table::Bobines || table == Table::Discretes;
}

bool TableInscriptible(Table table)
{
    return table == Table::Bobines || table == Table::Maintien;
}

std::string_view MotLecture(Table table)
{
    return description(table).motLecture;
}

std::variant<uint16_t, Refus> LireAdresse(std::string_view texte, Table table, Base base)
{
    if (const auto valeur = hexaExplicite(texte, 4))
        return static_cast<uint16_t>(*valeur);
    // Tried before the plain forms, and the base settles what five digits mean: in hex, "4000" is
    // address 0x4000 but "40001" is the first holding register.
    if (formeAutomate(texte, base)) {
        const auto lue = automate(texte);
        if (const auto* refus = std::get_if<Refus>(&lue))
            return *refus;
        const Reference r = std::get<Reference>(lue);
        // The request already fixes the table, so a reference to another one is refused rather
        // than read from the wrong table.
        if (r.table != table)
            return Refus{Citer(texte) + " est " + std::string(description(r.table).unDe) + " en notation automate ("
                + ChiffreAutomate(r.table) + "x), pas " + std::string(description(table).unDe)};
        return r.adresse;
    }
    if (base == Base::Hexa && texte.size() <= 4 && hexadecimaux(texte))
        return static_cast<uint16_t>(*nombre(texte, 16));
    // Five digits go up to 99999, hence the range test that the four hex digits above do not need.
    if (base == Base::Decimale && texte.size() <= 5 && decimaux(texte)) {
        const uint32_t valeur = *nombre(texte, 10);
        if (valeur > 0xFFFF)
            return Refus{Citer(texte) + " n'est pas une adresse : en décimal de 0 à 65535"};
        return static_cast<uint16_t>(valeur);
    }
    return Refus{Citer(texte) + " n'est pas une adresse : " + formesAdresse(base)};
}

std::variant<Reference, Refus> LireReferenceAutomate(std::string_view texte)
{
    // No base is asked for: without a table given beside it, a word of five digits is read as a
    // PLC reference in either base.
    if (decimaux(texte) && (texte.size() == 5 || texte.size() == 6))
        return automate(texte);
    return Refus{Citer(texte)
        + " ne dit pas sa table : en notation automate, 40001 (registre de maintien 0x0000), 30001, 10001 ou "
          "00001, 5 ou 6 chiffres"};
}

std::string NotationAutomate(Reference reference)
{
    const uint32_t registre = uint32_t{reference.adresse} + 1;
    const std::string chiffres = std::to_string(registre);
    // The 5-digit form holds registers up to 9999: 0x270E gives "49999", and 0x270F, register
    // 10000, gives "410000". The register goes up to 65536, so its digits never exceed this width
    // and the padding below cannot be negative.
    const size_t largeurRegistre = registre <= 9999 ? 4 : 5;
    return ChiffreAutomate(reference.table) + std::string(largeurRegistre - chiffres.size(), '0') + chiffres;
}

std::variant<uint8_t, Refus> LireUnite(std::string_view texte, Base base)
{
    return unite(texte, base);
}

std::variant<std::vector<uint8_t>, Refus> LireUnites(std::string_view texte, Base base)
{
    std::vector<uint8_t> unites;
    // One flag per possible unit, to refuse a repeat whether it comes from two items or from
    // overlapping ranges, as in "01-04,02".
    std::array<bool, 256> vues{};
    size_t debut = 0;
    for (;;) {
        const size_t virgule = texte.find(',', debut);
        const std::string_view item = texte.substr(debut, virgule == std::string_view::npos ? texte.npos : virgule - debut);
        // An empty text and a comma at the start or the end are refused here too, as each leaves
        // an empty item.
        if (item.empty())
            return Refus{"liste d'unités vide entre deux virgules : " + Citer(texte) + " (01,02,05 ou 01-04)"};
        const size_t tiret = item.find('-');
        const auto premier = unite(item.substr(0, tiret), base);
        if (const auto* refus = std::get_if<Refus>(&premier))
            return *refus;
        // A lone unit is a range from itself to itself, so one loop serves both forms.
        auto dernier = premier;
        if (tiret != std::string_view::npos) {
            dernier = unite(item.substr(tiret + 1), base);
            if (const auto* refus = std::get_if<Refus>(&dernier))
                return *refus;
        }
        const unsigned de = std::get<uint8_t>(premier);
        const unsigned a = std::get<uint8_t>(dernier);
        if (de > a)
            return Refus{Citer(item) + " : le premier de la plage passe le dernier"};
        // The counter is wider than a unit on purpose: in 8 bits it would wrap from 255 to 0, and
        // a range ending at FF would never finish.
        for (unsigned u = de; u <= a; ++u) {
            if (vues[u])
                return Refus{"l'unité 0x" + EntierEnHexa(u, 2) + " revient deux fois dans " + Citer(texte)};
            vues[u] = true;
            // Units keep the order in which they were typed: "05,01-02" gives 5, 1, 2.
            unites.push_back(static_cast<uint8_t>(u));
        }
        if (virgule == std::string_view::npos)
            return unites;
        debut = virgule + 1;
    }
}

std::variant<std::string, Refus> DataDecimale(std::string_view requete, std::string_view data, bool registreUnique)
{
    const std::string prefixe = "(" + std::string(requete) + ") ";
    std::string registres;
    size_t debut = 0;
    for (;;) {
        const size_t virgule = data.find(',', debut);
        const std::string_view item = data.substr(debut, virgule == std::string_view::npos ? data.npos : virgule - debut);
        // Hex is accepted only with its prefix; digits alone are decimal here, so "10" is 000A and
        // "0x10" is 0010.
        std::optional<uint32_t> valeur = hexaExplicite(item, 4);
        if (!valeur && item.size() <= 5 && decimaux(item))
            valeur = nombre(item, 10);
        if (!valeur || *valeur > 0xFFFF)
            return Refus{prefixe + Citer(item)
                + " n'est pas un registre : de 0 à 65535 en décimal (--decimal), ou 0x1F en hexa ; plusieurs "
                  "séparés par des virgules (1234,5)"};
        // Four digits for each register, whatever was typed: "1234,5" becomes "04D20005".
        registres += EntierEnHexa(*valeur, 4);
        if (virgule == std::string_view::npos)
            break;
        debut = virgule + 1;
    }
    // More than four digits means more than one register. This is judged after the loop, so a bad
    // value is reported first.
    if (registreUnique && registres.size() > 4)
        return Refus{prefixe + "write-single écrit un seul registre"};
    return registres;
}

std::string AideReferences()
{
    const Reference exemples[] = {
        {Table::Maintien, 0x0000},
        {Table::Maintien, 0x0010},
        {Table::Entrees, 0x0010},
        {Table::Bobines, 0x0010},
        {Table::Discretes, 0x0000},
        {Table::Maintien, 0x270E},
        {Table::Maintien, 0xFFFF},
    };
    // Each width must exceed the longest text of its column, or that row goes out of line.
    constexpr size_t kAtteint = 30, kHexa = 17, kDecimal = 13;
    std::string aide = "  ";
    colonne(aide, "registre atteint", kAtteint);
    colonne(aide, "hexa (défaut)", kHexa);
    colonne(aide, "--decimal", kDecimal);
    aide += "notation automate\n";
    for (const Reference& r : exemples) {
        const std::string hexa = EntierEnHexa(r.adresse, 4);
        std::string court = hexa;
        // Leading zeros go but one digit stays: "0010" becomes "10". For "0000" no other digit is
        // found, and the minimum keeps the last zero.
        court.erase(0, std::min(court.find_first_not_of('0'), court.size() - 1));
        std::string ligne = "  ";
        colonne(ligne, std::string(LibelleTable(r.table)) + " 0x" + hexa, kAtteint);
        colonne(ligne, court == hexa ? hexa : hexa + " ou " + court, kHexa);
        colonne(ligne, std::to_string(r.adresse), kDecimal);
        const std::string plc = NotationAutomate(r);
        ligne += plc;
        // The 6-digit form is the same reference with one more zero after the table digit: "40017"
        // is also "400017". References already at 6 characters have no other form.
        if (plc.size() == 5)
            ligne += " ou " + std::string(1, plc[0]) + "0" + plc.substr(1);
        aide += ligne + "\n";
    }
    aide += "\n"
            "  En hexa, avec ou sans 0x ; 0x garde l'hexa avec --decimal. La notation\n"
            "  automate dit la table par son premier chiffre (0 bobines, 1 entrées\n"
            "  discrètes, 3 registres d'entrée, 4 registres de maintien) et compte les\n"
            "  registres à partir de 1, comme les documents des fabricants ; avec\n"
            "  --decimal, seule sa forme à 6 chiffres.\n";
    return aide;
}

} // namespace vantrel::cli
