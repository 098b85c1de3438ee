// The other public function codes (07, 08, 11, 12, 17, 20, 21, 22, 24, 43's categories and single
// objects) against both slave simulators over Modbus/TCP and RTU, then against a peer that
// answers them wrong: echoes that differ, counts that do not hold, text that is no text. Every
// slave, line and peer a test starts is stopped when the test ends.
#include "tests/cli/Programme.h"
#include "tests/support/PairHostile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <sstream>
#include <tuple>

using namespace vantrel::e2e;
using namespace vantrel::test;
using testing::HasSubstr;

namespace {

using Parametres = std::tuple<Simulateur, Liaison>;

std::string nom(const testing::TestParamInfo<Parametres>& info)
{
    return nomBanc(std::get<0>(info.param), std::get<1>(info.param));
}

// Each line against its pattern (std::regex, whole line).
void correspondent(const std::vector<std::string>& lignes, const std::vector<std::string>& motifs, const Execution& e)
{
    ASSERT_EQ(lignes.size(), motifs.size()) << e;
    for (size_t i = 0; i < lignes.size(); ++i)
        EXPECT_TRUE(std::regex_match(lignes[i], std::regex(motifs[i]))) << i << ": " << lignes[i] << "\n  " << motifs[i];
}

// A line as it is, as a pattern.
std::string tel(const std::string& ligne)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(ligne, special, R"(\$&)");
}

class Fonctions : public testing::TestWithParam<Parametres> {
protected:
    void SetUp() override
    {
        banc = std::make_unique<Banc>(std::get<0>(GetParam()), std::get<1>(GetParam()));
        ASSERT_TRUE(banc->pret()) << banc->journal();
    }
    bool vantrel() const { return std::get<0>(GetParam()) == Simulateur::Vantrel; }
    bool tcp() const { return std::get<1>(GetParam()) == Liaison::Tcp; }

    std::unique_ptr<Banc> banc;
};

// Every new request in one run, each write read back by a later request. The two simulators are
// different devices: where they differ, each gives its own (tools/README.md says what); pymodbus
// serves no file, so its answer of no record to a read is a length error.
TEST_P(Fonctions, EachRequestGivesItsLines)
{
    const ExecutionCli e = banc->cli({"read-exception-status", "diagnostic", "00", "1234", "diagnostic", "0A",
        "diagnostic", "0B", "diagnostic", "02", "comm-event-counter", "comm-event-log", "report-server-id",
        "write-file-record", "1:0010:12345678", "read-file-record", "1:0010:2", "mask-write", "0040", "F0F0", "0A0A",
        "read-holding", "0040", "1", "read-fifo", "0003", "read-device-id", "regular", "read-device-id", "01"});
    const std::string etat = vantrel() ? "0x49 \\(bits 7 à 0 : 01001001\\)" : "0x00 \\(bits 7 à 0 : 00000000\\)";
    std::vector<std::string> motifs{"Statut d'exception: " + etat, tel("Écho: 1234"), R"(Messages sur le bus: \d+)",
        tel("Registre de diagnostic: 0x0000"), tel("Statut: 0x0000 (prêt)"), R"(Événements: \d+)",
        tel("Statut: 0x0000 (prêt)"), R"(Événements: \d+)", R"(Messages: \d+)",
        R"(Journal: (vide|[0-9A-F]{2}( [0-9A-F]{2})*))"};
    if (vantrel()) {
        motifs.insert(motifs.end(),
            {tel("Identifiant: 56 54"), tel("Identifiant (texte): \"VT\""), tel("Indicateur de marche: 0xFF (ON)"),
                R"(Données: 76 61 6E 74 72 65 6C 2D 73 6C 61 76 65 20( [0-9A-F]{2})+)",
                R"(Données \(texte\): "vantrel-slave .+")", tel("(0x0001:0x0010) - 0x1234"),
                tel("(0x0001:0x0011) - 0x5678")});
    } else {
        motifs.insert(motifs.end(),
            {R"(Identifiant: 56 61 6E 74 72 65 6C 2D 70 79 6D 6F 64 62 75 73 2D( [0-9A-F]{2})+)",
                R"(Identifiant \(texte\): "Vantrel-pymodbus-slave-.+")", tel("Indicateur de marche: 0xFF (ON)"),
                tel((tcp() ? "0x000A " : "")
                    + std::string("Erreur Longueur : la réponse s'arrête après 0 enregistrement(s) sur 1"))});
    }
    motifs.push_back(tel("(0x0040) - 0x0A4A"));
    if (vantrel())
        motifs.insert(motifs.end(), {tel("Nombre: 3"), tel("[0] - 0x0004"), tel("[1] - 0x0005"), tel("[2] - 0x0006")});
    else
        motifs.push_back(tel("Nombre: 0"));
    const std::string produit = vantrel() ? "vantrel-slave" : "pymodbus-slave";
    motifs.insert(motifs.end(), {tel("VendorName: Vantrel"), tel("ProductCode: " + produit), R"(MajorMinorRevision: .+)"});
    if (vantrel())
        motifs.insert(motifs.end(), {tel("ProductName: Vantrel slave simulator"), tel("ModelName: vantrel-slave")});
    motifs.push_back(tel("ProductCode: " + produit));

    EXPECT_EQ(e.statut, vantrel() ? 0 : 1) << e;
    correspondent(e.lignesSansCompteurs(), motifs, e);
    const Compteurs c = lireCompteurs(e.compteurs());
    EXPECT_EQ(c.questions, 15) << e.compteurs();
    EXPECT_EQ(c.erreurs, vantrel() ? 0 : 1) << e.compteurs();
    EXPECT_EQ(e.erreurs, "") << e;
}

// 04 is said first and awaits nothing, its outcome no error. vantrel-slave then keeps silent
// until 01, which it does not answer either; pymodbus answers on, as it does not keep the mode.
TEST_P(Fonctions, ListenOnlyModeIsSaidFirstAndAwaitsNoAnswer)
{
    // One at a time over Modbus/TCP too, so that each goes out once the one before is done.
    std::vector<std::string> arguments{"--json", "--timeout", "300", "diagnostic", "04", "read-holding", "0000", "1",
        "diagnostic", "01", "read-holding", "0001", "1"};
    if (tcp())
        arguments.insert(arguments.begin(), {"--in-flight", "1"});
    const ExecutionCli e = banc->cli(arguments);
    const std::vector<std::string> lignes = e.lignes();
    ASSERT_EQ(lignes.size(), 4u) << e;
    EXPECT_THAT(lignes[0], HasSubstr(R"("request":"diagnostic","address":null,"values":null,"latency_us":null,)"
                                     R"("outcome":"no_answer_expected","exception":null,"error":null})"));
    EXPECT_THAT(lignes[1], HasSubstr(vantrel() ? R"("outcome":"timeout")" : R"("outcome":"read")"));
    EXPECT_THAT(lignes[2], HasSubstr(vantrel() ? R"("outcome":"timeout")" : R"("outcome":"written")"));
    EXPECT_THAT(lignes[3], HasSubstr(R"("values":["0x0001"])"));
    EXPECT_EQ(e.statut, vantrel() ? 1 : 0) << e;
    // The warnings first, then the counters: nothing between them.
    const std::vector<std::string> erreurs = Execution{0, e.erreurs, ""}.lignes();
    ASSERT_EQ(erreurs.size(), 3u) << e;
    EXPECT_THAT(erreurs[0], testing::StartsWith("vantrel-cli: attention : (diagnostic 04) met l'esclave en écoute seule"));
    EXPECT_THAT(erreurs[1], testing::StartsWith("vantrel-cli: attention : (diagnostic 01) redémarre les communications"));
    const Compteurs c = lireCompteurs(erreurs[2]);
    EXPECT_EQ(c.questions, 4) << erreurs[2];
    EXPECT_EQ(c.erreurs, vantrel() ? 2 : 0) << erreurs[2];
}

// What --json gives of each, as objects programs read: the identification's, a server id's run
// indicator, the FIFO's count and values, the diagnostics' sub-function.
TEST_P(Fonctions, JsonGivesTheValuesAsObjects)
{
    const ExecutionCli e
        = banc->cli({"--json", "report-server-id", "read-fifo", "0003", "diagnostic", "00", "ABCD", "read-exception-status"});
    EXPECT_EQ(e.statut, 0) << e;
    const std::vector<std::string> lignes = e.lignes();
    ASSERT_EQ(lignes.size(), 4u) << e;
    EXPECT_THAT(lignes[0], HasSubstr(R"("run_indicator":255,"running":true)"));
    EXPECT_THAT(lignes[0], HasSubstr(vantrel() ? R"("server_id":"5654","server_id_text":"VT")"
                                               : R"("server_id_text":"Vantrel-pymodbus-slave-)"));
    EXPECT_THAT(lignes[1],
        HasSubstr(vantrel() ? R"("values":{"count":3,"values":["0x0004","0x0005","0x0006"]})"
                            : R"("values":{"count":0,"values":[]})"));
    EXPECT_THAT(lignes[2], HasSubstr(R"("function":8,"request":"diagnostic","address":null,)"
                                     R"("values":{"sub_function":0,"data":"ABCD"})"));
    EXPECT_THAT(lignes[3], HasSubstr(vantrel() ? R"("values":{"status":73,"bits":[1,0,0,1,0,0,1,0]})"
                                               : R"("values":{"status":0,"bits":[0,0,0,0,0,0,0,0]})"));
}

INSTANTIATE_TEST_SUITE_P(Bancs, Fonctions,
    testing::Combine(
        testing::Values(Simulateur::Vantrel, Simulateur::Pymodbus), testing::Values(Liaison::Tcp, Liaison::Rtu)),
    nom);

// Records of files written and read typed, several at once, and the extended category of the
// identification (vantrel-slave's private object is bytes, not text: escaped).
TEST(CliFichiers, TypedRecordsAndTheExtendedIdentification)
{
    for (const Liaison liaison : {Liaison::Tcp, Liaison::Rtu}) {
        SCOPED_TRACE(testing::Message() << liaison);
        const Banc banc(Simulateur::Vantrel, liaison);
        ASSERT_TRUE(banc.pret()) << banc.journal();
        const ExecutionCli e = banc.cli({"--type", "f32", "--order", "CDAB", "write-file-record",
            "2:0100:3.5,-2,3:0000:1.25", "read-file-record", "2:0100:4,3:0000:2,4:270E:2", "read-device-id", "extended"});
        EXPECT_EQ(e.statut, 0) << e;
        const std::vector<std::string> lignes = e.lignesSansCompteurs();
        ASSERT_GE(lignes.size(), 5u) << e;
        EXPECT_EQ(std::vector<std::string>(lignes.begin(), lignes.begin() + 4),
            (std::vector<std::string>{"(0x0002:0x0100) - 3.5", "(0x0002:0x0102) - -2", "(0x0003:0x0000) - 1.25",
                // Record n of file 4 holds 0x400 + n: 0x2B0E 0x2B0F, in CDAB 0x2B0F2B0E.
                "(0x0004:0x270E) - 5.0863556e-13"}))
            << e;
        EXPECT_THAT(lignes, testing::Contains("Objet 0x80: raw\\x00\\x01\\xFF")) << e;
        EXPECT_TRUE(sansControleBrut(e.sortie)) << e;
    }
}

// ---------------------------------------------------------------------------------------------
// A device that answers them wrong.

// The request's PDU, from a whole frame of either link.
std::string pduDe(const std::string& requete, bool tcp)
{
    return tcp ? requete.substr(7) : requete.substr(1, requete.size() - 3);
}

struct CasHostile {
    const char* nom;
    std::vector<std::string> requete;
    // The answer's PDU from the request's.
    std::function<std::string(const std::string& pdu)> reponse;
    // The line it gives; over Modbus/TCP behind "0x0001 " when it is an error line.
    std::string ligne;
};

void PrintTo(const CasHostile& c, std::ostream* os)
{
    *os << c.nom;
}

std::string octets(std::initializer_list<int> liste)
{
    std::string s;
    for (const int o : liste)
        s.push_back(static_cast<char>(o));
    return s;
}

class Hostile : public testing::TestWithParam<CasHostile> {};

// Every line is an error, counted; nothing of what does not hold is shown as a value, and no byte
// of the device reaches the terminal raw.
TEST_P(Hostile, AWrongAnswerIsAnErrorAndShowsNoValue)
{
    const CasHostile& c = GetParam();
    for (const bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "tcp" : "rtu");
        const auto repondre = [&](const std::string& q, int) {
            const std::string pdu = c.reponse(pduDe(q, tcp));
            return std::vector<EnvoiHostile>{{tcp ? TrameTcp(q, pdu) : TrameRtu(static_cast<uint8_t>(q[0]), pdu)}};
        };
        std::unique_ptr<PairHostile> pair;
        std::vector<std::string> lien;
        if (tcp) {
            auto p = std::make_unique<PairHostileTcp>(repondre);
            lien = {"tcp", "127.0.0.1:" + std::to_string(p->port())};
            pair = std::move(p);
        } else {
            auto p = std::make_unique<PairHostileRtu>(repondre);
            lien = {"rtu", p->chemin(), "--baud", "115200"};
            pair = std::move(p);
        }
        const ExecutionCli e = vantrelCli(avec(avec(lien, {"--timeout", "2000"}), c.requete));
        EXPECT_EQ(e.statut, 1) << e;
        const std::string prefixe = tcp ? "0x0001 " : "";
        EXPECT_EQ(e.lignesSansCompteurs(), std::vector<std::string>{prefixe + c.ligne}) << e;
        EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 1) << e.compteurs();
        EXPECT_TRUE(sansControleBrut(e.sortie + e.erreurs)) << e;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Hostile,
    testing::Values(
        CasHostile{"MaskWriteEchoOfAnotherMask", {"mask-write", "0040", "F0F0", "0A0A"},
            [](const std::string& q) { return q.substr(0, 5) + octets({0x0A, 0x0B}); }, "Écho de l'écriture différent"},
        CasHostile{"QueryDataNotEchoed", {"diagnostic", "00", "1234"},
            [](const std::string& q) { return q.substr(0, 4) + octets({0x35}); }, "Écho du diagnostic différent"},
        CasHostile{"RestartEchoOfOtherData", {"diagnostic", "01", "FF00"},
            [](const std::string& q) { return q.substr(0, 3) + octets({0, 0}); }, "Écho du diagnostic différent"},
        CasHostile{"FileRecordWriteEchoChanged", {"write-file-record", "1:0010:12345678"},
            [](const std::string& q) { return q.substr(0, q.size() - 1) + octets({0x79}); },
            "Écho de l'écriture différent"},
        // A queue of 32: a whole frame, every length in it right but the count.
        CasHostile{"FifoOf32Values", {"read-fifo", "0003"},
            [](const std::string&) {
                std::string p = octets({0x18, 0x00, 66, 0x00, 32});
                for (int i = 0; i < 32; ++i)
                    p += octets({0x00, i});
                return p;
            },
            "Erreur Longueur : 32 valeurs annoncées, une file en tient 31 au plus"},
        CasHostile{"FifoCountNotItsByteCount", {"read-fifo", "0003"},
            [](const std::string&) { return octets({0x18, 0x00, 0x08, 0x00, 0x02, 0x00, 0x04, 0x00, 0x05, 0x00, 0x06}); },
            "Erreur Longueur : compte d'octets 8 pour 2 valeurs (6 attendus)"},
        CasHostile{"FileRecordOfAnotherLength", {"read-file-record", "1:0010:2"},
            [](const std::string&) { return octets({0x14, 0x08, 0x07, 0x06, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33}); },
            "Erreur Longueur : l'enregistrement 1 annonce 7 octets pour 2 registres demandés (5 attendus)"},
        CasHostile{"EventLogTooShort", {"comm-event-log"},
            [](const std::string&) { return octets({0x0C, 0x04, 0x00, 0x00, 0x00, 0x01}); },
            "Erreur Longueur : compte d'octets 4, 6 au moins attendus"}),
    [](const auto& info) { return std::string(info.param.nom); });

// A server id full of controls and an escape sequence: shown in hex, never as text.
TEST(HostileServeur, AServerIdOfControlsIsShownInHexOnly)
{
    PairHostileTcp pair([](const std::string& q, int) {
        return std::vector<EnvoiHostile>{
            {TrameTcp(q, octets({0x11, 0x07, 0x1B, 0x5D, 0x32, 0xFF, 0x1B, 0x5B, 0x32}))}};
    });
    const ExecutionCli e = vantrelCli({"tcp", "127.0.0.1:" + std::to_string(pair.port()), "report-server-id"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"Identifiant: 1B 5D 32",
                                           "Indicateur de marche: 0xFF (ON)", "Données: 1B 5B 32"}))
        << e;
    EXPECT_TRUE(sansControleBrut(e.sortie)) << e;
}

} // namespace
