// vantrel-cli's own requests (coils, discrete inputs, device identification) against both slave
// simulators over Modbus/TCP and RTU, mixed in flight with the core's; broadcast writes on RTU; the
// scan of unit identifiers; --in-flight; host names and IPv6. Every slave and line a test starts
// is stopped when the test ends.
#include "modbus/frame/Crc.h"
#include "modbus/text/Hexa.h"
#include "tests/cli/Programme.h"
#include "tools/SlaveAddresses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <tuple>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace vantrel::e2e;
using testing::HasSubstr;
using testing::StartsWith;

namespace {

std::string adresse(unsigned a)
{
    char texte[8];
    std::snprintf(texte, sizeof texte, "%04X", a);
    return texte;
}

using Parametres = std::tuple<Simulateur, Liaison>;

std::string nom(const testing::TestParamInfo<Parametres>& info)
{
    return nomBanc(std::get<0>(info.param), std::get<1>(info.param));
}

const auto TousLesBancs = testing::Combine(
    testing::Values(Simulateur::Vantrel, Simulateur::Pymodbus), testing::Values(Liaison::Tcp, Liaison::Rtu));

class Requetes : public testing::TestWithParam<Parametres> {
protected:
    void SetUp() override
    {
        banc = std::make_unique<Banc>(std::get<0>(GetParam()), std::get<1>(GetParam()));
        ASSERT_TRUE(banc->pret()) << banc->journal();
    }
    std::string produit() const
    {
        return std::get<0>(GetParam()) == Simulateur::Vantrel ? "vantrel-slave" : "pymodbus-slave";
    }
    bool tcp() const { return std::get<1>(GetParam()) == Liaison::Tcp; }

    std::unique_ptr<Banc> banc;
};

// Each new request, its writes read back in the same run, and an exception to one of them.
TEST_P(Requetes, CoilsDiscreteInputsAndIdentificationGiveTheirLines)
{
    const ExecutionCli e = banc->cli({"write-coils", "0100", "10110", "write-coil", "0105", "1", "read-coils", "0100",
        "6", "read-coils", "0000", "8", "read-discrete", "0000", "4", "read-device-id", "read-coils", "FFFF", "2"});
    EXPECT_EQ(e.statut, 1) << e;
    auto lignes = e.lignesSansCompteurs();
    ASSERT_EQ(lignes.size(), 22u) << e;
    // The revision is the simulator's version.
    EXPECT_THAT(lignes[20], StartsWith("MajorMinorRevision: ")) << e;
    EXPECT_GT(lignes[20].size(), std::string("MajorMinorRevision: ").size()) << e;
    lignes.erase(lignes.begin() + 20);
    EXPECT_EQ(lignes,
        (std::vector<std::string>{"(0x0100) - 1", "(0x0101) - 0", "(0x0102) - 1", "(0x0103) - 1", "(0x0104) - 0",
            "(0x0105) - 1", "(0x0000) - 1", "(0x0001) - 0", "(0x0002) - 0", "(0x0003) - 1", "(0x0004) - 0",
            "(0x0005) - 0", "(0x0006) - 1", "(0x0007) - 0", "(0x0000) - 0", "(0x0001) - 1", "(0x0002) - 0",
            "(0x0003) - 1", "VendorName: Vantrel", "ProductCode: " + produit(),
            (tcp() ? "0x0007 " : "") + std::string("(0x02) Illegal Data Address")}))
        << e;
    const Compteurs c = lireCompteurs(e.compteurs());
    EXPECT_EQ(c.questions, 7) << e.compteurs();
    EXPECT_EQ(c.erreurs, 1) << e.compteurs();
}

// The core's requests and ours in flight together, round after round: every answer reaches its
// request.
TEST_P(Requetes, TheCoresRequestsAndOursMixInFlight)
{
    const ExecutionCli e
        = banc->cli({"--count", "20", "read-holding", "0010", "2", "read-coils", "0000", "5", "read-device-id"});
    EXPECT_EQ(e.statut, 0) << e;
    const auto lignes = e.lignesSansCompteurs();
    ASSERT_EQ(lignes.size(), 20u * 10) << e;
    for (size_t tour = 0; tour < 20; ++tour) {
        const std::vector<std::string> un(
            lignes.begin() + static_cast<long>(tour * 10), lignes.begin() + static_cast<long>(tour * 10 + 9));
        EXPECT_EQ(un,
            (std::vector<std::string>{"(0x0010) - 0x0010", "(0x0011) - 0x0011", "(0x0000) - 1", "(0x0001) - 0",
                "(0x0002) - 0", "(0x0003) - 1", "(0x0004) - 0", "VendorName: Vantrel", "ProductCode: " + produit()}))
            << "round " << tour;
    }
    const Compteurs c = lireCompteurs(e.compteurs());
    EXPECT_EQ(c.questions, 60) << e.compteurs();
    EXPECT_EQ(c.erreurs, 0) << e.compteurs();
}

// Units 0x11 and 0x13 answer, the others are silent: the scan names exactly those two.
// pymodbus's Modbus/TCP framer drops what follows, in the same read, a request for a unit it does
// not serve: against it a scan asks one unit at a time, as --help advises for such a server.
TEST_P(Requetes, AScanFindsExactlyTheUnitsThatAnswer)
{
    const Banc quelques(std::get<0>(GetParam()), std::get<1>(GetParam()), {"--units", "0x11,0x13"});
    ASSERT_TRUE(quelques.pret()) << quelques.journal();
    const bool unParUn = std::get<0>(GetParam()) == Simulateur::Pymodbus && tcp();
    const ExecutionCli e = quelques.cli(unParUn ? std::vector<std::string>{"--in-flight", "1", "scan", "10-14"}
                                                : std::vector<std::string>{"scan", "10-14"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignes(),
        (std::vector<std::string>{
            "Esclave 0x11 : (0x0000) - 0x0000", "Esclave 0x13 : (0x0000) - 0x0000", "Esclaves trouvés: 2"}))
        << e;
    // The counters go to the error output: three units were silent.
    EXPECT_EQ(lireCompteurs(e.erreurs.substr(0, e.erreurs.find('\n'))).erreurs, 3) << e;

    const ExecutionCli personne = quelques.cli({"scan", "14-15"});
    EXPECT_EQ(personne.statut, 1) << personne;
    EXPECT_EQ(personne.lignes(), std::vector<std::string>{"Esclaves trouvés: 0"}) << personne;
}

INSTANTIATE_TEST_SUITE_P(Bancs, Requetes, TousLesBancs, nom);

// Whatever a unit answers, it is there: an exception, bits, an identification.
TEST(CliScan, AnyAnswerFindsTheUnitAndEachLineNamesIt)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp, {"--units", "5"});
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e = banc.cli({"scan", "04-05", "--", "read-holding", "FF02", "1", "read-coils", "0000", "2"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignes(),
        (std::vector<std::string>{"Esclave 0x05 : 0x0003 (0x02) Illegal Data Address", "Esclave 0x05 : (0x0000) - 1",
            "Esclave 0x05 : (0x0001) - 0", "Esclaves trouvés: 1"}))
        << e;
}

// Units 1 and 3 answer after 600 ms, the scan waits 400 ms for each: their answers come in the
// middle of the wait for units 2 and 4, which never answer. Neither is taken for theirs: on RTU
// an answer carries its slave address, on Modbus/TCP its transaction identifier.
TEST(CliScan, ALateAnswerIsNeverTakenForTheNextUnits)
{
    for (const Liaison liaison : {Liaison::Tcp, Liaison::Rtu}) {
        SCOPED_TRACE(testing::Message() << liaison);
        const Banc banc(Simulateur::Vantrel, liaison, {"--units", "1,3", "--late-ms", "600"});
        ASSERT_TRUE(banc.pret()) << banc.journal();
        const std::string tardive = adresse(vantrel::slave::kLateAddress);
        for (const char* requete : {"read-holding", "read-coils"}) {
            const ExecutionCli e = banc.cli({"--timeout", "400", "scan", "01-04", "--", requete, tardive, "1"});
            EXPECT_EQ(e.statut, 1) << e;
            EXPECT_EQ(e.lignes(), std::vector<std::string>{"Esclaves trouvés: 0"}) << e;
        }
    }
}

// Broadcast on RTU: the frame goes out as it is, nothing is awaited (with no timeout at all the
// run would never end otherwise), nothing is counted but the questions.
TEST(CliDiffusion, TheWriteGoesOutOnThePtyAndNothingIsAwaited)
{
    vantrel::test::PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    const ExecutionCli e = vantrelCli({"rtu", pty.chemin, "--unit", "00", "--timeout", "0", "write-single", "0020",
                                          "0007", "write-coils", "0030", "11"},
        10s);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_THAT(e.lignes(), testing::ElementsAre(StartsWith("Questions: 2     Erreurs: 0     Latence p50: -"))) << e;
    const std::string recu = pty.lire();
    std::string trames;
    vantrel::AjouterTexteHexa(trames, reinterpret_cast<const uint8_t*>(recu.data()), recu.size());
    EXPECT_EQ(trames,
        "0006"
        "00200007"
            + vantrel::CrcTexte("000600200007")
            + "000F"
              "0030000201"
              "03"
            + vantrel::CrcTexte("000F003000020103"));
}

TEST(CliDiffusion, EachSimulatorCarriesItOutAndAReadIsRefused)
{
    for (const Simulateur simulateur : {Simulateur::Vantrel, Simulateur::Pymodbus}) {
        SCOPED_TRACE(testing::Message() << simulateur);
        const Banc banc(simulateur, Liaison::Rtu);
        ASSERT_TRUE(banc.pret()) << banc.journal();
        const ExecutionCli diffusion = banc.cli(
            {"--unit", "00", "--timeout", "0", "write-single", "0020", "0007", "write-coil", "0021", "1"}, 10s);
        EXPECT_EQ(diffusion.statut, 0) << diffusion;
        EXPECT_EQ(lireCompteurs(diffusion.compteurs()).questions, 2) << diffusion;
        const ExecutionCli relue = banc.cli({"read-holding", "0020", "1", "read-coils", "0021", "1"});
        EXPECT_EQ(relue.statut, 0) << relue;
        EXPECT_EQ(relue.lignesSansCompteurs(), (std::vector<std::string>{"(0x0020) - 0x0007", "(0x0021) - 1"}))
            << relue;

        const ExecutionCli lecture
            = banc.cli({"--unit", "00", "write-single", "0020", "0008", "read-coils", "0000", "1"});
        EXPECT_EQ(lecture.statut, 2) << lecture;
        EXPECT_EQ(lecture.sortie, "");
        EXPECT_THAT(lecture.erreurs,
            HasSubstr("vantrel-cli: requête 2 : read-coils 0000 1\n(read-coils 0000 1) --unit 00 est la diffusion"));
    }
}

// --in-flight: 0xFF00 never answers (timeout 1 s), 0xFF10 answers after 300 ms. With one place,
// everything waits for the silent one; with two, the quick one waits for the late one; with three,
// nothing waits.
struct CasEnVol {
    const char* places;
    std::vector<std::string> lignes;
};

class EnVol : public testing::TestWithParam<CasEnVol> {};

TEST_P(EnVol, ARequestLeavesOnlyWhenAPlaceIsFree)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp, {"--late-ms", "300"});
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e = banc.cli({"--in-flight", GetParam().places, "read-holding", "FF00", "1", "read-holding",
        adresse(vantrel::slave::kLateAddress), "1", "read-holding", "0001", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), GetParam().lignes) << e;
}

INSTANTIATE_TEST_SUITE_P(Table, EnVol,
    testing::Values(CasEnVol{"1", {"(0x0001) Erreur Timeout", "(0xFF10) - 0xFF10", "(0x0001) - 0x0001"}},
        CasEnVol{"2", {"(0xFF10) - 0xFF10", "(0x0001) - 0x0001", "(0x0001) Erreur Timeout"}},
        CasEnVol{"3", {"(0x0001) - 0x0001", "(0xFF10) - 0xFF10", "(0x0001) Erreur Timeout"}}),
    [](const auto& info) { return std::string("InFlight") + info.param.places; });

// A name goes through the system's resolver; an IPv6 address is written in brackets.
TEST(CliHotes, LocalhostAndTheIpv6LoopbackAreReached)
{
    const Banc v4(Simulateur::Vantrel, Liaison::Tcp);
    ASSERT_TRUE(v4.pret()) << v4.journal();
    const std::string port = v4.lien()[1].substr(v4.lien()[1].find(':') + 1);
    for (const std::string hote : {"localhost", "127.0.0.1"}) {
        const ExecutionCli e
            = vantrelCli({"tcp", hote + ":" + port, "read-holding", "0005", "1", "read-coils", "0003", "1"});
        EXPECT_EQ(e.statut, 0) << e;
        EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"(0x0005) - 0x0005", "(0x0003) - 1"})) << e;
    }

    const Banc v6(Simulateur::Vantrel, Liaison::Tcp, {"--ipv6"});
    ASSERT_TRUE(v6.pret()) << v6.journal();
    const int port6 = v6.lien().empty() ? 0 : std::stoi(v6.lien()[1].substr(v6.lien()[1].rfind(':') + 1));
    const std::string lien6 = "[::1]:" + std::to_string(port6);
    const ExecutionCli e = vantrelCli({"tcp", lien6, "--json", "read-holding", "0005", "1"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_THAT(e.sortie, HasSubstr("\"link\":\"" + lien6 + "\"")) << e;
    EXPECT_THAT(e.sortie, HasSubstr("\"values\":[\"0x0005\"]")) << e;

    // Nothing listens there on IPv4: the message names the link as it was written. The port is
    // held bound on 127.0.0.1 without listening, so that nothing else on the machine can answer.
    const int garde = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(garde, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port6));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(garde, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        ::close(garde);
        GTEST_SKIP() << "127.0.0.1:" << port6 << " is taken by another program here: its refusal cannot be checked";
    }
    const ExecutionCli refus = vantrelCli({"tcp", "127.0.0.1:" + std::to_string(port6), "read-holding", "0005", "1"});
    ::close(garde);
    EXPECT_EQ(refus.statut, 2) << refus;
    EXPECT_EQ(refus.erreurs,
        "vantrel-cli: connexion impossible à 127.0.0.1:" + std::to_string(port6) + " : Connection refused\n");
}

} // namespace
