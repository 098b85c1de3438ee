// vantrel-cli audit against the simulators, as a user runs it: on every wire, what the conformant
// vantrel-slave gets (every check tried passes, the map is its --ranges profile, nothing written
// outside the scratch ranges, which its log shows); each of its faults found by its own checks and
// by no other (a table); what pymodbus (written apart from libmodbus) gets, checked by hand once;
// the page read by an independent parser; --compare between a conformant and a faulty run; the
// trace and the capture of an audit; Ctrl-C; a device that answers nothing; what is refused
// before the link opens.
#include "cli/audit/JsonAudit.h"
#include "tests/cli/audit/VerdictsAudit.h"
#include "tests/cli/Programme.h"
#include "tests/cli/Tshark.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Pairs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>

using namespace vantrel::e2e;
using namespace vantrel::cli::audit;
using testing::HasSubstr;
using vantrel::test::Options;

namespace {

// The simulator's profile, and the map the audit must find of it.
const std::string kPlages = "holding=0000-00FF,1000-107F;input=0000-003F;coils=0000-01FF;discrete=0000-00FF";
const std::vector<TableCarte> kCarte = {{0x01, {{0x0000, 0x01FF}}}, {0x02, {{0x0000, 0x00FF}}},
    {0x03, {{0x0000, 0x00FF}, {0x1000, 0x107F}}}, {0x04, {{0x0000, 0x003F}}}};
const Plage kRegistresTravail{0x0080, 0x00FF};
const Plage kBobinesTravail{0x0100, 0x01FF};
// Short waits and few samples: the suite's time. The scratch ranges lie inside the profile.
const std::vector<std::string> kAudit = {"--timeout", "300", "audit", "--pause", "0", "--samples", "5",
    "--scratch-registers", "0080-00FF", "--scratch-coils", "0100-01FF", "--absent-unit", "07", "--recover", "3"};

enum class Fil { Tcp, Udp, AsciiTcp, RtuTcp, Rtu, Ascii };

std::ostream& operator<<(std::ostream& os, Fil f)
{
    const char* noms[] = {"tcp", "udp", "asciitcp", "rtutcp", "rtu", "ascii"};
    return os << noms[static_cast<int>(f)];
}

std::string locale(int port)
{
    return "127.0.0.1:" + std::to_string(port);
}

// vantrel-slave with the profile on one wire, logging every request it gets.
class BancAudit {
public:
    BancAudit(Fil fil, const std::vector<std::string>& options = {})
        : fil_(fil)
    {
        std::vector<std::string> argv;
        switch (fil) {
        case Fil::Tcp:
            argv = {"--tcp", "0"};
            break;
        case Fil::Udp:
            argv = {"--udp", "0"};
            break;
        case Fil::AsciiTcp:
            argv = {"--ascii-tcp", "0"};
            break;
        case Fil::RtuTcp:
            pont_ = std::make_unique<PontRtuTcp>();
            if (!pont_->pret())
                return;
            argv = {"--rtu", pont_->serie()};
            break;
        case Fil::Rtu:
        case Fil::Ascii:
            ligne_ = std::make_unique<PairePtySocat>();
            if (!ligne_->prete())
                return;
            argv = {fil == Fil::Rtu ? "--rtu" : "--ascii", ligne_->esclave(), "--baud", "115200"};
            break;
        }
        argv.insert(argv.end(), {"--quiet", "--ranges", kPlages, "--log", dossier_.fichier("requetes.jsonl")});
        argv.insert(argv.end(), options.begin(), options.end());
        esclave_ = Esclave::vantrel(argv);
    }

    bool pret() const
    {
        if (!esclave_ || !esclave_->pret())
            return false;
        switch (fil_) {
        case Fil::Tcp:
            return esclave_->portTCP() > 0;
        case Fil::Udp:
            return esclave_->port("Modbus/UDP") > 0;
        case Fil::AsciiTcp:
            return esclave_->port("Modbus ASCII over TCP") > 0;
        default:
            return true;
        }
    }
    std::string rapport() const { return esclave_ ? esclave_->rapport() : ligne_ ? ligne_->journal() : ""; }

    std::vector<std::string> lien() const
    {
        switch (fil_) {
        case Fil::Tcp:
            return {"tcp", locale(esclave_->portTCP())};
        case Fil::Udp:
            return {"udp", locale(esclave_->port("Modbus/UDP"))};
        case Fil::AsciiTcp:
            return {"asciitcp", locale(esclave_->port("Modbus ASCII over TCP"))};
        case Fil::RtuTcp:
            return {"rtutcp", locale(pont_->port())};
        case Fil::Rtu:
            return {"rtu", ligne_->maitre(), "--baud", "115200"};
        case Fil::Ascii:
            return {"ascii", ligne_->maitre(), "--baud", "115200"};
        }
        return {};
    }

    ExecutionCli auditer(const std::vector<std::string>& options, std::chrono::milliseconds limite = 120s,
        std::optional<std::chrono::milliseconds> signal = std::nullopt) const
    {
        return vantrelCli(avec(lien(), options), limite, signal);
    }

    // Each write the simulator was asked (or would have carried out), by table, first and last.
    struct Ecriture {
        char table;
        unsigned premier;
        unsigned dernier;
        std::string ligne;
    };
    std::vector<Ecriture> ecritures() const
    {
        std::vector<Ecriture> e;
        const auto champ = [](const std::string& ligne, const char* nom) -> std::optional<unsigned> {
            std::smatch m;
            if (std::regex_search(ligne, m, std::regex(std::string("\"") + nom + "\":(\\d+)")))
                return static_cast<unsigned>(std::stoul(m[1]));
            return std::nullopt;
        };
        for (const std::string& ligne : Execution{0, lireFichier(dossier_.fichier("requetes.jsonl")), ""}.lignes()) {
            const auto fc = champ(ligne, "fc");
            if (!fc)
                continue;
            const auto ajouter = [&](char table, const char* adresse, const char* quantite) {
                const auto a = champ(ligne, adresse);
                if (a)
                    e.push_back({table, *a, *a + std::max(champ(ligne, quantite).value_or(1), 1u) - 1, ligne});
            };
            if (*fc == 5 || *fc == 15)
                ajouter('c', "address", "quantity");
            else if (*fc == 6 || *fc == 16 || *fc == 22)
                ajouter('h', "address", "quantity");
            else if (*fc == 23)
                ajouter('h', "write_address", "write_quantity");
            else if (*fc == 21)
                e.push_back({'f', 0, 0, ligne});
        }
        return e;
    }

private:
    Fil fil_;
    DossierTemporaire dossier_{"vantrel-audit"};
    std::unique_ptr<PontRtuTcp> pont_;
    std::unique_ptr<PairePtySocat> ligne_;
    std::unique_ptr<Esclave> esclave_;
};

RapportAudit lire(const ExecutionCli& e)
{
    auto lu = LireJsonAudit(e.sortie);
    if (const auto* refus = std::get_if<std::string>(&lu)) {
        ADD_FAILURE() << *refus << "\n" << e;
        return {};
    }
    return std::get<RapportAudit>(std::move(lu));
}

// Nothing outside the scratch ranges; a write of file records only as the one no device may
// carry out.
void ecrituresDansLeTravail(const BancAudit& banc)
{
    const auto ecritures = banc.ecritures();
    EXPECT_FALSE(ecritures.empty());
    for (const auto& e : ecritures) {
        if (e.table == 'f') {
            EXPECT_THAT(e.ligne, HasSubstr("\"type\":0")) << e.ligne;
            continue;
        }
        const Plage& t = e.table == 'c' ? kBobinesTravail : kRegistresTravail;
        EXPECT_GE(e.premier, t.premier) << e.ligne;
        EXPECT_LE(e.dernier, t.dernier) << e.ligne;
    }
}

// ---------------------------------------------------------------------------------------------
// The conformant simulator.

class AuditConforme : public testing::TestWithParam<Fil> {};

TEST_P(AuditConforme, EveryCheckTriedPassesAndTheMapIsTheSimulators)
{
    const BancAudit banc(GetParam());
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const ExecutionCli e = banc.auditer(avec(kAudit, {"--json"}));
    EXPECT_EQ(e.statut, 0) << e;
    const RapportAudit r = lire(e);
    EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::Echoue), std::set<std::string>{}) << vantrel::test::Constats(r);
    // The simulator answers at once: no late answer to provoke, where the wire has concurrency.
    const bool mbap = GetParam() == Fil::Tcp || GetParam() == Fil::Udp;
    EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::NonConcluant),
        mbap ? std::set<std::string>{"concurrency.late-answer"} : std::set<std::string>{})
        << vantrel::test::Constats(r);
    EXPECT_EQ(r.carte, kCarte);
    EXPECT_EQ(r.verifications.size(), 91u);
    EXPECT_FALSE(r.lancement.interrompu);
    ecrituresDansLeTravail(banc);
}

INSTANTIATE_TEST_SUITE_P(
    Fils, AuditConforme, testing::Values(Fil::Tcp, Fil::Udp, Fil::AsciiTcp, Fil::RtuTcp, Fil::Rtu, Fil::Ascii),
    [](const auto& info) {
        std::ostringstream nom;
        nom << info.param;
        return nom.str();
    });

// Robustness last, each probe followed by a known-good read.
TEST(AuditRobustesse, TheConformantSimulatorWithstandsEveryMalformedFrame)
{
    for (const Fil fil : {Fil::Tcp, Fil::Rtu}) {
        const BancAudit banc(fil);
        ASSERT_TRUE(banc.pret()) << banc.rapport();
        const ExecutionCli e = banc.auditer(avec(kAudit, {"--json", "--robustness"}));
        EXPECT_EQ(e.statut, 0) << fil << e;
        const RapportAudit r = lire(e);
        EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::Echoue), std::set<std::string>{}) << fil << vantrel::test::Constats(r);
        std::set<std::string> robustes;
        for (const Verification& v : r.verifications) {
            if (v.section == Section::Robustesse && v.verdict == Verdict::Reussi)
                robustes.insert(v.id);
        }
        const std::set<std::string> attendus = fil == Fil::Tcp
            ? std::set<std::string>{"robust.tcp.length-zero", "robust.tcp.length-short", "robust.tcp.length-long",
                "robust.tcp.protocol-id", "robust.tcp.two-in-one", "robust.tcp.split", "robust.tcp.garbage",
                "robust.pdu.truncated"}
            : std::set<std::string>{"robust.pdu.truncated", "robust.serial.gap"};
        EXPECT_EQ(robustes, attendus) << fil;
        ecrituresDansLeTravail(banc);
    }
}

// ---------------------------------------------------------------------------------------------
// Each fault, found by its checks and by no other.

struct CasFaute {
    const char* nom;
    Fil fil;
    std::vector<std::string> fautes;
    std::set<std::string> echecs;
    bool robustesse = false;
};

class AuditFaute : public testing::TestWithParam<CasFaute> {};

TEST_P(AuditFaute, IsFoundByItsChecksAndByNoOther)
{
    const CasFaute& c = GetParam();
    std::vector<std::string> options;
    for (const std::string& f : c.fautes)
        options.insert(options.end(), {"--fault", f});
    const BancAudit banc(c.fil, options);
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const ExecutionCli e = banc.auditer(avec(kAudit, c.robustesse ? std::vector<std::string>{"--json", "--robustness"}
                                                                  : std::vector<std::string>{"--json"}));
    EXPECT_EQ(e.statut, c.echecs.empty() ? 0 : 1) << e;
    const RapportAudit r = lire(e);
    EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::Echoue), c.echecs) << vantrel::test::Constats(r);
    EXPECT_EQ(r.carte, kCarte);
    ecrituresDansLeTravail(banc);
}

const std::set<std::string> kEnVol = {
    "concurrency.in-flight.2", "concurrency.in-flight.3", "concurrency.in-flight.8", "concurrency.in-flight.16"};

std::set<std::string> plus(std::set<std::string> a, const std::set<std::string>& b)
{
    a.insert(b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(Table, AuditFaute,
    testing::Values(CasFaute{"wrong_exception", Fil::Tcp, {"wrong-exception"}, {"function.unassigned"}},
        CasFaute{"no_quantity_check", Fil::Tcp, {"no-quantity-check"},
            {"limits.01.zero", "limits.01.over", "limits.02.zero", "limits.02.over", "limits.03.zero",
                "limits.03.over", "limits.04.zero", "limits.04.over", "limits.23.zero", "limits.23.over",
                "limits.16.over"}},
        CasFaute{"partial_straddle", Fil::Tcp, {"partial-straddle"},
            {"map.01.straddle", "map.02.straddle", "map.03.straddle", "map.04.straddle"}},
        // Requests in flight are told apart by their identifiers only.
        CasFaute{"lagging_tid", Fil::Tcp, {"lagging-tid"}, plus(kEnVol, {"tcp.transaction-id"})},
        CasFaute{"unit_zero", Fil::Tcp, {"unit-zero"}, {"tcp.unit-id"}},
        CasFaute{"bad_byte_count", Fil::Tcp, {"bad-byte-count"}, {"pdu.byte-count"}},
        // Answers pipelined on one connection are cut by their MBAP lengths: one length wrong puts
        // those behind it out of step, as for any master that pipelines.
        CasFaute{"wrong_mbap_length", Fil::Tcp, {"wrong-mbap-length"}, plus(kEnVol, {"tcp.length"})},
        CasFaute{"one_client", Fil::Tcp, {"one-client"}, {"concurrency.connections.2"}},
        CasFaute{"ignore_extra_clients", Fil::Tcp, {"ignore-extra-clients"}, {"concurrency.connections.4"}},
        // A slow function code fails nothing: its times say it (below), and it lets the late
        // answer be provoked.
        CasFaute{"slow_fc", Fil::Tcp, {"slow-fc=04:30"}, {}},
        CasFaute{"late_breaks", Fil::Tcp, {"late-breaks", "slow-fc=04:30"}, {"concurrency.late-answer"}},
        CasFaute{"stuck_after_truncated_tcp", Fil::Tcp, {"stuck-after-truncated"},
            {"robust.tcp.length-zero", "robust.tcp.length-short", "robust.tcp.length-long", "robust.pdu.truncated"},
            true},
        CasFaute{"foreign_unit", Fil::Rtu, {"foreign-unit"}, {"serial.broadcast", "serial.foreign-unit"}},
        CasFaute{"unit_zero_rtu", Fil::Rtu, {"unit-zero"}, {"tcp.unit-id"}},
        CasFaute{"bad_byte_count_rtu", Fil::Rtu, {"bad-byte-count"}, {"pdu.byte-count"}},
        CasFaute{"stuck_after_truncated_rtu", Fil::Rtu, {"stuck-after-truncated=600"}, {"serial.truncated"}},
        CasFaute{"wrong_exception_ascii", Fil::Ascii, {"wrong-exception"}, {"function.unassigned"}}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(AuditFautes, ASlowFunctionShowsInItsTimesAndLetsTheLateAnswerBeTried)
{
    const BancAudit banc(Fil::Tcp, {"--fault", "slow-fc=04:30"});
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const RapportAudit r = lire(banc.auditer(avec(kAudit, {"--json", "--sections", "timing,concurrency"})));
    const auto t = std::find_if(r.temps.begin(), r.temps.end(), [](const TempsFonction& t) { return t.fonction == 4; });
    ASSERT_NE(t, r.temps.end());
    EXPECT_GE(t->minUs, 30000);
    for (const TempsFonction& autre : r.temps) {
        if (autre.fonction != 4) {
            EXPECT_LT(autre.p99Us, 30000) << int(autre.fonction);
        }
    }
    EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::Reussi).count("concurrency.late-answer"), 1u) << vantrel::test::Constats(r);
}

// ---------------------------------------------------------------------------------------------
// pymodbus, an implementation of its own: the findings below were checked by hand against its
// code and what it answers (tools/README.md says the same).

// By hand, with a socket: an object it does not have comes back empty (never exception 02); 16
// past its maximum closes the connection; 05 takes a value other than 0000 and FF00; a request
// of protocol 1 is answered; a request in two segments 50 ms apart closes the connection unanswered.
TEST(AuditPymodbus, ItsFindingsAreThoseCheckedByHand)
{
    const Banc banc(Simulateur::Pymodbus, Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e = banc.cli({"--timeout", "500", "audit", "--pause", "0", "--samples", "5",
        "--scratch-registers", "0080-00FF", "--scratch-coils", "0100-01FF", "--robustness", "--json"});
    const RapportAudit r = lire(e);
    EXPECT_EQ(e.statut, 1) << e;
    std::map<std::string, std::string> echecs;
    for (const Verification& v : r.verifications) {
        if (v.verdict == Verdict::Echoue)
            echecs[v.id] = v.constate.substr(0, v.constate.find(" ;"));
    }
    EXPECT_EQ(echecs, (std::map<std::string, std::string>{{"identity.device-id.bad-object", "l'objet 7F vide"},
                          {"limits.16.over", "la liaison perdue"}, {"limits.05.value", "une réponse normale de 5 octets"},
                          {"robust.tcp.protocol-id", "une réponse normale à une trame mal formée"},
                          {"robust.tcp.split", "la connexion fermée sans réponse"}}))
        << vantrel::test::Constats(r);
    // Its tables hold every address.
    for (const TableCarte& t : r.carte)
        EXPECT_EQ(t.plages, (std::vector<Plage>{{0x0000, 0xFFFF}})) << int(t.fonction);
    EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::NonConcluant), std::set<std::string>{"concurrency.late-answer"});
}

// ---------------------------------------------------------------------------------------------
// The report's other forms, and what goes around the audit.

// The page of a real audit read by Python's html.parser and xml.etree (verifier_page.py): every
// element closed, every SVG well formed, nothing from outside; it names the failures and the map.
TEST(AuditPage, ThePageOfARealAuditStandsAloneAndSaysItsFailures)
{
    const BancAudit banc(Fil::Tcp, {"--fault", "partial-straddle"});
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const DossierTemporaire dossier("vantrel-audit-page");
    const std::string page = dossier.fichier("audit.html");
    const ExecutionCli e = banc.auditer(avec(kAudit, {"--html", page}));
    EXPECT_EQ(e.statut, 1) << e;
    const Execution v = executer({PYTHON3, VERIFIER_PAGE, page});
    ASSERT_EQ(v.lignes().size(), 1u) << v;
    EXPECT_THAT(v.lignes()[0], testing::StartsWith("bonne svg=")) << v;
    const std::string html = lireFichier(page);
    EXPECT_THAT(html, HasSubstr("map.03.straddle"));
    EXPECT_THAT(html, HasSubstr("1000-107F"));
    // The summary on the terminal says the same failures.
    EXPECT_THAT(e.sortie, HasSubstr("Verdict : 4 vérifications échouées sur 91")) << e;
}

// What changed between a conformant audit and one of a faulty simulator: the faults' checks,
// nothing else, in the terminal and on the page. The timing is left out: its percentiles move on
// a busy machine by more than the 20 % the comparison notes.
TEST(AuditComparaison, BetweenAConformantAndAFaultyRunItListsExactlyTheFaults)
{
    const std::vector<std::string> sections = {"--sections", "identity,functions,map,limits,framing,concurrency"};
    const DossierTemporaire dossier("vantrel-audit-comparaison");
    const std::string ancien = dossier.fichier("ancien.json");
    {
        const BancAudit banc(Fil::Tcp);
        ASSERT_TRUE(banc.pret()) << banc.rapport();
        const ExecutionCli e = banc.auditer(avec(avec(kAudit, sections), {"--json"}));
        ASSERT_EQ(e.statut, 0) << e;
        std::ofstream(ancien, std::ios::binary) << e.sortie;
    }
    const BancAudit banc(Fil::Tcp, {"--fault", "partial-straddle,bad-byte-count"});
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const std::string page = dossier.fichier("audit.html");
    const ExecutionCli e = banc.auditer(avec(avec(kAudit, sections), {"--compare", ancien, "--html", page}));
    EXPECT_EQ(e.statut, 1) << e;
    const auto lignes = e.lignes();
    const auto debut = std::find_if(lignes.begin(), lignes.end(), [](const std::string& l) { return l.starts_with("Depuis l'audit du "); });
    ASSERT_NE(debut, lignes.end()) << e;
    const std::vector<std::string> changements(debut + 1, lignes.end());
    EXPECT_EQ(changements, (std::vector<std::string>{"  map.01.straddle : réussi → échoué", "  map.02.straddle : réussi → échoué",
                               "  map.03.straddle : réussi → échoué", "  map.04.straddle : réussi → échoué",
                               "  pdu.byte-count : réussi → échoué"}))
        << e;
    const std::string html = lireFichier(page);
    for (const char* id : {"map.01.straddle", "pdu.byte-count"})
        EXPECT_THAT(html, HasSubstr(id));
    EXPECT_EQ(executer({PYTHON3, VERIFIER_PAGE, page}).lignes().size(), 1u);
}

// --trace and --pcap record an audit as they record requests: the extra connections numbered in
// the trace, each its own stream in the capture, and a reconnection a new one, all read by tshark
// without a complaint.
TEST(AuditFil, TheTraceAndTheCaptureRecordTheAuditsConnections)
{
    const BancAudit banc(Fil::Tcp, {"--fault", "late-breaks,slow-fc=04:30"});
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const DossierTemporaire dossier("vantrel-audit-fil");
    const std::string trace = dossier.fichier("audit.trace");
    const std::string capture = dossier.fichier("audit.pcap");
    const ExecutionCli e = banc.auditer(
        avec(kAudit, {"--sections", "identity,concurrency", "--trace", trace, "--pcap", capture, "--json"}));
    EXPECT_EQ(e.statut, 1) << e;
    const std::string t = lireFichier(trace);
    EXPECT_THAT(t, HasSubstr(" >>8 "));
    EXPECT_THAT(t, HasSubstr(" <<8 "));
    const std::string port = banc.lien()[1].substr(banc.lien()[1].find(':') + 1);
    const Options decoder{"-o", "mbtcp.tcp.port:" + port};
    EXPECT_EQ(plaintes(dossier, capture, decoder), std::vector<std::string>{});
    // The link's connection, seven more at once, and a new one after the late answer.
    const Execution flux = tshark(dossier, capture, decoder + Options{"-T", "fields", "-e", "tcp.stream"});
    std::set<std::string> connexions;
    for (const std::string& l : flux.lignes())
        connexions.insert(l);
    EXPECT_GE(connexions.size(), 9u) << flux;
    const Execution modbus = tshark(dossier, capture, decoder + Options{"-Y", "mbtcp", "-T", "fields", "-e", "mbtcp.trans_id"});
    EXPECT_GT(modbus.lignes().size(), 40u) << modbus;
}

// Ctrl-C: the probe in flight awaited, the report of what was done written and said interrupted,
// the scratch values written back (the simulator's last write of each is the value it had).
TEST(AuditSignal, CtrlCWritesTheReportOfWhatWasDone)
{
    const BancAudit banc(Fil::Rtu);
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const auto debut = Horloge::now();
    const ExecutionCli e = banc.auditer({"--timeout", "300", "audit", "--pause", "20", "--scratch-registers", "0080-00FF",
                                            "--json"},
        60s, 1500ms);
    EXPECT_LT(Horloge::now() - debut, 20s) << e;
    EXPECT_TRUE(e.statut == 0 || e.statut == 1) << e;
    const RapportAudit r = lire(e);
    EXPECT_TRUE(r.lancement.interrompu) << e;
    EXPECT_THAT(e.erreurs, HasSubstr("les valeurs de travail remises, puis le rapport écrit")) << e;
    EXPECT_GT(r.verifications.size(), 0u);
    EXPECT_LT(r.verifications.size(), 91u);
    std::map<unsigned, unsigned> dernieres;
    for (const auto& ecriture : banc.ecritures()) {
        std::smatch m;
        if (std::regex_search(ecriture.ligne, m, std::regex(R"("values":\[(\d+)\])")))
            dernieres[ecriture.premier] = static_cast<unsigned>(std::stoul(m[1]));
    }
    ASSERT_FALSE(dernieres.empty()) << e;
    for (const auto& [adresse, valeur] : dernieres)
        EXPECT_EQ(valeur, adresse) << adresse;
}

// On a terminal, standard error says where the audit is: its section, the checks done of those
// planned, the time elapsed and what is left; the line is cleared at the end. script(1) gives it a
// pseudo-terminal.
TEST(AuditProgression, OnATerminalItSaysWhereItIs)
{
    const BancAudit banc(Fil::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    std::string ligne = std::string(VANTREL_CLI) + " " + banc.lien()[0] + " " + banc.lien()[1]
        + " --timeout 300 audit --pause 5 --samples 20 --sections identity,functions,timing";
    const Execution e = executer({"/usr/bin/script", "-q", "-e", "-c", ligne, "/dev/null"}, 60s);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_THAT(e.sortie, HasSubstr("\raudit : ")) << e;
    EXPECT_THAT(e.sortie, testing::ContainsRegex("[0-9]+/33 v.+rifications, ")) << e;
    EXPECT_THAT(e.sortie, testing::ContainsRegex("reste environ ")) << e;
    EXPECT_THAT(e.sortie, HasSubstr("Verdict : aucun échec sur 33 vérifications")) << e;
    // Without a terminal, nothing of it.
    const ExecutionCli sans = banc.auditer({"--timeout", "300", "audit", "--pause", "0", "--sections", "identity"});
    EXPECT_THAT(sans.erreurs, testing::Not(HasSubstr("vérifications, "))) << sans;
}

// Through a two-wire adapter that hands every byte back, with --echo, on RTU and ASCII: the
// echoes of the requests and of the probes are dropped, and the audit finds what it finds on a
// plain line.
TEST(AuditEcho, ThroughAnEchoingAdapterEveryCheckTriedStillPasses)
{
    for (const bool ascii : {false, true}) {
        SCOPED_TRACE(ascii ? "ascii" : "rtu");
        RelaisEcho relais(Echo::Exact, ascii);
        const auto esclave = Esclave::vantrel({ascii ? "--ascii" : "--rtu", relais.esclave(), "--quiet", "--ranges", kPlages});
        ASSERT_TRUE(esclave->pret()) << esclave->rapport();
        const ExecutionCli e = vantrelCli(avec({ascii ? "ascii" : "rtu", relais.maitre(), "--echo"},
                                              avec(kAudit, {"--robustness", "--json"})));
        EXPECT_EQ(e.statut, 0) << e;
        const RapportAudit r = lire(e);
        EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::Echoue), std::set<std::string>{}) << vantrel::test::Constats(r);
        EXPECT_EQ(r.carte, kCarte);
        // The malformed frames too: their echoes dropped, the probes judged on what follows.
        std::set<std::string> robustes;
        for (const Verification& v : r.verifications) {
            if (v.section == Section::Robustesse && v.verdict == Verdict::Reussi)
                robustes.insert(v.id);
        }
        EXPECT_EQ(robustes, (std::set<std::string>{"robust.pdu.truncated", "robust.serial.gap"}));
    }
}

// A device that answers nothing: the audit stops after the identity and functions, exit 2.
TEST(AuditAbsent, ADeviceThatAnswersNothingEndsTheAuditWithTwo)
{
    const BancAudit banc(Fil::Tcp, {"--units", "5"});
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const auto debut = Horloge::now();
    const ExecutionCli e = banc.auditer({"--timeout", "50", "audit", "--pause", "0"});
    EXPECT_EQ(e.statut, 2) << e;
    EXPECT_LT(Horloge::now() - debut, 10s);
    EXPECT_THAT(e.erreurs, HasSubstr("audit impossible : l'esclave n'a répondu à aucune requête")) << e;
}

// What is refused before the link opens: a usage error, exit 2, nothing sent.
TEST(AuditRefus, WhatCannotRunIsSaidBeforeTheLinkOpens)
{
    const DossierTemporaire dossier("vantrel-audit-refus");
    std::ofstream(dossier.fichier("pas-un-audit.json")) << "{\"format\": \"autre\"}";
    const struct {
        std::vector<std::string> arguments;
        std::string message;
    } cas[] = {
        {{"audit", "read-holding", "0000", "1"}, "audit ne prend pas de requête : « read-holding »"},
        {{"--cycle", "100", "audit"}, "audit ne prend pas --cycle : il choisit lui-même ses requêtes"},
        {{"--unit", "01,02", "audit"}, "audit examine une seule unité : --unit « 01,02 »"},
        {{"--timeout", "0", "audit"}, "audit attend un délai de réponse d'une milliseconde au moins"},
        {{"audit", "--sections", "identity,carte"}, "--sections : « carte » n'est pas une section (identity, functions"},
        {{"audit", "--scratch-registers", "0100-00FF"}, "--scratch-registers attend PREMIER-DERNIER, le premier au plus le dernier"},
        {{"audit", "--samples", "0"}, "--samples attend un nombre d'échantillons, de 1 à 100000"},
        {{"audit", "--absent-unit", "01"}, "--absent-unit nomme l'unité auditée (--unit 01)"},
        {{"audit", "--compare", dossier.fichier("absent.json")}, "--compare : impossible de lire"},
        {{"audit", "--compare", dossier.fichier("pas-un-audit.json")}, "n'est pas un audit"},
        {{"audit", "--html", dossier.fichier("dossier-absent/audit.html")}, "--html : impossible de créer"},
        {{"--pause", "10", "read-holding", "0000", "1"}, "--pause ne vaut que pour audit"},
    };
    // Nothing listens there: a link that opened would fail differently.
    for (const auto& c : cas) {
        const ExecutionCli e = vantrelCli(avec({"tcp", "127.0.0.1:9"}, c.arguments), 10s);
        EXPECT_EQ(e.statut, 2) << e;
        EXPECT_THAT(e.erreurs, HasSubstr(c.message)) << e;
        EXPECT_THAT(e.erreurs, testing::Not(HasSubstr("connexion impossible"))) << e;
    }
}

// Over TLS, socat's TLS server in front of the simulator, a new process per connection.
class AuditTls : public vantrel::test::SuiteTls {};

TEST_F(AuditTls, EveryCheckTriedPassesOverTls)
{
    const BancAudit banc(Fil::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.rapport();
    const int port = std::stoi(banc.lien()[1].substr(banc.lien()[1].find(':') + 1));
    PasserelleTls passerelle(port, pki("serveur.pem"), pki("serveur.key"), pki("ca.pem"));
    ASSERT_TRUE(passerelle.pret()) << passerelle.journal();
    const ExecutionCli e = vantrelCli(avec({"tls", locale(passerelle.port()), "--ca", pki("ca.pem"), "--cert",
                                               pki("client.pem"), "--key", pki("client.key")},
                                          avec(kAudit, {"--json"})),
        120s);
    EXPECT_EQ(e.statut, 0) << e;
    const RapportAudit r = lire(e);
    EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::Echoue), std::set<std::string>{}) << vantrel::test::Constats(r);
    EXPECT_EQ(r.carte, kCarte);
    EXPECT_EQ(vantrel::test::ParVerdict(r, Verdict::Reussi).count("concurrency.connections.8"), 1u) << vantrel::test::Constats(r);
}

} // namespace
