// Addresses as people write them: each form reaching the register it should, in hex and with
// --decimal, the PLC notation picking its table, unit identifiers and their lists, and every
// refusal giving the form it expects.
#include "cli/protocole/References.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

using namespace vantrel::cli;

namespace {

using Adresse = std::variant<uint16_t, Refus>;

// Tail of a refusal, glued after the quoted text, hence its leading space: "« 4x12 »" + this tail
// gives the full sentence. The tests compare whole sentences, so changing a word in the reader's
// message means changing it here too.
const std::string kFormesHexa = " n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate";
// The PLC example here has six digits, where the hex sentence shows five: with --decimal, 40001 is
// read as the plain address 40001, so 400001 is the form that still reaches register 0x0000.
const std::string kFormesDecimal
    = " n'est pas une adresse : 16 (en décimal avec --decimal, de 0 à 65535), 0x10 en hexa, ou 400001 en notation "
      "automate";
// Expected when the text has the length of a PLC reference but its first digit names no table, as
// with 20001, 923456 or 50001. It is shared by the two tests that read PLC notation.
const std::string kChiffreTable = " : en notation automate, le premier chiffre dit la table : 0 (bobines), "
                                  "1 (entrées discrètes), 3 (registres d'entrée) ou 4 (registres de maintien)";

// Each row goes through LireAdresse and the whole variant is compared, so a row checks both which
// alternative comes back and its exact content: a register, or the complete refusal sentence.
TEST(References, EachFormReachesItsRegister)
{
    constexpr Table M = Table::Maintien, E = Table::Entrees, B = Table::Bobines, D = Table::Discretes;
    constexpr Base H = Base::Hexa, Dec = Base::Decimale;
    // The table is the one the caller is about to use, not one deduced from the text. A PLC form
    // naming another table must be refused rather than followed: 30001 asked as a holding register
    // gives a refusal.
    struct Cas {
        const char* texte;
        Table table;
        Base base;
        Adresse attendu;
    };
    // A PLC form is a table digit, then a register counted from 1. In 40017, the 4 means holding
    // registers and 0017 is register 17, so the address is 17 - 1 = 16 = 0x0010. Five digits stop
    // at 49999 (0x270E); 410000 takes over at 0x270F, and 465536 reaches 0xFFFF. In hex, the
    // number of digits decides: up to four is an address, five or six the PLC notation, and 1000A
    // fits neither because of its letter.
    const Cas cas[] = {
        {"10", M, H, uint16_t{0x0010}},
        {"0010", M, H, uint16_t{0x0010}},
        {"0x0010", M, H, uint16_t{0x0010}},
        {"0X10", B, H, uint16_t{0x0010}},
        {"ffFF", M, H, uint16_t{0xFFFF}},
        {"0", D, H, uint16_t{0}},
        // PLC notation: the vendor's register 1 is the protocol's 0x0000.
        {"40001", M, H, uint16_t{0x0000}},
        {"400001", M, H, uint16_t{0x0000}},
        {"40017", M, H, uint16_t{0x0010}},
        {"49999", M, H, uint16_t{0x270E}},
        {"410000", M, H, uint16_t{0x270F}},
        {"465536", M, H, uint16_t{0xFFFF}},
        {"30017", E, H, uint16_t{0x0010}},
        {"300001", E, H, uint16_t{0x0000}},
        {"00017", B, H, uint16_t{0x0010}},
        {"10001", D, H, uint16_t{0x0000}},
        // --decimal: a decimal address; 0x stays hex; 6 digits are the PLC notation.
        {"16", M, Dec, uint16_t{16}},
        {"0016", M, Dec, uint16_t{16}},
        {"65535", M, Dec, uint16_t{0xFFFF}},
        {"0x10", M, Dec, uint16_t{0x0010}},
        {"40001", M, Dec, uint16_t{40001}},
        {"400001", M, Dec, uint16_t{0x0000}},
        {"000017", B, Dec, uint16_t{0x0010}},
        // Refused, with the forms expected.
        {"4x12", M, H, Refus{"« 4x12 »" + kFormesHexa}},
        {"", M, H, Refus{"«  »" + kFormesHexa}},
        {"0x", M, H, Refus{"« 0x »" + kFormesHexa}},
        {"0x12345", M, H, Refus{"« 0x12345 »" + kFormesHexa}},
        {"1000A", M, H, Refus{"« 1000A »" + kFormesHexa}},
        {" 10", M, H, Refus{"«  10 »" + kFormesHexa}},
        {"-1", M, H, Refus{"« -1 »" + kFormesHexa}},
        {"1234567", M, H, Refus{"« 1234567 »" + kFormesHexa}},
        {"ff", M, Dec, Refus{"« ff »" + kFormesDecimal}},
        {"65536", M, Dec, Refus{"« 65536 » n'est pas une adresse : en décimal de 0 à 65535"}},
        {"99999", M, Dec, Refus{"« 99999 » n'est pas une adresse : en décimal de 0 à 65535"}},
        {"30001", M, H, Refus{"« 30001 » est un registre d'entrée en notation automate (3x), pas un registre de maintien"}},
        {"400001", E, Dec,
            Refus{"« 400001 » est un registre de maintien en notation automate (4x), pas un registre d'entrée"}},
        {"00017", D, H, Refus{"« 00017 » est une bobine en notation automate (0x), pas une entrée discrète"}},
        {"20001", M, H, Refus{"« 20001 »" + kChiffreTable}},
        {"923456", M, Dec, Refus{"« 923456 »" + kChiffreTable}},
        {"40000", M, H,
            Refus{"« 40000 » : en notation automate, les registres comptent à partir de 1 : 40001 est le registre de "
                  "maintien 0x0000"}},
        {"470000", M, H,
            Refus{"« 470000 » : en notation automate à 6 chiffres, le registre va de 1 à 65536 (400001 à 465536)"}},
    };
    // The rows share one assertion, so the message adds the text, the table and the base; without
    // them a failure would not say which row it comes from.
    for (const Cas& c : cas)
        EXPECT_EQ(LireAdresse(c.texte, c.table, c.base), c.attendu)
            << c.texte << " " << MotTable(c.table) << (c.base == Dec ? " --decimal" : "");
}

// No table is passed here, so the text has to carry it. Forms that LireAdresse takes because its
// caller names the table, such as 0010 or 0x10, are refusals for LireReferenceAutomate.
TEST(References, ThePlcNotationAloneSaysItsTable)
{
    using R = std::variant<Reference, Refus>;
    const std::string sansTable = " ne dit pas sa table : en notation automate, 40001 (registre de maintien 0x0000), "
                                  "30001, 10001 ou 00001, 5 ou 6 chiffres";
    EXPECT_EQ(LireReferenceAutomate("40001"), R(Reference{Table::Maintien, 0}));
    EXPECT_EQ(LireReferenceAutomate("400017"), R(Reference{Table::Maintien, 0x10}));
    // Six digits with a zero-padded register: 3 names the input registers, and 00001 is register
    // 1, so address 0.
    EXPECT_EQ(LireReferenceAutomate("300001"), R(Reference{Table::Entrees, 0}));
    EXPECT_EQ(LireReferenceAutomate("00017"), R(Reference{Table::Bobines, 0x10}));
    EXPECT_EQ(LireReferenceAutomate("10001"), R(Reference{Table::Discretes, 0}));
    EXPECT_EQ(LireReferenceAutomate("0010"), R(Refus{"« 0010 »" + sansTable}));
    EXPECT_EQ(LireReferenceAutomate("0x10"), R(Refus{"« 0x10 »" + sansTable}));
    EXPECT_EQ(LireReferenceAutomate("4x001"), R(Refus{"« 4x001 »" + sansTable}));
    // Seven digits are too long for the notation, so the refusal is about the form. The next case
    // has a valid length, and there the refusal is about the first digit instead.
    EXPECT_EQ(LireReferenceAutomate("5000001"), R(Refus{"« 5000001 »" + sansTable}));
    EXPECT_EQ(LireReferenceAutomate("50001"), R(Refus{"« 50001 »" + kChiffreTable}));

    // Written out and read back, every table at the edges of the 5- and 6-digit forms.
    EXPECT_EQ(NotationAutomate({Table::Maintien, 0}), "40001");
    // The last register that fits four digits: 0x270E is 9998, written 9998 + 1 = 9999 behind the
    // table digit.
    EXPECT_EQ(NotationAutomate({Table::Maintien, 0x270E}), "49999");
    // One address further the register is 10000, which needs five digits, so the text grows from
    // five to six characters.
    EXPECT_EQ(NotationAutomate({Table::Maintien, 0x270F}), "410000");
    // The zeros count: the first is the table digit of the coils and 0017 is the padded register.
    // Written as a bare number, 17 would lose its table.
    EXPECT_EQ(NotationAutomate({Table::Bobines, 0x0010}), "00017");
    // The register number is one more than the address, so 0xFFFF gives 65536, a value that no
    // longer fits 16 bits.
    EXPECT_EQ(NotationAutomate({Table::Entrees, 0xFFFF}), "365536");
    for (const Table t : {Table::Bobines, Table::Discretes, Table::Entrees, Table::Maintien}) {
        // 0x270E and 0x270F stand on either side of the change from five to six digits, and 0xFFFF
        // is the address whose register number passes 16 bits.
        for (const uint16_t a : {0x0000, 0x0001, 0x0010, 0x270E, 0x270F, 0x8000, 0xFFFF}) {
            const Reference r{t, a};
            EXPECT_EQ(LireReferenceAutomate(NotationAutomate(r)), R(r)) << NotationAutomate(r);
        }
    }
}

// Single identifiers come first, then lists. A list relies on the single form for its parts, which
// is why some list refusals below are those of a lone identifier.
TEST(References, UnitIdentifiersAndTheirLists)
{
    using U = std::variant<uint8_t, Refus>;
    // Builds the expected refusal around the text as typed, without trimming, so an empty text
    // gives "«  »" and " 1" keeps its blank.
    const auto hexa = [](const std::string& t) {
        return U(Refus{"« " + t + " » n'est pas un identifiant d'unité : 1, 01 ou 0x01 (1 ou 2 chiffres hexa, 00 à FF)"});
    };
    // The decimal sentence differs from the hex one and still offers 0x01, because the prefix is
    // accepted in both bases.
    const auto decimal = [](const std::string& t) {
        return U(Refus{"« " + t + " » n'est pas un identifiant d'unité : 0 à 255 en décimal (--decimal), ou 0x01 en hexa"});
    };
    EXPECT_EQ(LireUnite("1", Base::Hexa), U(uint8_t{1}));
    EXPECT_EQ(LireUnite("01", Base::Hexa), U(uint8_t{1}));
    EXPECT_EQ(LireUnite("0x01", Base::Hexa), U(uint8_t{1}));
    EXPECT_EQ(LireUnite("fF", Base::Hexa), U(uint8_t{0xFF}));
    // The same two characters mean 16 in hex and 10 in decimal, as the next case shows; the base
    // is the one thing that tells them apart.
    EXPECT_EQ(LireUnite("10", Base::Hexa), U(uint8_t{0x10}));
    EXPECT_EQ(LireUnite("10", Base::Decimale), U(uint8_t{10}));
    // A leading zero does not turn the text into octal: 010 is ten. Three digits are allowed here,
    // whereas hex stops at two.
    EXPECT_EQ(LireUnite("010", Base::Decimale), U(uint8_t{10}));
    EXPECT_EQ(LireUnite("255", Base::Decimale), U(uint8_t{255}));
    EXPECT_EQ(LireUnite("0x10", Base::Decimale), U(uint8_t{0x10}));
    // 001 is refused for its length although its value would fit: the hex form takes one or two
    // digits. Signs and blanks are refused as well, not skipped.
    for (const char* t : {"", "100", "001", "0x100", "0x", "g", "-1", " 1"})
        EXPECT_EQ(LireUnite(t, Base::Hexa), hexa(t)) << t;
    // 256 is one past what a byte holds, and ff needs its 0x prefix once the base is decimal.
    for (const char* t : {"", "256", "1000", "ff", "0x", "+1"})
        EXPECT_EQ(LireUnite(t, Base::Decimale), decimal(t)) << t;

    using L = std::variant<std::vector<uint8_t>, Refus>;
    using V = std::vector<uint8_t>;
    EXPECT_EQ(LireUnites("01,02,05", Base::Hexa), L(V{1, 2, 5}));
    // In the order given; ranges in hex, or in decimal with --decimal.
    EXPECT_EQ(LireUnites("1-4,10,0x0f", Base::Hexa), L(V{1, 2, 3, 4, 0x10, 0x0F}));
    // Both ends belong to the range, and they are read in the base of the list: in hex, the same
    // text would run from 0x10 to 0x12.
    EXPECT_EQ(LireUnites("10-12", Base::Decimale), L(V{10, 11, 12}));
    EXPECT_EQ(LireUnites("11", Base::Hexa), L(V{0x11}));
    // The widest range there is: both ends included make 256 identifiers, and the walk must end at
    // FF, where an 8-bit counter would wrap back to 00.
    EXPECT_EQ(std::get<V>(LireUnites("00-FF", Base::Hexa)).size(), 256u);
    EXPECT_EQ(LireUnites("01,,02", Base::Hexa),
        L(Refus{"liste d'unités vide entre deux virgules : « 01,,02 » (01,02,05 ou 01-04)"}));
    // A trailing comma leaves an empty last part, and it is refused like a hole in the middle
    // rather than ignored.
    EXPECT_EQ(LireUnites("01,", Base::Hexa),
        L(Refus{"liste d'unités vide entre deux virgules : « 01, » (01,02,05 ou 01-04)"}));
    // A reversed range is an error, neither swapped nor taken as empty.
    EXPECT_EQ(LireUnites("05-01", Base::Hexa), L(Refus{"« 05-01 » : le premier de la plage passe le dernier"}));
    // Duplicates are looked for across the whole list, ranges expanded: 01-03 already holds the 2
    // that follows. The message names the unit in hex with its prefix, whatever way it was typed.
    EXPECT_EQ(LireUnites("01-03,02", Base::Hexa), L(Refus{"l'unité 0x02 revient deux fois dans « 01-03,02 »"}));
    // The end of the range is an empty text here, so the refusal is that of a single identifier.
    // It is taken out of its variant because the lists use another variant type.
    EXPECT_EQ(LireUnites("01-", Base::Hexa), L(std::get<Refus>(hexa(""))));
    // Just the faulty end is quoted, not the whole range.
    EXPECT_EQ(LireUnites("01-1FF", Base::Hexa), L(std::get<Refus>(hexa("1FF"))));
    EXPECT_EQ(LireUnites("1,300", Base::Decimale), L(std::get<Refus>(decimal("300"))));
}

// DataDecimale turns decimal items into the hex text of the data, four digits per register. The
// last argument says whether the request writes a single register, in which case a second item is
// refused.
TEST(References, DecimalDataBecomesRegisters)
{
    using D = std::variant<std::string, Refus>;
    // A refusal starts with the whole request in parentheses, then quotes the one item at fault.
    const auto refus = [](const std::string& requete, const std::string& item) {
        return D(Refus{"(" + requete + ") « " + item
            + " » n'est pas un registre : de 0 à 65535 en décimal (--decimal), ou 0x1F en hexa ; plusieurs séparés "
              "par des virgules (1234,5)"});
    };
    // 1234 = 4 × 256 + 210, and 210 is 0xD2, hence 04D2 with its leading zero.
    EXPECT_EQ(DataDecimale("write-single 0010 1234", "1234", true), D("04D2"));
    // Items are padded to four digits and joined without separator: 0 gives 0000, 65535 gives
    // FFFF, 0x1F gives 001F and 007 gives 0007.
    EXPECT_EQ(DataDecimale("write-multiple 0010 x", "0,65535,0x1F,007", false), D("0000FFFF001F0007"));
    EXPECT_EQ(DataDecimale("write-single 0010 70000", "70000", true), refus("write-single 0010 70000", "70000"));
    for (const char* item : {"", "-1", "1.5", "0x10000", "1e3", "123456"})
        EXPECT_EQ(DataDecimale("r", item, false), refus("r", item)) << item;
    // The hole between two commas is an item like the others, so the refusal quotes an empty text.
    EXPECT_EQ(DataDecimale("r", "1,,2", false), refus("r", ""));
    EXPECT_EQ(DataDecimale("write-single 0010 1,2", "1,2", true),
        D(Refus{"(write-single 0010 1,2) write-single écrit un seul registre"}));
}

// --help's table: every form it shows reaches the register of its row, and the rows fit an
// 80-column terminal.
TEST(References, TheHelpTableShowsFormsThatReachItsRegisters)
{
    const std::string aide = AideReferences();
    std::istringstream lignes(aide);
    std::string ligne;
    // The first line is the heading, read apart so that the loop below meets table rows alone.
    std::getline(lignes, ligne);
    EXPECT_NE(ligne.find("hexa (défaut)"), std::string::npos) << aide;
    int rangees = 0;
    // The rows, up to the blank line before the notes.
    while (std::getline(lignes, ligne) && !ligne.empty()) {
        // Adds the row to the message of any check that fails in this turn of the loop.
        SCOPED_TRACE(ligne);
        // Counts characters, not bytes: in UTF-8, the bytes after the first one of a character
        // have the form 10xxxxxx and are skipped. An é takes two bytes but one column.
        EXPECT_LE(std::count_if(ligne.begin(), ligne.end(), [](char c) { return (c & 0xC0) != 0x80; }), 80);
        // "  registre de maintien 0x0010   0010 ou 10   16   40017 ou 400017"
        const size_t x = ligne.find(" 0x");
        ASSERT_NE(x, std::string::npos);
        // Between the two blanks of indent and the blank before 0x stands the label, "registre de
        // maintien" in the sample row.
        const std::string libelle = ligne.substr(2, x - 2);
        // Stays empty if the label matches no table, and the ASSERT below then stops before the
        // value is used.
        std::optional<Table> table;
        for (const Table t : {Table::Bobines, Table::Discretes, Table::Entrees, Table::Maintien}) {
            if (libelle == LibelleTable(t))
                table = t;
        }
        ASSERT_TRUE(table);
        // Skips the three characters " 0x" and reads the four hex digits: 0010 gives 16.
        const uint16_t registre = static_cast<uint16_t>(std::stoul(ligne.substr(x + 3, 4), nullptr, 16));
        // The columns after the register, split where two blanks or more stand.
        std::vector<std::string> colonnes;
        // 7 is the blank, the 0x and the four digits, so the rest begins just behind the register.
        std::string reste = ligne.substr(x + 7);
        // Walks from column to column. A single blank stays inside a cell, which keeps "0010 ou
        // 10" whole. The loop ends when no double blank follows the cell, or when nothing but
        // blanks follows it.
        for (size_t debut = reste.find_first_not_of(' '); debut != std::string::npos;) {
            const size_t fin = reste.find("  ", debut);
            colonnes.push_back(reste.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut));
            debut = fin == std::string::npos ? fin : reste.find_first_not_of(' ', fin);
        }
        ASSERT_EQ(colonnes.size(), 3u);
        // Splits a cell at " ou ", four characters long, which is the step added below: "40017 ou
        // 400017" gives two forms. A cell without it comes back as its one form.
        const auto formes = [](const std::string& cellule) {
            std::vector<std::string> f;
            for (size_t debut = 0;;) {
                const size_t ou = cellule.find(" ou ", debut);
                f.push_back(cellule.substr(debut, ou == std::string::npos ? std::string::npos : ou - debut));
                if (ou == std::string::npos)
                    return f;
                debut = ou + 4;
            }
        };
        for (const std::string& f : formes(colonnes[0]))
            EXPECT_EQ(LireAdresse(f, *table, Base::Hexa), Adresse(registre)) << f;
        for (const std::string& f : formes(colonnes[1]))
            EXPECT_EQ(LireAdresse(f, *table, Base::Decimale), Adresse(registre)) << f;
        // The PLC forms are read twice: alone, where the text must give the table, and with the
        // table of the row. The second reading is in hex, since in decimal a five-digit form is a
        // plain address.
        for (const std::string& f : formes(colonnes[2])) {
            EXPECT_EQ(LireReferenceAutomate(f), (std::variant<Reference, Refus>(Reference{*table, registre}))) << f;
            EXPECT_EQ(LireAdresse(f, *table, Base::Hexa), Adresse(registre)) << f;
        }
        ++rangees;
    }
    // Without this count, a help text with no row would pass, as the loop would have checked
    // nothing.
    EXPECT_GE(rangees, 5);
    while (std::getline(lignes, ligne))
        EXPECT_LE(std::count_if(ligne.begin(), ligne.end(), [](char c) { return (c & 0xC0) != 0x80; }), 80) << ligne;
}

} // namespace
