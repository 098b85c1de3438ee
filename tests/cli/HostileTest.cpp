// vantrel-cli against devices that answer wrong: byte counts that disagree with the quantity,
// frames that do not hold together, answers glued to malformed ones, answers in halves across
// timeouts, noise on a serial line, late and repeated answers, and a flood of junk; on Modbus
// ASCII, bad LRCs, noise around frames, frames cut over reads or by a new ':'; over UDP,
// datagrams that are no ADU and answers of another transaction. Nothing it shows may be a value
// the device did not send for that request, and no well-formed answer may be lost.
#include "tests/cli/Programme.h"
#include "tests/support/PairHostile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

using namespace vantrel::e2e;
using namespace vantrel::test;
using testing::HasSubstr;
using testing::Not;

namespace {

std::vector<EnvoiHostile> rien()
{
    return {};
}

// A sound answer to a read, with this many registers.
std::string lectureTcp(const std::string& requete, int registres)
{
    return TrameTcp(requete, PduLecture(AdresseDe(requete, true), registres, static_cast<uint8_t>(requete[7])));
}

std::string lectureRtu(const std::string& requete, int registres)
{
    return TrameRtu(static_cast<uint8_t>(requete[0]),
        PduLecture(AdresseDe(requete, false), registres, static_cast<uint8_t>(requete[1])));
}

ExecutionCli surTcp(const PairHostileTcp& pair, const std::vector<std::string>& arguments)
{
    return vantrelCli(avec({"tcp", "127.0.0.1:" + std::to_string(pair.port())}, arguments));
}

// The same answers as Modbus ASCII characters, to a request received as such.
std::string lectureAscii(const std::string& requete, int registres)
{
    const std::string q = OctetsDeAscii(requete);
    return TrameAscii(static_cast<uint8_t>(q[0]), PduLecture(AdresseDe(q, false), registres, static_cast<uint8_t>(q[1])));
}

ExecutionCli surAscii(const PairHostileRtu& pair, const std::vector<std::string>& arguments)
{
    return vantrelCli(avec({"ascii", pair.chemin(), "--baud", "115200"}, arguments), 30s);
}

ExecutionCli surUdp(const PairHostileUdp& pair, const std::vector<std::string>& arguments)
{
    return vantrelCli(avec({"udp", "127.0.0.1:" + std::to_string(pair.port())}, arguments), 30s);
}

ExecutionCli surRtu(const PairHostileRtu& pair, const std::vector<std::string>& arguments,
    std::optional<std::chrono::milliseconds> signalApres = std::nullopt)
{
    return vantrelCli(avec({"rtu", pair.chemin(), "--baud", "115200"}, arguments), 30s, signalApres);
}

TEST(HostileTcp, AByteCountThatIsNotTheQuantityShowsNoRegister)
{
    for (const int registres : {0, 3, 5, 127}) {
        PairHostileTcp pair([&](const std::string& q, int) {
            return std::vector<EnvoiHostile>{{lectureTcp(q, registres)}};
        });
        const ExecutionCli e = surTcp(pair, {"read-holding", "0010", "4"});
        EXPECT_EQ(e.statut, 1) << registres << " registers\n" << e;
        EXPECT_EQ(e.lignesSansCompteurs(), std::vector<std::string>{"0x0001 Erreur Longueur"}) << registres;
        EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 1) << e.compteurs();
    }
}

// A 307-byte frame (MBAP length 301, byte count 0xFF) to a read of four registers.
TEST(HostileTcp, AFrameLongerThanAnyPduIsALengthErrorAndTheNextAnswerStillComes)
{
    PairHostileTcp pair([](const std::string& q, int rang) {
        if (rang > 0)
            return std::vector<EnvoiHostile>{{lectureTcp(q, QuantiteDe(q, true))}};
        std::string t = q.substr(0, 4) + std::string("\x01\x2D\x01\x03\xFF", 5);
        t += std::string(300, '\x11');
        return std::vector<EnvoiHostile>{{t}};
    });
    const ExecutionCli e = surTcp(pair, {"--in-flight", "1", "read-holding", "0000", "4", "read-holding", "0020", "1"});
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"0x0001 Erreur Longueur", "(0x0020) - 0x0020"})) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 1) << e.compteurs();
}

// Three reads in flight, their answers in one segment, the first one malformed.
struct Collees {
    std::string nom;
    std::function<std::string(const std::string& requete)> premiere;
    std::string ligne;
    long erreurs;
    // A line that leaves its exchange open: its timeout comes last.
    bool ouverte = false;
};

void PrintTo(const Collees& c, std::ostream* os)
{
    *os << c.nom;
}

class HostileTcpCollees : public testing::TestWithParam<Collees> {};

TEST_P(HostileTcpCollees, TheAnswersBehindAMalformedOneAreDecoded)
{
    std::vector<std::string> requetes;
    PairHostileTcp pair([&](const std::string& q, int) {
        requetes.push_back(q);
        if (requetes.size() < 3)
            return rien();
        return std::vector<EnvoiHostile>{
            {GetParam().premiere(requetes[0]) + lectureTcp(requetes[1], 1) + lectureTcp(requetes[2], 1)}};
    });
    const ExecutionCli e = surTcp(pair,
        {"--timeout", "300", "read-holding", "0010", "1", "read-holding", "0020", "1", "read-holding", "0030", "1"});
    std::vector<std::string> attendues{GetParam().ligne, "(0x0020) - 0x0020", "(0x0030) - 0x0030"};
    if (GetParam().ouverte)
        attendues.push_back("(0x0001) Erreur Timeout");
    EXPECT_EQ(e.lignesSansCompteurs(), attendues) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, GetParam().erreurs) << e.compteurs();
    EXPECT_EQ(e.statut, 1);
}

INSTANTIATE_TEST_SUITE_P(Table, HostileTcpCollees,
    testing::Values(
        // Its byte count two above its data: nothing of the next frame is taken for a register.
        Collees{"ByteCountAboveItsData",
            [](const std::string& q) { return TrameTcp(q, std::string("\x03\x04\x00\x14", 4)); },
            "0x0001 Erreur Longueur", 1},
        // An exception without its code byte (MBAP length 2).
        Collees{"ExceptionWithoutItsCode", [](const std::string& q) { return TrameTcp(q, std::string("\x83", 1)); },
            "0x0001 Erreur Longueur", 1},
        // Another function: its line, then its timeout.
        Collees{"AnotherFunction",
            [](const std::string& q) { return TrameTcp(q, PduLecture(0x0010, 1, 0x04)); }, "0x0001 Code Commande Inconnu",
            2, true},
        Collees{"AnotherFunctionsException",
            [](const std::string& q) { return TrameTcp(q, std::string("\x90\x02", 2)); }, "0x0001 Code Erreur Inconnu",
            2, true}),
    [](const testing::TestParamInfo<Collees>& info) { return info.param.nom; });

// Answers arrive in two halves 3 ms apart and one request in ten goes unanswered: only those
// time out, however the halves fall around the timeouts of the others.
TEST(HostileTcp, AnswersInHalvesAcrossTimeoutsAreAllDecoded)
{
    PairHostileTcp pair([](const std::string& q, int rang) {
        if (rang % 10 == 9)
            return rien();
        const std::string r = lectureTcp(q, 1);
        return std::vector<EnvoiHostile>{{r.substr(0, 5)}, {r.substr(5), 3}};
    });
    const ExecutionCli e = surTcp(pair, {"--timeout", "60", "--count", "20", "read-holding", "0001", "1",
        "read-holding", "0002", "1", "read-holding", "0003", "1"});
    const Compteurs c = lireCompteurs(e.compteurs());
    EXPECT_EQ(c.questions, 60) << e.compteurs();
    EXPECT_EQ(c.erreurs, 6) << e;
    const std::vector<std::string> lignes = e.lignesSansCompteurs();
    EXPECT_EQ(std::count_if(lignes.begin(), lignes.end(),
                  [](const std::string& l) { return l.find("Erreur Timeout") != std::string::npos; }),
        6);
}

TEST(HostileRtu, AByteCountThatIsNotTheQuantityShowsNoRegister)
{
    for (const int registres : {0, 3, 5}) {
        PairHostileRtu pair([&](const std::string& q, int) {
            return std::vector<EnvoiHostile>{{lectureRtu(q, registres)}};
        });
        const ExecutionCli e = surRtu(pair, {"read-holding", "0010", "4"});
        EXPECT_EQ(e.statut, 1) << registres << " registers\n" << e;
        EXPECT_EQ(e.lignesSansCompteurs(), std::vector<std::string>{"Erreur Longueur"}) << registres;
    }
}

// A line that picks up noise between frames, a gateway that hands another unit's frame with ours.
TEST(HostileRtu, AnswersBehindNoiseOrAnotherUnitsFrameAreDecoded)
{
    const std::vector<std::string> devant{std::string("\xFF", 1), std::string("\x00\xFE", 2),
        std::string("\x01\x13\x37", 3), TrameRtu(0x11, PduLecture(0, 2))};
    PairHostileRtu pair([&](const std::string& q, int rang) {
        return std::vector<EnvoiHostile>{{devant[static_cast<size_t>(rang) % devant.size()] + lectureRtu(q, 1)}};
    });
    const ExecutionCli e = surRtu(pair, {"--count", "2", "read-holding", "0001", "1", "read-holding", "0002", "1"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"(0x0001) - 0x0001", "(0x0002) - 0x0002",
                                           "(0x0001) - 0x0001", "(0x0002) - 0x0002"}))
        << e;
}

// A slave that repeats each answer 30 ms later, each answer a value of its own: paced by a cycle,
// the repeat comes between exchanges, is said and dropped, and never stands in front of the next
// answer. (Back to back, the next request would leave first, and no master could tell the
// repeat from its answer: the manual page says so.)
TEST(HostileRtu, BytesBetweenExchangesAreSaidAndDropped)
{
    PairHostileRtu pair([](const std::string& q, int rang) {
        const std::string r = TrameRtu(static_cast<uint8_t>(q[0]), std::string("\x03\x02\x00", 3) + char(rang));
        return std::vector<EnvoiHostile>{{r}, {r, 30}};
    });
    const ExecutionCli e = surRtu(pair, {"--cycle", "100", "--count", "3", "read-holding", "0100", "1"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(),
        (std::vector<std::string>{"(0x0100) - 0x0000", "(0x0100) - 0x0001", "(0x0100) - 0x0002"}))
        << e;
    EXPECT_THAT(e.erreurs, HasSubstr("Octets hors échange ignorés : 7"));
}

// A late answer, after its timeout: said and dropped, the next answer decoded.
TEST(HostileRtu, ALateAnswerIsDroppedAndTheNextOneDecoded)
{
    PairHostileRtu pair([](const std::string& q, int rang) {
        return std::vector<EnvoiHostile>{{lectureRtu(q, 1), rang == 0 ? 150 : 0}};
    });
    const ExecutionCli e = surRtu(pair, {"--timeout", "100", "--cycle", "300", "--count", "2", "read-holding",
        "0005", "1"});
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"Erreur Timeout", "(0x0005) - 0x0005"})) << e;
    EXPECT_THAT(e.erreurs, HasSubstr("Octets hors échange ignorés : 7"));
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 1);
}

// The resident set of a process, in kilobytes.
long rssKo(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string ligne;
    while (std::getline(status, ligne)) {
        if (ligne.rfind("VmHWM:", 0) == 0)
            return std::stol(ligne.substr(6));
    }
    return -1;
}

// Junk at full speed: vantrel-cli keeps its memory bounded, keeps sending its cycle, and ends on
// Ctrl-C. (How late its timers fire is measured by the benchmark, not here.)
TEST(Inondation, JunkAtFullSpeedKeepsMemoryBoundedAndTheRunResponsive)
{
    // Requests that left in 3 s at least. On an ASCII line each request may wait up to its
    // response timeout for a silence the flood never gives, then for its answer: one every 400 ms
    // at worst. Over UDP the flood's datagrams, each read and let go whole, take most of the
    // processor the program shares with the flood.
    const std::pair<std::string, long> liens[] = {{"tcp", 10}, {"rtu", 10}, {"ascii", 5}, {"udp", 5}};
    for (const auto& [lien, minimum] : liens) {
        const bool serie = lien == "rtu" || lien == "ascii";
        std::unique_ptr<PairHostile> pair;
        std::vector<std::string> argv{VANTREL_CLI};
        if (serie) {
            auto rtu = std::make_unique<PairHostileRtu>([](const std::string&, int) { return rien(); },
                lien == "ascii" ? PairHostileRtu::Trames::Ascii : PairHostileRtu::Trames::Rtu);
            argv.insert(argv.end(), {lien, rtu->chemin(), "--baud", "115200"});
            pair = std::move(rtu);
        } else if (lien == "udp") {
            // The flood starts once the client has said something: its first request.
            auto udp = std::make_unique<PairHostileUdp>([](const std::string&, int) { return rien(); });
            argv.insert(argv.end(), {"udp", "127.0.0.1:" + std::to_string(udp->port())});
            pair = std::move(udp);
        } else {
            auto tcp = std::make_unique<PairHostileTcp>([](const std::string&, int) { return rien(); });
            argv.insert(argv.end(), {"tcp", "127.0.0.1:" + std::to_string(tcp->port())});
            pair = std::move(tcp);
        }
        pair->inonder(true);
        argv.insert(argv.end(), {"--timeout", "200", "--cycle", "100", "read-holding", "0000", "1"});
        Processus cli(argv, Processus::Sorties::Separees);
        const auto debut = Horloge::now();
        long pic = 0;
        while (Horloge::now() - debut < 3s && cli.enVie()) {
            std::this_thread::sleep_for(100ms);
            pic = std::max(pic, rssKo(cli.pid()));
        }
        ASSERT_TRUE(cli.enVie()) << lien << cli.rapport();
        cli.signaler(SIGINT);
        const auto fin = Horloge::now();
        const std::optional<int> statut = cli.attendreFin(5s);
        ASSERT_TRUE(statut.has_value()) << "Ctrl-C under a flood";
        EXPECT_LT(Horloge::now() - fin, 2s);
        pair->arreter();
        EXPECT_GT(pair->octetsInondes(), 1000000u) << lien;
        EXPECT_LT(pic, 64 * 1024) << lien << ": " << pic << " kB";
        // A cycle of 100 ms over 3 s: requests kept leaving.
        const std::string sortie = cli.journal();
        const size_t debutLigne = sortie.rfind("Questions: ");
        ASSERT_NE(debutLigne, std::string::npos) << sortie;
        const Compteurs c = lireCompteurs(sortie.substr(debutLigne, sortie.find('\n', debutLigne) - debutLigne));
        EXPECT_GE(c.questions, minimum) << lien << "\n" << sortie;
        std::cout << lien << ": " << pair->octetsInondes() / 1000000 << " MB of junk, peak "
                  << pic / 1024 << " MB, " << c.questions << " questions\n";
    }
}

} // namespace

namespace {

// Microseconds since the day's start of a trace line "2026-12-16T10:42:07.123456Z ...".
int64_t instantTrace(const std::string& ligne)
{
    const int h = std::stoi(ligne.substr(11, 2));
    const int m = std::stoi(ligne.substr(14, 2));
    const int s = std::stoi(ligne.substr(17, 2));
    const int64_t us = std::stoll(ligne.substr(20, 6));
    return ((int64_t{h} * 60 + m) * 60 + s) * 1000000 + us;
}

// A device that answers with another transaction identifier, from another unit, with another
// echo, and with bytes of no frame: each is said at once (the note follows the read that brought
// it, long before any timeout), the lines say what went wrong, and the timeouts of the requests
// whose answer was let go say so.
TEST(HostileTcp, WhatADeviceGetsWrongIsSaidAtOnce)
{
    PairHostileTcp pair([](const std::string& q, int rang) -> std::vector<EnvoiHostile> {
        switch (rang) {
        case 0: {
            std::string r = lectureTcp(q, 1);
            r[1] = static_cast<char>(r[1] + 5);
            return {{r}};
        }
        case 1: {
            std::string r = lectureTcp(q, 1);
            r[6] = '\x02';
            return {{r}};
        }
        case 2: {
            std::string r = q;
            r[11] = '\x06';
            return {{r}};
        }
        case 3:
            return {{std::string("\x13\x37\xFF\xFE\xFD\x42\x99\xA5\xC3\xE1\x10\x20", 12)}};
        default:
            return {{lectureTcp(q, 1)}};
        }
    });
    DossierTemporaire dossier;
    const std::string trace = dossier.fichier("trace");
    const ExecutionCli e = surTcp(pair, {"--in-flight", "1", "--timeout", "800", "--trace=" + trace, "read-holding",
        "0010", "1", "read-holding", "0020", "1", "write-single", "0030", "0005", "read-holding", "0040", "1",
        "read-holding", "0050", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(),
        (std::vector<std::string>{"(0x0001) Erreur Timeout (réponse ignorée)", "0x0002 Unité 0x02 au lieu de 0x01",
            "0x0003 Écho de l'écriture différent", "(0x0004) Erreur Timeout (réponse ignorée)", "(0x0050) - 0x0050"}))
        << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 4) << e.compteurs();
    EXPECT_THAT(e.erreurs, HasSubstr("Réponse ignorée : identifiant 0x0006 inattendu"));
    EXPECT_THAT(e.erreurs, HasSubstr("Réponse ignorée : 12 octets sans trame"));

    // In the trace each note comes right after the read that brought it.
    std::istringstream lignes(lireFichier(trace));
    std::string ligne, lecture;
    int notes = 0;
    while (std::getline(lignes, ligne)) {
        if (ligne.find(" << ") != std::string::npos)
            lecture = ligne;
        if (ligne.find("Réponse ignorée") == std::string::npos)
            continue;
        ++notes;
        ASSERT_FALSE(lecture.empty()) << ligne;
        EXPECT_LT(instantTrace(ligne) - instantTrace(lecture), 100000) << lecture << "\n" << ligne;
    }
    EXPECT_EQ(notes, 2) << lireFichier(trace);
}

// The same outcomes as data, for a program.
TEST(HostileTcp, JsonGivesTheOutcomeAndTheExceptionAsData)
{
    PairHostileTcp pair([](const std::string& q, int rang) -> std::vector<EnvoiHostile> {
        std::string r = rang == 2 ? TrameTcp(q, std::string("\x83\x02", 2)) : lectureTcp(q, 1);
        if (rang == 1)
            r[6] = '\x07';
        return {{r}};
    });
    const ExecutionCli e = surTcp(pair,
        {"--in-flight", "1", "--json", "read-holding", "0010", "1", "read-holding", "0020", "1", "read-holding",
            "0030", "1"});
    const std::vector<std::string> l = e.lignes();
    ASSERT_EQ(l.size(), 3u) << e;
    EXPECT_THAT(l[0], HasSubstr(R"("outcome":"read","exception":null,"error":null)"));
    EXPECT_THAT(l[1], HasSubstr(R"("outcome":"wrong_unit","exception":null,"error":"0x0002 Unité 0x07 au lieu de 0x01")"));
    EXPECT_THAT(l[1], HasSubstr(R"("values":null)"));
    EXPECT_THAT(l[2], HasSubstr(R"("outcome":"exception","exception":2,"error":"0x0003 (0x02) Illegal Data Address")"));
}

} // namespace

namespace {

// ---------------------------------------------------------------------------------------------
// Modbus ASCII on a pseudo serial line.

// Each answer bent a way of its own, then a sound one: the lines say what each was, the bytes let
// go are said, and nothing bent shows as a value.
TEST(HostileAscii, WhatALineGetsWrongIsSaidAndTheSoundAnswersRead)
{
    PairHostileRtu pair(
        [](const std::string& q, int rang) -> std::vector<EnvoiHostile> {
            const std::string r = lectureAscii(q, 1);
            switch (rang) {
            case 0: {
                // The LRC of a sound frame, changed.
                std::string faux = r;
                faux[faux.size() - 3] = faux[faux.size() - 3] == '0' ? '1' : '0';
                return {{faux}};
            }
            case 1:
                // Noise in front and behind, in the same read.
                return {{std::string("\x00zz\r\n", 5) + r + "!!"}};
            case 2:
                // Cut in three reads, 5 ms apart.
                return {{r.substr(0, 4)}, {r.substr(4, 5), 5}, {r.substr(9), 5}};
            case 3:
                // A frame cut short by the ':' of the next one.
                return {{":0103020"}, {r, 5}};
            case 4:
                // Another slave's frame first.
                return {{TrameAscii(0x11, PduLecture(0, 1)) + r}};
            case 5:
                // A byte count that says two registers, one sent: no frame at all.
                return {{TrameAscii(0x01, std::string("\x03\x04\x00\x01", 4))}};
            default:
                return {{r}};
            }
        },
        PairHostileRtu::Trames::Ascii);
    const ExecutionCli e = surAscii(pair, {"--timeout", "300", "read-holding", "0010", "1", "read-holding", "0020",
        "1", "read-holding", "0030", "1", "read-holding", "0040", "1", "read-holding", "0050", "1", "read-holding",
        "0060", "1", "read-holding", "0070", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(),
        (std::vector<std::string>{"Erreur LRC", "(0x0020) - 0x0020", "(0x0030) - 0x0030", "(0x0040) - 0x0040",
            "(0x0050) - 0x0050", "Erreur Timeout (réponse ignorée)", "(0x0070) - 0x0070"}))
        << e;
    const Compteurs c = lireCompteurs(e.compteurs());
    EXPECT_EQ(c.questions, 7) << e.compteurs();
    EXPECT_EQ(c.erreurs, 2) << e.compteurs();
    EXPECT_THAT(e.erreurs, HasSubstr("octets sans trame")) << e;
}

// In JSON, an LRC error is its own outcome.
TEST(HostileAscii, JsonGivesTheLrcErrorAsItsOwnOutcome)
{
    PairHostileRtu pair(
        [](const std::string& q, int) -> std::vector<EnvoiHostile> {
            std::string r = lectureAscii(q, 1);
            r[r.size() - 3] = r[r.size() - 3] == '0' ? '1' : '0';
            return {{r}};
        },
        PairHostileRtu::Trames::Ascii);
    const ExecutionCli e = surAscii(pair, {"--json", "read-holding", "0010", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    ASSERT_EQ(e.lignes().size(), 1u) << e;
    EXPECT_THAT(e.lignes()[0], HasSubstr(R"("outcome":"lrc_error","exception":null,"error":"Erreur LRC")"));
}

// An answer after its timeout, or the half of one, is never taken for the next request's.
TEST(HostileAscii, ALateOrUnfinishedAnswerIsDroppedAndTheNextOneRead)
{
    PairHostileRtu pair(
        [](const std::string& q, int rang) -> std::vector<EnvoiHostile> {
            const std::string r = lectureAscii(q, 1);
            if (rang == 0)
                return {{r, 150}};
            if (rang == 1)
                return {{r.substr(0, 9)}};
            return {{r}};
        },
        PairHostileRtu::Trames::Ascii);
    const ExecutionCli e = surAscii(
        pair, {"--timeout", "100", "--cycle", "300", "--count", "3", "read-holding", "0005", "1"});
    EXPECT_EQ(e.lignesSansCompteurs(), (std::vector<std::string>{"Erreur Timeout", "Erreur Timeout", "(0x0005) - 0x0005"}))
        << e;
    EXPECT_THAT(e.erreurs, HasSubstr("Octets hors échange ignorés : 15")) << e;
    EXPECT_THAT(e.erreurs, HasSubstr("Octets hors échange ignorés : 9")) << e;
}

// ---------------------------------------------------------------------------------------------
// Modbus/TCP over UDP.

// Datagrams that are no ADU, each said and let go whole; an answer of another transaction; an
// answer in two datagrams, which are never glued: only the sound datagrams are answers.
TEST(HostileUdp, ADatagramIsAnAnswerOnlyWhenItIsOneWholeAdu)
{
    PairHostileUdp pair([](const std::string& q, int rang) -> std::vector<EnvoiHostile> {
        const std::string r = lectureTcp(q, 1);
        switch (rang) {
        case 0:
            // Too short, then the answer.
            return {{r.substr(0, 5)}, {r, 5}};
        case 1: {
            // A length field one past its end, then the answer.
            std::string l = r;
            l[5] = static_cast<char>(l[5] + 1);
            return {{l}, {r, 5}};
        }
        case 2: {
            // Another protocol, then two answers glued in one datagram, then the answer.
            std::string p = r;
            p[3] = '\x01';
            return {{p}, {r + r, 5}, {r, 5}};
        }
        case 3:
            // In two datagrams: no answer at all.
            return {{r.substr(0, 9)}, {r.substr(9), 5}};
        case 4: {
            std::string t = r;
            t[1] = static_cast<char>(t[1] + 7);
            return {{t}};
        }
        default:
            return {{r}};
        }
    });
    const ExecutionCli e = surUdp(pair, {"--in-flight", "1", "--timeout", "300", "read-holding", "0010", "1",
        "read-holding", "0020", "1", "read-holding", "0030", "1", "read-holding", "0040", "1", "read-holding",
        "0050", "1", "read-holding", "0060", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(),
        (std::vector<std::string>{"(0x0010) - 0x0010", "(0x0020) - 0x0020", "(0x0030) - 0x0030",
            "(0x0004) Erreur Timeout (réponse ignorée)", "(0x0005) Erreur Timeout (réponse ignorée)",
            "(0x0060) - 0x0060"}))
        << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 2) << e.compteurs();
    EXPECT_THAT(e.erreurs, HasSubstr("Réponse ignorée : identifiant 0x000C inattendu")) << e;
    EXPECT_THAT(e.erreurs, HasSubstr("octets sans trame")) << e;
}

// Three in flight, answered in the reverse order, one datagram each, one lost: each answer
// reaches its request, the lost one is a timeout.
TEST(HostileUdp, AnswersInAnyOrderReachTheirRequestsAndALostOneIsATimeout)
{
    std::mutex m;
    std::vector<std::string> requetes;
    PairHostileUdp pair([&](const std::string& q, int) -> std::vector<EnvoiHostile> {
        std::lock_guard<std::mutex> verrou(m);
        requetes.push_back(q);
        if (requetes.size() < 3)
            return {};
        return {{lectureTcp(requetes[2], 1)}, {lectureTcp(requetes[0], 1)}};
    });
    const ExecutionCli e = surUdp(pair,
        {"--timeout", "300", "read-holding", "0010", "1", "read-holding", "0020", "1", "read-holding", "0030", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs(),
        (std::vector<std::string>{"(0x0030) - 0x0030", "(0x0010) - 0x0010", "(0x0002) Erreur Timeout"}))
        << e;
    EXPECT_EQ(pair.requetes(), 3);
}

} // namespace
