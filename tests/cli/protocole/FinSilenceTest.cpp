// Where the RTU answer to a raw PDU ends: a public function code's by its length and CRC, never
// waiting for a silence, found behind noise; any other's at the silence after it, behind noise
// too, its exception by its length; nothing for another slave; an answer of no told length past
// an RTU frame's 256 bytes at once.
#include "cli/protocole/FinSilence.h"

#include "modbus/frame/Crc.h"

#include <gtest/gtest.h>

#include <string>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

using E = ReponseBrute::Cas;

std::string avecCrc(const std::string& trame)
{
    return trame + CrcTexte(trame);
}

// Requests from slave 01: a user-defined code; a read of two registers; a device identification;
// a MEI type FinTrame does not walk; a diagnostic that returns its data.
const std::string Utilisateur = avecCrc("014103");
const std::string Lecture = avecCrc("010300100002");
const std::string Identification = avecCrc("012B0E0100");
const std::string AutreMei = avecCrc("012B0D00");
const std::string Diagnostic = avecCrc("010800001234");

const std::string ReponseUtilisateur = avecCrc("0141000102");
const std::string ReponseLecture = avecCrc("01030400100011");
const std::string ReponseIdentification = avecCrc("012B0E01010000010003414243");

struct CasCoupe {
    const char* nom;
    std::string requete;
    std::string recu;
    bool silence;
    E cas;
    std::size_t debut = 0;
    std::size_t octets = 0;
    bool crcBon = false;
};

void PrintTo(const CasCoupe& c, std::ostream* os)
{
    *os << c.nom;
}

class Coupe : public testing::TestWithParam<CasCoupe> {};

TEST_P(Coupe, EndsByItsLengthOrAtTheSilence)
{
    const CasCoupe& c = GetParam();
    const ReponseBrute r = ChercherReponseBrute(
        VueOctets::DeTexteHexa(c.recu), 0x01, VueOctets::DeTexteHexa(c.requete), c.silence);
    EXPECT_EQ(r.cas, c.cas);
    if (c.cas == E::Trame) {
        EXPECT_EQ(r.debut, c.debut);
        EXPECT_EQ(r.octets, c.octets);
        EXPECT_EQ(r.crcBon, c.crcBon);
    }
    if (c.cas == E::Silence) {
        EXPECT_EQ(r.debut, c.debut);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Coupe,
    testing::Values(
        // A code whose answers' length nothing tells.
        CasCoupe{"UnknownLengthWaitsForTheSilence", Utilisateur, ReponseUtilisateur, false, E::Silence, 0},
        CasCoupe{"UnknownLengthEndsAtTheSilence", Utilisateur, ReponseUtilisateur, true, E::Trame, 0, 7, true},
        CasCoupe{"ItsCrcIsCheckedAtTheSilence", Utilisateur, "0141000102FFFF", true, E::Trame, 0, 7, false},
        CasCoupe{"NoiseInFrontIsSkipped", Utilisateur, "FF0041" + ReponseUtilisateur, true, E::Trame, 3, 7, true},
        CasCoupe{"ASilenceAfterTheSlaveAloneIsNoAnswer", Utilisateur, "01", true, E::Aucune},
        CasCoupe{"TheSlaveAloneWaits", Utilisateur, "01", false, E::Attendre},
        CasCoupe{"AnotherSlave", Utilisateur, avecCrc("0241000102"), true, E::Aucune},
        CasCoupe{"ItsExceptionEndsByItsLength", Utilisateur, avecCrc("01C101") + "01", false, E::Trame, 0, 5, true},
        CasCoupe{"ItsExceptionWaitsForItsBytes", Utilisateur, "01C101", true, E::Attendre},
        CasCoupe{"PastAnRtuFrameAtOnce", Utilisateur, "0141" + std::string(2 * 255, 'A'), false, E::Trame, 0, 257,
            false},
        CasCoupe{"AMeiTypeFinTrameDoesNotWalk", AutreMei, avecCrc("012B0D0001"), false, E::Silence, 0},
        // A public code: its length, in pieces or behind noise, whatever the line's silences.
        CasCoupe{"APublicCodeWaitsForItsLengthNotASilence", Lecture, "0103040010", true, E::Attendre},
        CasCoupe{"APublicCodeEndsByItsLength", Lecture, ReponseLecture + "0103", false, E::Trame, 0, 9, true},
        CasCoupe{"APublicCodeBehindNoise", Lecture, "FF" + ReponseLecture, false, E::Trame, 1, 9, true},
        CasCoupe{"APublicCodesBadCrc", Lecture, "01030400100011FFFF", false, E::Trame, 0, 9, false},
        CasCoupe{"AnIdentificationIsWalked", Identification, ReponseIdentification.substr(0, 20), true, E::Attendre},
        CasCoupe{"AnIdentificationEndsWithItsObjects", Identification, ReponseIdentification, false, E::Trame, 0, 15,
            true},
        CasCoupe{"ADiagnosticEchoesItsRequest", Diagnostic, Diagnostic, false, E::Trame, 0, 8, true}),
    [](const auto& info) { return std::string(info.param.nom); });

} // namespace
