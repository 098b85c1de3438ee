// The framings whose wire does not carry the core's frames as they are: what goes out on the wire,
// and how each read is cut before the decoder. Modbus ASCII hands on only the frames the RTU
// decoder reads whole, from the slave asked, and says everything else in characters of the wire;
// over UDP a datagram is decoded only when it is exactly one ADU, and never glued to another.
#include "cli/protocole/Tramage.h"
#include "cli/protocole/TrameAscii.h"

#include "modbus/frame/Crc.h"
#include "modbus/text/Hexa.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

std::vector<uint8_t> octets(const std::string& hexa)
{
    return OctetsDeTexteHexa(hexa);
}

std::string texteHexa(const std::string& texte)
{
    std::string h;
    AjouterTexteHexa(h, reinterpret_cast<const uint8_t*>(texte.data()), texte.size());
    return h;
}

// The ASCII frame of an address and PDU given as hex text.
std::string ascii(const std::string& hexa)
{
    const std::vector<uint8_t> o = octets(hexa);
    return EnvelopperAscii(VueOctets(o.data(), o.size()));
}

std::string rtu(const std::string& hexa)
{
    return hexa + CrcTexte(hexa);
}

// What a Reception made of a read, in short: "Trame 0103...CRC 19", "Ecarte 4", "ControleFaux
// Erreur LRC 19".
std::vector<std::string> resume(const std::vector<Morceau>& morceaux)
{
    std::vector<std::string> r;
    for (const Morceau& m : morceaux) {
        switch (m.quoi) {
        case Morceau::Quoi::Trame: {
            std::string h;
            AjouterTexteHexa(h, m.octets.data(), m.octets.size());
            r.push_back("Trame " + h + " " + std::to_string(m.taille));
            break;
        }
        case Morceau::Quoi::ControleFaux:
            r.push_back("ControleFaux " + std::string(m.ligne) + " " + std::to_string(m.taille));
            break;
        case Morceau::Quoi::Ecarte:
            r.push_back("Ecarte " + std::to_string(m.taille));
            break;
        }
    }
    return r;
}

std::vector<std::string> lire(Reception& r, const std::string& lus, const std::string& requeteHexa)
{
    const std::vector<uint8_t> requete = octets(requeteHexa);
    return resume(r.Lire(VueOctets(reinterpret_cast<const uint8_t*>(lus.data()), lus.size()),
        VueOctets(requete.data(), requete.size())));
}

TEST(TramageAscii, ARequestGoesOutAsItsCharacters)
{
    // The RTU frame the core builds for 11 03 0010 0003, and the ASCII frame pymodbus builds.
    const std::string fil = TramageAscii().SurLeFil(rtu("110300100003"));
    EXPECT_EQ(fil, texteHexa(":110300100003D9\r\n"));
    EXPECT_EQ(TramageAscii().Envelopper("0x0000", "11", "0300100003"), rtu("110300100003"));
    // The other framings send their frames as they are.
    EXPECT_EQ(TramageRtu().SurLeFil(rtu("110300100003")), rtu("110300100003"));
    EXPECT_EQ(TramageUdp().SurLeFil("000100000006110300100003"), "000100000006110300100003");
    EXPECT_EQ(TramageAscii().PageDuCoeur(), Page::Modbus);
    EXPECT_TRUE(TramageAscii().Diffusion("00"));
    EXPECT_EQ(TramageUdp().PlacesMax(), 3);
    EXPECT_EQ(TramageRtu().NouvelleReception(), nullptr);
    EXPECT_EQ(TramageTcp().NouvelleReception(), nullptr);
}

// A read of two holding registers from slave 01: its answer 01 03 04 0010 0011.
const std::string Requete = rtu("010300100002");
const std::string Reponse = ascii("0103040010" "0011");
const std::string ReponseRtu = rtu("0103040010" "0011");

struct CasAscii {
    const char* nom;
    std::vector<std::string> lectures;
    std::vector<std::string> morceaux;
    // What stays held of a frame under way.
    std::size_t tenus = 0;
    std::string requete = Requete;
};

void PrintTo(const CasAscii& c, std::ostream* os)
{
    *os << c.nom;
}

class ReceptionAscii : public testing::TestWithParam<CasAscii> {};

TEST_P(ReceptionAscii, HandsOnTheFramesTheDecoderReadsAndSaysTheRest)
{
    const CasAscii& c = GetParam();
    const auto r = TramageAscii().NouvelleReception();
    ASSERT_TRUE(r);
    std::vector<std::string> morceaux;
    for (const std::string& l : c.lectures) {
        const std::vector<std::string> m = lire(*r, l, c.requete);
        morceaux.insert(morceaux.end(), m.begin(), m.end());
    }
    EXPECT_EQ(morceaux, c.morceaux);
    EXPECT_EQ(r->Oublier(), c.tenus);
    EXPECT_EQ(r->Oublier(), 0u);
}

const std::string TrameReponse = "Trame " + ReponseRtu + " 19";

INSTANTIATE_TEST_SUITE_P(Table, ReceptionAscii,
    testing::Values(CasAscii{"Whole", {Reponse}, {TrameReponse}},
        // Cut anywhere: nothing until its LF.
        CasAscii{"SplitOverReads", {":01", "030400", "100011", "D7\r", "\n"}, {TrameReponse}},
        CasAscii{"WaitingForItsEnd", {":0103040010"}, {}, 11},
        CasAscii{"NoiseAround", {"\x13\x37", Reponse + "zz"}, {"Ecarte 2", TrameReponse, "Ecarte 2"}},
        CasAscii{"NoiseInTheSameReadFirst", {"\r\n" + Reponse}, {"Ecarte 2", TrameReponse}},
        // A ':' starts a frame over: what came before it is a frame cut short.
        CasAscii{"AColonStartsOver", {":01030", Reponse}, {"Ecarte 6", TrameReponse}},
        CasAscii{"BadLrcOfTheAnswer", {":010304001000117C\r\n"}, {"ControleFaux Erreur LRC 19"}},
        CasAscii{"BadLrcOfAnException", {":0183027B\r\n"}, {"ControleFaux Erreur LRC 11"}},
        // A bad LRC that cannot be the answer is no answer at all.
        CasAscii{"BadLrcOfAnotherFunction", {":010404001000117C\r\n"}, {"Ecarte 19"}},
        CasAscii{"BadLrcOfAnotherSlave", {":020304001000117C\r\n"}, {"Ecarte 19"}},
        CasAscii{"AnotherSlavesFrame", {ascii("0203040010" "0011"), Reponse}, {"Ecarte 19", TrameReponse}},
        // Another function's whole frame goes to the decoder, which says so.
        CasAscii{"AnotherFunction", {ascii("0104021000")}, {"Trame " + rtu("0104021000") + " 15"}},
        CasAscii{"AnException", {ascii("018302")}, {"Trame " + rtu("018302") + " 11"}},
        // A byte count that says another length: the decoder could not cut it.
        CasAscii{"ByteCountTooLarge", {ascii("010306" "00100011")}, {"Ecarte 19"}},
        CasAscii{"ByteCountTooSmall", {ascii("010302" "00100011")}, {"Ecarte 19"}},
        CasAscii{"NotHex", {":0103040010G011D7\r\n", Reponse}, {"Ecarte 12", "Ecarte 7", TrameReponse}},
        CasAscii{"CrWithoutLf", {":01030400100011D7\rx"}, {"Ecarte 18", "Ecarte 1"}},
        CasAscii{"OddDigits", {":01030400100011D\r\n"}, {"Ecarte 18"}},
        CasAscii{"LowerCaseDigits", {":01030400100011d7\r\n"}, {TrameReponse}},
        CasAscii{"NoRequestAwaited", {Reponse}, {"Ecarte 19"}, 0, ""},
        CasAscii{"TwoAnswersInOneRead", {Reponse + Reponse}, {TrameReponse, TrameReponse}}),
    [](const testing::TestParamInfo<CasAscii>& info) { return info.param.nom; });

// --echo on ASCII: what came back in place of the echo, judged on the characters.
TEST(TramageAscii, EchoJudgeTellsAnAnswerFromWhatCannotBeOne)
{
    const Tramage::JugeEcho juge = TramageAscii().JugeReponseSurLeFil();
    ASSERT_NE(juge, nullptr);
    EXPECT_EQ(TramageRtu().JugeReponseSurLeFil(), nullptr);
    const std::string requete = ascii("010300100002");
    const auto juger = [&](const std::string& recus) {
        return juge(VueOctets(reinterpret_cast<const uint8_t*>(requete.data()), requete.size()),
            VueOctets(reinterpret_cast<const uint8_t*>(recus.data()), recus.size()));
    };
    EXPECT_EQ(juger(":0103"), std::nullopt);
    EXPECT_EQ(juger(Reponse), std::optional<bool>(true));
    EXPECT_EQ(juger(ascii("018302")), std::optional<bool>(true));
    EXPECT_EQ(juger(":010304001000117C\r\n"), std::optional<bool>(false));
    EXPECT_EQ(juger(ascii("0203040010" "0011")), std::optional<bool>(false));
    EXPECT_EQ(juger("z" + Reponse), std::optional<bool>(false));
    EXPECT_EQ(juger(":0103001000X2"), std::optional<bool>(false));
}

struct CasUdp {
    const char* nom;
    std::string datagramme;
    std::vector<std::string> morceaux;
};

void PrintTo(const CasUdp& c, std::ostream* os)
{
    *os << c.nom;
}

class ReceptionUdp : public testing::TestWithParam<CasUdp> {};

TEST_P(ReceptionUdp, ADatagramIsDecodedOnlyWhenItIsOneWholeAdu)
{
    const CasUdp& c = GetParam();
    const auto r = TramageUdp().NouvelleReception();
    ASSERT_TRUE(r);
    const std::vector<uint8_t> d = octets(c.datagramme);
    const std::string lus(d.begin(), d.end());
    EXPECT_EQ(lire(*r, lus, ""), c.morceaux);
    EXPECT_EQ(r->Oublier(), 0u);
}

const std::string Adu = "000100000007010304" "00100011";

INSTANTIATE_TEST_SUITE_P(Table, ReceptionUdp,
    testing::Values(CasUdp{"WholeAdu", Adu, {"Trame " + Adu + " 13"}},
        CasUdp{"Exception", "0001000000030183" "02", {"Trame 000100000003018302 9"}},
        CasUdp{"HeaderAlone", "00010000000201", {"Ecarte 7"}},
        CasUdp{"HeaderAndFunction", "0001000000020103", {"Trame 0001000000020103 8"}},
        CasUdp{"TooShort", "000100", {"Ecarte 3"}},
        CasUdp{"LengthAboveItsSize", "000100000008010304" "00100011", {"Ecarte 13"}},
        CasUdp{"LengthBelowItsSize", "000100000006010304" "00100011", {"Ecarte 13"}},
        // Two ADUs in one datagram are no ADU: never cut into two answers.
        CasUdp{"TwoAdusGlued", Adu + Adu, {"Ecarte 26"}},
        CasUdp{"AnotherProtocol", "000100010007010304" "00100011", {"Ecarte 13"}},
        CasUdp{"Empty", "", {}}),
    [](const testing::TestParamInfo<CasUdp>& info) { return info.param.nom; });

} // namespace
