#include "modbus/frame/Crc.h"
#include "modbus/frame/FinTrame.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

using namespace vantrel;

namespace {

std::vector<uint8_t> octets(const std::string& hex)
{
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<uint8_t>(ValeurPaireHexa(hex[i], hex[i + 1])));
    return out;
}

// Whole RTU wire frames, CRC included, written by pymodbus 3.0:
//   ModbusRtuFramer(ClientDecoder()).buildPacket(request).hex()
// for Read Holding/Input Registers, Write Single/Multiple Registers and Read/Write
// Multiple Registers requests with the fields seen in each frame.
const std::array<const char*, 10> framesPymodbus = {
    "1103006B00037687",
    "01030000000AC5CD",
    "010400080001B008",
    "010600010003980B",
    "01100001000204000A01029230",
    "011700030006000E00030600FF00FF00FF4691",
    "F7031234007DD5CB",
    "2A10ABCD000306FFFF000080019090",
    "FF06FFFFFFFF9D80",
    "0004000000FFB19B",
};

TEST(CrcTest, MatchesWireFramesFromPymodbus)
{
    for (const std::string frame : framesPymodbus) {
        SCOPED_TRACE(frame);
        const std::string corps = frame.substr(0, frame.size() - 4);
        EXPECT_EQ(CrcTexte(corps), frame.substr(frame.size() - 4));

        // The step on its own: low byte on the wire first, and the CRC of a whole
        // frame, CRC included, is zero.
        uint16_t crc = 0xFFFF;
        for (uint8_t b : octets(corps))
            crc = CalculCrc(crc, b);
        const auto fin = octets(frame.substr(frame.size() - 4));
        EXPECT_EQ(crc & 0xFF, fin[0]);
        EXPECT_EQ(crc >> 8, fin[1]);
        crc = 0xFFFF;
        for (uint8_t b : octets(frame))
            crc = CalculCrc(crc, b);
        EXPECT_EQ(crc, 0);
    }
}

// Whether bytes `octets` and `octets + 1` of a received hex text are the CRC of the bytes before,
// as the decoders read it.
bool crcBon(const std::string& hexa, size_t octets)
{
    return CrcRtuBon(VueOctets::DeTexteHexa(hexa).Debut(octets + 2));
}

TEST(CrcTest, CheckAcceptsWireFramesAndRejectsAlteredOnes)
{
    for (const std::string frame : framesPymodbus) {
        SCOPED_TRACE(frame);
        const size_t octetsCouverts = frame.size() / 2 - 2;
        EXPECT_TRUE(crcBon(frame, octetsCouverts));
        // Bytes received behind the frame are not part of it.
        EXPECT_TRUE(crcBon(frame + "0000", octetsCouverts));

        // The CRC high byte first, as a device that swapped them would send it (one frame
        // has two equal CRC bytes, 9090).
        const std::string inverse
            = frame.substr(0, frame.size() - 4) + frame.substr(frame.size() - 2) + frame.substr(frame.size() - 4, 2);
        EXPECT_EQ(crcBon(inverse, octetsCouverts), inverse == frame);

        // One bit changed anywhere, in the covered bytes or in the CRC itself.
        for (size_t c = 0; c < frame.size(); ++c) {
            std::string altere = frame;
            altere[c] = EntierEnHexa(static_cast<uint64_t>(ValeurChiffreHexa(frame[c]) ^ 1), 1)[0];
            EXPECT_FALSE(crcBon(altere, octetsCouverts)) << "character " << c;
        }
    }
}

TEST(CrcTest, CatalogueCheckValue)
{
    // CRC-16/MODBUS of the ASCII digits "123456789" is 0x4B37 (CRC catalogue check value).
    uint16_t crc = 0xFFFF;
    for (char c : std::string("123456789"))
        crc = CalculCrc(crc, static_cast<uint8_t>(c));
    EXPECT_EQ(crc, 0x4B37);
    EXPECT_EQ(CrcTexte("313233343536373839"), "374B");
}

TEST(CrcTest, LowerCaseDigitsAndOddLengthText)
{
    EXPECT_EQ(CrcTexte("0103006b0003"), CrcTexte("0103006B0003"));
    // A lone final digit counts as one value from 0 to 15: "A" is the byte 0x0A.
    uint16_t crc = 0xFFFF;
    for (uint8_t b : {0x10, 0x30, 0x00, 0x00, 0x00, 0x0A})
        crc = CalculCrc(crc, b);
    EXPECT_EQ(CrcTexte("1030000000A"), EntierEnHexa(crc & 0xFF, 2) + EntierEnHexa(crc >> 8, 2));
    EXPECT_EQ(CrcTexte("1030000000A"), "C288");
    EXPECT_EQ(CrcTexte(""), "FFFF");
}

// The same polynomial computed the other way round: unreflected 0x8005, most significant
// bit first, on bit-reversed bytes, with the result bit-reversed.
constexpr uint16_t reflechir(uint16_t v, int bits)
{
    uint16_t r = 0;
    for (int i = 0; i < bits; ++i)
        if (v & (1u << i))
            r |= static_cast<uint16_t>(1u << (bits - 1 - i));
    return r;
}

constexpr uint16_t crcReference(uint16_t crc, uint8_t b)
{
    uint16_t c = reflechir(crc, 16) ^ static_cast<uint16_t>(reflechir(b, 8) << 8);
    for (int i = 0; i < 8; ++i)
        c = (c & 0x8000) ? static_cast<uint16_t>((c << 1) ^ 0x8005) : static_cast<uint16_t>(c << 1);
    return reflechir(c, 16);
}

constexpr std::array<uint16_t, 256> tableReference = [] {
    std::array<uint16_t, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = crcReference(0x0000, static_cast<uint8_t>(b));
    return t;
}();

TEST(CrcTest, StepAgreesWithBitwiseReferenceForEveryByte)
{
    static_assert(tableReference[0x01] == 0xC0C1 && tableReference[0x80] == 0xA001);
    for (int b = 0; b < 256; ++b) {
        EXPECT_EQ(CalculCrc(0x0000, static_cast<uint8_t>(b)), tableReference[b]) << b;
        for (uint16_t depart : {0xFFFF, 0x1234, 0x8001}) {
            // A table-driven step: the low byte picks the entry, the high byte shifts down.
            const uint16_t attendu = static_cast<uint16_t>((depart >> 8) ^ tableReference[(depart ^ b) & 0xFF]);
            EXPECT_EQ(CalculCrc(depart, static_cast<uint8_t>(b)), attendu) << b << " from " << depart;
            EXPECT_EQ(CalculCrc(depart, static_cast<uint8_t>(b)), crcReference(depart, static_cast<uint8_t>(b)));
        }
    }
}

} // namespace
