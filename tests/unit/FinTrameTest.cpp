#include "modbus/frame/FinTrame.h"

#include "tests/support/Octets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;

namespace {

using test::avecCrc;
using test::Octets;
using E = LongueurTrame::Cas;

VueOctets vue(const Octets& o)
{
    return VueOctets(o.data(), o.size());
}

std::string hexa(const Octets& o)
{
    std::string h;
    for (const uint8_t b : o)
        AjouterOctetHexa(h, b);
    return h;
}

const Octets Lecture = avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x03});
const Octets ReponseLecture = avecCrc({0x01, 0x03, 0x06, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12});
const Octets Exception = avecCrc({0x01, 0x83, 0x02});
const Octets Ecriture = avecCrc({0x01, 0x06, 0x00, 0x10, 0x00, 0x2A});

struct CasRtu {
    Octets debut;
    E cas;
    size_t octets;
    Octets requete = {};
};

// Every function code the project speaks, as far as its first bytes go; the same rows read from
// raw bytes and from hex text must agree.
const std::vector<CasRtu>& casRtu()
{
    static const std::vector<CasRtu> cas{
        {{}, E::Incomplete, 0},
        {{0x01}, E::Incomplete, 0},
        {{0x01, 0x03}, E::Incomplete, 0},
        {{0x01, 0x03, 0x06}, E::Connue, 11},
        {{0x01, 0x01, 0x01}, E::Connue, 6},
        {{0x01, 0x02, 0x02}, E::Connue, 7},
        {{0x01, 0x04, 0xFA}, E::Connue, 255},
        {{0x01, 0x17, 0x04}, E::Connue, 9},
        {{0x01, 0x0C, 0x08}, E::Connue, 13},
        {{0x01, 0x11, 0x05}, E::Connue, 10},
        {{0x01, 0x14, 0x06}, E::Connue, 11},
        {{0x01, 0x15, 0x0A}, E::Connue, 15},
        {{0x01, 0x83}, E::Connue, 5},
        {{0x01, 0x90}, E::Connue, 5},
        {{0x01, 0x05}, E::Connue, 8},
        {{0x01, 0x06}, E::Connue, 8},
        {{0x01, 0x0B}, E::Connue, 8},
        {{0x01, 0x0F}, E::Connue, 8},
        {{0x01, 0x10}, E::Connue, 8},
        {{0x01, 0x16}, E::Connue, 10},
        {{0x01, 0x07}, E::Connue, 5},
        // Diagnostics: one 16-bit field, or all the query data echoed back.
        {{0x01, 0x08}, E::Connue, 8},
        {{0x01, 0x08}, E::Connue, 8, avecCrc({0x01, 0x08, 0x00, 0x0B, 0x00, 0x00})},
        {{0x01, 0x08}, E::Connue, 10, avecCrc({0x01, 0x08, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78})},
        {{0x01, 0x18, 0x00}, E::Incomplete, 0},
        {{0x01, 0x18, 0x00, 0x06}, E::Connue, 12},
        {{0x01, 0x18, 0x01, 0x00}, E::Connue, 262},
        // Device identification: eight bytes of header, then each object's id, length and value.
        {{0x01, 0x2B}, E::Incomplete, 0},
        {{0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00}, E::Incomplete, 0},
        {{0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x00}, E::Connue, 10},
        {{0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x07}, E::Incomplete, 0},
        {{0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x07, 'V', 'a', 'n', 't', 'r', 'e', 'l', 0x01},
            E::Incomplete, 0},
        {{0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0x07, 'V', 'a', 'n', 't', 'r', 'e', 'l', 0x01, 0x02},
            E::Connue, 23},
        // Another MEI type, objects that add up past any RTU frame, a code nobody defines.
        {{0x01, 0x2B, 0x0D}, E::Inconnue, 0},
        {{0x01, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x02, 0x00, 0xF8, 0x01}, E::Inconnue, 0},
        {{0x01, 0x41}, E::Inconnue, 0},
        {{0x01, 0x00}, E::Inconnue, 0},
    };
    return cas;
}

TEST(FinTrame, TheRtuAnswerLengthIsToldFromItsFirstBytesRawOrAsHexText)
{
    for (const CasRtu& c : casRtu()) {
        const std::string h = hexa(c.debut);
        const std::string hr = hexa(c.requete);
        for (const bool texte : {false, true}) {
            const LongueurTrame l = texte
                ? LongueurReponseRtu(VueOctets::DeTexteHexa(h), VueOctets::DeTexteHexa(hr))
                : LongueurReponseRtu(vue(c.debut), vue(c.requete));
            EXPECT_EQ(l.cas, c.cas) << h << (texte ? " as text" : " as bytes");
            if (c.cas == E::Connue) {
                EXPECT_EQ(l.octets, c.octets) << h;
            }
        }
    }
}

// A request as a master sends it, from its first bytes: fixed lengths, or a byte count at the
// place its function code puts it.
TEST(FinTrame, TheRtuRequestLengthIsToldFromItsFirstBytesRawOrAsHexText)
{
    const struct {
        Octets debut;
        E cas;
        size_t octets;
    } cas[] = {
        {{}, E::Incomplete, 0},
        {{0x01}, E::Incomplete, 0},
        {{0x01, 0x01}, E::Connue, 8},
        {{0x01, 0x02}, E::Connue, 8},
        {{0x01, 0x03}, E::Connue, 8},
        {{0x01, 0x04}, E::Connue, 8},
        {{0x01, 0x05}, E::Connue, 8},
        {{0x01, 0x06}, E::Connue, 8},
        {{0x01, 0x08}, E::Connue, 8},
        {{0x01, 0x07}, E::Connue, 4},
        {{0x01, 0x0B}, E::Connue, 4},
        {{0x01, 0x0C}, E::Connue, 4},
        {{0x01, 0x11}, E::Connue, 4},
        {{0x01, 0x16}, E::Connue, 10},
        {{0x01, 0x18}, E::Connue, 6},
        // Multiple writes: address, quantity, then the byte count at byte 6.
        {{0x01, 0x0F, 0x00, 0x10, 0x00, 0x0A}, E::Incomplete, 0},
        {{0x01, 0x0F, 0x00, 0x10, 0x00, 0x0A, 0x02}, E::Connue, 11},
        {{0x01, 0x10, 0x00, 0x10, 0x00, 0x02, 0x04}, E::Connue, 13},
        {{0x01, 0x10, 0x00, 0x10, 0x00, 0x7B, 0xF6}, E::Connue, 255},
        // File records: the byte count right behind the function code.
        {{0x01, 0x14}, E::Incomplete, 0},
        {{0x01, 0x14, 0x0E}, E::Connue, 19},
        {{0x01, 0x15, 0x0D}, E::Connue, 18},
        // Read/write multiple: the write's byte count at byte 10.
        {{0x01, 0x17, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x01}, E::Incomplete, 0},
        {{0x01, 0x17, 0x00, 0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 0x01, 0x02}, E::Connue, 15},
        // Device identification: MEI type 0E only.
        {{0x01, 0x2B}, E::Incomplete, 0},
        {{0x01, 0x2B, 0x0E}, E::Connue, 7},
        {{0x01, 0x2B, 0x0D}, E::Inconnue, 0},
        // A byte count past any RTU frame, an exception (no request has one), an undefined code.
        {{0x01, 0x10, 0x00, 0x10, 0x00, 0x7D, 0xFA}, E::Inconnue, 0},
        {{0x01, 0x83}, E::Inconnue, 0},
        {{0x01, 0x41}, E::Inconnue, 0},
        {{0x01, 0x00}, E::Inconnue, 0},
    };
    for (const auto& c : cas) {
        const std::string h = hexa(c.debut);
        for (const bool texte : {false, true}) {
            const LongueurTrame l
                = texte ? LongueurRequeteRtu(VueOctets::DeTexteHexa(h)) : LongueurRequeteRtu(vue(c.debut));
            EXPECT_EQ(l.cas, c.cas) << h << (texte ? " as text" : " as bytes");
            if (c.cas == E::Connue) {
                EXPECT_EQ(l.octets, c.octets) << h;
            }
        }
    }
    EXPECT_EQ(LongueurRequeteRtu(VueOctets::DeTexteHexa("0110001000ZZ")).cas, E::Incomplete);
    EXPECT_EQ(LongueurRequeteRtu(VueOctets::DeTexteHexa("01100010000AZZ")).cas, E::Inconnue);
    // Whole requests end where their CRC does.
    for (const Octets& requete : {Lecture, Ecriture, avecCrc({0x01, 0x10, 0x00, 0x10, 0x00, 0x01, 0x02, 0x12, 0x34}),
             avecCrc({0x11, 0x07}), avecCrc({0x11, 0x2B, 0x0E, 0x01, 0x00})}) {
        const LongueurTrame l = LongueurRequeteRtu(vue(requete));
        EXPECT_EQ(l, (LongueurTrame{E::Connue, requete.size()})) << hexa(requete);
        EXPECT_TRUE(CrcRtuBon(VueOctets(requete.data(), l.octets))) << hexa(requete);
    }
}

TEST(FinTrame, CharactersThatAreNoHexAreNoLength)
{
    EXPECT_EQ(LongueurReponseRtu(VueOctets::DeTexteHexa("01ZZ06")).cas, E::Inconnue);
    EXPECT_EQ(LongueurReponseRtu(VueOctets::DeTexteHexa("0103ZZ")).cas, E::Inconnue);
    // A lone last digit is not a byte yet.
    EXPECT_EQ(LongueurReponseRtu(VueOctets::DeTexteHexa("01030")).cas, E::Incomplete);
    EXPECT_FALSE(CrcRtuBon(VueOctets::DeTexteHexa("0103000000ZZC5CD")));
}

TEST(FinTrame, AnRtuAnswerIsRecognisedByItsSlaveFunctionLengthAndCrc)
{
    // The classic vector: a read of ten registers from address 0 ends in C5 CD.
    const Octets vecteur{0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
    EXPECT_TRUE(CrcRtuBon(vue(vecteur)));
    EXPECT_TRUE(CrcRtuBon(VueOctets::DeTexteHexa("01030000000AC5CD")));
    EXPECT_TRUE(CrcRtuBon(VueOctets::DeTexteHexa("01030000000ac5cd")));
    EXPECT_EQ(CrcRtu(VueOctets(vecteur.data(), 6)), 0xCDC5);
    EXPECT_EQ(avecCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x0A}), vecteur);

    EXPECT_TRUE(EstReponseRtu(vue(Lecture), vue(ReponseLecture)));
    EXPECT_TRUE(EstReponseRtu(vue(Lecture), vue(Exception)));
    EXPECT_TRUE(EstReponseRtu(vue(Ecriture), vue(Ecriture)));
    // The request is no answer to itself for a read: its third byte is no byte count.
    EXPECT_FALSE(EstReponseRtu(vue(Lecture), vue(Lecture)));
    EXPECT_FALSE(EstReponseRtu(vue(Ecriture), vue(ReponseLecture)));
    EXPECT_FALSE(EstReponseRtu(vue(Lecture), VueOctets(ReponseLecture.data(), ReponseLecture.size() - 1)));
    Octets faux = ReponseLecture;
    faux[4] ^= 0x01;
    EXPECT_FALSE(EstReponseRtu(vue(Lecture), vue(faux)));
}

TEST(FinTrame, AModbusTcpFrameIsWhatItsLengthFieldSays)
{
    const struct {
        std::string debut;
        E cas;
        size_t octets;
    } cas[] = {
        {"", E::Incomplete, 0},
        {"0001", E::Incomplete, 0},
        {"000100", E::Incomplete, 0},
        {"0001000000", E::Incomplete, 0},
        {"000100000005", E::Connue, 11},
        {"00010000000201", E::Connue, 8},
        {"0001000000FE", E::Connue, 260},
        // A foreign protocol is told at its first byte.
        {"000101", E::Inconnue, 0},
        {"00010000FFFF", E::Inconnue, 0},
        // Lengths no frame has: nothing, the unit alone, above a full PDU, or the high byte set.
        {"000100000000", E::Inconnue, 0},
        {"000100000001", E::Inconnue, 0},
        {"0001000000FF", E::Inconnue, 0},
        {"000100000100", E::Inconnue, 0},
        {"00010000ZZ05", E::Inconnue, 0},
    };
    for (const auto& c : cas) {
        const LongueurTrame l = LongueurTrameTcp(VueOctets::DeTexteHexa(c.debut));
        EXPECT_EQ(l.cas, c.cas) << c.debut;
        if (c.cas == E::Connue) {
            EXPECT_EQ(l.octets, c.octets) << c.debut;
        }
    }
    EXPECT_EQ(ChampLongueurMbap(VueOctets::DeTexteHexa("00010000012C")), 300);
    EXPECT_EQ(ChampLongueurMbap(VueOctets::DeTexteHexa("0001000001")), -1);
}

TEST(FinTrame, TheIdentificationObjectsAreWalkedWithinTheirPdu)
{
    // 2B 0E 01, conformity 01, no more, next 00, two objects.
    const std::string pdu = "2B0E0101000002" "0003414243" "010144";
    EXPECT_EQ(LongueurPduIdentification(VueOctets::DeTexteHexa(pdu)), (LongueurTrame{E::Connue, 15}));
    EXPECT_EQ(LongueurPduIdentification(VueOctets::DeTexteHexa(pdu.substr(0, 26))).cas, E::Incomplete);
    // Bytes behind the last object are no part of it.
    EXPECT_EQ(LongueurPduIdentification(VueOctets::DeTexteHexa(pdu + "FFFF")), (LongueurTrame{E::Connue, 15}));
    EXPECT_EQ(LongueurPduIdentification(VueOctets::DeTexteHexa(pdu), 14).cas, E::Inconnue);
}

} // namespace
