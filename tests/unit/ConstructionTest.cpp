#include "modbus/request/Construction.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel;

namespace {

constexpr const char* L03 = "03 (0x03) Read Holding Registers";
constexpr const char* L04 = "04 (0x04) Read Input Registers";
constexpr const char* L06 = "06 (0x06) Write Single Register";
constexpr const char* L16 = "16 (0x10) Write Multiple Registers";
constexpr const char* L23 = "23 (0x17) Read/Write Multiple Registers";

std::string repete(const std::string& motif, int fois)
{
    std::string texte;
    for (int i = 0; i < fois; ++i)
        texte += motif;
    return texte;
}

enum class Lien { Serie, TCP };

struct RequestCase {
    const char* nom;
    Lien lien;
    std::string esclave;           // slave address (serial) or unit identifier (TCP)
    std::string numeroTransaction; // TCP only: the number before the send step
    ChampsTrame champs;
    std::string attendu;
};

void PrintTo(const RequestCase& c, std::ostream* os)
{
    *os << c.nom;
}

class RequestFrameTest : public testing::TestWithParam<RequestCase> {};

TEST_P(RequestFrameTest, BuildsTheHexText)
{
    const auto& c = GetParam();
    const std::string trame = c.lien == Lien::Serie
        ? ConstruireTrameModbus(c.esclave, c.champs)
        : ConstruireTrameModbusTCP(c.numeroTransaction, c.esclave, c.champs);
    EXPECT_EQ(trame, c.attendu);
}

// Rows marked "pymodbus" were cross-checked with pymodbus 3.0 (ModbusRtuFramer and
// ModbusSocketFramer .buildPacket on the matching request objects).
INSTANTIATE_TEST_SUITE_P(Table, RequestFrameTest,
    testing::Values(
        // Serial requests: slave address, PDU, CRC low byte first.
        RequestCase{"rtu_03_slave11", Lien::Serie, "11", "", {L03, "006B", "3"}, "1103006B00037687"},
        RequestCase{"rtu_03", Lien::Serie, "01", "", {L03, "0000", "10"}, "01030000000AC5CD"},
        RequestCase{"rtu_04", Lien::Serie, "01", "", {L04, "0008", "1"}, "010400080001B008"},
        // The hidden quantity of 06 is ignored, whatever it holds.
        RequestCase{"rtu_06", Lien::Serie, "01", "", {L06, "0001", "abc", "", "", "0003"}, "010600010003980B"},
        RequestCase{
            "rtu_16", Lien::Serie, "01", "", {L16, "0001", "2", "", "", "000A0102"}, "01100001000204000A01029230"},
        RequestCase{"rtu_23", Lien::Serie, "01", "", {L23, "0003", "6", "000E", "3", "00FF00FF00FF"},
            "011700030006000E00030600FF00FF00FF4691"},
        RequestCase{"rtu_lower_case_address_kept", Lien::Serie, "01", "", {L03, "006b", "3"}, "0103006b00037417"},
        // Data typed for a read is not sent.
        RequestCase{
            "rtu_03_data_ignored", Lien::Serie, "01", "", {L03, "0000", "10", "", "", "FFFF"}, "01030000000AC5CD"},
        RequestCase{"rtu_odd_length_slave", Lien::Serie, "1", "", {L03, "0000", "10"}, "1030000000AC288"},
        RequestCase{
            "rtu_no_command", Lien::Serie, "01", "", {"Commande", "0000", "10", "", "", "ABCD"}, "010000000A99C7"},
        RequestCase{"rtu_label_in_lower_case_is_no_command", Lien::Serie, "01", "",
            {"03 (0x03) read holding registers", "0000", "10"}, "010000000A99C7"},
        RequestCase{"rtu_quantity_0_pymodbus", Lien::Serie, "01", "", {L03, "0000", "0"}, "01030000000045CA"},
        RequestCase{"rtu_quantity_200_pymodbus", Lien::Serie, "01", "", {L03, "0000", "200"}, "0103000000C8445C"},
        RequestCase{"rtu_hex_quantity_pymodbus", Lien::Serie, "01", "", {L03, "0000", "0x10"}, "0103000000104406"},
        RequestCase{"rtu_16_127_registers_pymodbus", Lien::Serie, "01", "",
            {L16, "0000", "127", "", "", repete("1234", 127)}, "01100000007FFE" + repete("1234", 127) + "4A87"},

        // Modbus/TCP requests: identifier, protocol, length, unit, PDU.
        RequestCase{"tcp_03", Lien::TCP, "01", "0x0000", {L03, "0000", "10"}, "00010000000601030000000A"},
        RequestCase{"tcp_04", Lien::TCP, "01", "0x0000", {L04, "0010", "2"}, "000100000006010400100002"},
        RequestCase{"tcp_06", Lien::TCP, "01", "0x0000", {L06, "0001", "", "", "", "00FF"}, "0001000000060106000100FF"},
        RequestCase{"tcp_16", Lien::TCP, "01", "0x0000", {L16, "0002", "2", "", "", "000A0102"},
            "00010000000B01100002000204000A0102"},
        RequestCase{"tcp_23", Lien::TCP, "01", "0x0000", {L23, "0000", "2", "0010", "1", "1234"},
            "00010000000D01170000000200100001021234"},
        // One send step of three frames, from 0x0004: each frame sees the number left by the one before.
        RequestCase{"tcp_three_frames_1", Lien::TCP, "01", "0x0004", {L03, "0000", "2"}, "000500000006010300000002"},
        RequestCase{"tcp_three_frames_2", Lien::TCP, "01", "0x0005", {L04, "0000", "2"}, "000600000006010400000002"},
        RequestCase{"tcp_three_frames_3", Lien::TCP, "01", "0x0006", {L06, "0001", "", "", "", "0001"},
            "000700000006010600010001"},
        RequestCase{
            "tcp_identifier_upper_case", Lien::TCP, "01", "0x0009", {L03, "0000", "10"}, "000A0000000601030000000A"},
        RequestCase{"tcp_identifier_wraps", Lien::TCP, "01", "0xFFFF", {L03, "0000", "10"}, "00000000000601030000000A"},
        RequestCase{
            "tcp_lower_case_unit_kept", Lien::TCP, "0a", "0x0000", {L03, "00ab", "10"}, "0001000000060a0300ab000A"},
        RequestCase{"tcp_one_digit_unit", Lien::TCP, "1", "0x0000", {L03, "0000", "10"}, "0001000000061030000000A"},
        RequestCase{"tcp_hex_quantity", Lien::TCP, "01", "0x0000", {L03, "0000", "0x10"}, "000100000006010300000010"},
        RequestCase{"tcp_no_command", Lien::TCP, "01", "0x0000", {"Commande", "0000", "10", "", "", "ABCD"},
            "0001000000010000000A"},
        // The builder copies what it is given (the validation keeps such a text from reaching it),
        // and there is no CRC walk to stop it.
        RequestCase{"tcp_address_not_hex", Lien::TCP, "01", "0x0000", {L03, "WXYZ", "1"}, "0001000000060103WXYZ0001"},
        // Lengths above 255 take the high byte of the length field.
        RequestCase{"tcp_16_127_registers_pymodbus", Lien::TCP, "01", "0x0000",
            {L16, "0000", "127", "", "", repete("1234", 127)}, "00010000010501100000007FFE" + repete("1234", 127)},
        RequestCase{"tcp_23_writes_127_registers_pymodbus", Lien::TCP, "01", "0x0000",
            {L23, "0000", "1", "0010", "127", repete("ABCD", 127)},
            "0001000001090117000000010010007FFE" + repete("ABCD", 127)}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(RequestFrameTest, NonHexCharacterStopsTheSerialBuildInTheCrcWalk)
{
    // Unreachable from the window, whose validation refuses these texts; the builder still
    // never sends a letter as zeros. The pair holding the letter is the one reported.
    try {
        ConstruireTrameModbus("01", ChampsTrame{L03, "00G0", "1"});
        FAIL() << "no conversion error";
    } catch (const ErreurConversion& e) {
        EXPECT_STREQ(e.what(), "'0xG0' n'est pas une valeur entière correcte");
    }
    EXPECT_THROW(ConstruireTrameModbus("0Z", ChampsTrame{L03, "0000", "1"}), ErreurConversion);
    EXPECT_THROW(ConstruireTrameModbus("01", ChampsTrame{L06, "0000", "", "", "", "12 4"}), ErreurConversion);
}

TEST(RequestFrameTest, QuantityThatIsNoIntegerStopsTheBuild)
{
    try {
        ConstruireTrameModbusTCP("0x0000", "01", ChampsTrame{L03, "0000", "dix"});
        FAIL() << "no conversion error";
    } catch (const ErreurConversion& e) {
        EXPECT_STREQ(e.what(), "'dix' n'est pas une valeur entière correcte");
    }
    EXPECT_THROW(ConstruireTrameModbus("01", ChampsTrame{L23, "0000", "1", "0000", "un", "0000"}), ErreurConversion);
}

} // namespace
