// vantrel-cli over the links beyond plain Modbus/TCP and a serial line: RTU frames over TCP (a
// serial-to-Ethernet gateway), Modbus/TCP inside TLS with certificates made for the test, and
// RTU through a two-wire adapter that hands each request back. Against vantrel-slave behind
// socat and against pymodbus' own servers; every peer a test starts is stopped when it ends.
#include "tests/cli/Programme.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Pairs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace vantrel::e2e;

namespace {

std::string locale(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// ---------------------------------------------------------------------------------------------
// rtutcp

TEST(CliRtuTcp, ReachesASlavesSerialFaceThroughABridge)
{
    PontRtuTcp pont;
    ASSERT_TRUE(pont.pret()) << pont.journal();
    const auto esclave = Esclave::vantrel({"--rtu", pont.serie(), "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    // The serial page's lines: an exception without a transaction number, the timeout alone.
    const ExecutionCli e = vantrelCli(avec({"rtutcp", locale(pont.port()), "--timeout", "300"},
        avec(CinqRequetes, {"read-holding", "FF02", "1", "read-holding", "FF00", "1", "read-holding", "0001", "1"})));
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(),
        avec(LignesCinqRequetes, {"(0x02) Illegal Data Address", "Erreur Timeout", "(0x0001) - 0x0001"}))
        << e;
    const Compteurs c = lireCompteurs(e.compteurs());
    EXPECT_EQ(c.questions, 9) << e.compteurs();
    EXPECT_EQ(c.erreurs, 2) << e.compteurs();
}

TEST(CliRtuTcp, PymodbusRtuFramerOverTcp)
{
    const auto esclave = Esclave::pymodbus({"--rtu-tcp", "0"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const ExecutionCli e = vantrelCli(avec({"rtutcp", locale(esclave->portTCP())}, CinqRequetes));
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), LignesCinqRequetes) << e;
    EXPECT_EQ(e.erreurs, "");
    // It answers unit 1 only, as a slave on a bus does.
    const ExecutionCli autre = vantrelCli(
        {"rtutcp", locale(esclave->portTCP()), "--unit", "02", "--timeout", "300", "read-input", "0000", "1"});
    EXPECT_EQ(autre.statut, 1) << autre;
    EXPECT_EQ(autre.lignesSansCompteurs(), std::vector<std::string>{"Erreur Timeout"}) << autre;
}

// As on a serial line: a scan asks the units one at a time, from 01 to F7 at most; a broadcast
// goes out, awaits nothing, and reaches the slave.
TEST(CliRtuTcp, ScansAndBroadcastsAsOnASerialLine)
{
    {
        PontRtuTcp pont;
        ASSERT_TRUE(pont.pret()) << pont.journal();
        const auto esclave = Esclave::vantrel({"--rtu", pont.serie(), "--quiet", "--units", "0x11,0x13"});
        ASSERT_TRUE(esclave->pret()) << esclave->rapport();
        const ExecutionCli e = vantrelCli({"rtutcp", locale(pont.port()), "scan", "10-14"});
        EXPECT_EQ(e.statut, 0) << e;
        EXPECT_EQ(e.lignes(),
            (std::vector<std::string>{
                "Esclave 0x11 : (0x0000) - 0x0000", "Esclave 0x13 : (0x0000) - 0x0000", "Esclaves trouvés: 2"}))
            << e;
    }
    const ExecutionCli large = vantrelCli({"rtutcp", "127.0.0.1", "scan", "00-10"});
    EXPECT_EQ(large.statut, 2) << large;
    EXPECT_THAT(large.erreurs, testing::HasSubstr("de 01 à F7")) << large;

    PontRtuTcp pont;
    ASSERT_TRUE(pont.pret()) << pont.journal();
    const auto esclave = Esclave::vantrel({"--rtu", pont.serie()});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const ExecutionCli e = vantrelCli(
        {"rtutcp", locale(pont.port()), "--unit", "00", "--timeout", "0", "write-single", "0020", "0007"}, 10s);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_THAT(e.lignes(), testing::ElementsAre(testing::StartsWith("Questions: 1     Erreurs: 0     Latence p50: -")))
        << e;
    const std::string ecriture = "unit 0 fc 06 addr 0x0020 value 0x0007";
    EXPECT_TRUE(esclave->attendre([&] { return esclave->journal().find(ecriture) != std::string::npos; }, 5s))
        << esclave->rapport();
}

// ---------------------------------------------------------------------------------------------
// tls

class CliTls : public SuiteTls {
protected:
    // The test's authority and a client certificate from it.
    static std::vector<std::string> chaine()
    {
        return {"--ca", pki("ca.pem"), "--cert", pki("client.pem"), "--key", pki("client.key")};
    }
    // vantrel-slave, logging each request it gets, behind socat's TLS listener with this
    // server certificate, requiring a client certificate from the test's authority.
    void passerelle(const std::string& certificat, bool exigeClient = true)
    {
        esclave_ = Esclave::vantrel({"--tcp", "0"});
        ASSERT_TRUE(esclave_->pret()) << esclave_->rapport();
        passerelle_ = std::make_unique<PasserelleTls>(
            esclave_->portTCP(), pki(certificat + ".pem"), pki(certificat + ".key"), exigeClient ? pki("ca.pem") : "");
        ASSERT_TRUE(passerelle_->pret()) << passerelle_->journal();
    }
    // What the simulator was asked, from its log.
    int requetesRecues() const
    {
        int n = 0;
        for (const std::string& ligne : Execution{0, esclave_->journal(), ""}.lignes())
            n += ligne.find(" fc ") != std::string::npos;
        return n;
    }

    std::unique_ptr<Esclave> esclave_;
    std::unique_ptr<PasserelleTls> passerelle_;
};

// Each request reaches the simulator once: a request sent as an answer is read goes out with
// the TLS socket's own flush, once the read is over.
TEST_F(CliTls, AGoodChainReadsAndWritesThroughSocatInFrontOfTheSimulator)
{
    passerelle("serveur");
    const ExecutionCli e
        = vantrelCli(avec(avec({"tls", locale(passerelle_->port()), "--count", "10"}, chaine()), CinqRequetes));
    EXPECT_EQ(e.statut, 0) << e << passerelle_->journal();
    std::vector<std::string> lignes;
    for (int tour = 0; tour < 10; ++tour)
        lignes = avec(lignes, LignesCinqRequetes);
    EXPECT_EQ(e.lignesSansCompteurs(), lignes) << e;
    EXPECT_EQ(e.erreurs, "");
    EXPECT_EQ(requetesRecues(), 60) << esclave_->journal();
}

TEST_F(CliTls, AGoodChainReadsAndWritesWithPymodbusTlsServer)
{
    const auto esclave = Esclave::pymodbus(
        {"--tls", "0", "--cert", pki("serveur.pem"), "--key", pki("serveur.key"), "--ca", pki("ca.pem")});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const ExecutionCli e = vantrelCli(avec(avec({"tls", locale(esclave->portTCP())}, chaine()), CinqRequetes));
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), LignesCinqRequetes) << e;
    EXPECT_EQ(e.erreurs, "");
    // JSON Lines name the transaction, as over tcp.
    const ExecutionCli json
        = vantrelCli(avec(avec({"tls", locale(esclave->portTCP()), "--json"}, chaine()), {"read-coils", "0000", "2"}));
    EXPECT_EQ(json.statut, 0) << json;
    EXPECT_THAT(json.sortie,
        testing::HasSubstr(
            "\"link\":\"" + locale(esclave->portTCP()) + "\",\"unit\":\"01\",\"transaction\":\"0x0001\""))
        << json;
}

// A refused server: exit 2, one line naming the link and the reason, nothing on the output,
// no Modbus byte sent (the trace, on the error output, has no line) and none received by the
// simulator behind the TLS endpoint.
struct RefusTls {
    const char* nom;
    const char* certificatServeur;
    std::vector<std::string> options;
    std::string raison;
};

void PrintTo(const RefusTls& c, std::ostream* os)
{
    *os << c.nom;
}

class CliTlsRefus : public CliTls, public testing::WithParamInterface<RefusTls> {};

TEST_P(CliTlsRefus, ExitsWithTwoAndItsReasonAndSendsNothing)
{
    const RefusTls& c = GetParam();
    passerelle(c.certificatServeur);
    const std::string adresse = locale(passerelle_->port());
    std::vector<std::string> arguments{"tls", adresse, "--trace"};
    for (const std::string& o : c.options)
        arguments.push_back(o.rfind("PKI/", 0) == 0 ? pki(o.substr(4)) : o);
    const ExecutionCli e = vantrelCli(avec(arguments, {"read-holding", "0000", "1"}));
    std::string raison = c.raison;
    if (const size_t at = raison.find("PKI/ca.pem"); at != std::string::npos)
        raison.replace(at, 10, pki("ca.pem"));
    EXPECT_EQ(e.statut, 2) << e;
    EXPECT_EQ(e.erreurs, "vantrel-cli: connexion impossible à " + adresse + " : " + raison + "\n");
    EXPECT_EQ(e.sortie, "");
    EXPECT_EQ(requetesRecues(), 0) << esclave_->journal();
}

const std::vector<std::string> AvecClient{"--ca", "PKI/ca.pem", "--cert", "PKI/client.pem", "--key", "PKI/client.key"};

INSTANTIATE_TEST_SUITE_P(Table, CliTlsRefus,
    testing::Values(RefusTls{"UnknownAuthority", "etranger", AvecClient,
                        "autorité de certification inconnue : le certificat du serveur ne mène à aucune autorité de "
                        "PKI/ca.pem"},
        RefusTls{
            "CertificateWithoutTheAddress", "mal-nomme", AvecClient, "le certificat du serveur ne nomme pas 127.0.0.1"},
        RefusTls{"ServerNameNotInTheCertificate", "serveur", avec(AvecClient, {"--server-name", "autre.test"}),
            "le certificat du serveur ne nomme pas autre.test"},
        RefusTls{"Expired", "expire", AvecClient, "certificat du serveur expiré le 2021-01-01T00:00:00Z"},
        RefusTls{
            "ClientCertificateMissing", "serveur", {"--ca", "PKI/ca.pem"}, "le serveur exige un certificat client"}),
    [](const auto& info) { return std::string(info.param.nom); });

// A host typed as a name is the name the certificate must carry, not the address it is looked up
// to: the test's server certificate names 127.0.0.1, ::1 and esclave.test, not localhost.
TEST_F(CliTls, AHostNameIsTheNameTheCertificateMustCarry)
{
    passerelle("serveur");
    const std::string nom = "localhost:" + std::to_string(passerelle_->port());
    const ExecutionCli refus = vantrelCli(avec(avec({"tls", nom}, chaine()), {"read-holding", "0010", "1"}));
    EXPECT_EQ(refus.statut, 2) << refus;
    EXPECT_EQ(refus.erreurs,
        "vantrel-cli: connexion impossible à " + nom + " : le certificat du serveur ne nomme pas localhost\n");
    EXPECT_EQ(requetesRecues(), 0) << esclave_->journal();

    const ExecutionCli e = vantrelCli(
        avec(avec({"tls", nom, "--server-name", "esclave.test"}, chaine()), {"read-holding", "0010", "1"}));
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), std::vector<std::string>{"(0x0010) - 0x0010"}) << e;
}

// pymodbus (Python's ssl) hangs up on a client without a certificate, without a word.
TEST_F(CliTls, PymodbusWithoutAClientCertificate)
{
    const auto esclave = Esclave::pymodbus(
        {"--tls", "0", "--cert", pki("serveur.pem"), "--key", pki("serveur.key"), "--ca", pki("ca.pem")});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const std::string adresse = locale(esclave->portTCP());
    const ExecutionCli e = vantrelCli({"tls", adresse, "--ca", pki("ca.pem"), "--trace", "read-holding", "0000", "1"});
    EXPECT_EQ(e.statut, 2) << e;
    EXPECT_EQ(e.erreurs,
        "vantrel-cli: connexion impossible à " + adresse
            + " : le serveur ferme la connexion après la poignée de main : il exige sans doute un certificat client\n");
}

// The simulator itself, plain Modbus/TCP: it gets the handshake, which it cannot take for a
// request, and nothing else.
TEST_F(CliTls, APlainModbusTcpServerIsNamedAsNotSpeakingTls)
{
    esclave_ = Esclave::vantrel({"--tcp", "0"});
    ASSERT_TRUE(esclave_->pret()) << esclave_->rapport();
    const std::string adresse = locale(esclave_->portTCP());
    const ExecutionCli e = vantrelCli(avec({"tls", adresse, "--trace"}, avec(chaine(), {"read-holding", "0000", "1"})));
    EXPECT_EQ(e.statut, 2) << e;
    EXPECT_THAT(e.erreurs,
        testing::StartsWith("vantrel-cli: connexion impossible à " + adresse + " : le serveur ne parle pas TLS : "));
    EXPECT_EQ(std::count(e.erreurs.begin(), e.erreurs.end(), '\n'), 1) << e;
    EXPECT_EQ(requetesRecues(), 0) << esclave_->journal();
}

TEST_F(CliTls, InsecureReadsFromAnUnknownServerAndSaysSoAtEachStart)
{
    passerelle("etranger");
    const std::vector<std::string> arguments{"tls", locale(passerelle_->port()), "--insecure", "--cert",
        pki("client.pem"), "--key", pki("client.key"), "read-holding", "0010", "2"};
    const std::string avertissement = "vantrel-cli: attention : --insecure, le serveur n'est pas vérifié (ni son "
                                      "autorité, ni son nom, ni ses dates) : la liaison est chiffrée, mais n'importe "
                                      "qui peut se faire passer pour lui\n";
    for (int fois = 0; fois < 2; ++fois) {
        const ExecutionCli e = vantrelCli(arguments);
        EXPECT_EQ(e.statut, 0) << e;
        EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"(0x0010) - 0x0010", "(0x0011) - 0x0011"})) << e;
        EXPECT_EQ(e.erreurs, avertissement);
    }
}

// Said before any connection: the port refuses every connection, which would be said instead.
TEST_F(CliTls, AFileThatCannotServeIsSaidBeforeAnyConnection)
{
    const PortFerme ferme;
    const std::string absent = pki("absent.pem");
    const ExecutionCli e = vantrelCli({"tls", locale(ferme.port()), "--ca", absent, "read-holding", "0000", "1"});
    EXPECT_EQ(e.statut, 2) << e;
    EXPECT_EQ(e.erreurs, "vantrel-cli: impossible de lire " + absent + " : No such file or directory\n");
    const ExecutionCli sansCle
        = vantrelCli({"tls", locale(ferme.port()), "--cert", pki("client.pem"), "read-holding", "0000", "1"});
    EXPECT_EQ(sansCle.statut, 2) << sansCle;
    EXPECT_EQ(sansCle.erreurs, "vantrel-cli: un certificat client sans sa clé privée\n");
}

// ---------------------------------------------------------------------------------------------
// --echo

// The same on a Modbus ASCII line, whose adapter hands the characters back: one that does not
// echo is told from one that echoes wrong by the characters of the answer.
TEST(CliEcho, TheEchoOfATwoWireAdapterIsDroppedOrItsFaultSaid)
{
    // A write single's answer is its request again: taken for the echo, the exchange then
    // waits for an answer and ends in its timeout.
    std::vector<std::string> absent(6, "Écho local absent");
    absent[0] = "Erreur Timeout";
    const std::vector<std::string> different(6, "Écho local différent");
    const struct {
        const char* nom;
        Echo mode;
        std::vector<std::string> lignes;
        int statut;
        const char* timeout = "300";
    } cas[] = {
        {"exact", Echo::Exact, LignesCinqRequetes, 0},
        {"in two pieces", Echo::EnDeux, LignesCinqRequetes, 0},
        // The slave's answer still comes, and is dropped; the exchange ends at its timeout.
        {"a wrong byte", Echo::Faux, different, 1},
        // Without a timeout to end it, the exchange ends at once.
        {"a wrong byte, no timeout", Echo::Faux, different, 1, "0"},
        {"none", Echo::Aucun, absent, 1},
    };
    for (const auto& c : cas) {
        for (const bool ascii : {false, true}) {
            SCOPED_TRACE(std::string(c.nom) + (ascii ? ", ascii" : ", rtu"));
            RelaisEcho relais(c.mode, ascii);
            const auto esclave = Esclave::vantrel({ascii ? "--ascii" : "--rtu", relais.esclave(), "--quiet"});
            ASSERT_TRUE(esclave->pret()) << esclave->rapport();
            const ExecutionCli e = vantrelCli(
                avec({ascii ? "ascii" : "rtu", relais.maitre(), "--echo", "--timeout", c.timeout}, CinqRequetes), 20s);
            EXPECT_EQ(e.statut, c.statut) << e;
            EXPECT_EQ(e.lignesSansCompteurs(), c.lignes) << e;
            const Compteurs n = lireCompteurs(e.compteurs());
            EXPECT_EQ(n.questions, 6) << e.compteurs();
            EXPECT_EQ(n.erreurs, c.statut == 0 ? 0 : 6) << e.compteurs();
            EXPECT_EQ(relais.requetes(), 6);
        }
    }
}

// A broadcast awaits its echo before its turnaround (the slave has it once the echo is back); an
// echo missing or wrong is said as for a request. In a scan, an echo at fault is the line's, said
// for each unit, none of them found. On an RTU line and on an ASCII one.
TEST(CliEcho, ABroadcastAwaitsItsEchoAndAScanSaysItsFault)
{
    const struct {
        const char* nom;
        Echo mode;
        std::vector<std::string> lignes;
        int statut;
    } cas[] = {
        {"exact", Echo::Exact, {}, 0},
        {"a wrong byte", Echo::Faux, {"Écho local différent"}, 1},
        {"none", Echo::Aucun, {"Écho local absent"}, 1},
    };
    for (const auto& c : cas) {
        for (const bool ascii : {false, true}) {
            SCOPED_TRACE(std::string(c.nom) + (ascii ? ", ascii" : ", rtu"));
            RelaisEcho relais(c.mode, ascii);
            const auto esclave = Esclave::vantrel({ascii ? "--ascii" : "--rtu", relais.esclave(), "--quiet"});
            ASSERT_TRUE(esclave->pret()) << esclave->rapport();
            const std::vector<std::string> lien{ascii ? "ascii" : "rtu", relais.maitre(), "--echo", "--timeout", "300"};
            const ExecutionCli e = vantrelCli(avec(lien, {"--unit", "00", "write-single", "0020", "0007"}), 20s);
            EXPECT_EQ(e.statut, c.statut) << e;
            EXPECT_EQ(e.lignesSansCompteurs(), c.lignes) << e;
            EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, c.statut) << e;
            if (c.mode == Echo::Exact) {
                const ExecutionCli relue = vantrelCli(avec(lien, {"read-holding", "0020", "1"}), 20s);
                EXPECT_EQ(relue.lignesSansCompteurs(), std::vector<std::string>{"(0x0020) - 0x0007"}) << relue;
            }
            const ExecutionCli scan = vantrelCli(avec(lien, {"scan", "01-02"}), 20s);
            std::vector<std::string> lignes;
            if (c.mode == Echo::Exact)
                lignes = {"Esclave 0x01 : (0x0000) - 0x0000", "Esclaves trouvés: 1"};
            else
                lignes = {"Esclave 0x01 : " + c.lignes[0], "Esclave 0x02 : " + c.lignes[0], "Esclaves trouvés: 0"};
            EXPECT_EQ(scan.statut, c.statut) << scan;
            EXPECT_EQ(scan.lignes(), lignes) << scan;
        }
    }
}

// Over TCP too: a gateway that does not echo.
TEST(CliEcho, RtuTcpWithoutAnEchoSaysItIsAbsent)
{
    const auto esclave = Esclave::pymodbus({"--rtu-tcp", "0"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const ExecutionCli e = vantrelCli(
        {"rtutcp", locale(esclave->portTCP()), "--echo", "--timeout", "300", "--csv", "read-holding", "0010", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    const auto lignes = e.lignes();
    ASSERT_EQ(lignes.size(), 2u) << e;
    EXPECT_THAT(lignes[1], testing::EndsWith(",0x0001,3,0x0010,,,Écho local absent"));
}

} // namespace
