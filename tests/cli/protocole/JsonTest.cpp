// JSON Lines: strings escaped so that any bytes from a device give valid JSON on one line,
// numbers exact or shortest, the RFC 3339 time; every line read back by Python's json module.
#include "cli/protocole/Json.h"
#include "cli/protocole/Identification.h"
#include "cli/protocole/Valeurs.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <string>
#include <vector>

using namespace vantrel::cli;

namespace {

using namespace std::chrono;

// What Python's json module makes of each line, written back as ASCII JSON; "REFUSE: ..." for a
// line it does not take. NaN and Infinity, which it would take by default, are refused: they are
// not JSON.
std::vector<std::string> luParPython(const std::vector<std::string>& lignes)
{
    // Has to outlive the run below, which reads the file inside it.
    const vantrel::test::DossierTemporaire dossier("vantrel-json");
    const std::string entree = dossier.fichier("lignes.jsonl");
    {
        // Binary, so that the bytes under test reach Python unchanged. The inner block closes the
        // file, and so flushes it, before Python is started.
        std::ofstream fichier(entree, std::ios::binary);
        for (const std::string& l : lignes)
            fichier << l << '\n';
    }
    // The file is read as bytes and split on the newline alone, so a newline left unescaped gives
    // one line too many and bad UTF-8 is refused in decode like any other error. The slice drops
    // the empty piece behind the last newline. ASCII output is needed for lone surrogates, which
    // could not be printed as UTF-8.
    const vantrel::test::Execution e = vantrel::test::executer({PYTHON3, "-c",
        "import json, sys\n"
        "def refuse(c): raise ValueError(c)\n"
        "for l in open(sys.argv[1], 'rb').read().split(b'\\n')[:-1]:\n"
        "    try:\n"
        "        v = json.loads(l.decode('utf-8'), parse_constant=refuse)\n"
        "        print(json.dumps(v, ensure_ascii=True, separators=(',', ':')))\n"
        "    except Exception as e:\n"
        "        print('REFUSE: ' + repr(e))\n",
        entree});
    // EXPECT and not ASSERT, which cannot be used in a function that returns a value. The caller
    // still gets what was printed, so callers that index the result check its size first.
    EXPECT_EQ(e.statut, 0) << e;
    return e.lignes();
}

// Stricter than JSON, which allows a raw 0x7F in a string. It looks at single bytes, so a C1
// control in UTF-8, such as C2 85, passes here; the exact strings of casChaines() are what cover
// it.
bool surUneLigneSansControle(const std::string& json)
{
    for (const char c : json) {
        // Where char is signed, bytes from 0x80 on are negative and would count as below 0x20:
        // without the cast, any accented letter would fail.
        const auto o = static_cast<unsigned char>(c);
        if (o < 0x20 || o == 0x7F)
            return false;
    }
    return true;
}

struct CasChaine {
    const char* nom;
    // A std::string, since a row may hold a zero byte; such a row must give its length, or the
    // text would end at that zero.
    std::string octets;
    std::string json;   // what we write
    std::string python; // what Python reads, written back in ASCII
};

// As a UTF-8 terminal has them; EchappementTest.cpp has both kinds of terminal.
const std::vector<CasChaine>& casChaines()
{
    // Built once and kept for the whole run, so the reference returned stays valid and both loops
    // of the test see the same rows. A byte that is not UTF-8 is written as 0xDC00 plus its value:
    // E9 gives DCE9. The literal for 80 followed by A is cut in two because A is a hex digit and
    // would be taken into the escape.
    static const std::vector<CasChaine> cas{
        {"plain", "Vantrel", R"("Vantrel")", R"("Vantrel")"},
        {"quote and backslash", "a\"b\\c", R"("a\"b\\c")", R"("a\"b\\c")"},
        {"controls", std::string("\x00\x01\n\r\t\x1F\x7F", 7), R"("\u0000\u0001\u000A\u000D\u0009\u001F\u007F")",
            R"("\u0000\u0001\n\r\t\u001f\u007f")"},
        {"valid UTF-8 passes", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF",
            "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80 \xEF\xBF\xBF\"", R"("caf\u00e9 \u20ac \ud83d\ude00 \uffff")"},
        // A byte that is not UTF-8 is never taken for a character: a lone low surrogate says it.
        {"a Latin-1 byte stays a byte", "caf\xE9", R"("caf\uDCE9")", R"("caf\udce9")"},
        {"C1 control escaped", "a\xC2\x85z", R"("a\u0085z")", R"("a\u0085z")"},
        {"bidirectional override escaped", "a\xE2\x80\xAEz", R"("a\u202Ez")", R"("a\u202ez")"},
        {"overlong form", "\xC0\xAF", R"("\uDCC0\uDCAF")", R"("\udcc0\udcaf")"},
        {"surrogate", "\xED\xA0\x80", R"("\uDCED\uDCA0\uDC80")", R"("\udced\udca0\udc80")"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", R"("\uDCF4\uDC90\uDC80\uDC80")", R"("\udcf4\udc90\udc80\udc80")"},
        {"cut short at the end", "x\xE2\x82", R"("x\uDCE2\uDC82")", R"("x\udce2\udc82")"},
        {"lone continuation then ASCII",
            "\x80"
            "A",
            R"("\uDC80A")", R"("\udc80A")"},
        {"empty", "", R"("")", R"("")"},
    };
    return cas;
}

// Compares each string twice: with the exact text expected of ChaineJson, then with what Python
// reads from it. All the lines go to Python in a single run.
TEST(Json, StringsAreEscapedAndAlwaysValid)
{
    std::vector<std::string> lignes;
    for (const CasChaine& c : casChaines()) {
        EXPECT_EQ(ChaineJson(c.octets, Jeu::Utf8), c.json) << c.nom;
        EXPECT_TRUE(surUneLigneSansControle(ChaineJson(c.octets, Jeu::Utf8))) << c.nom;
        lignes.push_back(ChaineJson(c.octets, Jeu::Utf8));
    }
    const std::vector<std::string> lus = luParPython(lignes);
    // Guards the indexing below, and fails if a string was spread over two lines.
    ASSERT_EQ(lus.size(), casChaines().size());
    for (size_t i = 0; i < lus.size(); ++i)
        EXPECT_EQ(lus[i], casChaines()[i].python) << casChaines()[i].nom;
}

TEST(Json, EveryByteValueGivesValidJson)
{
    // Every byte alone, and every pair behind a lead byte: no sequence escapes the checks.
    std::vector<std::string> lignes;
    // All 256 values in one string, the zero byte included.
    std::string tous;
    for (int o = 0; o < 256; ++o)
        tous += static_cast<char>(o);
    for (const Jeu jeu : {Jeu::Utf8, Jeu::Ascii}) {
        lignes.push_back(ChaineJson(tous, jeu));
        // Takes in lead bytes that UTF-8 does not allow, such as C0 and FF, next to the valid
        // ones.
        for (int lead = 0xC0; lead < 0x100; ++lead) {
            std::string suite;
            // The second byte runs from 70 to CF, so it crosses both edges of the continuation
            // range, 80 to BF: plain ASCII below it and new lead bytes above.
            for (int o = 0x70; o < 0xD0; ++o) {
                suite += static_cast<char>(lead);
                suite += static_cast<char>(o);
                // Always a continuation byte: for o = 0x70, 0x70 % 0x40 is 0x30 and gives B0. Each
                // group is thus a lead, a second byte that may or may not fit, and a third that
                // would complete a three-byte form.
                suite += static_cast<char>(0x80 + o % 0x40);
            }
            lignes.push_back(ChaineJson(suite, jeu));
        }
    }
    for (const std::string& l : lignes)
        ASSERT_TRUE(surUneLigneSansControle(l));
    // rfind from position 0 tests only the start of the line. A string that was accepted starts
    // with a quote, so it cannot be mistaken for a refusal.
    for (const std::string& lu : luParPython(lignes))
        EXPECT_EQ(lu.rfind("REFUSE", 0), std::string::npos) << lu;
}

TEST(Json, NumbersExactOrShortestAndNoNumberAsAWord)
{
    // The float must be written as a float: widened to double first, its shortest form would be
    // 3.1415927410125732.
    EXPECT_EQ(NombreJson(3.1415927f), "3.1415927");
    EXPECT_EQ(NombreJson(0.1), "0.1");
    EXPECT_EQ(NombreJson(1e300), "1e+300");
    EXPECT_EQ(NombreJson(-0.0), "-0");
    // JSON has no literal for these, so they are written as strings, quotes included, and the sign
    // of an infinity is kept.
    EXPECT_EQ(NombreJson(std::numeric_limits<double>::quiet_NaN()), "\"nan\"");
    EXPECT_EQ(NombreJson(-std::numeric_limits<float>::infinity()), "\"-inf\"");
    // Past 2^53, the digits as a string: a reader of doubles would round the number.
    EXPECT_EQ(NombreJson(std::numeric_limits<uint64_t>::max()), "\"18446744073709551615\"");
    EXPECT_EQ(NombreJson(std::numeric_limits<int64_t>::min()), "\"-9223372036854775808\"");
    // The four kinds of output are put in one array to show that each is a complete JSON value;
    // Python gives the numbers back with the same digits.
    const std::vector<std::string> lus = luParPython(
        {"[" + NombreJson(3.1415927f) + "," + NombreJson(1e300) + "," + NombreJson(std::numeric_limits<uint64_t>::max())
            + "," + NombreJson(std::numeric_limits<double>::infinity()) + "]"});
    EXPECT_EQ(lus, std::vector<std::string>{"[3.1415927,1e+300,\"18446744073709551615\",\"inf\"]"});
}

TEST(Json, TimeInUtcWithMicroseconds)
{
    EXPECT_EQ(
        HeureRfc3339(system_clock::time_point(seconds(1797410529) + microseconds(123))), "2026-12-16T08:42:09.000123Z");
    // The fraction has its six digits even when it is zero, so all times have the same width.
    EXPECT_EQ(HeureRfc3339(system_clock::time_point()), "1970-01-01T00:00:00.000000Z");
    // One microsecond before the epoch belongs to the second before it: the time has to be rounded
    // down, as cutting towards zero would leave second 0 and a negative fraction.
    EXPECT_EQ(HeureRfc3339(system_clock::time_point(microseconds(-1))), "1969-12-31T23:59:59.999999Z");
    // The leap day of a year divisible by 400, with the largest fraction, which must not carry
    // into the next second.
    EXPECT_EQ(HeureRfc3339(system_clock::time_point(seconds(951782400) + microseconds(999999))),
        "2000-02-29T00:00:00.999999Z");
}

TEST(Json, OneLinePerAnswerExceptionAndTimeout)
{
    const auto heure = system_clock::time_point(seconds(1797410529) + microseconds(123));
    // Two floats of two registers each: 40490FDB is 3.1415927 and 7FC00000 is a NaN, so one answer
    // shows both a number and a word in its values.
    const ValeursLues lues = DecoderValeurs(0x0010, "40490FDB7FC00000", TypeValeur::F32, Ordre::ABCD);
    // Fields are filled by position, so one added in the middle of ResultatJson would shift those
    // behind it. The outcome is not set here and must come out as read.
    ResultatJson lecture{heure, "127.0.0.1:5020", "11", "0x0005", 3, "read-holding", "0x0010",
        ValeursJson(lues.valeurs), 211, std::nullopt};
    // No transaction on a serial link, and no values: the absent optional and the empty string
    // must both come out as null.
    ResultatJson exception{
        heure, "/dev/ttyUSB0", "01", std::nullopt, 3, "read-holding", "0xFF02", "", 95, "(0x02) Illegal Data Address"};
    // Nothing came back, so there is no latency to give; null keeps it apart from a latency of 0.
    ResultatJson timeout{
        heure, "[::1]:502", "FF", "0x0007", 5, "write-coil", "0x0010", "", std::nullopt, "(0x0007) Erreur Timeout"};
    // Object 0x80 has no name of its own and is listed by its number. Its three bytes are one that
    // is not UTF-8, a zero and a quote, so the escaping is tested inside an object too. 43 is
    // function code 2B in decimal.
    ResultatJson identification{heure, "127.0.0.1:5020", "01", "0x0008", 43, "read-device-id", std::nullopt,
        IdentificationJson({{0x00, "Vantrel"}, {0x02, "3.0"}, {0x80, std::string("\xFF\x00\"", 3)}, {0x00, "bis"}}),
        180, std::nullopt};
    exception.issue = "exception";
    // The code is given as a number beside the text of the error, so a reader need not parse the
    // text.
    exception.exception = 2;
    timeout.issue = "timeout";

    const std::string attendue = R"({"time":"2026-12-16T08:42:09.000123Z","link":"127.0.0.1:5020","unit":"11",)"
                                 R"("transaction":"0x0005","function":3,"request":"read-holding","address":"0x0010",)"
                                 R"("values":[3.1415927,"nan"],"latency_us":211,"outcome":"read","exception":null,"error":null})";
    EXPECT_EQ(LigneJson(lecture), attendue);
    const std::vector<std::string> lus
        = luParPython({LigneJson(lecture), LigneJson(exception), LigneJson(timeout), LigneJson(identification)});
    ASSERT_EQ(lus.size(), 4u);
    // Python keeps the order of members and is told to write no blanks, so a line that is already
    // compact comes back unchanged.
    EXPECT_EQ(lus[0], attendue);
    EXPECT_EQ(lus[1],
        R"({"time":"2026-12-16T08:42:09.000123Z","link":"/dev/ttyUSB0","unit":"01","transaction":null,"function":3,)"
        R"("request":"read-holding","address":"0xFF02","values":null,"latency_us":95,"outcome":"exception",)"
        R"("exception":2,"error":"(0x02) Illegal Data Address"})");
    EXPECT_EQ(lus[2],
        R"({"time":"2026-12-16T08:42:09.000123Z","link":"[::1]:502","unit":"FF","transaction":"0x0007","function":5,)"
        R"("request":"write-coil","address":"0x0010","values":null,"latency_us":null,"outcome":"timeout",)"
        R"("exception":null,"error":"(0x0007) Erreur Timeout"})");
    // Objects by name, an object sent twice keeps its first value.
    EXPECT_EQ(lus[3],
        R"({"time":"2026-12-16T08:42:09.000123Z","link":"127.0.0.1:5020","unit":"01","transaction":"0x0008",)"
        R"("function":43,"request":"read-device-id","address":null,)"
        R"("values":{"VendorName":"Vantrel","MajorMinorRevision":"3.0","Objet 0x80":"\udcff\u0000\""},)"
        R"("latency_us":180,"outcome":"read","exception":null,"error":null})");
}

// An answer to raw carries its PDU last, as it came, exception or not; the other lines have no
// such member.
TEST(Json, ARawAnswerCarriesItsPdu)
{
    const auto heure = system_clock::time_point(seconds(1797410529) + microseconds(123));
    // 65 is function code 41 in decimal. The values are left empty and come out as null: the
    // answer is carried by pdu alone.
    ResultatJson reponse{heure, "127.0.0.1:5020", "01", "0x0001", 65, "raw", std::nullopt, "", 72, std::nullopt};
    reponse.pdu = "41000102";
    ResultatJson exception{heure, "/dev/ttyUSB0", "01", std::nullopt, 65, "raw", std::nullopt, "", 95,
        "(0x01) Illegal Function"};
    exception.issue = "exception";
    exception.exception = 1;
    // C1 is 41 with its high bit set, which marks an exception, and 01 is its code. The function
    // member stays 65, the one that was asked for.
    exception.pdu = "C101";
    const std::vector<std::string> lus = luParPython({LigneJson(reponse), LigneJson(exception)});
    ASSERT_EQ(lus.size(), 2u);
    EXPECT_EQ(lus[0],
        R"({"time":"2026-12-16T08:42:09.000123Z","link":"127.0.0.1:5020","unit":"01","transaction":"0x0001",)"
        R"("function":65,"request":"raw","address":null,"values":null,"latency_us":72,"outcome":"read",)"
        R"("exception":null,"error":null,"pdu":"41000102"})");
    // What Python wrote back equals the line itself, so the comparison above also holds for the
    // exact text written, pdu in last place included.
    EXPECT_EQ(lus[0], LigneJson(reponse));
    EXPECT_EQ(lus[1],
        R"({"time":"2026-12-16T08:42:09.000123Z","link":"/dev/ttyUSB0","unit":"01","transaction":null,)"
        R"("function":65,"request":"raw","address":null,"values":null,"latency_us":95,"outcome":"exception",)"
        R"("exception":1,"error":"(0x01) Illegal Function","pdu":"C101"})");
}

} // namespace
