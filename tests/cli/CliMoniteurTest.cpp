// vantrel-cli listen, the bus monitor, as a user runs it: a recorded master-slave exchange fed
// through a pseudo-terminal by the test itself, with the splits and the delays an adapter's
// batching makes, RTU and ASCII; its lines, JSON Lines, trace and capture (read back by tshark);
// Ctrl-C, SIGTERM, --duration and a lost line ending it with the counters; and a real master and
// slave talking over a line whose both directions socat copies to a third one, the monitor's.
// Whatever it hears, not one byte comes back out of its end of the line.
#include "tests/cli/Programme.h"
#include "tests/cli/Tshark.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Octets.h"
#include "tests/support/PairePty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace vantrel::e2e;
using testing::HasSubstr;
using vantrel::test::avecCrc;
using vantrel::test::morceau;
using vantrel::test::Octets;

namespace {

// What the test's own peer writes on the line: after so many milliseconds, these bytes.
struct Envoi {
    int apresMs;
    Octets octets;
};

void jouer(const PairePty& ligne, const std::vector<Envoi>& envois)
{
    for (const Envoi& e : envois) {
        std::this_thread::sleep_for(std::chrono::milliseconds(e.apresMs));
        ligne.ecrire(std::string(e.octets.begin(), e.octets.end()));
    }
}

Octets texte(const std::string& t)
{
    return Octets(t.begin(), t.end());
}

std::string deuxChiffres(int o)
{
    static const char* const chiffres = "0123456789ABCDEF";
    return {chiffres[(o >> 4) & 0xF], chiffres[o & 0xF]};
}

// vantrel-cli listen on a device, its output and its errors apart, once it says it listens.
class Ecoute {
public:
    explicit Ecoute(const std::vector<std::string>& arguments)
        : p_(avecProgramme(arguments), Processus::Sorties::Separees)
    {
        pret_ = p_.attendre([&] { return p_.erreurs().find("sans rien envoyer") != std::string::npos; }, 10s);
    }
    bool pret() const { return pret_; }
    Processus& processus() { return p_; }
    // Ends it with this signal; its status, or nothing when it had to be killed.
    std::optional<int> finir(int signal)
    {
        p_.signaler(signal);
        return p_.attendreFin(10s);
    }
    std::vector<std::string> lignes() const { return Execution{0, p_.journal(), ""}.lignes(); }

private:
    static std::vector<std::string> avecProgramme(const std::vector<std::string>& arguments)
    {
        std::vector<std::string> argv{VANTREL_CLI, "listen"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return argv;
    }
    Processus p_;
    bool pret_ = false;
};

// The lines without the time their events start with: "esclave 0x01, ... : réponse en 812 µs".
std::vector<std::string> sansHeure(const std::vector<std::string>& lignes)
{
    static const std::regex heure(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z )");
    std::vector<std::string> r;
    for (const std::string& l : lignes)
        r.push_back(std::regex_replace(l, heure, ""));
    return r;
}

// Each line matches its pattern, in order, and there are as many.
void verifier(const std::vector<std::string>& lignes, const std::vector<std::string>& formes)
{
    ASSERT_EQ(lignes.size(), formes.size()) << testing::PrintToString(lignes);
    for (size_t i = 0; i < lignes.size(); ++i)
        EXPECT_TRUE(std::regex_match(lignes[i], std::regex(formes[i]))) << lignes[i] << "\n ~ " << formes[i];
}

const Octets R03 = avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x02});
const Octets A03 = avecCrc({0x01, 0x03, 0x04, 0x00, 0x10, 0x00, 0x11});
const Octets R10 = avecCrc({0x01, 0x10, 0x00, 0x30, 0x00, 0x02, 0x04, 0x11, 0x11, 0x22, 0x22});
const Octets A10 = avecCrc({0x01, 0x10, 0x00, 0x30, 0x00, 0x02});
const Octets RFF02 = avecCrc({0x01, 0x03, 0xFF, 0x02, 0x00, 0x01});
const Octets X03 = avecCrc({0x01, 0x83, 0x02});
const Octets B06 = avecCrc({0x00, 0x06, 0x00, 0x20, 0x00, 0x07});
const Octets R01 = avecCrc({0x02, 0x01, 0x00, 0x00, 0x00, 0x0A});
const Octets A01 = avecCrc({0x02, 0x01, 0x02, 0x49, 0x01});
const Octets R03Long = avecCrc({0x01, 0x03, 0x00, 0x00, 0x00, 0x7D});
Octets longue()
{
    Octets o{0x01, 0x03, 0xFA};
    for (int i = 0; i < 250; ++i)
        o.push_back(static_cast<uint8_t>(i / 2));
    return avecCrc(o);
}
const Octets L = longue();

// A recorded exchange, cut as a USB adapter hands it over: the end of a request and the start of
// its answer in one read, frames over several reads with gaps longer than 3.5 characters,
// several frames in one read.
const std::vector<Envoi> Enregistrement{{0, morceau(R03, 0, 5)}, {25, morceau(R03, 5) + morceau(A03, 0, 3)},
    {25, morceau(A03, 3)}, {60, R10 + A10}, {60, RFF02}, {5, X03}, {60, B06}, {60, R01}, {5, morceau(A01, 0, 2)},
    {30, morceau(A01, 2)}, {60, R03Long}, {5, morceau(L, 0, 100)}, {20, morceau(L, 100, 200)}, {20, morceau(L, 200)}};

const std::string Lecture03 = R"(esclave 0x01, 03 \(0x03\) Read Holding Registers : réponse en \d+ µs)";

std::vector<std::string> formesEnregistrement()
{
    std::vector<std::string> f{Lecture03, "  >> 01 03 00 10 00 02 C5 CE", "  << 01 03 04 00 10 00 11 3B FA",
        R"(  \(0x0010\) - 0x0010)", R"(  \(0x0011\) - 0x0011)",
        R"(esclave 0x01, 16 \(0x10\) Write Multiple Registers : réponse en \d+ µs)", "  >> .*", "  << .*", Lecture03,
        "  >> 01 03 FF 02 00 01 15 DE", "  << 01 83 02 C0 F1", R"(  \(0x02\) Illegal Data Address)",
        R"(diffusion, 06 \(0x06\) Write Single Register : aucune réponse attendue)", "  >> 00 06 00 20 00 07 C8 13",
        R"(esclave 0x02, 01 \(0x01\) Read Coils : réponse en \d+ µs)", "  >> .*", "  << 02 01 02 49 01 .*"};
    for (const char* bit : {"1", "0", "0", "1", "0", "0", "1", "0", "1", "0"})
        f.push_back(R"(  \(0x000.\) - )" + std::string(bit));
    f.insert(f.end(), {Lecture03, "  >> 01 03 00 00 00 7D 85 EB", "  << 01 03 FA 00 00 01 01 .*"});
    for (int r = 0; r < 125; ++r)
        f.push_back(R"(  \(0x00..\) - 0x)" + deuxChiffres(r) + deuxChiffres(r));
    return f;
}

const std::regex Compteurs(R"(^Trames: (\d+)     Paires: (\d+)     Exceptions: (\d+)     Diffusions: (\d+)     )"
                           R"(Sans réponse: (\d+)     Réponses seules: (\d+)     Erreurs (CRC|LRC): (\d+)     )"
                           R"(Octets de bruit: (\d+)     Latence p50: (\d+ µs|-)     p99: (\d+ µs|-)$)");

// "12 5 1 0 1 0 CRC 0 3": the counters of the line, without the latencies.
std::string compteurs(const std::string& ligne)
{
    std::smatch m;
    if (!std::regex_match(ligne, m, Compteurs))
        return "not a counters line: " + ligne;
    std::string c;
    for (int i = 1; i <= 9; ++i)
        c += (i > 1 ? " " : "") + m[i].str();
    return c;
}

// The recorded exchange, then the lone frames: an answer nobody asked for, noise, a request whose
// answer fails its CRC, one whose slave never answers. Each pair as its lines, each alone too;
// Ctrl-C writes the counters line and the status is 0; the monitor's end of the line never gave
// back a byte.
TEST(CliMoniteur, ARecordedRtuExchangeInBatchedReadsGivesEveryPairAndLoneFrame)
{
    PairePty ligne;
    ASSERT_FALSE(ligne.chemin.empty());
    Ecoute ecoute({"rtu", ligne.chemin, "--timeout", "300"});
    ASSERT_TRUE(ecoute.pret()) << ecoute.processus().rapport();
    std::vector<Envoi> envois = Enregistrement;
    Octets faux = A03;
    faux[5] ^= 0x01;
    envois.insert(envois.end(), {{60, A01}, {60, Octets{0xFF, 0xFF, 0xFF}}, {60, R03}, {5, faux}, {400, R01}});
    jouer(ligne, envois);
    ASSERT_TRUE(ecoute.processus().attendre(
        [&] { return ecoute.processus().journal().find("Read Coils : sans réponse en 300 ms") != std::string::npos; }, 5s))
        << ecoute.processus().rapport();
    EXPECT_EQ(ecoute.finir(SIGINT), 0);

    std::vector<std::string> formes = formesEnregistrement();
    formes.insert(formes.end(),
        {R"(esclave 0x02, 01 \(0x01\) Read Coils : réponse sans requête)", "  << 02 01 02 49 01 .*",
            "Bruit, 3 octets : FF FF FF", "Erreur CRC, 9 octets : 01 03 04 00 10 01 11 3B FA",
            R"(esclave 0x01, 03 \(0x03\) Read Holding Registers : sans réponse en 300 ms)",
            "  >> 01 03 00 10 00 02 C5 CE", R"(esclave 0x02, 01 \(0x01\) Read Coils : sans réponse en 300 ms)",
            "  >> 02 01 00 00 00 0A BC 3E", "Trames: .*"});
    const auto lignes = sansHeure(ecoute.lignes());
    verifier(lignes, formes);
    EXPECT_EQ(compteurs(lignes.back()), "14 5 1 1 2 1 CRC 1 3");
    EXPECT_EQ(ligne.lire(), "");
}

// The same on Modbus ASCII, 7 data bits and even parity as such lines are set: a read cut
// anywhere, a write and its echo in one read, a broadcast, an LRC that fails, characters outside
// any frame. SIGTERM ends it as Ctrl-C does.
TEST(CliMoniteur, AnAsciiExchangeGivesItsPairsAndItsLrcErrors)
{
    PairePty ligne;
    Ecoute ecoute({"ascii", ligne.chemin, "--data-bits", "7", "--parity", "even", "--baud", "19200"});
    ASSERT_TRUE(ecoute.pret()) << ecoute.processus().rapport();
    EXPECT_THAT(ecoute.processus().erreurs(), HasSubstr("en Modbus ASCII (19200 bauds, 7E1)"));
    const Octets q = texte(":010300100002EA\r\n");
    const Octets r = texte(":01030400100011D7\r\n");
    jouer(ligne, {{0, morceau(q, 0, 6)}, {30, morceau(q, 6) + morceau(r, 0, 4)}, {30, morceau(r, 4)},
                     {60, texte(":01060020123493\r\n:01060020123493\r\n")}, {60, texte(":000600200007D3\r\n")},
                     {60, texte("\r\n?")}, {60, q}, {5, texte(":0103040010001108\r\n")}});
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ecoute.finir(SIGTERM), 0);
    const auto lignes = sansHeure(ecoute.lignes());
    verifier(lignes,
        {Lecture03, "  >> 01 03 00 10 00 02 EA", "  << 01 03 04 00 10 00 11 D7", R"(  \(0x0010\) - 0x0010)",
            R"(  \(0x0011\) - 0x0011)", R"(esclave 0x01, 06 \(0x06\) Write Single Register : réponse en \d+ µs)",
            "  >> 01 06 00 20 12 34 93", "  << 01 06 00 20 12 34 93",
            R"(diffusion, 06 \(0x06\) Write Single Register : aucune réponse attendue)", "  >> 00 06 00 20 00 07 D3",
            "Bruit, 3 octets : 0D 0A 3F", "Erreur LRC, 8 octets : 01 03 04 00 10 00 11 08",
            R"(esclave 0x01, 03 \(0x03\) Read Holding Registers : sans réponse avant la fin de l'écoute)",
            "  >> 01 03 00 10 00 02 EA", "Trames: .*"});
    EXPECT_EQ(compteurs(lignes.back()), "6 2 0 1 0 0 LRC 1 3");
    EXPECT_EQ(ligne.lire(), "");
}

// --json: one object per event on the output, the counters on the error output; --trace in a
// file: every read as it came, then each event; --pcap: every frame one packet, which tshark
// reads as Modbus RTU with no complaint, requests and answers in the order they went.
TEST(CliMoniteur, JsonTraceAndCaptureOfTheRecordedExchange)
{
    PairePty ligne;
    const DossierTemporaire d;
    Ecoute ecoute({"--json", "rtu", ligne.chemin, "--trace", d.fichier("t"), "--pcap", d.fichier("f.pcap")});
    ASSERT_TRUE(ecoute.pret()) << ecoute.processus().rapport();
    jouer(ligne, Enregistrement);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(ecoute.finir(SIGINT), 0);

    // Each line a JSON text of its own, as jq takes them one by one.
    std::vector<std::string> jq{JQ, "-n", "-r",
        "$ARGS.positional[] | [.event, .unit, (.function|tostring), (.request // \"-\"), (.address // \"-\"), "
        "(.outcome // \"-\"), (.exception|tostring), (.values|length|tostring), (.latency_us != null|tostring)] "
        "| join(\" \")",
        "--jsonargs"};
    for (const std::string& l : ecoute.lignes())
        jq.push_back(l);
    const Execution lu = executer(jq);
    ASSERT_EQ(lu.statut, 0) << lu;
    EXPECT_EQ(lu.lignes(),
        (std::vector<std::string>{"pair 01 3 read-holding 0x0010 read null 2 true",
            "pair 01 16 write-multiple 0x0030 written null 0 true", "pair 01 3 read-holding 0xFF02 exception 2 0 true",
            "broadcast 00 6 write-single 0x0020 - null 0 false", "pair 02 1 read-coils 0x0000 read null 10 true",
            "pair 01 3 read-holding 0x0000 read null 125 true"}));
    EXPECT_EQ(compteurs(Execution{0, ecoute.processus().erreurs(), ""}.lignes().back()), "11 5 1 1 0 0 CRC 0 0");

    // The trace: each read's bytes, end to end the bytes fed; one "==" line per event.
    Octets fil;
    for (const Envoi& e : Enregistrement)
        fil = fil + e.octets;
    std::string attendu;
    for (const uint8_t o : fil)
        attendu += (attendu.empty() ? "" : " ") + deuxChiffres(o);
    std::string lus;
    int issues = 0;
    static const std::regex forme(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z (<<|==) (.+)$)");
    for (const std::string& l : Execution{0, lireFichier(d.fichier("t")), ""}.lignes()) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(l, m, forme)) << l;
        if (m[1] == "<<")
            lus += (lus.empty() ? "" : " ") + m[2].str();
        else
            ++issues;
    }
    EXPECT_EQ(lus, attendu);
    EXPECT_EQ(issues, 6);

    const Execution s = tshark(d, d.fichier("f.pcap"), {"-T", "fields", "-e", "modbus.func_code", "-e", "mbrtu.unit_id"});
    ASSERT_EQ(s.statut, 0) << s;
    // An exception is its function code there; Wireshark's RTU dissector takes no frame to unit 0:
    // the broadcast is data.
    EXPECT_EQ(s.lignes(), (std::vector<std::string>{"3\t1", "3\t1", "16\t1", "16\t1", "3\t1", "3\t1", "\t", "1\t2",
                              "1\t2", "3\t1", "3\t1"}));
    EXPECT_EQ(plaintes(d, d.fichier("f.pcap"), {}), std::vector<std::string>{});
    EXPECT_EQ(ligne.lire(), "");
}

// A line between a master and a slave that socat relays, copying both directions (-r, -R) into a
// third line, the monitor's: a true tap, where the monitor hears what each end sends, as it
// sends it.
class Derivation {
public:
    Derivation()
        : derivation_({SOCAT_PROGRAM, "pty,raw,echo=0,link=" + d_.fichier("derivation"),
              "pty,raw,echo=0,link=" + d_.fichier("moniteur")})
    {
        // The copies go to a line that must exist first, or socat would make a file of that name.
        if (!derivation_.attendreChemins({d_.fichier("derivation"), moniteur()}, 5s))
            return;
        bus_ = std::make_unique<Processus>(std::vector<std::string>{SOCAT_PROGRAM, "-r", d_.fichier("derivation"),
            "-R", d_.fichier("derivation"), "pty,raw,echo=0,link=" + esclave(), "pty,raw,echo=0,link=" + maitre()});
        pret_ = bus_->attendreChemins({esclave(), maitre()}, 5s);
    }
    bool pret() const { return pret_; }
    std::string rapport() const { return derivation_.rapport() + (bus_ ? bus_->rapport() : std::string()); }
    std::string esclave() const { return d_.fichier("esclave"); }
    std::string maitre() const { return d_.fichier("maitre"); }
    std::string moniteur() const { return d_.fichier("moniteur"); }

private:
    DossierTemporaire d_{"vantrel-bus"};
    Processus derivation_;
    std::unique_ptr<Processus> bus_;
    bool pret_ = false;
};

// The headers of the events, the latencies as N.
std::vector<std::string> entetesDe(const std::vector<std::string>& lignes)
{
    std::vector<std::string> entetes;
    for (const std::string& l : lignes) {
        if (l.rfind("  ", 0) != 0)
            entetes.push_back(std::regex_replace(l, std::regex(R"(\d+ µs)"), "N µs"));
    }
    return entetes;
}

// vantrel-cli the master, vantrel-slave the slave: each exchange the master had is a pair, and
// the request the slave never answered is alone.
TEST(CliMoniteur, AMasterAndASlaveOnALineThatSocatCopiesToTheMonitor)
{
    Derivation d;
    ASSERT_TRUE(d.pret()) << d.rapport();
    const auto esclave = Esclave::vantrel({"--rtu", d.esclave(), "--quiet"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    Ecoute ecoute({"rtu", d.moniteur(), "--timeout", "800"});
    ASSERT_TRUE(ecoute.pret()) << ecoute.processus().rapport();

    const ExecutionCli maitre = vantrelCli({"rtu", d.maitre(), "--timeout", "300", "read-holding", "0010", "2",
        "write-single", "0020", "1234", "read-coils", "0000", "8", "read-holding", "FF02", "1", "read-holding", "FF00",
        "1", "read-input", "0000", "3"});
    EXPECT_EQ(maitre.statut, 1) << maitre;
    EXPECT_THAT(maitre.sortie, HasSubstr("Erreur Timeout"));
    ASSERT_TRUE(ecoute.processus().attendre(
        [&] { return ecoute.processus().journal().find("Read Input Registers : réponse") != std::string::npos; }, 5s))
        << ecoute.processus().rapport();
    EXPECT_EQ(ecoute.finir(SIGINT), 0);

    const std::vector<std::string> lignes = sansHeure(ecoute.lignes());
    const std::vector<std::string> entetes = entetesDe(lignes);
    EXPECT_EQ(entetes,
        (std::vector<std::string>{"esclave 0x01, 03 (0x03) Read Holding Registers : réponse en N µs",
            "esclave 0x01, 06 (0x06) Write Single Register : réponse en N µs",
            "esclave 0x01, 01 (0x01) Read Coils : réponse en N µs",
            "esclave 0x01, 03 (0x03) Read Holding Registers : réponse en N µs",
            "esclave 0x01, 03 (0x03) Read Holding Registers : sans réponse avant la requête suivante",
            "esclave 0x01, 04 (0x04) Read Input Registers : réponse en N µs", entetes.back()}));
    EXPECT_EQ(compteurs(lignes.back()), "11 5 1 0 1 0 CRC 0 0");
    // The master's lines and the monitor's decode the same answers the same way.
    for (const char* l : {"(0x0010) - 0x0010", "(0x0000) - 1", "(0x02) Illegal Data Address", "(0x0002) - 0x1002"}) {
        EXPECT_THAT(maitre.sortie, HasSubstr(l));
        EXPECT_THAT(ecoute.processus().journal(), HasSubstr("  " + std::string(l)));
    }
}

// Modbus ASCII between two independent peers, pymodbus's ASCII client and its server (a
// pseudo-terminal keeps 8 bits whatever is asked; ASCII characters fit in 7): every exchange a
// pair, decoded.
TEST(CliMoniteur, APymodbusAsciiMasterAndSlaveOnALineThatSocatCopiesToTheMonitor)
{
    Derivation d;
    ASSERT_TRUE(d.pret()) << d.rapport();
    const auto esclave = Esclave::pymodbus({"--ascii", d.esclave()});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    Ecoute ecoute({"ascii", d.moniteur(), "--data-bits", "7", "--parity", "even"});
    ASSERT_TRUE(ecoute.pret()) << ecoute.processus().rapport();
    const Execution maitre = executer({"/usr/bin/python3", "-c",
        "import sys\n"
        "from pymodbus.client import ModbusSerialClient\n"
        "from pymodbus.framer.ascii_framer import ModbusAsciiFramer\n"
        "c = ModbusSerialClient(port=sys.argv[1], framer=ModbusAsciiFramer, baudrate=9600, bytesize=7, parity='E',\n"
        "    stopbits=1, timeout=2)\n"
        "assert c.connect()\n"
        "print(c.read_holding_registers(0x10, 2, slave=1).registers)\n"
        "print(c.write_register(0x20, 0x1234, slave=1).value)\n"
        "print(c.read_coils(0, 8, slave=1).bits)\n"
        "print(c.read_input_registers(0, 3, slave=1).registers)\n"
        "c.close()\n",
        d.maitre()});
    ASSERT_EQ(maitre.statut, 0) << maitre;
    EXPECT_EQ(maitre.lignes(),
        (std::vector<std::string>{
            "[16, 17]", "4660", "[True, False, False, True, False, False, True, False]", "[4096, 4097, 4098]"}));
    ASSERT_TRUE(ecoute.processus().attendre(
        [&] { return ecoute.processus().journal().find("(0x0002) - 0x1002") != std::string::npos; }, 5s))
        << ecoute.processus().rapport();
    EXPECT_EQ(ecoute.finir(SIGINT), 0);
    const std::vector<std::string> lignes = sansHeure(ecoute.lignes());
    EXPECT_EQ(entetesDe(lignes),
        (std::vector<std::string>{"esclave 0x01, 03 (0x03) Read Holding Registers : réponse en N µs",
            "esclave 0x01, 06 (0x06) Write Single Register : réponse en N µs",
            "esclave 0x01, 01 (0x01) Read Coils : réponse en N µs",
            "esclave 0x01, 04 (0x04) Read Input Registers : réponse en N µs", entetesDe(lignes).back()}));
    EXPECT_EQ(compteurs(lignes.back()), "8 4 0 0 0 0 LRC 0 0");
    EXPECT_THAT(ecoute.processus().journal(), HasSubstr("  >> 01 03 00 10 00 02 EA\n  << 01 03 04 00 10 00 11 D7\n"));
}

// --duration ends it alone, 0; a device that does not open is 2, a line lost under it is 1, the
// counters written all the same.
TEST(CliMoniteurFin, DurationAMissingDeviceAndALostLine)
{
    PairePty ligne;
    const ExecutionCli duree = vantrelCli({"listen", "rtu", ligne.chemin, "--duration", "0.3"}, 10s);
    EXPECT_EQ(duree.statut, 0) << duree;
    EXPECT_EQ(compteurs(duree.compteurs()), "0 0 0 0 0 0 CRC 0 0");

    const ExecutionCli absent = vantrelCli({"listen", "ascii", "/dev/vantrel-pas-de-port"}, 10s);
    EXPECT_EQ(absent.statut, 2) << absent;
    EXPECT_THAT(absent.erreurs, HasSubstr("vantrel-cli: impossible d'ouvrir /dev/vantrel-pas-de-port"));

    Ecoute ecoute({"rtu", ligne.chemin});
    ASSERT_TRUE(ecoute.pret()) << ecoute.processus().rapport();
    jouer(ligne, {{0, R03 + A03}});
    std::this_thread::sleep_for(100ms);
    ligne.fermer();
    EXPECT_EQ(ecoute.processus().attendreFin(10s), 1) << ecoute.processus().rapport();
    EXPECT_THAT(ecoute.processus().erreurs(), HasSubstr("liaison perdue avec " + ligne.chemin));
    EXPECT_EQ(compteurs(ecoute.lignes().back()), "2 1 0 0 0 0 CRC 0 0");
}

} // namespace
