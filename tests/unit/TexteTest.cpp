/*
 * Checks the conversions between text, numbers and bytes: decimal or hex text to a 32-bit integer,
 * integers and bytes to upper-case hex, and hex text to bytes. Two ways of reading hex text are
 * held side by side. OctetsDeTexteHexa and its appending form accept anything and turn a bad pair
 * into a zero byte, while TexteHexaSaisi refuses the whole text at the first thing that is not a
 * pair or a blank between pairs.
 */
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>

using namespace vantrel;

namespace {

struct ConversionCase {
    std::string text;
    std::optional<int32_t> value; // nullopt: conversion error
};

class EntierDeTexteTest : public testing::TestWithParam<ConversionCase> {};

TEST_P(EntierDeTexteTest, ConvertsOrRaisesWithTheText)
{
    const auto& c = GetParam();
    if (c.value) {
        EXPECT_EQ(EntierDeTexte(c.text), *c.value);
        // The variant with a fallback must agree with the raising one. The fallback -999 is no
        // expected value in the table, so it cannot pass for a result.
        EXPECT_EQ(EntierDeTexteOu(c.text, -999), *c.value);
    } else {
        try {
            EntierDeTexte(c.text);
            FAIL() << "no error for '" << c.text << "'";
        } catch (const ErreurConversion& e) {
            // The message shows the text only up to its first NUL. Without a NUL, find returns
            // npos and substr keeps everything.
            const std::string shown = c.text.substr(0, c.text.find('\0'));
            EXPECT_EQ(std::string(e.what()), "'" + shown + "' n'est pas une valeur entière correcte");
        }
        EXPECT_EQ(EntierDeTexteOu(c.text, -999), -999);
    }
}

// Blanks are accepted in front but not behind. The limits are those of int32_t, and hex gets no
// wrap to negative: 0x7FFFFFFF converts, 0x80000000 is an error. A NUL ends the text, so 12, NUL,
// 34 gives 12, and a leading NUL is the same as empty. The literals are split after \0 because the
// digits behind it would otherwise be read as part of the octal escape.
INSTANTIATE_TEST_SUITE_P(Table, EntierDeTexteTest,
    testing::Values(ConversionCase{"0", 0}, ConversionCase{"1000", 1000}, ConversionCase{"  42", 42},
        ConversionCase{"-1", -1}, ConversionCase{"+7", 7}, ConversionCase{"  -12", -12}, ConversionCase{"$1F", 31},
        ConversionCase{"x10", 16}, ConversionCase{"X10", 16}, ConversionCase{"0x10", 16}, ConversionCase{"0XfF", 255},
        ConversionCase{"-$10", -16}, ConversionCase{"0x0A", 10}, ConversionCase{"007", 7},
        ConversionCase{"2147483647", 2147483647}, ConversionCase{"-2147483648", std::numeric_limits<int32_t>::min()},
        ConversionCase{"0x7FFFFFFF", 2147483647},
        ConversionCase{std::string("12\0"
                                   "34",
                           5),
            12},
        ConversionCase{"", std::nullopt}, ConversionCase{" ", std::nullopt}, ConversionCase{"-", std::nullopt},
        ConversionCase{"$", std::nullopt}, ConversionCase{"0x", std::nullopt}, ConversionCase{"12 ", std::nullopt},
        ConversionCase{"1 2", std::nullopt}, ConversionCase{"abc", std::nullopt}, ConversionCase{"0x 1", std::nullopt},
        ConversionCase{"0x1G", std::nullopt}, ConversionCase{"1e3", std::nullopt}, ConversionCase{"--1", std::nullopt},
        ConversionCase{"2147483648", std::nullopt}, ConversionCase{"-2147483649", std::nullopt},
        ConversionCase{"0x80000000", std::nullopt}, ConversionCase{"99999999999999999999999", std::nullopt},
        ConversionCase{std::string("\0"
                                   "12",
                           3),
            std::nullopt}));

TEST(EntierEnHexaTest, PadsToMinimumWidthAndNeverTruncates)
{
    // The second argument is a minimum width: 10 in width 2 is padded to 0A, while 0xABC in width
    // 2 keeps its three digits.
    EXPECT_EQ(EntierEnHexa(0, 4), "0000");
    EXPECT_EQ(EntierEnHexa(10, 2), "0A");
    EXPECT_EQ(EntierEnHexa(0x7687, 4), "7687");
    EXPECT_EQ(EntierEnHexa(0xABC, 2), "ABC");
    EXPECT_EQ(EntierEnHexa(0x10000, 4), "10000");
    EXPECT_EQ(EntierEnHexa(255, 0), "FF");
}

TEST(HexPairTest, EveryByteRoundTripsInBothCases)
{
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        std::string upper;
        AjouterOctetHexa(upper, static_cast<uint8_t>(b));
        EXPECT_EQ(upper, EntierEnHexa(b, 2));
        EXPECT_EQ(ValeurPaireHexa(upper[0], upper[1]), b);
        const char lo0 = static_cast<char>(std::tolower(upper[0]));
        const char lo1 = static_cast<char>(std::tolower(upper[1]));
        EXPECT_EQ(ValeurPaireHexa(lo0, lo1), b);
        EXPECT_EQ(EntierDeTexteOu(std::string("0x") + lo0 + lo1, -999), b);
    }
    // An invalid pair gives -1, which no byte from 0 to 255 can be mistaken for.
    EXPECT_EQ(ValeurPaireHexa(' ', '3'), -1);
    EXPECT_EQ(ValeurPaireHexa('G', '0'), -1);
    EXPECT_EQ(ValeurPaireHexa('\r', '\n'), -1);
}

} // namespace

#include "modbus/text/Hexa.h"

namespace {

// Makes the bytes comparable with string literals. Expected values containing a zero byte need an
// explicit length, or the string would end at that zero.
std::string bytes(const std::vector<uint8_t>& v)
{
    return std::string(v.begin(), v.end());
}

TEST(OctetsDeTexteHexa, PairsFromTheStartLoneDigitDroppedBadPairZero)
{
    using B = std::string;
    EXPECT_EQ(bytes(OctetsDeTexteHexa("0103000A0001")), B("\x01\x03\x00\x0A\x00\x01", 6));
    EXPECT_EQ(bytes(OctetsDeTexteHexa("0103000a0001")), B("\x01\x03\x00\x0A\x00\x01", 6));
    EXPECT_EQ(bytes(OctetsDeTexteHexa("ABC")), B("\xAB"));
    // Pairs are taken strictly from the start: 01, then blank and 0, which is invalid and becomes
    // 00, then a lone 3, which is dropped.
    EXPECT_EQ(bytes(OctetsDeTexteHexa("01 03")), B("\x01\x00", 2));
    EXPECT_EQ(bytes(OctetsDeTexteHexa("")), B());
    EXPECT_EQ(bytes(OctetsDeTexteHexa("0G\r\nFF")), B("\x00\x00\xFF", 3));
    EXPECT_EQ(OctetsDeTexteHexa(std::string(101, 'F')).size(), 50u);
    EXPECT_EQ(OctetsDeTexteHexa(std::string(102, 'F')).size(), 51u);
    EXPECT_EQ(bytes(OctetsDeTexteHexa(std::string("0102\0"
                                                  "03",
                  7))),
        B("\x01\x02"));

    // Appended behind the bytes already gathered, as a link that sends several requests in
    // one write gathers them.
    std::vector<uint8_t> tampon{0x7F};
    AjouterOctetsDeTexteHexa(tampon, "0103");
    // 0G adds one zero byte and the FF behind the NUL adds nothing, so the buffer ends at four
    // bytes.
    AjouterOctetsDeTexteHexa(tampon,
        "0G\0"
        "FF");
    EXPECT_EQ(bytes(tampon), B("\x7F\x01\x03\x00", 4));
}

TEST(TexteHexaSaisi, BlanksBetweenPairsLeftOutAnythingElseRefused)
{
    struct Cas {
        std::string_view texte;
        std::optional<std::string> paires;
    };
    const Cas cas[] = {
        {"010300000001840A", "010300000001840A"}, {"01 03 00 0A", "0103000A"},
        {"\t01\t03 \r\n00\n0a  \r\n", "0103000a"}, {"", ""}, {" \r\n\t", ""},
        {"ABC", std::nullopt},                         // a lone last digit
        {"01 3", std::nullopt}, {"0 1", std::nullopt}, // a blank between the two digits of a pair
        {"01 0G", std::nullopt}, {"GHIJ", std::nullopt}, {"0x01", std::nullopt}, {"01,02", std::nullopt},
        {"01\v02", std::nullopt}, // only blanks, tabs and line breaks are skipped
        {std::string_view("01\0"
                          "02",
             5),
            std::nullopt},
        {"01?2", std::nullopt}, // a character outside Latin-1 arrives as '?'
    };
    for (const Cas& c : cas)
        EXPECT_EQ(TexteHexaSaisi(c.texte), c.paires) << c.texte;
    // About a million characters, an even number, so the text is all pairs and must come back
    // unchanged, lower case included.
    const std::string grand = std::string(1 << 20, 'f');
    EXPECT_EQ(TexteHexaSaisi(grand), grand);
}

TEST(AjouterTexteHexa, AppendsUpperCasePairs)
{
    std::string t = "01";
    const uint8_t in[] = {0x41, 0x0D, 0x00, 0xFF, 0x0a};
    // The text already present is kept, and 0D, 00 and 0A need their leading zero to remain pairs.
    AjouterTexteHexa(t, in, sizeof in);
    EXPECT_EQ(t, "01410D00FF0A");
}

} // namespace
