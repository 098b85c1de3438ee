// The report's data: the response times' figures (nearest-rank percentiles, a histogram with
// round buckets), the counts, a time as a person reads it, and the estimate of the same audit on
// a 9600-baud line, computed by hand.
#include "cli/audit/Audit.h"
#include "cli/audit/EstimationLigne.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace vantrel::cli::audit;

namespace {

struct CasTemps {
    const char* nom;
    std::vector<int64_t> echantillons;
    TempsFonction attendu;
};

TEST(DonneesAudit, PercentilesAreMeasuredSamplesAndBucketsAreRound)
{
    std::vector<int64_t> cent(100);
    std::iota(cent.begin(), cent.end(), 1);
    const CasTemps cas[] = {
        // 100 samples, 1 to 100 µs: 5 µs buckets would need 21 from 0, so 10 µs, from 0.
        {"un à cent", cent, {3, 100, 1, 50, 90, 99, 100, {0, 10, {9, 10, 10, 10, 10, 10, 10, 10, 10, 10, 1}}}},
        // Unsorted; p50 is the second of three, p90 and p99 the third.
        {"trois", {1200, 1000, 5000}, {3, 3, 1000, 1200, 5000, 5000, 5000, {1000, 500, {2, 0, 0, 0, 0, 0, 0, 0, 1}}}},
        {"un seul", {700}, {3, 1, 700, 700, 700, 700, 700, {700, 1, {1}}}},
        {"aucun", {}, {3, 0, 0, 0, 0, 0, 0, {0, 1, {}}}},
    };
    for (const CasTemps& c : cas)
        EXPECT_EQ(MesurerTemps(3, c.echantillons), c.attendu) << c.nom;
}

TEST(DonneesAudit, AHistogramHasAtMostTwentyBucketsHoldingEverySample)
{
    for (const int64_t etendue : {1, 19, 20, 21, 99, 100, 101, 999, 1001, 123457, 10000000}) {
        const std::vector<int64_t> e = {1000, 1000 + etendue / 3, 1000 + etendue};
        const TempsFonction t = MesurerTemps(4, e);
        const Histogramme& h = t.histogramme;
        EXPECT_LE(h.comptes.size(), 20u) << etendue;
        EXPECT_EQ(std::accumulate(h.comptes.begin(), h.comptes.end(), uint64_t{0}), 3u) << etendue;
        EXPECT_LE(h.debutUs, 1000) << etendue;
        EXPECT_GT(h.debutUs + h.largeurUs * static_cast<int64_t>(h.comptes.size()), 1000 + etendue) << etendue;
        EXPECT_GT(h.comptes.back(), 0u) << etendue;
    }
}

TEST(DonneesAudit, CountsPerVerdictAndPerSection)
{
    const auto v = [](Section s, Verdict d) { return Verification{"x", s, d, {}, {}, {}, {}, {}}; };
    const std::vector<Verification> liste = {v(Section::Fonctions, Verdict::Reussi), v(Section::Fonctions, Verdict::Echoue),
        v(Section::Fonctions, Verdict::NonPrisEnCharge), v(Section::Carte, Verdict::Reussi),
        v(Section::Robustesse, Verdict::Omis), v(Section::Temps, Verdict::NonConcluant)};
    EXPECT_EQ(Compter(liste).parVerdict, (std::array<uint64_t, 5>{2, 1, 1, 1, 1}));
    EXPECT_EQ(Compter(liste).Total(), 6u);
    EXPECT_EQ(Compter(liste, Section::Fonctions).parVerdict, (std::array<uint64_t, 5>{1, 1, 1, 0, 0}));
    EXPECT_EQ(Compter(liste, Section::Identite).Total(), 0u);

    RapportAudit r;
    r.verifications = liste;
    EXPECT_TRUE(AuditEchoue(r));
    EXPECT_EQ(TexteVerdict(r), "1 vérification échouée sur 6");
    r.verifications.erase(r.verifications.begin() + 1);
    EXPECT_FALSE(AuditEchoue(r));
    EXPECT_EQ(TexteVerdict(r), "aucun échec sur 5 vérifications");
    r.verifications.clear();
    EXPECT_EQ(TexteVerdict(r), "aucune vérification faite");
}

TEST(DonneesAudit, NamesReadBackAndEveryValueHasOne)
{
    for (const Verdict v : kVerdicts) {
        EXPECT_EQ(VerdictNomme(NomVerdict(v)), v);
        EXPECT_FALSE(LibelleVerdict(v).empty());
    }
    for (const Section s : kSections) {
        EXPECT_EQ(SectionNommee(NomSection(s)), s);
        EXPECT_FALSE(LibelleSection(s).empty());
    }
    EXPECT_EQ(NomVerdict(Verdict::NonPrisEnCharge), "unsupported");
    EXPECT_EQ(NomSection(Section::Tramage), "framing");
    EXPECT_FALSE(VerdictNomme("PASS"));
    EXPECT_FALSE(SectionNommee("identite"));
}

TEST(DonneesAudit, ATimeReadsAsAPersonSaysIt)
{
    const std::pair<int64_t, const char*> cas[] = {
        {0, "0 µs"},
        {999, "999 µs"},
        {1000, "1,00 ms"},
        {1234, "1,23 ms"},
        {9994, "9,99 ms"},
        {9995, "10,0 ms"},
        {123456, "123,5 ms"},
        {999949, "999,9 ms"},
        {999950, "1,0 s"},
        {4200000, "4,2 s"},
        {59949999, "59,9 s"},
        {59950000, "1 min 00 s"},
        {185000000, "3 min 05 s"},
        {3599499999, "59 min 59 s"},
        {3600000000, "1 h 00 min"},
        {3720000000, "1 h 02 min"},
        {-1500, "-1,50 ms"},
    };
    for (const auto& [us, texte] : cas)
        EXPECT_EQ(TexteDuree(us), texte) << us;
    EXPECT_EQ(HexaEspace(std::string("\x01\x03\x00\xff", 4)), "01 03 00 FF");
    EXPECT_EQ(HexaEspace(""), "");
    EXPECT_EQ(TextePlage({0x0010, 0xFFFF}), "0010-FFFF");
    EXPECT_EQ(TexteAdresse(0xAB), "0x00AB");
}

// Three exchanges: a read of 10 registers, a write with no pause after it, a probe the device
// left unanswered (the response timeout waited) with a 1 ms pause.
std::vector<EchangeMesure> troisEchanges()
{
    return {{5, 22, 3000, 20000}, {5, 5, 2500, 0}, {5, std::nullopt, 1000000, 1000}};
}

TEST(EstimationLigne, RtuCountsElevenBitsAByteAndTheSilencesThePausesLeave)
{
    // Frames: 8 + 25 + 8 + 8 + 8 bytes of 11 bits = 627 bits, 65312.5 µs at 9600 baud.
    // 3.5 characters are 38.5 bits, 4010.42 µs: the second exchange waits all of it, the third
    // 3010.42 µs beyond its pause, the first none: 7020.83 µs.
    const Estimation9600 e = Estimer9600(troisEchanges(), TrameLente::Rtu);
    EXPECT_EQ(e.bitsParCaractere, 11);
    EXPECT_EQ(e.requetes, 3u);
    EXPECT_EQ(e.tramesUs, 65313);
    EXPECT_EQ(e.silencesUs, 7021);
    EXPECT_EQ(e.pausesUs, 21000);
    EXPECT_EQ(e.attentesUs, 1005500);
    EXPECT_EQ(e.TotalUs(), 1098834);
    EXPECT_EQ(TexteEstimation(e),
        "À 9600 bauds en RTU, le même audit durerait environ 1,1 s : trames 65,3 ms, silences 7,02 ms, "
        "pauses 21,0 ms, attente de l'esclave 1,0 s (3 requêtes).");
}

TEST(EstimationLigne, AsciiCountsEveryCharacterOfTenBitsAndNoSilence)
{
    // ':' + 2 × (address, PDU, LRC) + CR LF: 17, 51, 17, 17, 17 characters of 10 bits = 1190
    // bits, 123958.3 µs.
    const Estimation9600 e = Estimer9600(troisEchanges(), TrameLente::Ascii);
    EXPECT_EQ(e.bitsParCaractere, 10);
    EXPECT_EQ(e.tramesUs, 123958);
    EXPECT_EQ(e.silencesUs, 0);
    EXPECT_EQ(e.TotalUs(), 123958 + 21000 + 1005500);
}

TEST(EstimationLigne, TheLinkWordGivesTheFramingAndNoExchangeNoEstimate)
{
    RapportAudit r;
    r.echanges = troisEchanges();
    for (const char* mot : {"tcp", "tls", "rtu", "rtutcp"}) {
        r.lancement.liaison = mot;
        EXPECT_EQ(Estimer9600(r).trame, TrameLente::Rtu) << mot;
    }
    for (const char* mot : {"ascii", "asciitcp"}) {
        r.lancement.liaison = mot;
        EXPECT_EQ(Estimer9600(r).trame, TrameLente::Ascii) << mot;
    }
    const Estimation9600 vide = Estimer9600({}, TrameLente::Rtu);
    EXPECT_EQ(vide.TotalUs(), 0);
    EXPECT_EQ(TexteEstimation(vide), "À 9600 bauds en RTU, aucune estimation : aucun échange n'a été mesuré.");
}

} // namespace
