// What vantrel-cli records of the wire on real runs: the --trace lines in the order things
// happen (a read, a write, an exception, a timeout) over Modbus/TCP and RTU, on a file or on the
// error output among the program's own lines; the --pcap files read back by tshark, every
// transaction identifier and function code in order.
#include "tests/cli/Programme.h"
#include "tests/cli/Tshark.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Pairs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace vantrel::e2e;
using testing::HasSubstr;

namespace {

std::string locale(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// One exchange as the wire carries it: the frame sent, its answer (none for a timeout), and
// the trace's outcome line after the time and "==".
struct Echange {
    std::string envoye;
    std::string reponse;
    std::string issue;
};

const std::regex FormeTrace(R"(^(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z) (>>|<<|==) (.+)$)");

// Every line is "TIME >> HEX", "TIME << HEX" or "TIME == TEXT", the times never going back; the
// frames sent are the exchanges' in order; the bytes read, end to end, are their answers in
// order; the outcome lines are theirs in order, each after its frame went and after the read
// that completed its answer.
void verifierTrace(const std::vector<std::string>& lignes, const std::vector<Echange>& echanges)
{
    std::string heure;
    std::string recu;
    std::string attendu;
    size_t envois = 0, issues = 0;
    for (const std::string& ligne : lignes) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(ligne, m, FormeTrace)) << ligne;
        EXPECT_GE(m[1].str(), heure) << ligne;
        heure = m[1];
        if (m[2] == ">>") {
            ASSERT_LT(envois, echanges.size()) << ligne;
            EXPECT_EQ(m[3], echanges[envois++].envoye);
        } else if (m[2] == "<<") {
            recu += (recu.empty() ? "" : " ") + m[3].str();
        } else {
            ASSERT_LT(issues, echanges.size()) << ligne;
            const Echange& e = echanges[issues++];
            EXPECT_TRUE(std::regex_match(m[3].str(), std::regex(e.issue))) << ligne << " ~ " << e.issue;
            EXPECT_LE(issues, envois) << "before its frame: " << ligne;
            if (!e.reponse.empty())
                attendu += (attendu.empty() ? "" : " ") + e.reponse;
            EXPECT_GE(recu.size(), attendu.size()) << "before its answer: " << ligne;
        }
    }
    EXPECT_EQ(envois, echanges.size());
    EXPECT_EQ(issues, echanges.size());
    EXPECT_EQ(recu, attendu);
}

const std::vector<std::string> QuatreIssues{"--timeout", "300", "read-holding", "0010", "3", "write-single", "0020",
    "002A", "read-holding", "FF02", "1", "read-holding", "FF00", "1"};

TEST(CliTrace, ModbusTcpLinesComeInTheOrderThingsHappen)
{
    const auto esclave = Esclave::vantrel({"--tcp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const DossierTemporaire dossier;
    const ExecutionCli e
        = vantrelCli(avec({"tcp", locale(esclave->portTCP()), "--trace", dossier.fichier("t")}, QuatreIssues));
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.erreurs, "");
    verifierTrace(Execution{0, lireFichier(dossier.fichier("t")), ""}.lignes(),
        {{"00 01 00 00 00 06 01 03 00 10 00 03", "00 01 00 00 00 09 01 03 06 00 10 00 11 00 12",
             "0x0001 répondue \\d+ µs"},
            {"00 02 00 00 00 06 01 06 00 20 00 2A", "00 02 00 00 00 06 01 06 00 20 00 2A", "0x0002 répondue \\d+ µs"},
            {"00 03 00 00 00 06 01 03 FF 02 00 01", "00 03 00 00 00 03 01 83 02",
                "0x0003 0x0003 \\(0x02\\) Illegal Data Address"},
            {"00 04 00 00 00 06 01 03 FF 00 00 01", "", "0x0004 \\(0x0004\\) Erreur Timeout"}});
}

// The frames with their CRC as the simulator takes and gives them.
TEST(CliTrace, RtuLinesComeInTheOrderThingsHappen)
{
    PairePtySocat ligne;
    ASSERT_TRUE(ligne.prete()) << ligne.journal();
    const auto esclave = Esclave::vantrel({"--rtu", ligne.esclave(), "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const DossierTemporaire dossier;
    const ExecutionCli e = vantrelCli(avec({"rtu", ligne.maitre(), "--trace=" + dossier.fichier("t")}, QuatreIssues));
    EXPECT_EQ(e.statut, 1) << e;
    verifierTrace(Execution{0, lireFichier(dossier.fichier("t")), ""}.lignes(),
        {{"01 03 00 10 00 03 04 0E", "01 03 06 00 10 00 11 00 12 30 BE", "0x0001 répondue \\d+ µs"},
            {"01 06 00 20 00 2A 09 DF", "01 06 00 20 00 2A 09 DF", "0x0002 répondue \\d+ µs"},
            {"01 03 FF 02 00 01 15 DE", "01 83 02 C0 F1", "0x0003 \\(0x02\\) Illegal Data Address"},
            {"01 03 FF 00 00 01 B4 1E", "", "0x0004 Erreur Timeout"}});
}

// On the error output, the program's own lines come where they happen among the trace lines:
// once the link is lost nothing more is sent or read, so only outcomes follow its line.
TEST(CliTrace, OnTheErrorOutputTheProgramsLinesKeepTheirPlace)
{
    auto esclave = Esclave::vantrel({"--tcp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const std::string adresse = locale(esclave->portTCP());
    std::thread arret([&] {
        std::this_thread::sleep_for(700ms);
        esclave.reset();
    });
    const ExecutionCli e = vantrelCli(
        {"tcp", adresse, "--trace", "--csv", "--cycle", "5", "--timeout", "300", "read-holding", "0000", "1"}, 20s);
    arret.join();
    EXPECT_EQ(e.statut, 1) << e;
    const std::vector<std::string> lignes = Execution{0, e.erreurs, ""}.lignes();
    const auto perte = std::find_if(lignes.begin(), lignes.end(),
        [](const std::string& l) { return l.rfind("vantrel-cli: liaison perdue avec ", 0) == 0; });
    ASSERT_NE(perte, lignes.end()) << e.erreurs;
    EXPECT_GT(perte - lignes.begin(), 20) << "a cycle of 5 ms for 0.7 s traced before: " << e.erreurs;
    // Last, the counters line: the outcomes after the loss are the timeouts of the requests
    // that were in flight.
    EXPECT_EQ(lireCompteurs(lignes.back()).erreurs, lignes.end() - perte - 2) << e.erreurs;
    for (auto l = lignes.begin(); l + 1 != lignes.end(); ++l) {
        std::smatch m;
        if (l == perte)
            continue;
        ASSERT_TRUE(std::regex_match(*l, m, FormeTrace)) << *l;
        if (l > perte) {
            EXPECT_EQ(m[2], "==") << *l;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// --pcap, read by tshark.

// Two rounds of five requests, one of them answered by an exception.
const std::vector<std::string> DeuxTours{"--count", "2", "read-holding", "0000", "2", "write-single", "0020", "0001",
    "read-input", "0000", "1", "read-holding", "FF02", "1", "read-write", "0000", "1", "0030", "0002"};
const std::vector<int> FonctionsDeuxTours{3, 6, 4, 3, 23, 3, 6, 4, 3, 23};

class CliPcap : public testing::Test {
protected:
    // Every Modbus/TCP frame of one direction, "transaction/function", with the option the
    // documentation gives for a port other than 502.
    static std::vector<std::string> trames(const DossierTemporaire& d, int port, const std::string& sens)
    {
        const std::string p = std::to_string(port);
        const Execution s = tshark(d, d.fichier("f.pcap"),
            {"-o", "mbtcp.tcp.port:" + p, "-Y", "mbtcp && tcp." + sens + "port == " + p, "-T", "fields", "-e",
                "mbtcp.trans_id", "-e", "modbus.func_code"});
        EXPECT_EQ(s.statut, 0) << s;
        return paires(s);
    }
    static std::vector<std::string> attendues()
    {
        std::vector<std::string> a;
        for (size_t i = 0; i < FonctionsDeuxTours.size(); ++i)
            a.push_back(std::to_string(i + 1) + "/" + std::to_string(FonctionsDeuxTours[i]));
        return a;
    }
};

TEST_F(CliPcap, ModbusTcpEveryTransactionAndFunctionInOrder)
{
    const auto esclave = Esclave::vantrel({"--tcp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const DossierTemporaire d;
    const ExecutionCli e
        = vantrelCli(avec({"tcp", locale(esclave->portTCP()), "--pcap", d.fichier("f.pcap")}, DeuxTours));
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(trames(d, esclave->portTCP(), "dst"), attendues());
    EXPECT_EQ(trames(d, esclave->portTCP(), "src"), attendues());
    EXPECT_EQ(plaintes(d, d.fichier("f.pcap"), {"-o", "mbtcp.tcp.port:" + std::to_string(esclave->portTCP())}),
        std::vector<std::string>{});
}

// The capture of a tls link holds the Modbus bytes, as if decrypted, between the real ends of
// the connection.
TEST_F(CliPcap, TlsHoldsThePlaintext)
{
    CertificatsTls pki;
    ASSERT_TRUE(pki.faits()) << pki.execution();
    const auto esclave = Esclave::vantrel({"--tcp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    PasserelleTls passerelle(esclave->portTCP(), pki("serveur.pem"), pki("serveur.key"));
    ASSERT_TRUE(passerelle.pret()) << passerelle.journal();
    const DossierTemporaire d;
    const ExecutionCli e = vantrelCli(
        avec({"tls", locale(passerelle.port()), "--ca", pki("ca.pem"), "--pcap", d.fichier("f.pcap")}, DeuxTours));
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(trames(d, passerelle.port(), "dst"), attendues());
    EXPECT_EQ(trames(d, passerelle.port(), "src"), attendues());
}

// RTU needs no option: each request, its echo when the line gives one back, and its answer,
// one packet each.
TEST_F(CliPcap, RtuEveryFunctionCodeInOrderEchoesIncluded)
{
    for (const bool echo : {false, true}) {
        SCOPED_TRACE(echo ? "through an echoing adapter, --echo" : "a plain line");
        RelaisEcho relais(echo ? Echo::Exact : Echo::Aucun);
        const auto esclave = Esclave::vantrel({"--rtu", relais.esclave(), "--quiet"});
        ASSERT_TRUE(esclave->pret()) << esclave->rapport();
        const DossierTemporaire d;
        std::vector<std::string> arguments{"rtu", relais.maitre(), "--pcap", d.fichier("f.pcap")};
        if (echo)
            arguments.push_back("--echo");
        const ExecutionCli e = vantrelCli(avec(arguments, DeuxTours));
        EXPECT_EQ(e.statut, 1) << e;
        EXPECT_EQ(e.lignesSansCompteurs().size(), 10u) << e;
        std::vector<std::string> attendu;
        for (const int f : FonctionsDeuxTours)
            attendu.insert(attendu.end(), echo ? 3 : 2, std::to_string(f));
        const Execution s = tshark(d, d.fichier("f.pcap"), {"-T", "fields", "-e", "modbus.func_code"});
        ASSERT_EQ(s.statut, 0) << s;
        EXPECT_EQ(s.lignes(), attendu) << s;
        EXPECT_EQ(plaintes(d, d.fichier("f.pcap"), {}), std::vector<std::string>{});
    }
}

// The requests only vantrel-cli sends, and the function codes they use.
struct CasPcap {
    const char* nom;
    std::vector<std::string> requetes;
    std::vector<int> fonctions;
    // Over RTU, the requests tshark decodes as Modbus: its RTU dissector takes no frame under 5
    // bytes, so a request of a function code alone (07, 11, 12, 17) is data to it.
    std::vector<bool> requeteRtuDecodee;
};

void PrintTo(const CasPcap& c, std::ostream* os)
{
    *os << c.nom;
}

class CliPcapEtJson : public testing::TestWithParam<CasPcap> {};

// The requests only vantrel-cli sends are recorded as the others are, and neither the trace (on
// the error output) nor the capture mixes into the JSON Lines of the output: every frame in the
// capture with its function code, in order, both ways.
TEST_P(CliPcapEtJson, TheCliOwnRequestsAreRecordedAndTheOutputStaysJson)
{
    std::vector<std::string> requetes{"--json"};
    requetes.insert(requetes.end(), GetParam().requetes.begin(), GetParam().requetes.end());
    const std::vector<int>& fonctions = GetParam().fonctions;
    for (const bool tcp : {true, false}) {
        SCOPED_TRACE(tcp ? "tcp" : "rtu");
        std::unique_ptr<PairePtySocat> ligne;
        std::unique_ptr<Esclave> esclave;
        if (tcp) {
            esclave = Esclave::vantrel({"--tcp", "0", "--quiet"});
        } else {
            ligne = std::make_unique<PairePtySocat>();
            ASSERT_TRUE(ligne->prete()) << ligne->journal();
            esclave = Esclave::vantrel({"--rtu", ligne->esclave(), "--quiet"});
        }
        ASSERT_TRUE(esclave->pret()) << esclave->rapport();
        const DossierTemporaire d;
        const std::vector<std::string> lien{tcp ? "tcp" : "rtu", tcp ? locale(esclave->portTCP()) : ligne->maitre()};
        const ExecutionCli e = vantrelCli(avec(avec(lien, {"--trace", "--pcap", d.fichier("f.pcap")}), requetes));
        EXPECT_EQ(e.statut, 0) << e;

        const std::vector<std::string> sortie = e.lignes();
        ASSERT_EQ(sortie.size(), fonctions.size()) << e;
        for (size_t i = 0; i < sortie.size(); ++i) {
            EXPECT_THAT(sortie[i], testing::StartsWith("{\"time\":")) << sortie[i];
            EXPECT_THAT(sortie[i], HasSubstr("\"function\":" + std::to_string(fonctions[i]))) << sortie[i];
            EXPECT_THAT(sortie[i], testing::EndsWith("}")) << sortie[i];
        }

        // The trace on the error output, the counters line after it; each frame sent in order.
        std::vector<std::string> erreurs = Execution{0, e.erreurs, ""}.lignes();
        ASSERT_FALSE(erreurs.empty());
        EXPECT_EQ(lireCompteurs(erreurs.back()).questions, static_cast<long>(fonctions.size())) << e.erreurs;
        erreurs.pop_back();
        std::vector<int> envoyees;
        for (const std::string& l : erreurs) {
            std::smatch m;
            ASSERT_TRUE(std::regex_match(l, m, FormeTrace)) << l;
            if (m[2] == ">>")
                envoyees.push_back(std::stoi(m[3].str().substr(tcp ? 21 : 3, 2), nullptr, 16));
        }
        EXPECT_EQ(envoyees, fonctions) << e.erreurs;

        // Over Modbus/TCP "transaction/function" each way (three frames may share a packet), over
        // RTU the request and its answer, a packet each.
        std::vector<std::string> attendu;
        for (size_t i = 0; i < fonctions.size(); ++i) {
            const std::string f = std::to_string(fonctions[i]);
            if (tcp) {
                attendu.push_back(std::to_string(i + 1) + "/" + f);
                continue;
            }
            attendu.push_back(GetParam().requeteRtuDecodee.empty() || GetParam().requeteRtuDecodee[i] ? f : "");
            attendu.push_back(f);
        }
        const std::string port = tcp ? std::to_string(esclave->portTCP()) : "";
        const Options decoder = tcp ? Options{"-o", "mbtcp.tcp.port:" + port} : Options{};
        if (tcp) {
            for (const std::string sens : {"dst", "src"}) {
                const Execution s = tshark(d, d.fichier("f.pcap"),
                    decoder
                        + Options{"-Y", "mbtcp && tcp." + sens + "port == " + port, "-T", "fields", "-e",
                            "mbtcp.trans_id", "-e", "modbus.func_code"});
                ASSERT_EQ(s.statut, 0) << s;
                EXPECT_EQ(paires(s), attendu) << sens << "\n" << s;
            }
        } else {
            const Execution s = tshark(d, d.fichier("f.pcap"), {"-T", "fields", "-e", "modbus.func_code"});
            ASSERT_EQ(s.statut, 0) << s;
            EXPECT_EQ(s.lignes(), attendu) << s;
        }
        EXPECT_EQ(plaintes(d, d.fichier("f.pcap"), decoder), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CliPcapEtJson,
    testing::Values(CasPcap{"BitsAndIdentification",
                        {"read-coils", "0000", "8", "read-discrete", "0000", "4", "write-coil", "0005", "1",
                            "write-coils", "0010", "101", "read-device-id"},
                        {1, 2, 5, 15, 43}, {}},
        CasPcap{"TheOtherPublicFunctionCodes",
            {"read-exception-status", "diagnostic", "00", "1234", "comm-event-counter", "comm-event-log",
                "report-server-id", "read-file-record", "1:0:2", "write-file-record", "1:0:0001", "mask-write", "0040",
                "FF00", "0001", "read-fifo", "0003", "read-device-id", "regular"},
            {7, 8, 11, 12, 17, 20, 21, 22, 24, 43},
            {false, true, false, false, false, true, true, true, true, true}}),
    [](const auto& info) { return std::string(info.param.nom); });

// A file that cannot be created, or that takes no bytes, stops the run before the link opens:
// exit 2, the file named, nothing sent (the closed port is never tried: its line would follow).
TEST(CliPcapFichier, AFileThatCannotBeCreatedOrWrittenStopsTheRunBeforeTheLinkOpens)
{
    const PortFerme ferme;
    const DossierTemporaire d;
    const std::pair<std::string, std::string> fichiers[] = {
        {d.fichier("absent/f"), "impossible de créer " + d.fichier("absent/f") + " : No such file or directory"},
        {d.chemin(), "impossible de créer " + d.chemin() + " : Is a directory"},
        {"/dev/full", "impossible d'écrire dans /dev/full : No space left on device"},
        // The path as typed, escaped as what a device sends is.
        {d.fichier("absent/\x1B[2J\xE9"),
            "impossible de créer " + d.fichier("absent/\\x1B[2J\\xE9") + " : No such file or directory"},
    };
    for (const char* option : {"--pcap", "--trace"}) {
        for (const auto& [fichier, message] : fichiers) {
            const ExecutionCli e
                = vantrelCli({"tcp", locale(ferme.port()), option, fichier, "read-holding", "0000", "1"});
            EXPECT_EQ(e.statut, 2) << e;
            EXPECT_EQ(e.erreurs, "vantrel-cli: " + message + "\n") << option;
        }
    }
}

// A disk that fills up during the run: said once, the run goes on, and the exit status says it.
// A limit on the size of files (with SIGXFSZ ignored: a full disk sends no signal) fills it
// after the first kilobyte, once the link is open and the probe has passed.
TEST(CliPcapFichier, AWriteThatFailsIsSaidOnceAndTheRunExitsWithOne)
{
    const auto esclave = Esclave::vantrel({"--tcp", "0", "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const DossierTemporaire d;
    const std::string fichier = d.fichier("f.pcap");
    const Execution e = executer({"/bin/sh", "-c", "trap '' XFSZ; ulimit -f 2; exec \"$0\" \"$@\"", VANTREL_CLI, "tcp",
        locale(esclave->portTCP()), "--pcap", fichier, "--count", "30", "read-holding", "0000", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.erreurs, "vantrel-cli: écriture impossible dans " + fichier + " : File too large\n");
    const ExecutionCli sortie{e};
    EXPECT_EQ(sortie.lignesSansCompteurs().size(), 30u) << e;
    EXPECT_EQ(lireCompteurs(sortie.compteurs()).erreurs, 0) << e;
}

} // namespace
