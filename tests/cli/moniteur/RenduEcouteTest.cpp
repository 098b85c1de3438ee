// What the bus monitor writes of what it heard: a pair's answer read as the run reads it (the
// core's decoders, vantrel-cli's own, exceptions), the lines of each kind of event, one JSON
// object per event that a JSON reader takes, and the counters line.
#include "cli/moniteur/RenduEcoute.h"
#include "modbus/session/Annonce.h"
#include "tests/cli/moniteur/BancEcoute.h"
#include "tests/support/Processus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::test;
using namespace vantrel::cli::moniteur;

namespace {

// The frame starts and ends at the same moment, and its bytes include the check at the end.
// controle keeps its default, which suits the CRC frames here; the ASCII test sets it itself.
Trame trame(const Octets& o, Trame::Sens sens, double ms = 0)
{
    Trame t;
    t.sens = sens;
    t.octets = o;
    t.debut = t.fin = aMs(ms);
    return t;
}

Trame requete(const Octets& o)
{
    return trame(o, Trame::Sens::Requete);
}

Trame reponse(const Octets& o)
{
    return trame(o, Trame::Sens::Reponse, 4.3);
}

// One row holds two whole frames and what Dechiffrer should make of them. issue counts only when
// connu is true, and valeurs is the expected JSON, either the array of values or the
// identification object.
struct CasDechiffrage {
    const char* nom;
    Octets requete;
    Octets reponse;
    bool connu;
    Issue issue;
    std::vector<std::string> lignes;
    std::string valeurs;
};

void PrintTo(const CasDechiffrage& c, std::ostream* os)
{
    *os << c.nom;
}

class DechiffrageReponse : public testing::TestWithParam<CasDechiffrage> {};

TEST_P(DechiffrageReponse, ReadsTheAnswerAsTheRunReadsIt)
{
    const CasDechiffrage& c = GetParam();
    // The request is needed as well as the answer: a register read's answer carries values but no
    // addresses, so the 0x0010 in the expected lines can come only from the request.
    const auto d = Dechiffrer(requete(c.requete), reponse(c.reponse));
    EXPECT_EQ(d.connu, c.connu);
    // For a code that is not decoded the outcome is not compared, and the row's Issue::Lecture
    // only fills the field.
    if (c.connu) {
        EXPECT_EQ(d.issue, c.issue) << NomIssue(d.issue);
    }
    EXPECT_EQ(d.lignes, c.lignes);
    // identification is already JSON text and takes precedence when present; otherwise ValeursJson
    // turns the values into an array, which is [] for a write or an exception.
    EXPECT_EQ(d.identification.empty() ? cli::ValeursJson(d.valeurs) : d.identification, c.valeurs);
}

// Coils are packed lowest bit first: 0x49 is 01001001 and reads 1,0,0,1,0,0,1,0, then 0x01 gives
// 1,0 and its other six bits are dropped because the request asked for ten. In the read/write row
// the line bears the read address 0x0020, not the write address 0x0030. An exception comes back
// with the request's code plus 0x80, so 0x41 returns as 0xC1 and is recognised even though the
// code itself is not decoded.
INSTANTIATE_TEST_SUITE_P(Table, DechiffrageReponse,
    testing::Values(
        // The core's codes, through its serial decoder.
        CasDechiffrage{"ReadHolding", avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x02}),
            avecCrc({0x01, 0x03, 0x04, 0x00, 0x2A, 0xFF, 0xFF}), true, Issue::Lecture,
            {"(0x0010) - 0x002A", "(0x0011) - 0xFFFF"}, R"(["0x002A","0xFFFF"])"},
        CasDechiffrage{"ReadWrite", avecCrc({0x05, 0x17, 0x00, 0x20, 0x00, 0x01, 0x00, 0x30, 0x00, 0x01, 0x02, 0x12, 0x34}),
            avecCrc({0x05, 0x17, 0x02, 0x00, 0x07}), true, Issue::Lecture, {"(0x0020) - 0x0007"}, R"(["0x0007"])"},
        CasDechiffrage{"WriteSingle", avecCrc({0x01, 0x06, 0x00, 0x20, 0x12, 0x34}),
            avecCrc({0x01, 0x06, 0x00, 0x20, 0x12, 0x34}), true, Issue::Ecriture, {}, "[]"},
        CasDechiffrage{"WriteSingleEchoDiffers", avecCrc({0x01, 0x06, 0x00, 0x20, 0x12, 0x34}),
            avecCrc({0x01, 0x06, 0x00, 0x20, 0x12, 0x35}), true, Issue::EchoDifferent, {"Écho différent de la requête"},
            "[]"},
        CasDechiffrage{"WriteMultiple", avecCrc({0x01, 0x10, 0x00, 0x30, 0x00, 0x01, 0x02, 0x11, 0x11}),
            avecCrc({0x01, 0x10, 0x00, 0x30, 0x00, 0x01}), true, Issue::Ecriture, {}, "[]"},
        CasDechiffrage{"AnExceptionOfTheCore", avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x02}),
            avecCrc({0x01, 0x83, 0x02}), true, Issue::Exception, {"(0x02) Illegal Data Address"}, "[]"},
        // vantrel-cli's own codes, through their family's answer.
        CasDechiffrage{"ReadCoils", avecCrc({0x02, 0x01, 0x00, 0x10, 0x00, 0x0A}), avecCrc({0x02, 0x01, 0x02, 0x49, 0x01}),
            true, Issue::Lecture,
            {"(0x0010) - 1", "(0x0011) - 0", "(0x0012) - 0", "(0x0013) - 1", "(0x0014) - 0", "(0x0015) - 0",
                "(0x0016) - 1", "(0x0017) - 0", "(0x0018) - 1", "(0x0019) - 0"},
            "[1,0,0,1,0,0,1,0,1,0]"},
        CasDechiffrage{"WriteCoil", avecCrc({0x02, 0x05, 0x00, 0x10, 0xFF, 0x00}), avecCrc({0x02, 0x05, 0x00, 0x10, 0xFF, 0x00}),
            true, Issue::Ecriture, {}, "[]"},
        CasDechiffrage{"DeviceIdentification", avecCrc({0x11, 0x2B, 0x0E, 0x01, 0x00}),
            avecCrc({0x11, 0x2B, 0x0E, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x03, 'V', 'a', 'n'}), true, Issue::Lecture,
            {"VendorName: Van"}, R"({"VendorName":"Van"})"},
        CasDechiffrage{"AnExceptionOfTheCli", avecCrc({0x02, 0x01, 0x00, 0x10, 0x00, 0x0A}), avecCrc({0x02, 0x81, 0x03}),
            true, Issue::Exception, {"(0x03) Illegal Data Value"}, "[]"},
        // Read Exception Status, one of vantrel-cli's own codes.
        CasDechiffrage{"AnExceptionStatus", avecCrc({0x05, 0x07}), avecCrc({0x05, 0x07, 0x6D}), true, Issue::Lecture,
            {"Statut d'exception: 0x6D (bits 7 à 0 : 01101101)"}, "[]"},
        // A code neither decodes: hex only, but an exception is an exception.
        CasDechiffrage{"ACodeNoOneDecodes", avecCrc({0x05, 0x41}), avecCrc({0x05, 0x41, 0x6D}), false, Issue::Lecture, {}, "[]"},
        CasDechiffrage{"ItsException", avecCrc({0x05, 0x41}), avecCrc({0x05, 0xC1, 0x01}), true, Issue::Exception,
            {"(0x01) Illegal Function"}, "[]"}),
    [](const auto& info) { return std::string(info.param.nom); });

// An ASCII frame carries an LRC, not a CRC: its answer reads the same.
TEST(DechiffrageAscii, TheSameAnswerOverAsciiReadsTheSame)
{
    // The last byte is the LRC, the two's complement of the sum of the others: 01 + 03 + 10 + 01 =
    // 0x15 gives 0xEB, and the answer's 0x30 gives 0xD0. The bytes are binary, without the colon
    // and hex digits sent on the line.
    Trame q = requete({0x01, 0x03, 0x00, 0x10, 0x00, 0x01, 0xEB});
    Trame r = reponse({0x01, 0x03, 0x02, 0x00, 0x2A, 0xD0});
    // An LRC is one byte where a CRC is two, so the answer's data runs up to 0x2A.
    q.controle = r.controle = 1;
    const auto d = Dechiffrer(q, r);
    EXPECT_EQ(d.issue, Issue::Lecture);
    EXPECT_EQ(d.lignes, std::vector<std::string>{"(0x0010) - 0x002A"});
}

const Octets R03 = avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x02});
// The values equal their addresses, 0x0010 and 0x0011, so the expected lines show the same number
// on both sides.
const Octets A03 = avecCrc({0x01, 0x03, 0x04, 0x00, 0x10, 0x00, 0x11});

// Every kind of event from one feed: a pair, a broadcast, a lone request, a lone answer, a failed
// CRC, noise.
std::vector<Evenement> chaqueSorte()
{
    BancEcoute banc;
    // The times decide the events. The request at 200 ms has passed its 1000 ms timeout when the
    // read at 1300 comes, so the exception from slave 02 answers nothing awaited. The frame at
    // 1510 is A03 with zeros for its CRC: it fails the check, and the request of 1500 stays open
    // until jouer ends the listening.
    return banc.jouer({{0, R03}, {4, A03}, {100, avecCrc({0x00, 0x06, 0x00, 0x20, 0x00, 0x07})}, {200, R03},
        {1300, avecCrc({0x02, 0x83, 0x02})}, {1400, Octets{0xFF, 0x00, 0x12}}, {1500, R03},
        {1510, Octets{0x01, 0x03, 0x04, 0x00, 0x10, 0x00, 0x11, 0x00, 0x00}}});
}

TEST(TexteEvenement, WritesTheTimeTheFramesInHexAndWhatTheAnswerSays)
{
    const auto e = chaqueSorte();
    ASSERT_EQ(e.size(), 7u);
    // The 1000 ms repeats the timeout in reglages(), so the text agrees with the monitor that gave
    // the events.
    const ContexteRendu c{Tramage::Rtu, std::chrono::milliseconds(1000), "/dev/ttyUSB0"};
    std::string texte;
    for (const Evenement& x : e)
        texte += TexteEvenement(x, c);
    // aMs counts from 10:42:07, so 1300 ms reads 10:42:08.300. A request without an answer bears
    // the time it was sent, not the time it was given up. Hence the last two entries run
    // backwards, .510 before .500: that request is settled only at the end.
    EXPECT_EQ(texte,
        "2026-12-16T10:42:07.000000Z esclave 0x01, 03 (0x03) Read Holding Registers : réponse en 4000 µs\n"
        "  >> 01 03 00 10 00 02 C5 CE\n"
        "  << 01 03 04 00 10 00 11 3B FA\n"
        "  (0x0010) - 0x0010\n"
        "  (0x0011) - 0x0011\n"
        "2026-12-16T10:42:07.100000Z diffusion, 06 (0x06) Write Single Register : aucune réponse attendue\n"
        "  >> 00 06 00 20 00 07 C8 13\n"
        "2026-12-16T10:42:07.200000Z esclave 0x01, 03 (0x03) Read Holding Registers : sans réponse en 1000 ms\n"
        "  >> 01 03 00 10 00 02 C5 CE\n"
        "2026-12-16T10:42:08.300000Z esclave 0x02, 03 (0x03) Read Holding Registers : réponse sans requête\n"
        "  << 02 83 02 30 F1\n"
        "  (0x02) Illegal Data Address\n"
        "2026-12-16T10:42:08.400000Z Bruit, 3 octets : FF 00 12\n"
        "2026-12-16T10:42:08.510000Z Erreur CRC, 9 octets : 01 03 04 00 10 00 11 00 00\n"
        "2026-12-16T10:42:08.500000Z esclave 0x01, 03 (0x03) Read Holding Registers : sans réponse avant la fin de "
        "l'écoute\n"
        "  >> 01 03 00 10 00 02 C5 CE\n");
    EXPECT_EQ(ResumeEvenement(e[0], c), "esclave 0x01, 03 (0x03) Read Holding Registers : réponse en 4000 µs");
}

// Each line is one JSON object with the same members, read back by Python's json.
TEST(JsonEvenement, OneObjectPerEventWithTheSameMembers)
{
    const ContexteRendu c{Tramage::Rtu, std::chrono::milliseconds(1000), "/dev/ttyUSB0"};
    const auto e = chaqueSorte();
    // Members that do not apply are null rather than left out, so a reader finds the same 18 in
    // each object. latency_us is the gap from time to answer_time, 4 ms here.
    EXPECT_EQ(JsonEvenement(e[0], c),
        R"({"time":"2026-12-16T10:42:07.000000Z","link":"/dev/ttyUSB0","framing":"rtu","event":"pair","reason":null,)"
        R"("unit":"01","function":3,"request":"read-holding","address":"0x0010","request_bytes":"010300100002C5CE",)"
        R"("answer_bytes":"010304001000113BFA","bytes":null,"answer_time":"2026-12-16T10:42:07.004000Z",)"
        R"("latency_us":4000,"outcome":"read","exception":null,"values":["0x0010","0x0011"],)"
        R"("lines":["(0x0010) - 0x0010","(0x0011) - 0x0011"]})");
    // With -c, sys.argv[0] is the option itself, so the objects start at index 1. Python prints
    // null as None, and the last number on each line is the count of members.
    std::vector<std::string> python{PYTHON3, "-c",
        "import json, sys\n"
        "for l in sys.argv[1:]:\n"
        "    o = json.loads(l)\n"
        "    print(o['event'], o['reason'], o['unit'], o['function'], o['exception'], len(o))\n"};
    for (const Evenement& x : e)
        python.push_back(JsonEvenement(x, c));
    const Execution lu = executer(python);
    // json.loads raises on a malformed object, which makes the status nonzero and stops the test
    // here.
    ASSERT_EQ(lu.statut, 0) << lu;
    EXPECT_EQ(lu.lignes(), (std::vector<std::string>{"pair None 01 3 None 18", "broadcast None 00 6 None 18",
                               "no_answer timeout 01 3 None 18", "lone_answer none_awaited 02 3 2 18",
                               "noise None None None None 18", "crc_error None None None None 18",
                               "no_answer end_of_listen 01 3 None 18"}));
}

TEST(LigneCompteurs, SaysEveryCounterAndTheLatencies)
{
    // Counters not set here, such as diffusions, must still appear in the line, as 0.
    Compteurs c;
    c.trames = 12;
    c.paires = 5;
    c.exceptions = 1;
    c.sansReponse = 1;
    c.erreursControle = 2;
    c.octetsBruit = 3;
    EXPECT_EQ(LigneCompteurs(c, Tramage::Rtu, 812, 930),
        "Trames: 12     Paires: 5     Exceptions: 1     Diffusions: 0     Sans réponse: 1     Réponses seules: 0     "
        "Erreurs CRC: 2     Octets de bruit: 3     Latence p50: 812 µs     p99: 930 µs");
    // Without a measured latency a dash is printed, since 0 would read as a measurement. Only the
    // end of the line is compared, where the framing also changes CRC to LRC.
    EXPECT_THAT(LigneCompteurs(Compteurs{}, Tramage::Ascii, std::nullopt, std::nullopt),
        testing::EndsWith("Erreurs LRC: 0     Octets de bruit: 0     Latence p50: -     p99: -"));
}

} // namespace
