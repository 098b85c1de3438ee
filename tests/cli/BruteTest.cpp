// raw and the timing of an RTU line, end to end. raw against vantrel-slave and pymodbus (an
// independent peer) on tcp, rtu and rtutcp, a broadcast included; then against pseudo-terminal
// peers of the test's own: a user-defined code answered with lengths its request does not tell,
// in bursts with gaps shorter than the silence (also the silence an adapter's latency_timer
// sets, from a fake sysfs), cut where a longer gap falls; a public code in bursts, which ends by
// its length; bytes left on the line before the request; an answer faster than the line could
// carry the request; a device that never falls silent.
#include "cli/ports/Arborescence.h"
#include "tests/cli/Programme.h"
#include "tests/cli/ports/FausseArborescence.h"
#include "tests/support/PairHostile.h"
#include "tests/support/Pairs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace vantrel::e2e;
using namespace vantrel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

// "41 00 01 02": the line raw writes for these bytes.
std::string ligne(const std::string& pdu)
{
    std::string texte = "Réponse :";
    for (const char c : pdu) {
        char octet[4];
        std::snprintf(octet, sizeof octet, " %02X", static_cast<unsigned>(static_cast<uint8_t>(c)));
        texte += octet;
    }
    return texte;
}

// 41 followed by n bytes 00, 01, 02...: a user-defined code's answer.
std::string pduUtilisateur(int n)
{
    std::string pdu("\x41", 1);
    for (int i = 0; i < n; ++i)
        pdu.push_back(static_cast<char>(i));
    return pdu;
}

// The frame cut into pieces of `taille` bytes (the last one what is left), `ecartMs` apart.
std::vector<EnvoiHostile> enRafales(const std::string& trame, size_t taille, int ecartMs)
{
    std::vector<EnvoiHostile> envois;
    for (size_t i = 0; i < trame.size(); i += taille)
        envois.push_back({trame.substr(i, taille), i == 0 ? 0 : ecartMs});
    return envois;
}

uint8_t fonction(const std::string& requete)
{
    return requete.size() > 1 ? static_cast<uint8_t>(requete[1]) : 0;
}

// A fake sysfs in which this pseudo-terminal is a USB adapter's ttyUSB0, with this latency_timer
// (none: a driver without one); vantrel-cli run with it in front of every system path.
class AdaptateurFictif {
public:
    AdaptateurFictif(const std::string& peripherique, std::optional<int> latenceMs)
    {
        struct stat s {};
        if (::stat(peripherique.c_str(), &s) != 0)
            ADD_FAILURE() << peripherique;
        const std::string adaptateur = "/sys/devices/usb1/1-1/1-1:1.0/ttyUSB0";
        if (latenceMs)
            t_.fichier(adaptateur + "/latency_timer", std::to_string(*latenceMs) + "\n");
        t_.lienVers(adaptateur + "/tty/ttyUSB0/device", adaptateur);
        t_.lienVers("/sys/dev/char/" + std::to_string(major(s.st_rdev)) + ":" + std::to_string(minor(s.st_rdev)),
            adaptateur + "/tty/ttyUSB0");
    }

    ExecutionCli cli(const std::vector<std::string>& arguments, std::chrono::milliseconds limite = 30s) const
    {
        std::vector<std::string> argv{
            "/usr/bin/env", std::string(vantrel::cli::ports::kVariableRacine) + "=" + t_.racine().prefixe, VANTREL_CLI};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return {executer(argv, limite)};
    }

private:
    FausseArborescence t_;
};

ExecutionCli surRtu(const PairHostileRtu& pair, const std::vector<std::string>& arguments,
    const AdaptateurFictif* adaptateur = nullptr)
{
    const std::vector<std::string> tout = avec({"rtu", pair.chemin()}, arguments);
    return adaptateur ? adaptateur->cli(tout) : vantrelCli(tout);
}

// ---------------------------------------------------------------------------------------------
// Against the simulators.

struct CasSimulateur {
    const char* nom;
    Simulateur simulateur;
    Liaison liaison;
    std::vector<std::string> arguments;
    std::vector<std::string> lignes;
    int statut;
};

void PrintTo(const CasSimulateur& c, std::ostream* os)
{
    *os << c.nom;
}

class BruteSimulateurs : public testing::TestWithParam<CasSimulateur> {};

TEST_P(BruteSimulateurs, AnswersAreTheirPduAndExceptionsAreSaid)
{
    const CasSimulateur& c = GetParam();
    const Banc banc(c.simulateur, c.liaison);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e = banc.cli(avec({"--timeout", "2000"}, c.arguments));
    EXPECT_EQ(e.statut, c.statut) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), c.lignes) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).questions, static_cast<long>(c.lignes.size())) << e;
    EXPECT_THAT(e.erreurs, Not(HasSubstr("vantrel-cli:"))) << e;
}

// vantrel-slave's 0x41 gives back as many bytes as its first data byte asks, which on RTU ends at
// the silence; pymodbus answers no code of its own (exception 01) and reads 03 as any master's.
const std::vector<std::string> RequetesVantrel{"raw", "4103", "raw", "0300100002", "raw", "03FF020001", "raw", "4100"};
const std::vector<std::string> RequetesPymodbus{"raw", "0300100002", "raw", "4103", "raw", "2B0E0400"};

INSTANTIATE_TEST_SUITE_P(Table, BruteSimulateurs,
    testing::Values(CasSimulateur{"VantrelSlaveTcp", Simulateur::Vantrel, Liaison::Tcp, RequetesVantrel,
                        {"Réponse : 41 00 01 02", "Réponse : 03 04 00 10 00 11", "0x0003 (0x02) Illegal Data Address",
                            "Réponse : 41"},
                        1},
        CasSimulateur{"VantrelSlaveRtu", Simulateur::Vantrel, Liaison::Rtu, RequetesVantrel,
            {"Réponse : 41 00 01 02", "Réponse : 03 04 00 10 00 11", "(0x02) Illegal Data Address", "Réponse : 41"}, 1},
        CasSimulateur{"PymodbusTcp", Simulateur::Pymodbus, Liaison::Tcp, RequetesPymodbus,
            {"Réponse : 03 04 00 10 00 11", "0x0002 (0x01) Illegal Function",
                ligne(std::string("\x2B\x0E\x04\x83\x00\x00\x01\x00\x07", 9) + "Vantrel")},
            1},
        CasSimulateur{"PymodbusRtu", Simulateur::Pymodbus, Liaison::Rtu, RequetesPymodbus,
            {"Réponse : 03 04 00 10 00 11", "(0x01) Illegal Function",
                ligne(std::string("\x2B\x0E\x04\x83\x00\x00\x01\x00\x07", 9) + "Vantrel")},
            1},
        CasSimulateur{"PymodbusPublicCodesOnly", Simulateur::Pymodbus, Liaison::Rtu,
            {"raw", "0600200007", "raw", "0300200001"}, {"Réponse : 06 00 20 00 07", "Réponse : 03 02 00 07"}, 0}),
    [](const auto& info) { return std::string(info.param.nom); });

// The records of a program: the PDU in hex digits, the outcome and the exception as data.
TEST(BruteSimulateurs, JsonAndCsvGiveThePdu)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli json = banc.cli({"--json", "raw", "4102", "raw", "03FF020001"});
    EXPECT_EQ(json.statut, 1) << json;
    const std::vector<std::string> lignes = json.lignes();
    ASSERT_EQ(lignes.size(), 2u) << json;
    EXPECT_THAT(lignes[0], HasSubstr(R"("function":65,"request":"raw","address":null,"values":null,)")) << lignes[0];
    EXPECT_THAT(lignes[0], HasSubstr(R"("outcome":"read","exception":null,"error":null,"pdu":"410001"})")) << lignes[0];
    EXPECT_THAT(lignes[1], HasSubstr(R"("function":3,"request":"raw",)")) << lignes[1];
    EXPECT_THAT(lignes[1],
        HasSubstr(R"("outcome":"exception","exception":2,"error":"0x0002 (0x02) Illegal Data Address","pdu":"8302"})"))
        << lignes[1];
    const ExecutionCli csv = banc.cli({"--csv", "raw", "4102"});
    EXPECT_EQ(csv.statut, 0) << csv;
    ASSERT_EQ(csv.lignes().size(), 2u) << csv;
    EXPECT_TRUE(std::regex_match(csv.lignes()[1], std::regex(R"([^,]+,01,0x0001,65,,410001,\d+,)"))) << csv;
}

// RTU over TCP: the silence over a gateway, against vantrel-slave behind socat and pymodbus' own
// RTU framer on a socket. Neither has a line behind it: with --baud, which says the gateway's
// line runs at 9600, the answer comes sooner than that line could carry the request.
TEST(BruteRtuTcp, EndsAtTheSilenceOrByItsLengthThroughAGateway)
{
    PontRtuTcp pont;
    ASSERT_TRUE(pont.pret()) << pont.journal();
    const auto esclave = Esclave::vantrel({"--rtu", pont.serie(), "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const std::string passerelle = "127.0.0.1:" + std::to_string(pont.port());
    const ExecutionCli e = vantrelCli({"rtutcp", passerelle, "--silence", "50", "raw", "4104", "raw", "0300100001"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"Réponse : 41 00 01 02 03", "Réponse : 03 02 00 10"}))
        << e;
    EXPECT_EQ(e.erreurs, "") << e;

    const auto pymodbus = Esclave::pymodbus({"--rtu-tcp", "0"});
    ASSERT_TRUE(pymodbus->pret()) << pymodbus->rapport();
    const std::string lien = "127.0.0.1:" + std::to_string(pymodbus->portTCP());
    const ExecutionCli p = vantrelCli({"rtutcp", lien, "raw", "0400050002"});
    EXPECT_EQ(p.statut, 0) << p;
    EXPECT_EQ(p.lignesSansCompteurs(), std::vector<std::string>{"Réponse : 04 04 10 05 10 06"}) << p;
    EXPECT_EQ(p.erreurs, "") << p;
    const ExecutionCli baud = vantrelCli({"rtutcp", lien, "--baud", "9600", "raw", "0400050002"});
    EXPECT_EQ(baud.statut, 0) << baud;
    EXPECT_THAT(baud.erreurs,
        testing::MatchesRegex("vantrel-cli: Réponse entendue [0-9]+ µs après l'envoi, avant que les 8 octets de la "
                              "requête aient pu passer à 9600 bauds \\(9167 µs\\) : .*\n"))
        << baud;
}

// To unit 00 on RTU, raw is a broadcast as any write: nothing awaited, and the slave did it.
TEST(BruteSimulateurs, ABroadcastAwaitsNothingAndReachesTheSlave)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Rtu);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli diffusion = banc.cli({"--unit", "00", "raw", "0600200007"});
    EXPECT_EQ(diffusion.statut, 0) << diffusion;
    EXPECT_EQ(diffusion.lignesSansCompteurs(), std::vector<std::string>{}) << diffusion;
    const ExecutionCli lu = banc.cli({"read-holding", "0020", "1"});
    EXPECT_EQ(lu.lignesSansCompteurs(), std::vector<std::string>{"(0x0020) - 0x0007"}) << lu;
}

// ---------------------------------------------------------------------------------------------
// Against peers of the test's own on a pseudo-terminal.

// Each answer to 0x41 takes a length of the peer's choosing, whatever the request asked: only
// the silence after it tells where it ends; one longer than an RTU frame is none.
TEST(BruteRtu, AUserDefinedCodesAnswerOfAnyLengthEndsAtTheSilence)
{
    const int longueurs[] = {3, 0, 200, 300};
    PairHostileRtu pair([&](const std::string& q, int rang) {
        if (fonction(q) != 0x41 || rang > 3)
            return std::vector<EnvoiHostile>{};
        return std::vector<EnvoiHostile>{{TrameRtu(0x01, pduUtilisateur(longueurs[rang]))}};
    });
    const ExecutionCli e
        = surRtu(pair, {"--baud", "115200", "raw", "4101", "raw", "4101", "raw", "4101", "raw", "4101"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(),
        (std::vector<std::string>{ligne(pduUtilisateur(3)), ligne(pduUtilisateur(0)), ligne(pduUtilisateur(200)),
            "Réponse mal formée : la réponse dépasse les 256 octets d'une trame RTU"}))
        << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 1) << e;
}

// The answer in pieces 30 ms apart, as an adapter hands them over, is one answer when the silence
// is longer; a gap longer than the silence ends it there, and what comes after belongs to no
// exchange.
TEST(BruteRtu, BurstsWithGapsShorterThanTheSilenceAreOneAnswer)
{
    const std::string trame = TrameRtu(0x01, pduUtilisateur(12));
    PairHostileRtu pair([&](const std::string& q, int rang) {
        if (fonction(q) != 0x41)
            return std::vector<EnvoiHostile>{};
        // The second run's first answer has a pause of 400 ms in it.
        if (rang == 1)
            return std::vector<EnvoiHostile>{{trame.substr(0, 6)}, {trame.substr(6), 400}};
        return enRafales(trame, 4, 30);
    });
    const ExecutionCli entiere = surRtu(pair, {"--baud", "115200", "--silence", "300", "--timeout", "3000", "raw", "410C"});
    EXPECT_EQ(entiere.statut, 0) << entiere;
    EXPECT_EQ(entiere.lignesSansCompteurs(), std::vector<std::string>{ligne(pduUtilisateur(12))}) << entiere;
    EXPECT_EQ(entiere.erreurs, "") << entiere;

    // Rounds a second apart: the rest of the cut answer comes between them.
    const ExecutionCli coupee = surRtu(pair,
        {"--baud", "115200", "--silence", "50", "--timeout", "900", "--cycle", "1000", "--count", "2", "raw", "410C"});
    EXPECT_EQ(coupee.statut, 1) << coupee;
    EXPECT_EQ(coupee.lignesSansCompteurs(), (std::vector<std::string>{"Erreur CRC", ligne(pduUtilisateur(12))}))
        << coupee;
    EXPECT_THAT(coupee.erreurs, HasSubstr("Octets hors échange ignorés : " + std::to_string(trame.size() - 6)))
        << coupee;
}

// Without --silence, an adapter's latency_timer (200 ms here, from a fake sysfs) sets it: gaps of
// 60 ms do not cut the answer, where the 2 ms of a line without one would; and the timeout's line
// names the latency_timer.
TEST(BruteRtu, TheAdaptersLatencyTimerSetsTheDefaultSilence)
{
    const std::string trame = TrameRtu(0x01, pduUtilisateur(8));
    PairHostileRtu pair([&](const std::string& q, int) {
        if (fonction(q) != 0x41)
            return std::vector<EnvoiHostile>{};
        return enRafales(trame, 4, 60);
    });
    const std::vector<std::string> arguments{
        "--baud", "115200", "--timeout", "1500", "raw", "4108", "read-holding", "0010", "1"};
    const AdaptateurFictif adaptateur(pair.chemin(), 200);
    const ExecutionCli lente = surRtu(pair, arguments, &adaptateur);
    EXPECT_EQ(lente.statut, 1) << lente;
    EXPECT_EQ(lente.lignesSansCompteurs(),
        (std::vector<std::string>{ligne(pduUtilisateur(8)), "Erreur Timeout ; latency_timer 200 ms : voir vantrel-cli ports"}))
        << lente;

    const ExecutionCli sans = surRtu(pair, {"--baud", "115200", "--timeout", "1500", "raw", "4108"});
    EXPECT_EQ(sans.statut, 1) << sans;
    EXPECT_EQ(sans.lignesSansCompteurs(), std::vector<std::string>{"Erreur CRC"}) << sans;
}

// A public code sent raw ends by its length however its bytes are batched: with a silence far
// longer than the response timeout, waiting for it would time out.
TEST(BruteRtu, APublicCodeInBurstsEndsByItsLengthNotAtASilence)
{
    const std::string identification
        = std::string("\x2B\x0E\x01\x01\x00\x00\x02\x00\x03", 9) + "ABC" + std::string("\x01\x01", 2) + "X";
    PairHostileRtu pair([&](const std::string& q, int) {
        if (fonction(q) == 0x03)
            return enRafales(TrameRtu(0x01, PduLecture(AdresseDe(q, false), QuantiteDe(q, false))), 3, 30);
        if (fonction(q) == 0x2B)
            return enRafales(TrameRtu(0x01, identification), 5, 30);
        return std::vector<EnvoiHostile>{};
    });
    const ExecutionCli e = surRtu(pair,
        {"--baud", "115200", "--silence", "5000", "--timeout", "2000", "raw", "0300100002", "raw", "2B0E0100"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"Réponse : 03 04 00 10 00 11", ligne(identification)}))
        << e;
}

// Bytes a device left on the line before the run start like the answer: kept, they would run
// into it and make one frame whose CRC fails.
TEST(BruteRtu, BytesLeftOnTheLineBeforeTheRequestAreNotPartOfItsAnswer)
{
    PairHostileRtu pair([](const std::string& q, int) {
        if (fonction(q) != 0x41)
            return std::vector<EnvoiHostile>{};
        return std::vector<EnvoiHostile>{{TrameRtu(0x01, std::string("\x41\xAA\xBB", 3))}};
    });
    pair.ecrire(std::string("\x01\x41\x00\x01", 4));
    std::this_thread::sleep_for(50ms);
    const ExecutionCli e = surRtu(pair, {"--baud", "115200", "--silence", "50", "raw", "4102"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), std::vector<std::string>{"Réponse : 41 AA BB"}) << e;
    EXPECT_EQ(e.erreurs, "vantrel-cli: Octets en attente à l'ouverture ignorés : 4\n") << e;
}

// At 300 baud a read request takes 267 ms on the line: an answer at once means the line is not
// what --baud says (or an echo, another master). Said once on the error output, each time in the
// trace, not counted; not for an answer that takes its time, nor on a pseudo-terminal, which has
// no line speed.
TEST(BruteRtu, AnAnswerFasterThanTheLineCouldCarryTheRequestIsSaid)
{
    std::atomic<int> attenteMs{0};
    PairHostileRtu pair([&](const std::string& q, int) {
        return std::vector<EnvoiHostile>{
            {TrameRtu(0x01, PduLecture(AdresseDe(q, false), QuantiteDe(q, false))), attenteMs.load()}};
    });
    const AdaptateurFictif ligneReelle(pair.chemin(), std::nullopt);
    const std::vector<std::string> deux{"--baud", "300", "--timeout", "3000", "--trace", "read-holding", "0010", "1",
        "read-holding", "0011", "1"};
    const ExecutionCli vite = surRtu(pair, deux, &ligneReelle);
    EXPECT_EQ(vite.statut, 0) << vite;
    EXPECT_EQ(vite.lignesSansCompteurs(), (std::vector<std::string>{"(0x0010) - 0x0010", "(0x0011) - 0x0011"})) << vite;
    EXPECT_EQ(lireCompteurs(vite.compteurs()).erreurs, 0) << vite;
    const std::regex note(R"(vantrel-cli: Réponse entendue \d+ µs après l'envoi, avant que les 8 octets de la requête )"
                          R"(aient pu passer à 300 bauds \(266667 µs\) : un écho local, un autre maître ou une autre )"
                          R"(vitesse de ligne \?)");
    const std::vector<std::string> erreurs = Execution{0, vite.erreurs, ""}.lignes();
    EXPECT_EQ(std::count_if(erreurs.begin(), erreurs.end(), [&](const std::string& l) { return std::regex_match(l, note); }),
        1)
        << vite;
    EXPECT_EQ(std::count_if(erreurs.begin(), erreurs.end(),
                  [](const std::string& l) { return l.find(" == Réponse entendue ") != std::string::npos; }),
        2)
        << vite;

    const ExecutionCli pty = surRtu(pair, deux);
    EXPECT_EQ(pty.statut, 0) << pty;
    EXPECT_THAT(pty.erreurs, Not(HasSubstr("Réponse entendue"))) << pty;

    attenteMs = 350;
    const ExecutionCli lent = surRtu(pair, {"--baud", "300", "--timeout", "3000", "read-holding", "0010", "1"}, &ligneReelle);
    EXPECT_EQ(lent.statut, 0) << lent;
    EXPECT_EQ(lent.erreurs, "") << lent;
}

// A device that sends a byte every 20 ms never falls silent for 100 ms: the response timeout ends
// the exchange.
TEST(BruteRtu, ADeviceThatNeverFallsSilentEndsInTheTimeout)
{
    PairHostileRtu pair([](const std::string& q, int) {
        std::vector<EnvoiHostile> envois;
        if (fonction(q) != 0x41)
            return envois;
        envois.push_back({std::string("\x01\x41", 2)});
        for (int i = 0; i < 50; ++i)
            envois.push_back({std::string(1, static_cast<char>(i)), 20});
        return envois;
    });
    const ExecutionCli e = surRtu(pair, {"--baud", "115200", "--silence", "100", "--timeout", "500", "raw", "4101"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), std::vector<std::string>{"Erreur Timeout"}) << e;
}

} // namespace
