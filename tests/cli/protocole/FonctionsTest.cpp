// The requests only vantrel-cli sends: their checks, then their frames over both links.
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/Tramage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel::cli;

namespace {

struct CasVerification {
    FonctionCli fonction;
    std::vector<std::string> arguments;
    std::vector<std::string> messages;
};

void PrintTo(const CasVerification& c, std::ostream* os)
{
    *os << FaireRequeteEtendue(c.fonction, c.arguments).texte;
}

class Verification : public testing::TestWithParam<CasVerification> {};

TEST_P(Verification, ReportsEachFailedCheckBehindTheRequest)
{
    const CasVerification& c = GetParam();
    std::vector<std::string> messages;
    const bool valide = VerifierRequeteEtendue(
        FaireRequeteEtendue(c.fonction, c.arguments), [&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(valide, c.messages.empty());
}

using F = FonctionCli;

INSTANTIATE_TEST_SUITE_P(Table, Verification,
    testing::Values(CasVerification{F::LectureBobines, {"0010", "5"}, {}},
        CasVerification{F::LectureBobines, {"0010", "2000"}, {}}, CasVerification{F::LectureEntrees, {"ffff", "1"}, {}},
        CasVerification{F::LectureBobines, {"0010", "5000"}, {"(read-coils 0010 5000) Longueur non valide !!!"}},
        CasVerification{F::LectureBobines, {"0010", "2001"}, {"(read-coils 0010 2001) Longueur non valide !!!"}},
        CasVerification{F::LectureEntrees, {"0010", "0"}, {"(read-discrete 0010 0) Longueur non valide !!!"}},
        // Lengths are decimal: no sign, no hex, no blank.
        CasVerification{F::LectureEntrees, {"0010", "0x10"}, {"(read-discrete 0010 0x10) Longueur non valide !!!"}},
        CasVerification{F::LectureEntrees, {"0010", "-1"}, {"(read-discrete 0010 -1) Longueur non valide !!!"}},
        CasVerification{F::LectureEntrees, {"0010", " 8"}, {"(read-discrete 0010  8) Longueur non valide !!!"}},
        CasVerification{
            F::LectureEntrees, {"0010", "99999999999"}, {"(read-discrete 0010 99999999999) Longueur non valide !!!"}},
        CasVerification{F::LectureBobines, {"10", "5"}, {"(read-coils 10 5) Adresse non valide !!!"}},
        CasVerification{F::LectureBobines, {"00100", "5"}, {"(read-coils 00100 5) Adresse non valide !!!"}},
        CasVerification{F::LectureBobines, {"00G0", "5"}, {"(read-coils 00G0 5) Adresse non valide !!!"}},
        CasVerification{F::LectureBobines, {"", ""},
            {"(read-coils  ) Adresse non valide !!!", "(read-coils  ) Longueur non valide !!!"}},
        CasVerification{F::EcritureBobine, {"0010", "1"}, {}}, CasVerification{F::EcritureBobine, {"0010", "0"}, {}},
        CasVerification{F::EcritureBobine, {"0010", "2"}, {"(write-coil 0010 2) Data non valide !!!"}},
        CasVerification{F::EcritureBobine, {"0010", "01"}, {"(write-coil 0010 01) Data non valide !!!"}},
        CasVerification{F::EcritureBobine, {"0010", "ON"}, {"(write-coil 0010 ON) Data non valide !!!"}},
        CasVerification{F::EcritureBobine, {"0010", ""}, {"(write-coil 0010 ) Data absent !!!"}},
        CasVerification{F::EcritureBobines, {"0010", "10110"}, {}},
        CasVerification{F::EcritureBobines, {"0010", std::string(1968, '1')}, {}},
        CasVerification{F::EcritureBobines, {"0010", std::string(1969, '0')},
            {"(write-coils 0010 " + std::string(1969, '0') + ") Data non valide !!!"}},
        CasVerification{F::EcritureBobines, {"0010", "1012"}, {"(write-coils 0010 1012) Data non valide !!!"}},
        CasVerification{F::EcritureBobines, {"0010", "1 0"}, {"(write-coils 0010 1 0) Data non valide !!!"}},
        CasVerification{F::EcritureBobines, {"XYZ", ""},
            {"(write-coils XYZ ) Adresse non valide !!!", "(write-coils XYZ ) Data absent !!!"}},
        CasVerification{F::Identification, {}, {}},
        // raw: one word of hex digits, whole bytes, 1 to 253 of them, a function code of 01 to 7F.
        CasVerification{F::Brute, {"4105"}, {}}, CasVerification{F::Brute, {"2b0e0100"}, {}},
        CasVerification{F::Brute, {"7F"}, {}}, CasVerification{F::Brute, {"41" + std::string(504, '0')}, {}},
        CasVerification{F::Brute, {""}, {"(raw ) PDU absente !!!"}},
        CasVerification{F::Brute, {"41 05"},
            {"(raw 41 05) PDU non valide : des chiffres hexadécimaux seulement, sans espace !!!"}},
        CasVerification{F::Brute, {"0x4105"},
            {"(raw 0x4105) PDU non valide : des chiffres hexadécimaux seulement, sans espace !!!"}},
        CasVerification{F::Brute, {"410"}, {"(raw 410) PDU non valide : un nombre impair de chiffres !!!"}},
        CasVerification{F::Brute, {"0"},
            {"(raw 0) PDU non valide : un nombre impair de chiffres !!!",
                "(raw 0) Code fonction non valide : de 01 à 7F !!!"}},
        CasVerification{F::Brute, {"41" + std::string(506, '0')},
            {"(raw 41" + std::string(506, '0') + ") PDU trop longue : 254 octets, 253 au plus !!!"}},
        // 00 is no function code; from 80 on, the answer could not be told from an exception.
        CasVerification{F::Brute, {"00"}, {"(raw 00) Code fonction non valide : de 01 à 7F !!!"}},
        CasVerification{F::Brute, {"8101"}, {"(raw 8101) Code fonction non valide : de 01 à 7F !!!"}},
        CasVerification{F::Brute, {"FF"}, {"(raw FF) Code fonction non valide : de 01 à 7F !!!"}}));

struct CasTrame {
    const char* nom;
    FonctionCli fonction;
    std::vector<std::string> arguments;
    uint8_t objet;
    std::string rtu; // unit 11
    std::string tcp; // unit 11, after transaction 0x0004
};

void PrintTo(const CasTrame& c, std::ostream* os)
{
    *os << c.nom;
}

class Trames : public testing::TestWithParam<CasTrame> {};

TEST_P(Trames, BuildsTheRtuAndModbusTcpFrames)
{
    const CasTrame& c = GetParam();
    RequeteEtendue r = FaireRequeteEtendue(c.fonction, c.arguments);
    r.objet = c.objet;
    ASSERT_TRUE(VerifierRequeteEtendue(r, [](const std::string& m) { ADD_FAILURE() << m; }));
    const std::string pdu = ConstruirePduEtendue(r);
    EXPECT_EQ(TramageRtu().Envelopper("", "11", pdu), c.rtu);
    EXPECT_EQ(TramageTcp().Envelopper("0x0004", "11", pdu), c.tcp);
}

std::string unsEnOctets(int bits)
{
    std::string hexa;
    for (int i = 0; i < bits / 8; ++i)
        hexa += "FF";
    return hexa;
}

// The RTU frames were checked against pymodbus 3.0 (ModbusRtuFramer.buildPacket on the matching
// request objects); the first four are also the examples of the Modbus over serial line guide.
INSTANTIATE_TEST_SUITE_P(Table, Trames,
    testing::Values(
        CasTrame{"read_coils", F::LectureBobines, {"0013", "37"}, 0, "1101001300250E84", "000500000006110100130025"},
        CasTrame{"read_discrete", F::LectureEntrees, {"00C4", "22"}, 0, "110200C40016BAA9", "000500000006110200C40016"},
        CasTrame{"write_coil_1", F::EcritureBobine, {"00AC", "1"}, 0, "110500ACFF004E8B", "000500000006110500ACFF00"},
        CasTrame{"write_coil_0", F::EcritureBobine, {"00AC", "0"}, 0, "110500AC00000F7B", "000500000006110500AC0000"},
        CasTrame{"write_coils_first_bit_in_the_low_bit", F::EcritureBobines, {"0013", "1011001110"}, 0,
            "110F0013000A02CD01BF0B", "000500000009110F0013000A02CD01"},
        CasTrame{
            "address_upper_cased", F::LectureBobines, {"00ac", "1"}, 0, "110100AC00013F7B", "000500000006110100AC0001"},
        CasTrame{"write_coils_1968_bits", F::EcritureBobines, {"0000", std::string(1968, '1')}, 0,
            "110F000007B0F6" + unsEnOctets(1968) + "D739", "0005000000FD110F000007B0F6" + unsEnOctets(1968)},
        CasTrame{"device_id", F::Identification, {}, 0, "112B0E0100B1B4", "000500000005112B0E0100"},
        CasTrame{"device_id_from_object_3", F::Identification, {}, 3, "112B0E0103F1B5", "000500000005112B0E0103"},
        // raw: the PDU as typed, upper-cased, in either envelope.
        CasTrame{"raw_upper_cased", F::Brute, {"41ab"}, 0, "1141AB502A", "0005000000031141AB"},
        CasTrame{"raw_function_code_alone", F::Brute, {"41"}, 0, "1141CDD0", "0005000000021141"},
        CasTrame{"raw_253_bytes", F::Brute, {"41" + std::string(504, '0')}, 0, "1141" + std::string(504, '0') + "653F",
            "0005000000FE1141" + std::string(504, '0')}));

TEST(Fonctions, WordsAndTheirArguments)
{
    std::vector<std::string> mots;
    for (const LigneFonction& f : TableFonctions()) {
        std::string mot(f.mot);
        for (const auto a : f.arguments)
            mot += " " + std::string(a);
        mots.push_back(mot);
        EXPECT_EQ(FonctionDuMot(f.mot), &f);
        EXPECT_EQ(FonctionDuCode(f.code), &f);
        // The window's five go through the core; the others carry their own functions.
        EXPECT_EQ(f.coeur.has_value(), f.pdu == nullptr) << f.mot;
        EXPECT_EQ(f.coeur.has_value(), f.reponse == nullptr) << f.mot;
    }
    EXPECT_EQ(mots,
        (std::vector<std::string>{"read-holding ADRESSE LONGUEUR", "read-input ADRESSE LONGUEUR",
            "write-single ADRESSE DATA", "write-multiple ADRESSE DATA",
            "read-write ADRESSE LONGUEUR ADRESSE_ÉCRITURE DATA", "read-coils ADRESSE LONGUEUR",
            "read-discrete ADRESSE LONGUEUR", "write-coil ADRESSE 0|1", "write-coils ADRESSE BITS", "read-device-id",
            "raw HEX"}));
    const RequeteEtendue r = FaireRequeteEtendue(FonctionCli::EcritureBobines, {"00ab", "101"});
    EXPECT_EQ(r.texte, "write-coils 00ab 101");
    EXPECT_EQ(r.adresse, "00AB");
    EXPECT_EQ(r.data, "101");
    // The transaction identifier wraps as the core's does.
    EXPECT_EQ(TramageTcp().Envelopper("0xFFFF", "01", "2B0E0100"), "000000000005012B0E0100");
}

} // namespace
