// What vantrel-cli writes: the window's lines, the CSV lines, the counters line with its
// latencies; the latencies themselves.
#include "cli/sorties/Sortie.h"
#include "cli/sorties/Latences.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// 2026-12-16T08:42:09.000123Z
const std::chrono::system_clock::time_point Heure{std::chrono::seconds(1797410529) + std::chrono::microseconds(123)};

// Runs the results through a Sortie that writes to a stream in memory and returns the exact text.
// The format is handed over by unique_ptr and moved into the Sortie, so each call needs a new one.
// Every result is written at the same Heure, which is why the expected lines all bear one time.
std::string ecrit(std::unique_ptr<Format> format, const std::vector<Resultat>& resultats)
{
    char* texte = nullptr;
    size_t taille = 0;
    // The stream allocates the buffer itself and keeps texte and taille up to date only when it is
    // flushed or closed; the caller has to free the buffer.
    std::FILE* flux = open_memstream(&texte, &taille);
    {
        // The inner block ends the Sortie's life before fclose, so its destructor never meets a
        // closed stream.
        Sortie sortie(flux, std::move(format));
        for (const Resultat& r : resultats)
            sortie.Ecrire(r, Heure);
    }
    // Closing comes before reading: until then texte and taille may not yet cover what was
    // written.
    std::fclose(flux);
    std::string s(texte, taille);
    std::free(texte);
    return s;
}

std::string ecrit(bool csv, const std::vector<Resultat>& resultats)
{
    // The first branch is converted to unique_ptr<Format> by hand because the two make_unique
    // types have no common type of their own, and the conditional would not compile.
    return ecrit(
        csv ? std::unique_ptr<Format>(std::make_unique<FormatCsv>()) : std::make_unique<FormatFenetre>(), resultats);
}

// The outcome as data, beside the lines.
Resultat avec(Resultat r, Issue issue, std::optional<int> exception = std::nullopt)
{
    // The parameter is a copy, so the constants below can be built from a temporary and a test can
    // pass a result without altering it.
    r.issue = issue;
    r.exception = exception;
    return r;
}

// A read of two registers. Each value is held as address, plain text and JSON text; the quotes in
// the third form are what make it a string in the JSON record. The issue is left at its default,
// which the JSON test expects to come out as "read".
const Resultat Lecture{"0x0001", "0x03", "0x0010", {"(0x0010) - 0x0010", "(0x0011) - 0x002A"}, {}, 211, "read-holding",
    3, "01", {{0x10, "0x0010", "\"0x0010\""}, {0x11, "0x002A", "\"0x002A\""}}, {}};
const Resultat Exception = avec({"0x0002", "0x03", "0xFF02", {}, {"0x0002 (0x02) Illegal Data Address"}, 95,
                                    "read-holding", 3, "01", {}, {}},
    Issue::Exception, 2);
// No latency, since nothing came back: CSV leaves the field empty and JSON writes null, not 0.
const Resultat Timeout = avec({"0x0003", "0x06", "0xFF00", {}, {"(0x0003) Erreur Timeout"}, std::nullopt,
                                  "write-single", 6, "01", {}, {}},
    Issue::Timeout);
const Resultat Ecriture
    = avec({"0x0004", "0x10", "0x0040", {}, {}, 180, "write-multiple", 16, "01", {}, {}}, Issue::Ecriture);
// Typed values, bits, and a device's identification.
const Resultat Reels{"0x0005", "0x04", "0x0020", {"(0x0020) - 3.1415927", "(0x0022) - nan"}, {}, 77, "read-input", 4,
    "11", {{0x20, "3.1415927", "3.1415927"}, {0x22, "nan", "\"nan\""}}, {}};
const Resultat Bits{"0x0006", "0x01", "0x0000", {"(0x0000) - 1", "(0x0001) - 0"}, {}, 60, "read-coils", 1, "11",
    {{0, "1", "1"}, {1, "0", "0"}}, {}};
const Resultat Identite{"0x0007", "0x2B", "", {"VendorName: Vantrel", "ProductCode: \\x01"}, {}, 90, "read-device-id",
    43, "11", {}, R"({"VendorName":"Vantrel","ProductCode":"\u0001"})"};

TEST(Sortie, TextGivesTheWindowsLinesAndNothingForAWrite)
{
    EXPECT_EQ(ecrit(false, {Lecture, Ecriture, Exception, Timeout}),
        "(0x0010) - 0x0010\n(0x0011) - 0x002A\n0x0002 (0x02) Illegal Data Address\n(0x0003) Erreur Timeout\n");
}

TEST(Sortie, CsvGivesAHeaderThenOneLinePerResponse)
{
    // The header comes once, before the first record. The timeout shows how empty fields add up:
    // after 0xFF00, no values and no latency leave three commas in a row before the error.
    EXPECT_EQ(ecrit(true, {Lecture, Ecriture, Exception, Timeout}),
        "heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur\n"
        "2026-12-16T08:42:09.000123Z,01,0x0001,3,0x0010,0x0010 0x002A,211,\n"
        "2026-12-16T08:42:09.000123Z,01,0x0004,16,0x0040,,180,\n"
        "2026-12-16T08:42:09.000123Z,01,0x0002,3,0xFF02,,95,0x0002 (0x02) Illegal Data Address\n"
        "2026-12-16T08:42:09.000123Z,01,0x0003,6,0xFF00,,,(0x0003) Erreur Timeout\n");
}

TEST(Sortie, CsvQuotesAFieldWithACommaOrAQuote)
{
    Resultat r = Exception;
    // The two errors are first joined with " ; ", then the whole field is quoted and its inner
    // quotes doubled: a, "b" and c become "a, ""b"" ; c".
    r.erreurs = {"a, \"b\"", "c"};
    std::string ligne;
    FormatCsv::Ligne(ligne, r, Heure);
    EXPECT_EQ(ligne, "2026-12-16T08:42:09.000123Z,01,0x0002,3,0xFF02,,95,\"a, \"\"b\"\" ; c\"");
}

TEST(Sortie, CsvGivesTypedValuesBitsAndObjectLines)
{
    // Typed values are joined by a space, but a result that has only lines, like the
    // identification, has them joined by " ; ". Its empty address stays an empty field.
    EXPECT_EQ(ecrit(true, {Reels, Bits, Identite}),
        "heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur\n"
        "2026-12-16T08:42:09.000123Z,11,0x0005,4,0x0020,3.1415927 nan,77,\n"
        "2026-12-16T08:42:09.000123Z,11,0x0006,1,0x0000,1 0,60,\n"
        "2026-12-16T08:42:09.000123Z,11,0x0007,43,,VendorName: Vantrel ; ProductCode: \\x01,90,\n");
}

// One object per answer, exception or timeout; the transaction identifier only over Modbus/TCP.
TEST(Sortie, JsonGivesOneObjectPerLine)
{
    // The prefix stops just before the unit, so each record below goes on with its own.
    const std::string h = R"({"time":"2026-12-16T08:42:09.000123Z","link":"127.0.0.1:5020","unit":)";
    EXPECT_EQ(ecrit(std::make_unique<FormatJson>("127.0.0.1:5020", true), {Lecture, Ecriture, Exception, Timeout}),
        h
            + R"("01","transaction":"0x0001","function":3,"request":"read-holding","address":"0x0010",)"
              R"("values":["0x0010","0x002A"],"latency_us":211,"outcome":"read","exception":null,"error":null})"
              "\n"
            + h
            + R"("01","transaction":"0x0004","function":16,"request":"write-multiple","address":"0x0040",)"
              R"("values":null,"latency_us":180,"outcome":"written","exception":null,"error":null})"
              "\n"
            + h
            + R"("01","transaction":"0x0002","function":3,"request":"read-holding","address":"0xFF02",)"
              R"("values":null,"latency_us":95,"outcome":"exception","exception":2,"error":"0x0002 (0x02) Illegal Data Address"})"
              "\n"
            + h
            + R"("01","transaction":"0x0003","function":6,"request":"write-single","address":"0xFF00",)"
              R"("values":null,"latency_us":null,"outcome":"timeout","exception":null,"error":"(0x0003) Erreur Timeout"})"
              "\n");
    const std::string r
        = R"({"time":"2026-12-16T08:42:09.000123Z","link":"/dev/ttyUSB0","unit":"11","transaction":null,)";
    // With false as second argument the transaction is null although the results hold one. JSON
    // has no NaN, so that value is a string beside a bare 3.1415927.
    EXPECT_EQ(ecrit(std::make_unique<FormatJson>("/dev/ttyUSB0", false), {Reels, Bits, Identite}),
        r
            + R"("function":4,"request":"read-input","address":"0x0020","values":[3.1415927,"nan"],)"
              R"("latency_us":77,"outcome":"read","exception":null,"error":null})"
              "\n"
            + r
            + R"("function":1,"request":"read-coils","address":"0x0000","values":[1,0],"latency_us":60,)"
              R"("outcome":"read","exception":null,"error":null})"
              "\n"
            + r
            + R"("function":43,"request":"read-device-id","address":null,)"
              R"("values":{"VendorName":"Vantrel","ProductCode":"\u0001"},"latency_us":90,"outcome":"read","exception":null,"error":null})"
              "\n");
}

// Values that are no list (a diagnostic, a server id, file records) go to --json as their family
// gives them, and to CSV as their lines; a request that awaits no answer by design has its record,
// with neither latency nor error.
TEST(Sortie, OtherFunctionCodesGiveTheirValuesAndAnAnswerNotAwaited)
{
    Resultat compteur{"0x0008", "0x0B", "", {"Statut: 0x0000 (prêt)", "Événements: 3"}, {}, 50, "comm-event-counter",
        11, "01", {}, {}};
    compteur.valeursJson = R"({"status":0,"event_count":3})";
    // Like a timeout it has no latency, but its list of errors is empty and its issue differs, so
    // the JSON outcome is "no_answer_expected".
    const Resultat ecoute = avec(
        {"0x0009", "0x08", "", {}, {}, std::nullopt, "diagnostic", 8, "01", {}, {}}, Issue::SansReponseAttendue);
    EXPECT_FALSE(ecoute.Repondu());
    EXPECT_EQ(ecrit(true, {compteur, ecoute}),
        "heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur\n"
        "2026-12-16T08:42:09.000123Z,01,0x0008,11,,Statut: 0x0000 (prêt) ; Événements: 3,50,\n"
        "2026-12-16T08:42:09.000123Z,01,0x0009,8,,,,\n");
    const std::string h = R"({"time":"2026-12-16T08:42:09.000123Z","link":"127.0.0.1:5020","unit":"01",)";
    EXPECT_EQ(ecrit(std::make_unique<FormatJson>("127.0.0.1:5020", true), {compteur, ecoute}),
        h
            + R"("transaction":"0x0008","function":11,"request":"comm-event-counter","address":null,)"
              R"("values":{"status":0,"event_count":3},"latency_us":50,"outcome":"read","exception":null,"error":null})"
              "\n"
            + h
            + R"("transaction":"0x0009","function":8,"request":"diagnostic","address":null,)"
              R"("values":null,"latency_us":null,"outcome":"no_answer_expected","exception":null,"error":null})"
              "\n");
    EXPECT_EQ(ecrit(false, {compteur, ecoute}), "Statut: 0x0000 (prêt)\nÉvénements: 3\n");
}

TEST(Sortie, ScanGivesEachLineBehindItsUnit)
{
    // Another unit than the other results, to show that the prefix follows each result. Here a
    // write does give a line, where the window's format gives none.
    Resultat ecriture = Ecriture;
    ecriture.unite = "12";
    EXPECT_EQ(ecrit(std::make_unique<FormatScan>(), {Bits, Exception, ecriture}),
        "Esclave 0x11 : (0x0000) - 1\nEsclave 0x11 : (0x0001) - 0\n"
        "Esclave 0x01 : 0x0002 (0x02) Illegal Data Address\n"
        "Esclave 0x12 : écriture acquittée\n");
}

TEST(Sortie, CountersLineIsTheWindowsWithTheLatenciesAndTheLateRounds)
{
    Etat etat;
    etat.NombreQuestions = 12;
    etat.CompteurErreurs = 3;
    Latences latences;
    // Without any sample the latencies are dashes, and without a count of late rounds that part is
    // left out altogether.
    EXPECT_EQ(Sortie::LigneCompteurs(etat, latences, std::nullopt),
        "Questions: 12     Erreurs: 3     Latence p50: -     p99: -");
    // One sample of each value from 1 to 100, so the 50th and 99th in order are 50 and 99, both
    // small enough to be kept exactly.
    for (uint64_t us = 1; us <= 100; ++us)
        latences.Ajouter(us);
    EXPECT_EQ(Sortie::LigneCompteurs(etat, latences, 4),
        "Questions: 12     Erreurs: 3     Latence p50: 50 µs     p99: 99 µs     Tours en retard: 4");
}

TEST(Latences, CentilesAreExactBelow128AndWithinTwoPercentAbove)
{
    Latences l;
    // With no sample there is no centile, rather than a zero that could pass for a measure.
    EXPECT_FALSE(l.Centile(50));
    l.Ajouter(7);
    EXPECT_EQ(l.Centile(50), 7u);
    EXPECT_EQ(l.Centile(99), 7u);

    // Values on both sides of 128, up to one too large for a signed 32-bit integer.
    const uint64_t valeurs[] = {127, 128, 1000, 65'432, 1'000'000, 3'600'000'000ULL};
    for (uint64_t v : valeurs) {
        // A new object for each value, so that its median can only be that value; 1000 may read
        // back up to 16 away.
        Latences une;
        une.Ajouter(v);
        const double lu = static_cast<double>(*une.Centile(50));
        EXPECT_NEAR(lu, static_cast<double>(v), static_cast<double>(v) * 0.016) << v;
    }

    // 900 quick answers and 100 slow ones: the median is quick, p99 slow.
    Latences m;
    for (int i = 0; i < 900; ++i)
        m.Ajouter(40);
    for (int i = 0; i < 100; ++i)
        m.Ajouter(5000);
    // In order, the 500th of 1000 samples is among the 900 quick ones and the 990th among the 100
    // slow ones. The margin of 80 is again 1.6 percent of 5000.
    EXPECT_EQ(m.Centile(50), 40u);
    EXPECT_NEAR(static_cast<double>(*m.Centile(99)), 5000.0, 80.0);
    EXPECT_EQ(m.Nombre(), 1000u);
}

} // namespace
