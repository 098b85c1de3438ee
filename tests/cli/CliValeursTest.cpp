// What vantrel-cli makes of the registers for a reader: typed values in every word order, written
// and read back against both slave simulators; JSON Lines read back by Python's JSON parser; CSV
// with typed values; text from a device escaped. Every example of --help runs in ExemplesTest.cpp.
#include "tests/cli/Programme.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace vantrel::e2e;
using testing::HasSubstr;

namespace {

std::string hexa(unsigned valeur, int chiffres = 4)
{
    char texte[16];
    std::snprintf(texte, sizeof texte, "%0*X", chiffres, valeur);
    return texte;
}

// One type: DATA as typed, the registers ABCD puts on the wire (four digits each, the values one
// after the other), the registers a value takes, and each value's text read back.
struct CasType {
    const char* type;
    const char* data;
    std::vector<std::string> fil;
    size_t parValeur;
    std::vector<std::string> relus;
};

// Values chosen so that every swap shows: no two bytes of a value alike where it matters.
const std::vector<CasType> TableTypes{
    {"u16", "4660,65535", {"1234", "FFFF"}, 1, {"4660", "65535"}},
    {"i16", "-12345,0x7FFF", {"CFC7", "7FFF"}, 1, {"-12345", "32767"}},
    {"u32", "16909060", {"0102", "0304"}, 2, {"16909060"}},
    {"i32", "-2", {"FFFF", "FFFE"}, 2, {"-2"}},
    {"f32", "3.1415927,-2.5", {"4049", "0FDB", "C020", "0000"}, 2, {"3.1415927", "-2.5"}},
    {"f32", "nan,inf,-inf", {"7FC0", "0000", "7F80", "0000", "FF80", "0000"}, 2, {"nan", "inf", "-inf"}},
    {"u64", "0x0102030405060708", {"0102", "0304", "0506", "0708"}, 4, {"72623859790382856"}},
    {"i64", "-72623859790382856", {"FEFD", "FCFB", "FAF9", "F8F8"}, 4, {"-72623859790382856"}},
    {"f64", "2.718281828459045", {"4005", "BF0A", "8B14", "5769"}, 4, {"2.718281828459045"}},
    {"ascii", "Vantrel!", {"5661", "6E74", "7265", "6C21"}, 1, {"\"Vantrel!\""}},
};
const char* const Ordres[] = {"ABCD", "CDAB", "BADC", "DCBA"};

// The registers on the wire in an order: CDAB and DCBA reverse the registers of each value,
// BADC and DCBA swap the two bytes of each register.
std::vector<std::string> surLeFil(const CasType& c, const std::string& ordre)
{
    const bool inverse = ordre == "CDAB" || ordre == "DCBA";
    const bool echange = ordre == "BADC" || ordre == "DCBA";
    std::vector<std::string> fil;
    for (size_t v = 0; v < c.fil.size(); v += c.parValeur) {
        std::vector<std::string> valeur(
            c.fil.begin() + static_cast<long>(v), c.fil.begin() + static_cast<long>(v + c.parValeur));
        if (inverse)
            std::reverse(valeur.begin(), valeur.end());
        for (std::string& r : valeur) {
            if (echange)
                r = r.substr(2) + r.substr(0, 2);
            fil.push_back(r);
        }
    }
    return fil;
}

class Typees : public testing::TestWithParam<Simulateur> {};

// Each type in each order: written as values, read back as the same values, and the registers
// on the wire where the order puts them.
TEST_P(Typees, EachTypeInEachOrderIsWrittenAndReadBack)
{
    const Banc banc(GetParam(), Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    for (size_t t = 0; t < TableTypes.size(); ++t) {
        const CasType& c = TableTypes[t];
        SCOPED_TRACE(testing::Message() << c.type << " " << c.data);
        const std::string registres = std::to_string(c.fil.size());
        std::vector<std::string> lectureHexa;
        std::vector<std::string> attendusHexa;
        for (size_t o = 0; o < 4; ++o) {
            const unsigned debut = 0x1000 + static_cast<unsigned>(t) * 0x40 + static_cast<unsigned>(o) * 0x10;
            const std::string ordre = Ordres[o];
            const ExecutionCli e = banc.cli({"--type", c.type, "--order", ordre, "write-multiple", hexa(debut), c.data,
                "read-holding", hexa(debut), registres});
            EXPECT_EQ(e.statut, 0) << ordre << "\n" << e;
            std::vector<std::string> relus;
            // ascii is one value for the whole read.
            const size_t pas = std::string(c.type) == "ascii" ? c.fil.size() : c.parValeur;
            for (size_t i = 0; i < c.relus.size(); ++i)
                relus.push_back("(0x" + hexa(debut + static_cast<unsigned>(i * pas)) + ") - " + c.relus[i]);
            EXPECT_EQ(e.lignesSansCompteurs(), relus) << ordre;

            lectureHexa.insert(lectureHexa.end(), {"read-holding", hexa(debut), registres});
            const std::vector<std::string> fil = surLeFil(c, ordre);
            for (size_t i = 0; i < fil.size(); ++i)
                attendusHexa.push_back("(0x" + hexa(debut + static_cast<unsigned>(i)) + ") - 0x" + fil[i]);
        }
        const ExecutionCli hex = banc.cli(lectureHexa);
        EXPECT_EQ(hex.statut, 0) << hex;
        EXPECT_EQ(hex.lignesSansCompteurs(), attendusHexa);
    }
}

INSTANTIATE_TEST_SUITE_P(Simulateurs, Typees, testing::Values(Simulateur::Vantrel, Simulateur::Pymodbus),
    [](const auto& info) { return info.param == Simulateur::Vantrel ? "vantrel_slave" : "pymodbus"; });

class CliSorties : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(banc.pret()) << banc.journal(); }

    Banc banc{Simulateur::Vantrel, Liaison::Tcp};
};

// Python's own JSON parser reads every line; what it finds is printed one line per object.
const char* const LecteurJson = R"(
import json, re, sys
membres = ["time", "link", "unit", "transaction", "function", "request", "address", "values", "latency_us",
           "outcome", "exception", "error"]
for ligne in open(sys.argv[1], encoding="utf-8"):
    o = json.loads(ligne)
    assert list(o) == membres, list(o)
    assert re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z", o["time"]), o["time"]
    assert o["link"] == sys.argv[2], o["link"]
    latence = o["latency_us"]
    assert latence is None or (isinstance(latence, int) and latence >= 0), latence
    print(o["unit"], o["transaction"], o["function"], o["request"], o["address"],
          json.dumps(o["values"], ensure_ascii=True), "latency" if latence is not None else None, o["outcome"],
          o["exception"], o["error"])
)";

TEST_F(CliSorties, JsonLinesAreReadBackByAJsonParser)
{
    const std::vector<std::string> lien = banc.lien();
    const ExecutionCli e = banc.cli({"--json", "--timeout", "300", "--type", "f32", "--order", "CDAB", "write-multiple",
        "0700", "3.5,nan", "read-holding", "0700", "4", "read-coils", "0000", "3", "read-device-id", "read-holding",
        "FF02", "2", "read-holding", "FF00", "2"});
    EXPECT_EQ(e.statut, 1) << e;
    // The counters line goes to the error output; the output is JSON only.
    EXPECT_THAT(e.erreurs, testing::StartsWith("Questions: 6     Erreurs: 2")) << e;

    DossierTemporaire dossier;
    const std::string fichier = dossier.fichier("sortie.jsonl");
    std::ofstream(fichier) << e.sortie;
    const Execution lu = executer({"/usr/bin/python3", "-c", LecteurJson, fichier, lien[1]});
    ASSERT_EQ(lu.statut, 0) << lu;
    EXPECT_THAT(lu.lignes(),
        testing::ElementsAre("01 0x0001 16 write-multiple 0x0700 null latency written None None",
            "01 0x0002 3 read-holding 0x0700 [3.5, \"nan\"] latency read None None",
            "01 0x0003 1 read-coils 0x0000 [1, 0, 0] latency read None None",
            testing::MatchesRegex(R"(01 0x0004 43 read-device-id None \{"VendorName": "Vantrel", )"
                                  R"("ProductCode": "vantrel-slave", "MajorMinorRevision": "[^"]+"\} latency read )"
                                  R"(None None)"),
            "01 0x0005 3 read-holding 0xFF02 null latency exception 2 0x0005 (0x02) Illegal Data Address",
            "01 0x0006 3 read-holding 0xFF00 null None timeout None (0x0006) Erreur Timeout"))
        << lu;
}

TEST_F(CliSorties, CsvGivesTheTypedValues)
{
    const ExecutionCli e = banc.cli({"--csv", "--type", "i32", "read-holding", "0010", "4", "read-coils", "0000", "3"});
    EXPECT_EQ(e.statut, 0) << e;
    const auto lignes = e.lignes();
    ASSERT_EQ(lignes.size(), 3u) << e;
    EXPECT_THAT(lignes[1], testing::MatchesRegex(R"(.*,01,0x0001,3,0x0010,1048593 1179667,[0-9]+,)"));
    EXPECT_THAT(lignes[2], testing::MatchesRegex(R"(.*,01,0x0002,1,0x0000,1 0 0,[0-9]+,)"));
}

// Bytes from a device that a terminal would act on reach it escaped, as text and as JSON.
TEST_F(CliSorties, TextFromTheDeviceIsEscaped)
{
    // ESC [ 3 1, a line feed, a bell.
    const ExecutionCli ecrit = banc.cli({"write-multiple", "0400", "1B5B33310A07"});
    EXPECT_EQ(ecrit.statut, 0) << ecrit;
    const ExecutionCli texte = banc.cli({"--type", "ascii", "read-holding", "0400", "3"});
    EXPECT_EQ(texte.lignesSansCompteurs(), std::vector<std::string>{"(0x0400) - \"\\x1B[31\\x0A\\x07\""}) << texte;
    const ExecutionCli json = banc.cli({"--json", "--type", "ascii", "read-holding", "0400", "3"});
    EXPECT_THAT(json.sortie, HasSubstr(R"("values":["\u001B[31\u000A\u0007"])")) << json;
    for (const ExecutionCli* e : {&texte, &json}) {
        EXPECT_EQ(e->sortie.find('\x1B'), std::string::npos);
        EXPECT_EQ(e->sortie.find('\x07'), std::string::npos);
    }
}

} // namespace
