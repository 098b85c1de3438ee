// raw's answers, from the request's PDU and the answer's: its whole PDU on a line and as data,
// whatever function code it carries, a public one included (never read by that code's row); an
// exception and another function's answer as the other requests say them.
#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/FonctionBrute.h"
#include "cli/protocole/ReponsesEtendues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

struct CasBrute {
    const char* nom;
    std::string requete;
    std::string reponse;
    std::string prefixe; // the Modbus/TCP page's transaction, or nothing on RTU
    Issue issue;
    std::vector<std::string> lignes;
    std::string erreur;
    std::optional<std::string> pdu;
};

void PrintTo(const CasBrute& c, std::ostream* os)
{
    *os << c.nom;
}

class Brute : public testing::TestWithParam<CasBrute> {};

TEST_P(Brute, GivesTheAnswersPduWhateverItsFunctionCode)
{
    const CasBrute& c = GetParam();
    const LigneFonction* brute = FonctionDuMot("raw");
    ASSERT_NE(brute, nullptr);
    ASSERT_TRUE(brute->pduLibre);
    const ReponseEtendue r = DecoderPduEtendue(
        VueOctets::DeTexteHexa(c.requete), VueOctets::DeTexteHexa(c.reponse), c.prefixe, brute);
    EXPECT_TRUE(r.Jugee());
    EXPECT_EQ(r.issue, c.issue);
    EXPECT_EQ(r.lignes, c.lignes);
    EXPECT_EQ(r.erreur, c.erreur);
    EXPECT_EQ(r.pdu, c.pdu);
    EXPECT_TRUE(r.valeurs.empty());
    EXPECT_FALSE(r.identification);
}

INSTANTIATE_TEST_SUITE_P(Table, Brute,
    testing::Values(CasBrute{"UserDefined", "4103", "41000102", "", Issue::Lecture, {"Réponse : 41 00 01 02"}, "",
                        "41000102"},
        CasBrute{"FunctionCodeAlone", "41", "41", "", Issue::Lecture, {"Réponse : 41"}, "", "41"},
        // Its row would read bits, or objects: raw gives the bytes as they came.
        CasBrute{"PublicCodeNotReadByItsRow", "0100000005", "010109", "", Issue::Lecture, {"Réponse : 01 01 09"}, "",
            "010109"},
        CasBrute{"DeviceIdentificationAsBytes", "2B0E0100", "2B0E01010000010003414243", "", Issue::Lecture,
            {"Réponse : 2B 0E 01 01 00 00 01 00 03 41 42 43"}, "", "2B0E01010000010003414243"},
        CasBrute{"ExceptionOnRtu", "4103", "C101", "", Issue::Exception, {}, "(0x01) Illegal Function", "C101"},
        CasBrute{"ExceptionOnModbusTcp", "0300100002", "8302", "0x0005 ", Issue::Exception, {},
            "0x0005 (0x02) Illegal Data Address", "8302"},
        CasBrute{"ExceptionWithoutItsCode", "4103", "C1", "0x0005 ", Issue::MalFormee, {},
            "0x0005 Réponse mal formée : la longueur MBAP 2 ne correspond pas à la PDU (2 octets)", "C1"},
        CasBrute{"AnotherFunction", "4103", "0302ABCD", "", Issue::CodeCommandeInconnu, {}, "Code Commande Inconnu",
            "0302ABCD"},
        CasBrute{"AnotherFunctionsException", "4103", "8302", "0x0001 ", Issue::CodeErreurInconnu, {},
            "0x0001 Code Erreur Inconnu", "8302"}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(Brute, HexaPduWithAndWithoutBlanks)
{
    EXPECT_EQ(OctetsEnHexa(VueOctets::DeTexteHexa("4100FFab")), "41 00 FF AB");
    EXPECT_EQ(HexaContigu(VueOctets::DeTexteHexa("4100FFab")), "4100FFAB");
    EXPECT_EQ(OctetsEnHexa(VueOctets()), "");
}

} // namespace
