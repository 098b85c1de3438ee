/*
 * Checks the validation of the frame forms, for a single Modbus frame and for up to three
 * Modbus/TCP frames. Unlike a check that stops at its first failure, this one goes on and sends a
 * message for each failed check through the callback, which Boites records in order. The result is
 * true when no message was sent. A quantity or frame count that is no integer raises
 * ErreurConversion, which ends the validation but leaves the messages already sent.
 */
#include "modbus/request/Verification.h"
#include "modbus/text/Texte.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// The label is what selects the checks, and it is compared exactly: the same text in lower case is
// treated as no command at all.
constexpr const char* L03 = "03 (0x03) Read Holding Registers";
constexpr const char* L06 = "06 (0x06) Write Single Register";
constexpr const char* L16 = "16 (0x10) Write Multiple Registers";
constexpr const char* L23 = "23 (0x17) Read/Write Multiple Registers";

const std::string ADRESSE = "(Trame Modbus) Adresse non valide !!!";
const std::string LONGUEUR = "(Trame Modbus) Longueur non valide !!!";
const std::string ADRESSE_ECRITURE = "(Trame Modbus) Adresse d'écriture non valide !!!";
const std::string LONGUEUR_ECRITURE = "(Trame Modbus) Longueur d'écriture non valide !!!";
const std::string DATA_ABSENT = "(Trame Modbus) Data absent !!!";
const std::string DATA_NON_VALIDE = "(Trame Modbus) Data non valide !!!";
const std::string ESCLAVE = "(Trame Modbus) Adresse esclave non valide !!!";

// Records the boxes in the order they would open.
struct Boites {
    std::vector<std::string> messages;
    Signalement signaler()
    {
        // The callback holds a pointer to this Boites, which must therefore outlive it and stay in
        // place while it is used.
        return [this](const std::string& m) { messages.push_back(m); };
    }
};

// The fields of champs are the command, address, quantity, write address, write quantity and data.
// Those left out at the end of a row are empty strings.
struct ValidationCase {
    const char* nom;
    ChampsTrame champs;
    std::vector<std::string> messages; // empty: valid
    // Placed last with a valid default, so that only the rows about the slave address need to give
    // it.
    std::string esclave = "01";
};

void PrintTo(const ValidationCase& c, std::ostream* os)
{
    *os << c.nom;
}

class ValidationTest : public testing::TestWithParam<ValidationCase> {};

TEST_P(ValidationTest, ReportsFailedChecksInOrder)
{
    const auto& c = GetParam();
    Boites boites;
    const bool valide = VerifierTrameModbus(c.esclave, c.champs, boites.signaler());
    EXPECT_EQ(boites.messages, c.messages);
    // Derived from the messages, so each row also checks that a false result comes with at least
    // one box and a true one with none.
    EXPECT_EQ(valide, c.messages.empty());
}

// 'A' is a hex digit, so data built here can fail only by its length. A register takes four
// characters: 2 registers need data(8), and 127 need data(508).
std::string data(size_t caracteres)
{
    return std::string(caracteres, 'A');
}

// Messages follow the order of the checks: slave address, empty fields, address formats, quantity
// ranges, then data. This is why all_empty_23 alternates addresses and quantities while
// all_wrong_23 lists both addresses first. Quantities may be typed in hexadecimal: 0x10 is 16
// registers, hence 64 characters. For writes the byte count sets the limit: 127 registers make 254
// bytes and fit, 128 make 256 and are refused through the data message, although 128 passes as a
// quantity.
INSTANTIATE_TEST_SUITE_P(Table, ValidationTest,
    testing::Values(ValidationCase{"read_valid", {L03, "0000", "10"}, {}},
        ValidationCase{"empty_address_one_box", {L03, "", "10"}, {ADRESSE}},
        ValidationCase{"short_address", {L03, "00", "10"}, {ADRESSE}},
        // What is sent must be hex digits, in either case: a typo never goes out as zeros.
        ValidationCase{"address_not_hex", {L03, "WXYZ", "10"}, {ADRESSE}},
        ValidationCase{"address_with_a_blank", {L03, " 001", "10"}, {ADRESSE}},
        ValidationCase{"address_in_lower_case_passes", {L03, "00ff", "10"}, {}},
        ValidationCase{"write_address_not_hex", {L23, "0000", "1", "00G0", "1", "0000"}, {ADRESSE_ECRITURE}},
        ValidationCase{"06_data_not_hex", {L06, "0001", "", "", "", "GHIJ"}, {DATA_NON_VALIDE}},
        ValidationCase{"06_data_in_lower_case_passes", {L06, "0001", "", "", "", "00ff"}, {}},
        ValidationCase{"16_data_not_hex", {L16, "0001", "2", "", "", "0000000Z"}, {DATA_NON_VALIDE}},
        ValidationCase{
            "16_data_not_hex_without_quantity", {L16, "0001", "", "", "", "ZZZZ"}, {LONGUEUR, DATA_NON_VALIDE}},
        ValidationCase{"23_data_not_hex", {L23, "0000", "1", "0010", "1", "xyz1"}, {DATA_NON_VALIDE}},
        ValidationCase{"every_field_not_hex_23", {L23, "WXYZ", "1", "0x10", "1", "0x10"},
            {ADRESSE, ADRESSE_ECRITURE, DATA_NON_VALIDE}},
        // Lengths count characters of the UTF-8 text: "0é0" is three of them in four bytes.
        ValidationCase{"address_of_three_characters_in_four_bytes", {L03, "0é0", "10"}, {ADRESSE}},
        ValidationCase{"address_of_four_characters_non_ascii", {L03, "00é0", "10"}, {ADRESSE}},
        ValidationCase{
            "06_data_of_three_characters_in_four_bytes", {L06, "0001", "", "", "", "é00"}, {DATA_NON_VALIDE}},
        ValidationCase{"16_data_non_ascii", {L16, "0001", "1", "", "", "00€"}, {DATA_NON_VALIDE}},
        // The slave address is the first byte of the frame: two hex digits, its box first.
        ValidationCase{"slave_empty", {L03, "0000", "10"}, {ESCLAVE}, ""},
        ValidationCase{"slave_of_one_character", {L03, "0000", "10"}, {ESCLAVE}, "1"},
        ValidationCase{"slave_of_three_characters", {L03, "0000", "10"}, {ESCLAVE}, "001"},
        ValidationCase{"slave_not_hex", {L03, "0000", "10"}, {ESCLAVE}, "ZZ"},
        ValidationCase{"slave_of_one_non_ascii_character_in_two_bytes", {L03, "0000", "10"}, {ESCLAVE}, "é"},
        ValidationCase{"slave_in_lower_case_passes", {L03, "0000", "10"}, {}, "0a"},
        ValidationCase{"slave_box_before_the_form_boxes", {L03, "", ""}, {ESCLAVE, ADRESSE, LONGUEUR}, "Z"},
        ValidationCase{"all_empty_23", {L23, "", "", "", "", ""},
            {ADRESSE, LONGUEUR, ADRESSE_ECRITURE, LONGUEUR_ECRITURE, DATA_ABSENT}},
        ValidationCase{"all_wrong_23", {L23, "123", "256", "12345", "300", "0000"},
            {ADRESSE, ADRESSE_ECRITURE, LONGUEUR, LONGUEUR_ECRITURE, DATA_NON_VALIDE}},
        ValidationCase{"valid_23", {L23, "0003", "6", "000E", "3", "00FF00FF00FF"}, {}},
        ValidationCase{"06_empty_data", {L06, "0001", "", "", "", ""}, {DATA_ABSENT}},
        ValidationCase{"06_three_data_characters", {L06, "0001", "", "", "", "000"}, {DATA_NON_VALIDE}},
        // The quantity of 06 is hidden and never converted.
        ValidationCase{"06_hidden_quantity_letters", {L06, "0001", "abc", "", "", "0003"}, {}},
        ValidationCase{"16_data_too_short", {L16, "0001", "2", "", "", data(4)}, {DATA_NON_VALIDE}},
        ValidationCase{"16_valid", {L16, "0001", "2", "", "", data(8)}, {}},
        ValidationCase{"16_empty_quantity_data_not_compared", {L16, "0001", "", "", "", data(3)}, {LONGUEUR}},
        ValidationCase{"16_hex_quantity", {L16, "0001", "0x10", "", "", data(64)}, {}},
        ValidationCase{"quantity_0_passes", {L03, "0000", "0"}, {}},
        ValidationCase{"quantity_255_passes", {L03, "0000", "255"}, {}},
        ValidationCase{"quantity_256_fails", {L03, "0000", "256"}, {LONGUEUR}},
        // More than the protocol's 125 registers is still the user's call.
        ValidationCase{"read_200_registers_passes", {L03, "0000", "200"}, {}},
        // Write fields are only looked at for 23.
        ValidationCase{"03_ignores_write_fields_and_data", {L03, "0000", "1", "1", "x", "1"}, {}},
        ValidationCase{"no_command_needs_address_and_quantity", {"Commande", "", "", "", "", ""}, {ADRESSE, LONGUEUR}},
        ValidationCase{"no_command_data_not_checked", {"Commande", "0000", "10", "", "", "xyz"}, {}},
        ValidationCase{"label_in_lower_case_is_no_command", {"06 (0x06) write single register", "0001", "", "", "", ""},
            {LONGUEUR}},

        // A negative quantity cannot be written in four hex digits.
        ValidationCase{"negative_quantity", {L03, "0000", "-1"}, {LONGUEUR}},
        ValidationCase{"negative_quantity_no_command", {"Commande", "0000", "-5"}, {LONGUEUR}},
        ValidationCase{
            "negative_write_quantity", {L23, "0000", "1", "0010", "-1", data(4)}, {LONGUEUR_ECRITURE, DATA_NON_VALIDE}},
        // The byte count holds at most 255 bytes, 127 registers.
        ValidationCase{"16_writes_127_registers", {L16, "0000", "127", "", "", data(508)}, {}},
        ValidationCase{"16_writes_128_registers", {L16, "0000", "128", "", "", data(512)}, {DATA_NON_VALIDE}},
        ValidationCase{"16_writes_255_registers", {L16, "0000", "255", "", "", data(1020)}, {DATA_NON_VALIDE}},
        ValidationCase{"23_writes_128_registers", {L23, "0000", "1", "0010", "128", data(512)}, {DATA_NON_VALIDE}},
        ValidationCase{"23_writes_127_registers", {L23, "0000", "1", "0010", "127", data(508)}, {}}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(ValidationConversionTest, NonIntegerQuantityStopsLaterChecks)
{
    Boites boites;
    // Checks 1 and 6 report, check 7 raises, check 9 (data absent) never runs.
    const ChampsTrame champs{L23, "", "abc", "12", "1", ""};
    // Caught by hand instead of with EXPECT_THROW, so that the text of the error can be compared
    // too.
    try {
        VerifierTrameModbus("01", champs, boites.signaler());
        FAIL() << "no conversion error";
    } catch (const ErreurConversion& e) {
        EXPECT_STREQ(e.what(), "'abc' n'est pas une valeur entière correcte");
    }
    // The boxes opened before the error remain: one for the empty address, one for the write
    // address "12", which has two digits instead of four.
    EXPECT_THAT(boites.messages, ElementsAre(ADRESSE, ADRESSE_ECRITURE));
}

TEST(ValidationConversionTest, NonIntegerWriteQuantityRaisesAtItsCheck)
{
    Boites boites;
    // The quantity 300 is an integer, so it is reported as out of range and the checks go on; " 1
    // ", with blanks around it, is no integer and raises at the next check.
    const ChampsTrame champs{L23, "0000", "300", "0010", " 1 ", "0000"};
    EXPECT_THROW(VerifierTrameModbus("01", champs, boites.signaler()), ErreurConversion);
    EXPECT_THAT(boites.messages, ElementsAre(LONGUEUR));
}

TEST(ValidationConversionTest, QuantitiesOutOfUseAreNeverConverted)
{
    Boites boites;
    // Hidden quantity of 06, and the write quantity of anything but 23.
    EXPECT_TRUE(VerifierTrameModbus("01", {L06, "0001", "abc", "", "zz", "0003"}, boites.signaler()));
    // One register needs four data characters, which "0003" provides; "zz" would raise if the
    // write quantity were converted for command 16.
    EXPECT_TRUE(VerifierTrameModbus("01", {L16, "0001", "1", "", "zz", "0003"}, boites.signaler()));
    EXPECT_THAT(boites.messages, IsEmpty());
}

TEST(MessagesTrameTest, Frame3EmptyAddressHasNoClosingParenthesis)
{
    const auto m3 = MessagesTrame::ModbusTCP(3);
    EXPECT_EQ(m3.adresseAbsente, "(Trame Modbus/TCP 3 Adresse non valide !!!");
    EXPECT_EQ(m3.adresse, "(Trame Modbus/TCP 3) Adresse non valide !!!");
    EXPECT_EQ(MessagesTrame::ModbusTCP(1).adresseAbsente, "(Trame Modbus/TCP 1) Adresse non valide !!!");
    EXPECT_EQ(MessagesTrame::ModbusTCP(2).longueurEcriture, "(Trame Modbus/TCP 2) Longueur d'écriture non valide !!!");
    EXPECT_EQ(MessagesTrame::ModbusTCP(2).dataAbsent, "(Trame Modbus/TCP 2) Data absent !!!");
    // The single-frame texts carry no frame number, while those of ModbusTCP(n) name the frame, so
    // that the user can tell which form to correct.
    EXPECT_EQ(MessagesTrame::Modbus().adresseEcriture, ADRESSE_ECRITURE);
}

// GoogleTest builds a new fixture for each test, so the changes a test makes to trames do not
// reach the others.
class ValidationTCPTest : public testing::Test {
protected:
    // Frame 1 lacks its quantity, frame 2 its data, frame 3 its address.
    std::array<ChampsTrame, 3> trames{
        ChampsTrame{L03, "0000", ""},
        ChampsTrame{L06, "0001", "", "", "", ""},
        ChampsTrame{L03, "", "abc"},
    };
    Boites boites;
};

TEST_F(ValidationTCPTest, InactiveFramesAreNotLookedAt)
{
    // Frame 3's quantity is no integer, which would raise if it were checked.
    EXPECT_FALSE(VerifierTramesModbusTCP("01", "2", trames, boites.signaler()));
    // With a count of 2 both incomplete frames report: a failure in frame 1 does not keep frame 2
    // from being checked.
    EXPECT_THAT(boites.messages,
        ElementsAre("(Trame Modbus/TCP 1) Longueur non valide !!!", "(Trame Modbus/TCP 2) Data absent !!!"));

    // Boites keeps adding to its list, so it has to be emptied before a second call is compared.
    boites.messages.clear();
    // Frame 1 becomes complete. Frame 2 still lacks its data, but a count of 1 leaves it out and
    // the result is true.
    trames[0].longueur = "1";
    EXPECT_TRUE(VerifierTramesModbusTCP("01", "1", trames, boites.signaler()));
    EXPECT_THAT(boites.messages, IsEmpty());
}

TEST_F(ValidationTCPTest, Frame3ReportsAfterFrames1And2)
{
    // The quantity "abc" has to be replaced first, or the call would raise instead of returning
    // false.
    trames[2].longueur = "1";
    EXPECT_FALSE(VerifierTramesModbusTCP("01", "3", trames, boites.signaler()));
    EXPECT_THAT(boites.messages,
        ElementsAre("(Trame Modbus/TCP 1) Longueur non valide !!!", "(Trame Modbus/TCP 2) Data absent !!!",
            "(Trame Modbus/TCP 3 Adresse non valide !!!"));

    boites.messages.clear();
    // The address is now present but one character short, which selects the message for a wrong
    // address over the one for an empty address.
    trames[2].adresse = "000";
    EXPECT_FALSE(VerifierTramesModbusTCP("01", "3", trames, boites.signaler()));
    // Only the last message is compared, since frames 1 and 2 are still incomplete and report
    // before it.
    EXPECT_EQ(boites.messages.back(), "(Trame Modbus/TCP 3) Adresse non valide !!!");
}

TEST_F(ValidationTCPTest, FrameCountThatIsNoIntegerRaisesAfterFrame1)
{
    // Frame 1 is checked before the count is converted, so its box opens even though "deux" then
    // raises. Frames 2 and 3 are not reached.
    EXPECT_THROW(VerifierTramesModbusTCP("01", "deux", trames, boites.signaler()), ErreurConversion);
    EXPECT_THAT(boites.messages, ElementsAre("(Trame Modbus/TCP 1) Longueur non valide !!!"));
}

TEST_F(ValidationTCPTest, TheSharedSlaveAddressHasOneBoxBeforeTheFrames)
{
    trames[2].longueur = "1";
    // G is no hex digit. The wrong slave address does not end the validation: the three frames
    // still report after it.
    EXPECT_FALSE(VerifierTramesModbusTCP("1G", "3", trames, boites.signaler()));
    EXPECT_THAT(boites.messages,
        ElementsAre("(Trame Modbus/TCP) Adresse esclave non valide !!!", "(Trame Modbus/TCP 1) Longueur non valide !!!",
            "(Trame Modbus/TCP 2) Data absent !!!", "(Trame Modbus/TCP 3 Adresse non valide !!!"));

    boites.messages.clear();
    trames[0].longueur = "10";
    trames[1].data = "00FF";
    trames[2] = ChampsTrame{L03, "0000", "1"};
    // With all three frames complete, the empty slave address alone makes the result false, and it
    // gives one box, not one for each frame.
    EXPECT_FALSE(VerifierTramesModbusTCP("", "3", trames, boites.signaler()));
    EXPECT_THAT(boites.messages, ElementsAre("(Trame Modbus/TCP) Adresse esclave non valide !!!"));
}

TEST_F(ValidationTCPTest, AllActiveFramesValid)
{
    trames[0].longueur = "10";
    trames[1].data = "00FF";
    // Command 16 with 2 registers needs eight data characters, which "000A0102" provides. Together
    // the three frames cover a read, a single write and a multiple write.
    trames[2] = ChampsTrame{L16, "0002", "2", "", "", "000A0102"};
    EXPECT_TRUE(VerifierTramesModbusTCP("01", "3", trames, boites.signaler()));
    EXPECT_THAT(boites.messages, IsEmpty());
}

} // namespace
