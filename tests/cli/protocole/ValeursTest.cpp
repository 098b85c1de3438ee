// Typed values: the words of --type and --order, registers read shown as values, values written
// as registers, and every refusal before anything is sent.
#include "cli/protocole/Valeurs.h"
#include "modbus/session/Affichage.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// The positions matter: kOrdres[i] goes with the column fil[i] of CasOrdres, so a change of order
// here needs the same change in each row of the table.
constexpr std::array<Ordre, 4> kOrdres{Ordre::ABCD, Ordre::CDAB, Ordre::BADC, Ordre::DCBA};

// One value and its registers on the wire in each order, written out by hand so that the swaps
// are checked against something other than the code that does them.
struct CasOrdres {
    // The type also names the test case, see the end of the table.
    TypeValeur type;
    std::string valeur;             // as typed, and as read back
    std::array<std::string, 4> fil; // ABCD, CDAB, BADC, DCBA
};

// GoogleTest finds this overload by argument lookup and uses it in failure messages, where it
// would otherwise print the struct's raw bytes.
void PrintTo(const CasOrdres& c, std::ostream* os)
{
    *os << NomType(c.type) << " " << c.valeur;
}

class ValeurDansChaqueOrdre : public testing::TestWithParam<CasOrdres> {};

// Reading and writing are both compared with the hand-written registers, not with each other, so a
// swap that is wrong in the same way on both sides still fails.
TEST_P(ValeurDansChaqueOrdre, ReadsAndWritesTheRegistersOfEachOrder)
{
    const CasOrdres& c = GetParam();
    // SCOPED_TRACE adds the order's name to a failure, since the four orders share one test case.
    for (size_t i = 0; i < kOrdres.size(); ++i) {
        SCOPED_TRACE(std::string(NomOrdre(kOrdres[i])));
        const ValeursLues lues = DecoderValeurs(0x0010, c.fil[i], c.type, kOrdres[i]);
        // The element is used just below, so a wrong count must stop the test here.
        ASSERT_EQ(lues.valeurs.size(), 1u);
        EXPECT_EQ(LigneValeur(lues.valeurs[0]), "(0x0010) - " + c.valeur);
        EXPECT_TRUE(lues.erreur.empty());
        // A text is shown between quotes but typed without them, so the first and last characters
        // are dropped: the 10 characters of "Vantrel!" with its quotes become 8. The other types
        // are typed as they are shown.
        const std::string donnee = c.type == TypeValeur::Ascii ? c.valeur.substr(1, c.valeur.size() - 2) : c.valeur;
        // The first argument is only quoted in refusals, so its address and data need not match
        // the case. The last is false because most of these types take more than one register.
        EXPECT_EQ(EncoderValeurs("write-multiple 0010 x", donnee, c.type, kOrdres[i], false),
            (std::variant<std::string, Refus>(c.fil[i])));
    }
}

// For 01020304, CDAB swaps the registers (03040102), BADC the bytes in each register (02010403)
// and DCBA does both (04030201). With four registers CDAB reverses them all, it does not swap them
// in pairs: 01020304 05060708 becomes 07080506 03040102. A text keeps its registers in place, and
// only its bytes are swapped, as 5661 to 6156. The case names come from the type and must be
// unique, so a second row of the same type needs another naming.
INSTANTIATE_TEST_SUITE_P(Table, ValeurDansChaqueOrdre,
    testing::Values(
        // 16-bit values only know the byte swap.
        CasOrdres{TypeValeur::U16, "4660", {"1234", "1234", "3412", "3412"}},
        CasOrdres{TypeValeur::I16, "-2", {"FFFE", "FFFE", "FEFF", "FEFF"}},
        CasOrdres{TypeValeur::U32, "16909060", {"01020304", "03040102", "02010403", "04030201"}},
        CasOrdres{TypeValeur::I32, "-2", {"FFFFFFFE", "FFFEFFFF", "FFFFFEFF", "FEFFFFFF"}},
        CasOrdres{TypeValeur::F32, "3.1415927", {"40490FDB", "0FDB4049", "4940DB0F", "DB0F4940"}},
        // 0x0102030405060708.
        CasOrdres{TypeValeur::U64, "72623859790382856",
            {"0102030405060708", "0708050603040102", "0201040306050807", "0807060504030201"}},
        CasOrdres{
            TypeValeur::I64, "-2", {"FFFFFFFFFFFFFFFE", "FFFEFFFFFFFFFFFF", "FFFFFFFFFFFFFEFF", "FEFFFFFFFFFFFFFF"}},
        // e, 0x4005BF0A8B145769.
        CasOrdres{TypeValeur::F64, "2.718281828459045",
            {"4005BF0A8B145769", "57698B14BF0A4005", "05400ABF148B6957", "6957148B0ABF0540"}},
        CasOrdres{TypeValeur::Ascii, "\"Vantrel!\"",
            {"56616E7472656C21", "56616E7472656C21", "6156746E6572216C", "6156746E6572216C"}}),
    [](const testing::TestParamInfo<CasOrdres>& info) { return std::string(NomType(info.param.type)); });

TEST(Valeurs, TypeAndOrderWordsInEitherCaseOthersRefused)
{
    // Comparing with a whole variant checks both the alternative held and its content, so a
    // refusal can never pass for a type.
    EXPECT_EQ(LireType("f32"), (std::variant<TypeValeur, Refus>(TypeValeur::F32)));
    EXPECT_EQ(LireType("ASCII"), (std::variant<TypeValeur, Refus>(TypeValeur::Ascii)));
    EXPECT_EQ(LireType("hex"), (std::variant<TypeValeur, Refus>(TypeValeur::Hexa)));
    EXPECT_EQ(LireOrdre("cdab"), (std::variant<Ordre, Refus>(Ordre::CDAB)));
    EXPECT_EQ(LireOrdre("DCBA"), (std::variant<Ordre, Refus>(Ordre::DCBA)));
    // A near miss is refused and not guessed at. The message lists the words accepted and quotes
    // the one typed.
    EXPECT_EQ(LireType("float"),
        (std::variant<TypeValeur, Refus>(
            Refus{"--type attend hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii : « float »"})));
    EXPECT_EQ(LireType("u8"),
        (std::variant<TypeValeur, Refus>(
            Refus{"--type attend hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii : « u8 »"})));
    EXPECT_EQ(
        LireOrdre("ABDC"), (std::variant<Ordre, Refus>(Refus{"--order attend ABCD, CDAB, BADC ou DCBA : « ABDC »"})));
    // An empty word is still quoted, which leaves two spaces between the quotation marks.
    EXPECT_EQ(LireOrdre(""), (std::variant<Ordre, Refus>(Refus{"--order attend ABCD, CDAB, BADC ou DCBA : «  »"})));
    // Each word names its type back.
    for (const char* mot : {"hex", "u16", "i16", "u32", "i32", "f32", "u64", "i64", "f64", "ascii"})
        EXPECT_EQ(NomType(std::get<TypeValeur>(LireType(mot))), mot);
}

TEST(Valeurs, ACountOfRegistersMustMakeWholeValues)
{
    // The count checked is the last argument. The first is the request as typed, put in front of
    // the message, and is written here with the same count so that the two agree.
    EXPECT_EQ(VerifierNombreRegistres("read-holding 0010 3", TypeValeur::U32, 3),
        "(read-holding 0010 3) Longueur non valide pour u32 : 3 registres, pas un multiple de 2 !!!");
    EXPECT_EQ(VerifierNombreRegistres("read-input 0000 6", TypeValeur::F64, 6),
        "(read-input 0000 6) Longueur non valide pour f64 : 6 registres, pas un multiple de 4 !!!");
    // A single register takes the singular, "1 registre".
    EXPECT_EQ(VerifierNombreRegistres("read-holding FF00 1", TypeValeur::I32, 1),
        "(read-holding FF00 1) Longueur non valide pour i32 : 1 registre, pas un multiple de 2 !!!");
    // No value means that the count is accepted: 4 registers make two u32, and 8 make two i64.
    EXPECT_EQ(VerifierNombreRegistres("read-holding 0010 4", TypeValeur::U32, 4), std::nullopt);
    EXPECT_EQ(VerifierNombreRegistres("read-holding 0010 8", TypeValeur::I64, 8), std::nullopt);
    // An odd count suits the types of one register, and ascii too, since it reads all the
    // registers as one text of any length.
    for (const TypeValeur t : {TypeValeur::Hexa, TypeValeur::U16, TypeValeur::I16, TypeValeur::Ascii})
        EXPECT_EQ(VerifierNombreRegistres("read-holding 0010 7", t, 7), std::nullopt) << NomType(t);
}

TEST(Valeurs, EachValueIsNamedByItsFirstRegister)
{
    // Twelve bytes are six registers, two for each f32, so the addresses go up by 2: 0x0010,
    // 0x0012, 0x0014. The middle value, FFFFFFFE, has all exponent bits set and a fraction that is
    // not zero, which makes it a NaN.
    const ValeursLues lues = DecoderValeurs(0x0010, "40490FDBFFFFFFFE3DCCCCCD", TypeValeur::F32, Ordre::ABCD);
    std::vector<std::string> lignes;
    for (const ValeurLue& v : lues.valeurs)
        lignes.push_back(LigneValeur(v));
    EXPECT_EQ(lignes, (std::vector<std::string>{"(0x0010) - 3.1415927", "(0x0012) - nan", "(0x0014) - 0.1"}));
    // JSON has no number for a NaN, so it goes out as a string among the numbers, and keeps its
    // place in the list.
    EXPECT_EQ(ValeursJson(lues.valeurs), "[3.1415927,\"nan\",0.1]");

    // The second value starts at 0xFFFE + 2 = 0x10000, so the address must be computed on more
    // than 16 bits: one cut to 16 would name register 0x0000.
    const ValeursLues entiers = DecoderValeurs(0xFFFE, "00000001FFFFFFFF", TypeValeur::I32, Ordre::ABCD);
    ASSERT_EQ(entiers.valeurs.size(), 2u);
    // Past FFFF the address grows a digit, as the core's lines do.
    EXPECT_EQ(LigneValeur(entiers.valeurs[1]), "(0x10000) - -1");
    EXPECT_EQ(ValeursJson(entiers.valeurs), "[1,-1]");
}

TEST(Valeurs, HexGivesTheCoresLinesWhateverTheOrder)
{
    // The order asked is DCBA on purpose: if it were applied to hex, 002A would be shown as 2A00.
    const std::string registres = "002A0010FFFF0000";
    const ValeursLues lues = DecoderValeurs(0xFFFE, registres, TypeValeur::Hexa, Ordre::DCBA);
    std::vector<std::string> lignes;
    for (const ValeurLue& v : lues.valeurs)
        lignes.push_back(LigneValeur(v));
    // The expected lines come from the core's own LignesRegistres, so a change of its format is
    // followed here without a second copy to keep. Four registers from 0xFFFE also cross 0xFFFF.
    EXPECT_EQ(lignes, LignesRegistres("0xFFFE", {"002A", "0010", "FFFF", "0000"}));
    // The registers are JSON strings, since JSON has no hexadecimal numbers.
    EXPECT_EQ(ValeursJson(lues.valeurs), R"(["0x002A","0x0010","0xFFFF","0x0000"])");
}

TEST(Valeurs, FloatsInTheirShortestTextAndTheWordsForWhatIsNoNumber)
{
    // json equals texte where the value can be a JSON number, and is the same text in quotes where
    // it cannot.
    struct Cas {
        TypeValeur type;
        const char* registres;
        const char* texte;
        const char* json;
    };
    // The shortest text is the one with the fewest digits that reads back to the same bits:
    // 3DCCCCCD is shown as 0.1 and not as 0.100000001. The 64-bit integers test both sides of the
    // limit: 2^53 = 9007199254740992 is still a number, one more is a string, and the same holds
    // for the negative values.
    const Cas cas[] = {
        {TypeValeur::F32, "3DCCCCCD", "0.1", "0.1"},
        {TypeValeur::F32, "00000001", "1e-45", "1e-45"},
        {TypeValeur::F32, "7F7FFFFF", "3.4028235e+38", "3.4028235e+38"},
        {TypeValeur::F32, "80000000", "-0", "-0"},
        {TypeValeur::F32, "7F800000", "inf", "\"inf\""},
        {TypeValeur::F32, "FF800000", "-inf", "\"-inf\""},
        // A NaN's sign says nothing.
        {TypeValeur::F32, "FFC00000", "nan", "\"nan\""},
        {TypeValeur::F32, "7F800001", "nan", "\"nan\""},
        {TypeValeur::F64, "3FB999999999999A", "0.1", "0.1"},
        {TypeValeur::F64, "BF547AE147AE147B", "-0.00125", "-0.00125"},
        {TypeValeur::F64, "7FF8000000000000", "nan", "\"nan\""},
        {TypeValeur::F64, "FFF0000000000000", "-inf", "\"-inf\""},
        // Past 2^53 a reader that holds numbers as doubles would round: the digits as a string.
        {TypeValeur::U64, "FFFFFFFFFFFFFFFF", "18446744073709551615", "\"18446744073709551615\""},
        {TypeValeur::I64, "8000000000000000", "-9223372036854775808", "\"-9223372036854775808\""},
        {TypeValeur::U64, "0020000000000000", "9007199254740992", "9007199254740992"},
        {TypeValeur::U64, "0020000000000001", "9007199254740993", "\"9007199254740993\""},
        {TypeValeur::I64, "FFE0000000000000", "-9007199254740992", "-9007199254740992"},
        {TypeValeur::I64, "FFDFFFFFFFFFFFFF", "-9007199254740993", "\"-9007199254740993\""},
        {TypeValeur::I64, "7FFFFFFFFFFFFFFF", "9223372036854775807", "\"9223372036854775807\""},
        {TypeValeur::U16, "FFFF", "65535", "65535"},
        {TypeValeur::I16, "8000", "-32768", "-32768"},
    };
    for (const Cas& c : cas) {
        const ValeursLues lues = DecoderValeurs(0, c.registres, c.type, Ordre::ABCD);
        // An ASSERT leaves the whole test, so the rows after a failing one are not run. The
        // registers printed tell which row it was.
        ASSERT_EQ(lues.valeurs.size(), 1u) << c.registres;
        EXPECT_EQ(lues.valeurs[0].texte, c.texte) << c.registres;
        EXPECT_EQ(lues.valeurs[0].json, c.json) << c.registres;
    }
}

TEST(Valeurs, AsciiEscapesWhatIsNotPrintable)
{
    // "A\0", "\"U", "\xC9\xE9", "\n~": the quote escaped too, so the text reads back; two bytes
    // that are not UTF-8 stay bytes.
    const ValeursLues lues = DecoderValeurs(0x0020, "41002255C9E90A7E", TypeValeur::Ascii, Ordre::ABCD);
    ASSERT_EQ(lues.valeurs.size(), 1u);
    EXPECT_EQ(LigneValeur(lues.valeurs[0]), R"((0x0020) - "A\x00\"U\xC9\xE9\x0A~")");
    EXPECT_EQ(lues.valeurs[0].json, R"("A\u0000\"U\uDCC9\uDCE9\u000A~")");
    // No register gives no value at all, not an empty text between quotes.
    EXPECT_TRUE(DecoderValeurs(0x0020, "", TypeValeur::Ascii, Ordre::ABCD).valeurs.empty());
}

TEST(Valeurs, RegistersLeftOverMakeAnErrorNotAValue)
{
    // 22 digits are 11 bytes: four registers for the u64, one more register, and half of another.
    const ValeursLues lues = DecoderValeurs(0x0010, "0000000100020003000400", TypeValeur::U64, Ordre::ABCD);
    ASSERT_EQ(lues.valeurs.size(), 1u);
    // 0x0000000100020003 is 4294967296 + 131072 + 3 = 4295098371. The value read whole is kept
    // beside the error.
    EXPECT_EQ(lues.valeurs[0].texte, "4295098371");
    // The odd last byte is no register.
    EXPECT_EQ(lues.erreur, "(0x0014) Valeur u64 incomplète : 1 registre sur 4");
    // The first two registers make a value, so the one left over is at 0x0012.
    EXPECT_EQ(DecoderValeurs(0x0010, "000100020003", TypeValeur::U32, Ordre::ABCD).erreur,
        "(0x0012) Valeur u32 incomplète : 1 registre sur 2");
    // Nothing is whole here, so the address is that of the read itself.
    EXPECT_EQ(DecoderValeurs(0x0010, "000100020003", TypeValeur::U64, Ordre::ABCD).erreur,
        "(0x0010) Valeur u64 incomplète : 3 registres sur 4");
}

// hex is the window's own lines, whatever the order, past 0xFFFF too: the CSV and JSON values of
// a plain read are what the lines show.
TEST(Valeurs, HexGivesTheCoresLines)
{
    // From 0xFFFE the third register is at 0x10000, past the last address of 16 bits.
    const std::vector<std::string> registres{"0001", "ABCD", "0003"};
    // ABCD changes nothing and DCBA swaps both registers and bytes, so equal lines for the two
    // show that the order is not used.
    for (const Ordre ordre : {Ordre::ABCD, Ordre::DCBA}) {
        std::vector<std::string> lignes;
        // The loop binds to a member of the returned object, which keeps that object alive until
        // the loop ends. Going through a function that returns a reference would not.
        for (const ValeurLue& v : DecoderValeurs(0xFFFE, "0001ABCD0003", TypeValeur::Hexa, ordre).valeurs)
            lignes.push_back(LigneValeur(v));
        EXPECT_EQ(lignes, LignesRegistres("0xFFFE", registres)) << NomOrdre(ordre);
    }
}

// DATA as typed, and what it becomes or why it is refused.
struct CasEcriture {
    // Quoted in parentheses at the head of a refusal. Many rows give just "w", as it plays no part
    // in the encoding.
    const char* requete;
    const char* data;
    TypeValeur type;
    // True for write-single, which takes one value of one register: this adds refusals that the
    // same DATA would not meet with write-multiple.
    bool registreUnique;
    // Either the registers as upper-case hex text, or the exact message of the refusal.
    std::variant<std::string, Refus> attendu;
};

void PrintTo(const CasEcriture& c, std::ostream* os)
{
    *os << c.requete << " --type " << NomType(c.type);
}

class Ecriture : public testing::TestWithParam<CasEcriture> {};

TEST_P(Ecriture, EncodesOrRefusesNamingTheRequestAndTheValue)
{
    const CasEcriture& c = GetParam();
    // The order stays ABCD, so the expected registers read as the values themselves. The swaps are
    // covered by ValeurDansChaqueOrdre.
    EXPECT_EQ(EncoderValeurs(c.requete, c.data, c.type, Ordre::ABCD, c.registreUnique), c.attendu);
}

// Makes the Refus alternative of attendu explicit: a bare literal in the table is taken as the
// registers expected.
Refus refus(const std::string& message)
{
    return Refus{message};
}

// Hex is a bit pattern and decimal a value: for i16, 0x8000 gives 8000 but 32768 is refused, and
// the limits quoted follow the form typed. Well-formed numbers too long for 64 bits are out of
// range, not malformed. For f32, 1e-45 rounds to the smallest value above zero, while 1e-50 would
// become zero and is refused. The list is cut at commas before the items are read, so "1, 2"
// refuses " 2" with its blank. For ascii a comma is a character like the others. The cases have no
// names and are numbered, so PrintTo tells them apart.
INSTANTIATE_TEST_SUITE_P(Table, Ecriture,
    testing::Values(
        // A list, without blanks; integers decimal or 0x with the bit pattern of their width.
        CasEcriture{"write-multiple 0010 3.5,-1.25", "3.5,-1.25", TypeValeur::F32, false, "40600000BFA00000"},
        CasEcriture{"w", "1,-1,0x8000,+7,-0", TypeValeur::I16, false, "0001FFFF800000070000"},
        CasEcriture{"w", "0x1234,0XABCD,0xabcd,65535", TypeValeur::U16, false, "1234ABCDABCDFFFF"},
        CasEcriture{"w", "0xFFFFFFFF,-2147483648", TypeValeur::I32, false, "FFFFFFFF80000000"},
        CasEcriture{
            "w", "18446744073709551615,0x0000000000000001", TypeValeur::U64, false, "FFFFFFFFFFFFFFFF0000000000000001"},
        CasEcriture{"w", "-9223372036854775808,9223372036854775807", TypeValeur::I64, false,
            "80000000000000007FFFFFFFFFFFFFFF"},
        CasEcriture{"w", "inf,-inf,nan,+.5,1e-45", TypeValeur::F32, false, "7F800000FF8000007FC000003F00000000000001"},
        CasEcriture{"w", "-1.25e-3", TypeValeur::F64, false, "BF547AE147AE147B"},
        CasEcriture{"write-single 0010 42", "42", TypeValeur::U16, true, "002A"},
        CasEcriture{"write-single 0010 -1", "-1", TypeValeur::I16, true, "FFFF"},
        // ascii: the text itself, an odd last character completed with 0.
        CasEcriture{"w", "Vantrel", TypeValeur::Ascii, false, "56616E7472656C00"},
        CasEcriture{"w", "a,b c", TypeValeur::Ascii, false,
            "612C622063"
            "00"},
        CasEcriture{"write-single 0010 ok", "ok", TypeValeur::Ascii, true, "6F6B"},
        // hex is today's DATA, left to the window's checks.
        CasEcriture{"w", "002A0010", TypeValeur::Hexa, false, "002A0010"},
        // Out of the type's range, in the form the value was typed.
        CasEcriture{"write-single 0010 -1", "-1", TypeValeur::U16, true,
            refus("(write-single 0010 -1) « -1 » hors des limites de u16 (0 à 65535) !!!")},
        CasEcriture{"write-multiple 0010 65536", "65536", TypeValeur::U16, false,
            refus("(write-multiple 0010 65536) « 65536 » hors des limites de u16 (0 à 65535) !!!")},
        CasEcriture{"w", "1,0x10000", TypeValeur::I16, false,
            refus("(w) « 0x10000 » hors des limites de i16 (0x0 à 0xFFFF) !!!")},
        CasEcriture{
            "w", "32768", TypeValeur::I16, false, refus("(w) « 32768 » hors des limites de i16 (-32768 à 32767) !!!")},
        CasEcriture{"w", "-2147483649", TypeValeur::I32, false,
            refus("(w) « -2147483649 » hors des limites de i32 (-2147483648 à 2147483647) !!!")},
        CasEcriture{"w", "4294967296", TypeValeur::U32, false,
            refus("(w) « 4294967296 » hors des limites de u32 (0 à 4294967295) !!!")},
        CasEcriture{"w", "18446744073709551616", TypeValeur::U64, false,
            refus("(w) « 18446744073709551616 » hors des limites de u64 (0 à 18446744073709551615) !!!")},
        CasEcriture{"w", "0x1FFFFFFFFFFFFFFFF", TypeValeur::I64, false,
            refus("(w) « 0x1FFFFFFFFFFFFFFFF » hors des limites de i64 (0x0 à 0xFFFFFFFFFFFFFFFF) !!!")},
        CasEcriture{"w", "1e999", TypeValeur::F32, false, refus("(w) « 1e999 » hors des limites de f32 !!!")},
        CasEcriture{"w", "3.5e38", TypeValeur::F32, false, refus("(w) « 3.5e38 » hors des limites de f32 !!!")},
        CasEcriture{"w", "1e-50", TypeValeur::F32, false, refus("(w) « 1e-50 » hors des limites de f32 !!!")},
        CasEcriture{"w", "1e999", TypeValeur::F64, false, refus("(w) « 1e999 » hors des limites de f64 !!!")},
        // Not a value of the type: hex digits without 0x, a fraction for an integer, hex for a
        // float, blanks, signs in the wrong place.
        CasEcriture{"w", "12AB", TypeValeur::U16, false, refus("(w) « 12AB » n'est pas une valeur u16 !!!")},
        CasEcriture{"w", "1.5", TypeValeur::I32, false, refus("(w) « 1.5 » n'est pas une valeur i32 !!!")},
        CasEcriture{
            "w", "0x40490FDB", TypeValeur::F32, false, refus("(w) « 0x40490FDB » n'est pas une valeur f32 !!!")},
        CasEcriture{"w", "1, 2", TypeValeur::U16, false, refus("(w) «  2 » n'est pas une valeur u16 !!!")},
        CasEcriture{"w", "1 ", TypeValeur::F64, false, refus("(w) « 1  » n'est pas une valeur f64 !!!")},
        CasEcriture{"w", "--1", TypeValeur::I16, false, refus("(w) « --1 » n'est pas une valeur i16 !!!")},
        CasEcriture{"w", "+-1", TypeValeur::F32, false, refus("(w) « +-1 » n'est pas une valeur f32 !!!")},
        CasEcriture{"w", "-0x1", TypeValeur::I16, false, refus("(w) « -0x1 » n'est pas une valeur i16 !!!")},
        CasEcriture{"w", "0x", TypeValeur::U16, false, refus("(w) « 0x » n'est pas une valeur u16 !!!")},
        CasEcriture{"w", "1e", TypeValeur::F32, false, refus("(w) « 1e » n'est pas une valeur f32 !!!")},
        CasEcriture{"w", "-", TypeValeur::I16, false, refus("(w) « - » n'est pas une valeur i16 !!!")},
        // Empty items, counted from 1.
        CasEcriture{"w", "", TypeValeur::U16, false, refus("(w) Valeur absente (n°1) !!!")},
        CasEcriture{"w", "1,,2", TypeValeur::U16, false, refus("(w) Valeur absente (n°2) !!!")},
        CasEcriture{"w", "1,2,", TypeValeur::F32, false, refus("(w) Valeur absente (n°3) !!!")},
        CasEcriture{"w", "", TypeValeur::Ascii, false, refus("(w) Valeur absente !!!")},
        // What was typed is quoted escaped, as a device's text is shown.
        CasEcriture{"w", "h\xC3\xA9", TypeValeur::Ascii, false,
            refus(R"((w) « h\xC3\xA9 » : ascii n'accepte que les caractères ASCII imprimables !!!)")},
        CasEcriture{"w", "a\tb", TypeValeur::Ascii, false,
            refus(R"((w) « a\x09b » : ascii n'accepte que les caractères ASCII imprimables !!!)")},
        // write-single sends one register.
        CasEcriture{"write-single 0010 1.5", "1.5", TypeValeur::F32, true,
            refus("(write-single 0010 1.5) write-single écrit un registre : f32 en prend 2 !!!")},
        CasEcriture{"write-single 0010 1", "1", TypeValeur::U64, true,
            refus("(write-single 0010 1) write-single écrit un registre : u64 en prend 4 !!!")},
        CasEcriture{"write-single 0010 1,2", "1,2", TypeValeur::U16, true,
            refus("(write-single 0010 1,2) write-single écrit une seule valeur !!!")},
        CasEcriture{"write-single 0010 abc", "abc", TypeValeur::Ascii, true,
            refus("(write-single 0010 abc) write-single écrit un registre : 2 caractères ascii au plus !!!")}));

TEST(Valeurs, WrittenValuesReadBackInEveryOrder)
{
    // The texts must be in the form that reading gives, or the comparison fails on a correct
    // value: 0.10 would come back as 0.1. They include the ends of the ranges, the smallest f32
    // and f64 above zero, and -0, whose sign must survive.
    const std::vector<std::pair<TypeValeur, std::string>> listes{
        {TypeValeur::F32, "0.1,-3.4028235e+38,1e-45,-0"},
        {TypeValeur::F64, "0.1,1.7976931348623157e+308,5e-324"},
        {TypeValeur::I32, "-2147483648,2147483647,0"},
        {TypeValeur::U64, "0,1,18446744073709551615"},
    };
    for (const auto& [type, liste] : listes) {
        // The same order serves both ways, so a swap wrong in both directions would cancel out
        // here. The table of CasOrdres is what catches that.
        for (const Ordre ordre : kOrdres) {
            const auto encode = EncoderValeurs("w", liste, type, ordre, false);
            // A refusal must stop the test here, as std::get below would throw on it.
            ASSERT_TRUE(std::holds_alternative<std::string>(encode)) << liste;
            std::string relue;
            // The values are joined again with commas, none before the first, to rebuild the list
            // as it was typed. A value lost, added or moved therefore shows as well as a wrong
            // one.
            for (const ValeurLue& v : DecoderValeurs(0, std::get<std::string>(encode), type, ordre).valeurs)
                relue += (relue.empty() ? "" : ",") + v.texte;
            EXPECT_EQ(relue, liste) << NomType(type) << " " << NomOrdre(ordre);
        }
    }
}

} // namespace
