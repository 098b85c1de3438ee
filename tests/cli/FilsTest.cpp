// vantrel-cli over Modbus ASCII (on a socat pseudo serial line, and over TCP as a gateway carries
// it) and over Modbus/TCP on UDP, against vantrel-slave and against pymodbus' own ASCII and UDP
// servers: reads, writes, exceptions, timeouts, scans, a broadcast, a gateway without an echo,
// the trace of the characters on the wire and a capture of the datagrams that tshark reads.
// (--echo through a two-wire adapter on an ASCII line is tested with rtu's, in LiensTest.cpp.) Every peer a test starts is stopped when it ends.
#include "tests/cli/Programme.h"
#include "tests/cli/Tshark.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Pairs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

using namespace vantrel::e2e;
using testing::HasSubstr;

namespace {

std::string locale(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// The simulator's reserved addresses after the five kinds of request: an exception, a silence,
// then an answer again.
const std::vector<std::string> Reserves{"read-holding", "FF02", "1", "read-holding", "FF00", "1", "read-holding", "0001",
    "1"};
// The serial page's lines for them.
const std::vector<std::string> LignesReservesSerie{"(0x02) Illegal Data Address", "Erreur Timeout", "(0x0001) - 0x0001"};

// Bits and the identification, which only vantrel-cli asks.
const std::vector<std::string> NosRequetes{"read-coils", "0000", "4", "write-coil", "0100", "1", "read-coils", "0100", "1",
    "read-device-id"};
const std::vector<std::string> LignesNosRequetes{"(0x0000) - 1", "(0x0001) - 0", "(0x0002) - 0", "(0x0003) - 1",
    "(0x0100) - 1", "VendorName: Vantrel"};

// The lines, but for those of the identification after its first.
std::vector<std::string> sansSuiteIdentification(std::vector<std::string> lignes)
{
    lignes.erase(std::remove_if(lignes.begin(), lignes.end(),
                     [](const std::string& l) {
                         return l.rfind("ProductCode: ", 0) == 0 || l.rfind("MajorMinorRevision: ", 0) == 0;
                     }),
        lignes.end());
    return lignes;
}

// ---------------------------------------------------------------------------------------------
// ascii

// vantrel-slave on the other end of a socat pty pair, Modbus ASCII 7E1 as the manual asks for.
class CliAscii : public testing::Test {
protected:
    void demarrer(const std::vector<std::string>& options = {})
    {
        ASSERT_TRUE(ligne_.prete()) << ligne_.journal();
        esclave_ = Esclave::vantrel(avec({"--ascii", ligne_.esclave(), "--baud", "115200"}, options));
        ASSERT_TRUE(esclave_->pret()) << esclave_->rapport();
    }
    std::vector<std::string> lien() const
    {
        return {"ascii", ligne_.maitre(), "--baud", "115200", "--data-bits", "7", "--parity", "even"};
    }

    PairePtySocat ligne_;
    std::unique_ptr<Esclave> esclave_;
};

TEST_F(CliAscii, ReadsWritesExceptionsAndTimeoutsAsOnRtu)
{
    demarrer({"--quiet"});
    const ExecutionCli e = vantrelCli(avec(avec(lien(), {"--timeout", "300"}), avec(CinqRequetes, Reserves)));
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), avec(LignesCinqRequetes, LignesReservesSerie)) << e;
    const Compteurs c = lireCompteurs(e.compteurs());
    EXPECT_EQ(c.questions, 9) << e.compteurs();
    EXPECT_EQ(c.erreurs, 2) << e.compteurs();
    EXPECT_EQ(e.erreurs, "");

    const ExecutionCli nous = vantrelCli(avec(lien(), NosRequetes));
    EXPECT_EQ(nous.statut, 0) << nous;
    EXPECT_EQ(sansSuiteIdentification(nous.lignesSansCompteurs()), LignesNosRequetes) << nous;
}

// As on rtu: a scan asks each unit in turn, 01 to F7 at most; a broadcast goes out, awaits
// nothing, and the slave carries it out.
TEST_F(CliAscii, ScansAndBroadcastsAsOnRtu)
{
    demarrer({"--units", "0x11,0x13"});
    const ExecutionCli scan = vantrelCli(avec(lien(), {"scan", "10-14"}));
    EXPECT_EQ(scan.statut, 0) << scan;
    EXPECT_EQ(scan.lignes(),
        (std::vector<std::string>{
            "Esclave 0x11 : (0x0000) - 0x0000", "Esclave 0x13 : (0x0000) - 0x0000", "Esclaves trouvés: 2"}))
        << scan;
    const ExecutionCli diffusion = vantrelCli(avec(lien(), {"--unit", "00", "write-single", "0020", "0007"}));
    EXPECT_EQ(diffusion.statut, 0) << diffusion;
    EXPECT_THAT(diffusion.lignes(),
        testing::ElementsAre(testing::StartsWith("Questions: 1     Erreurs: 0     Latence p50: -")))
        << diffusion;
    const std::string ecriture = "unit 0 fc 06 addr 0x0020 value 0x0007";
    EXPECT_TRUE(esclave_->attendre([&] { return esclave_->journal().find(ecriture) != std::string::npos; }, 5s))
        << esclave_->rapport();
    const ExecutionCli relue = vantrelCli(avec(lien(), {"--unit", "11", "read-holding", "0020", "1"}));
    EXPECT_EQ(relue.lignesSansCompteurs(), std::vector<std::string>{"(0x0020) - 0x0007"}) << relue;
}

// The trace holds the characters as they crossed the line, in the order things happened.
TEST_F(CliAscii, TheTraceShowsTheCharactersOfTheWire)
{
    demarrer({"--quiet"});
    const DossierTemporaire dossier;
    const ExecutionCli e = vantrelCli(avec(lien(), {"--trace=" + dossier.fichier("t"), "--timeout", "300",
                                                      "read-holding", "0010", "2", "read-holding", "FF00", "1"}));
    EXPECT_EQ(e.statut, 1) << e;
    // The reads of an answer may be cut anywhere: they are joined.
    std::vector<std::string> lignes;
    for (const std::string& l : Execution{0, lireFichier(dossier.fichier("t")), ""}.lignes()) {
        std::string sansHeure = l.substr(l.find(' ') + 1);
        if (sansHeure.rfind("<< ", 0) == 0 && !lignes.empty() && lignes.back().rfind("<< ", 0) == 0)
            lignes.back() += sansHeure.substr(2);
        else
            lignes.push_back(std::regex_replace(sansHeure, std::regex("répondue [0-9]+ µs"), "répondue N µs"));
    }
    // ":010300100002EA\r\n", its answer ":01030400100011D7\r\n", then one without an answer.
    EXPECT_EQ(lignes,
        (std::vector<std::string>{">> 3A 30 31 30 33 30 30 31 30 30 30 30 32 45 41 0D 0A",
            "<< 3A 30 31 30 33 30 34 30 30 31 30 30 30 31 31 44 37 0D 0A", "== 0x0001 répondue N µs",
            ">> 3A 30 31 30 33 46 46 30 30 30 30 30 31 46 43 0D 0A", "== 0x0002 Erreur Timeout"}))
        << lireFichier(dossier.fichier("t"));
}

TEST(CliAsciiPymodbus, PymodbusAsciiFramerOnALine)
{
    PairePtySocat ligne;
    ASSERT_TRUE(ligne.prete()) << ligne.journal();
    const auto esclave = Esclave::pymodbus({"--ascii", ligne.esclave(), "--baud", "115200"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const std::vector<std::string> lien{"ascii", ligne.maitre(), "--baud", "115200"};
    const ExecutionCli e = vantrelCli(avec(lien, avec(CinqRequetes, NosRequetes)));
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(sansSuiteIdentification(e.lignesSansCompteurs()), avec(LignesCinqRequetes, LignesNosRequetes)) << e;
    EXPECT_EQ(e.erreurs, "");
    // An exception, decoded as on rtu; its unit only answers.
    const ExecutionCli exception = vantrelCli(avec(lien, {"--timeout", "300", "read-holding", "FFFF", "2"}));
    EXPECT_EQ(exception.lignesSansCompteurs(), std::vector<std::string>{"(0x02) Illegal Data Address"}) << exception;
    const ExecutionCli autre = vantrelCli(avec(lien, {"--unit", "02", "--timeout", "300", "read-input", "0000", "1"}));
    EXPECT_EQ(autre.statut, 1) << autre;
    EXPECT_EQ(autre.lignesSansCompteurs(), std::vector<std::string>{"Erreur Timeout"}) << autre;
    // pymodbus carries out a broadcast on its unit.
    const ExecutionCli diffusion = vantrelCli(avec(lien, {"--unit", "00", "write-single", "0040", "0042"}));
    EXPECT_EQ(diffusion.statut, 0) << diffusion;
    const ExecutionCli relue = vantrelCli(avec(lien, {"read-holding", "0040", "1"}));
    EXPECT_EQ(relue.lignesSansCompteurs(), std::vector<std::string>{"(0x0040) - 0x0042"}) << relue;
}

// ---------------------------------------------------------------------------------------------
// asciitcp

TEST(CliAsciiTcp, ReachesTheSimulatorsAsciiOverTcp)
{
    const auto esclave = Esclave::vantrel({"--ascii-tcp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const int port = esclave->port("Modbus ASCII over TCP");
    ASSERT_GT(port, 0) << esclave->rapport();
    const ExecutionCli e
        = vantrelCli(avec({"asciitcp", locale(port), "--timeout", "300"}, avec(CinqRequetes, avec(Reserves, NosRequetes))));
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(sansSuiteIdentification(e.lignesSansCompteurs()),
        avec(LignesCinqRequetes, avec(LignesReservesSerie, LignesNosRequetes)))
        << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 2) << e.compteurs();
    // A gateway that does not echo, with --echo: said absent.
    const ExecutionCli echo
        = vantrelCli({"asciitcp", locale(port), "--echo", "--timeout", "300", "read-holding", "0010", "1"});
    EXPECT_EQ(echo.lignesSansCompteurs(), std::vector<std::string>{"Écho local absent"}) << echo;
}

// ---------------------------------------------------------------------------------------------
// udp

TEST(CliUdp, ThreeInFlightAgainstTheSimulator)
{
    const auto esclave = Esclave::vantrel({"--udp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const int port = esclave->port("Modbus/UDP");
    ASSERT_GT(port, 0) << esclave->rapport();
    const ExecutionCli e
        = vantrelCli(avec({"udp", locale(port), "--timeout", "300"}, avec(CinqRequetes, avec(Reserves, NosRequetes))));
    EXPECT_EQ(e.statut, 1) << e;
    // The Modbus/TCP page's lines, which name the transaction; the timeout, while the requests
    // after it take the other places, comes last.
    EXPECT_EQ(sansSuiteIdentification(e.lignesSansCompteurs()),
        avec(LignesCinqRequetes,
            avec({"0x0007 (0x02) Illegal Data Address", "(0x0001) - 0x0001"},
                avec(LignesNosRequetes, {"(0x0008) Erreur Timeout"}))))
        << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 2) << e.compteurs();

    // Back to back, three in flight: every answer to its request.
    const ExecutionCli tours = vantrelCli(avec({"udp", locale(port), "--count", "20"}, CinqRequetes));
    EXPECT_EQ(tours.statut, 0) << tours;
    std::vector<std::string> lignes;
    for (int tour = 0; tour < 20; ++tour)
        lignes = avec(lignes, LignesCinqRequetes);
    EXPECT_EQ(tours.lignesSansCompteurs(), lignes) << tours;
    EXPECT_EQ(lireCompteurs(tours.compteurs()).questions, 120) << tours.compteurs();

    // A scan: every unit identifier answers.
    const ExecutionCli scan = vantrelCli({"udp", locale(port), "scan", "00-02"});
    EXPECT_EQ(scan.lignes(),
        (std::vector<std::string>{"Esclave 0x00 : (0x0000) - 0x0000", "Esclave 0x01 : (0x0000) - 0x0000",
            "Esclave 0x02 : (0x0000) - 0x0000", "Esclaves trouvés: 3"}))
        << scan;
}

TEST(CliUdp, PymodbusUdpServer)
{
    const auto esclave = Esclave::pymodbus({"--udp", "0", "--units", "1,2"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const int port = esclave->port("Modbus/UDP");
    ASSERT_GT(port, 0) << esclave->rapport();
    const ExecutionCli e = vantrelCli(avec({"udp", locale(port)}, avec(CinqRequetes, NosRequetes)));
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(sansSuiteIdentification(e.lignesSansCompteurs()), avec(LignesCinqRequetes, LignesNosRequetes)) << e;
    EXPECT_EQ(e.erreurs, "");
    // JSON Lines name the transaction, as over tcp; an exception is data.
    const ExecutionCli json = vantrelCli({"udp", locale(port), "--json", "read-holding", "FFFF", "2"});
    EXPECT_THAT(json.sortie, HasSubstr("\"link\":\"" + locale(port) + "\",\"unit\":\"01\",\"transaction\":\"0x0001\""))
        << json;
    EXPECT_THAT(json.sortie, HasSubstr(R"("outcome":"exception","exception":2)")) << json;
    // A scan finds the units it answers, and only them.
    const ExecutionCli scan = vantrelCli({"udp", locale(port), "scan", "01-04"});
    EXPECT_EQ(scan.lignes(),
        (std::vector<std::string>{
            "Esclave 0x01 : (0x0000) - 0x0000", "Esclave 0x02 : (0x0000) - 0x0000", "Esclaves trouvés: 2"}))
        << scan;
}

// Nobody listens: each datagram is refused, which is said, and each request ends in its timeout.
TEST(CliUdp, NobodyListeningIsSaidAndEachRequestTimesOut)
{
    const auto esclave = Esclave::vantrel({"--udp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const int port = esclave->port("Modbus/UDP");
    esclave->signaler(SIGTERM);
    ASSERT_TRUE(esclave->attendreFin(5s).has_value());
    const ExecutionCli e = vantrelCli(
        {"udp", locale(port), "--timeout", "200", "--cycle", "300", "--count", "2", "read-holding", "0000", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"(0x0001) Erreur Timeout", "(0x0002) Erreur Timeout"}))
        << e;
    EXPECT_THAT(e.erreurs, HasSubstr("vantrel-cli: datagramme refusé par " + locale(port) + " : ")) << e;
    EXPECT_THAT(e.erreurs, testing::Not(HasSubstr("liaison perdue"))) << e;
}

// The capture of a run, read back by tshark: each request and each answer a datagram, with the
// option the documentation gives for a port other than 502.
TEST(CliUdp, TheCaptureIsReadByTshark)
{
    const auto esclave = Esclave::vantrel({"--udp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const int port = esclave->port("Modbus/UDP");
    const DossierTemporaire dossier;
    const std::string pcap = dossier.fichier("u.pcap");
    const ExecutionCli e = vantrelCli(avec({"udp", locale(port), "--pcap", pcap, "--timeout", "300"},
        {"read-holding", "0010", "3", "write-single", "0020", "002A", "read-holding", "FF02", "1", "read-holding",
            "FF00", "1", "read-coils", "0000", "4"}));
    EXPECT_EQ(e.statut, 1) << e;
    const vantrel::test::Options option{"-o", "mbudp.udp.port:" + std::to_string(port)};
    const Execution s = vantrel::test::tshark(dossier, pcap,
        option + vantrel::test::Options{"-T", "fields", "-e", "mbtcp.trans_id", "-e", "modbus.func_code"});
    ASSERT_EQ(s.statut, 0) << s;
    const std::vector<std::string> transactions = s.lignes();
    ASSERT_EQ(transactions.size(), 9u) << s;
    // Sent together, three in flight; the answers as they came; the fourth never answered.
    std::vector<std::string> envoyees(transactions.begin(), transactions.begin() + 3);
    EXPECT_EQ(envoyees, (std::vector<std::string>{"1\t3", "2\t6", "3\t3"})) << s;
    std::vector<std::string> triees = transactions;
    std::sort(triees.begin(), triees.end());
    EXPECT_EQ(triees,
        (std::vector<std::string>{"1\t3", "1\t3", "2\t6", "2\t6", "3\t3", "3\t3", "4\t3", "5\t1", "5\t1"}))
        << s;
    EXPECT_EQ(vantrel::test::plaintes(dossier, pcap, option + vantrel::test::Options{"-o", "udp.check_checksum:TRUE"},
                  "Cannot classify packet type"),
        std::vector<std::string>{});
}

} // namespace
