// Modbus ASCII frames: built as an independent implementation builds them, found in the received
// characters whatever comes around them, and never taken before they are whole.
#include "cli/protocole/TrameAscii.h"

#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;
using Quoi = LectureAscii::Quoi;

namespace {

// The cast keeps the low eight bits, so the values listed must lie in 0 to 255.
std::vector<uint8_t> octets(std::initializer_list<int> l)
{
    std::vector<uint8_t> o;
    for (const int v : l)
        o.push_back(static_cast<uint8_t>(v));
    return o;
}

// The argument is the address and PDU without an LRC, which EnvelopperAscii adds.
std::string envelopper(const std::vector<uint8_t>& o)
{
    return EnvelopperAscii(VueOctets(o.data(), o.size()));
}

TEST(TrameAscii, FramesAreThoseOfAnIndependentImplementation)
{
    // pymodbus's ASCII framer builds the same requests: a read of holding registers and a write
    // of coils whose LRC wraps.
    const vantrel::test::Execution e = vantrel::test::executer({PYTHON3, "-c",
        "from pymodbus.framer.ascii_framer import ModbusAsciiFramer\n"
        "from pymodbus.factory import ClientDecoder\n"
        "from pymodbus.bit_write_message import WriteMultipleCoilsRequest\n"
        "from pymodbus.register_read_message import ReadHoldingRegistersRequest\n"
        "f = ModbusAsciiFramer(ClientDecoder())\n"
        "print(repr(f.buildPacket(ReadHoldingRegistersRequest(0x10, 3, unit=0x11))))\n"
        "print(repr(f.buildPacket(WriteMultipleCoilsRequest(0x13, [1,0,1,1,0,0,1,1,1,0], unit=0xF7))))\n"});
    // A Python run that fails, for want of pymodbus for instance, stops the test here, before its
    // lines are compared.
    ASSERT_EQ(e.statut, 0) << e;
    // repr shows CR and LF as the escapes \r and \n, so the expected text holds backslashes, not
    // control characters.
    const std::vector<std::string> attendu = {
        "b'" + std::string(":110300100003D9") + "\\r\\n'",
        "b'" + std::string(":F70F0013000A02CD010D") + "\\r\\n'",
    };
    EXPECT_EQ(e.lignes(), attendu);
    // The LRC is the two's complement of the byte sum: 11 + 03 + 10 + 03 = 27 in hex, and 100 - 27
    // = D9.
    EXPECT_EQ(envelopper(octets({0x11, 0x03, 0x00, 0x10, 0x00, 0x03})), ":110300100003D9\r\n");
    // This sum passes one byte: it is 1F3 in hex, of which F3 is kept, and 100 - F3 = 0D.
    EXPECT_EQ(envelopper(octets({0xF7, 0x0F, 0x00, 0x13, 0x00, 0x0A, 0x02, 0xCD, 0x01})), ":F70F0013000A02CD010D\r\n");
}

// bruit counts the characters before the frame's colon. fin is where the next reading starts,
// counted from the start of recu, so it includes bruit. octets holds the address and PDU without
// the LRC, and is filled for a bad LRC too.
struct Cas {
    const char* nom;
    std::string recu;
    Quoi quoi;
    std::size_t bruit;
    std::size_t fin;
    std::vector<uint8_t> octets;
};

class LectureTable : public ::testing::TestWithParam<Cas> {};

TEST_P(LectureTable, TheFrontOfTheCharactersIsReadAsItStands)
{
    const Cas& c = GetParam();
    const LectureAscii l = LireTrameAscii(c.recu);
    EXPECT_EQ(l.quoi, c.quoi);
    EXPECT_EQ(l.bruit, c.bruit);
    EXPECT_EQ(l.fin, c.fin);
    EXPECT_EQ(l.octets, c.octets);
    if (l.quoi == Quoi::Invalide) {
        EXPECT_FALSE(l.raison.empty());
    }
}

const std::string kLecture = ":110300100003D9\r\n"; // 17 characters

// While waiting, fin stays at the colon so that the frame is kept. A frame cut by another colon
// ends before that colon, at 5, so that the new frame can be read next, while a wrong digit is
// consumed, at 4. The noise with a NUL needs its length given, or the string would stop at the
// NUL.
INSTANTIATE_TEST_SUITE_P(Ascii, LectureTable,
    ::testing::Values(Cas{"whole", kLecture, Quoi::Trame, 0, 17, octets({0x11, 3, 0, 0x10, 0, 3})},
        Cas{"lower_case_digits", ":110300100003d9\r\n", Quoi::Trame, 0, 17, octets({0x11, 3, 0, 0x10, 0, 3})},
        Cas{"noise_before", std::string("\0zz", 3) + kLecture, Quoi::Trame, 3, 20, octets({0x11, 3, 0, 0x10, 0, 3})},
        Cas{"next_frame_stays", kLecture + ":01", Quoi::Trame, 0, 17, octets({0x11, 3, 0, 0x10, 0, 3})},
        Cas{"bad_lrc", ":110300100003D8\r\n", Quoi::LrcFaux, 0, 17, octets({0x11, 3, 0, 0x10, 0, 3})},
        Cas{"no_colon", "0300100003D9\r\n", Quoi::Rien, 14, 14, {}},
        Cas{"nothing", "", Quoi::Rien, 0, 0, {}},
        Cas{"waiting_for_cr", ":1103001000", Quoi::Attendre, 0, 0, {}},
        Cas{"waiting_for_lf", "ab:110300100003D9\r", Quoi::Attendre, 2, 2, {}},
        Cas{"cut_by_another_colon", ":1103" + kLecture, Quoi::Invalide, 0, 5, {}},
        Cas{"no_hex_digit", ":11G300100003D9\r\n", Quoi::Invalide, 0, 4, {}},
        Cas{"cr_without_lf", ":110300100003D9\rX", Quoi::Invalide, 0, 16, {}},
        Cas{"odd_digits", ":11030010003D9\r\n", Quoi::Invalide, 0, 16, {}},
        Cas{"two_bytes", ":0101\r\n", Quoi::Invalide, 0, 7, {}},
        Cas{"longer_than_a_frame", ":" + std::string(kChiffresAsciiMax + 1, '0') + "\r\n", Quoi::Invalide, 0,
            kChiffresAsciiMax + 1, {}}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(TrameAscii, AFrameIsTakenOnlyOnceItsLastCharacterHasCome)
{
    // The longest frame there is, every prefix of it: waiting, then the frame once whole.
    std::vector<uint8_t> o(1 + 253);
    // 7 is odd, so i * 7 + 1 modulo 256 gives 254 different bytes, and a byte lost or moved shows.
    for (std::size_t i = 0; i < o.size(); ++i)
        o[i] = static_cast<uint8_t>(i * 7 + 1);
    const std::string trame = envelopper(o);
    // 254 bytes and the LRC make 510 digits, so this also checks that the frame is as long as the
    // limit allows.
    ASSERT_EQ(trame.size(), 1 + kChiffresAsciiMax + 2);
    // The prefixes start at one character because an empty text reads as Rien. The last one has
    // its CR but not its LF.
    for (std::size_t n = 1; n < trame.size(); ++n)
        ASSERT_EQ(LireTrameAscii(trame.substr(0, n)).quoi, Quoi::Attendre) << n;
    const LectureAscii l = LireTrameAscii(trame);
    EXPECT_EQ(l.quoi, Quoi::Trame);
    EXPECT_EQ(l.octets, o);
}

// The CRC goes low byte first, unlike the registers.
TEST(TrameAscii, TheRtuBytesCarryTheAddressThePduAndTheirCrc)
{
    // 01 03 00 00 00 01 is the request whose RTU frame ends 84 0A.
    EXPECT_EQ(RtuDeAscii(octets({1, 3, 0, 0, 0, 1})), octets({1, 3, 0, 0, 0, 1, 0x84, 0x0A}));
}

} // namespace
