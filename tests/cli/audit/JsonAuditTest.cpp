// The report as one JSON document: read back into the same report whatever the terminal shows,
// read by Python's json module with each member where the manual page puts it and the device's
// bytes intact, refused with the path to what is wrong; and the JSON reader under it.
#include "cli/audit/EstimationLigne.h"
#include "cli/audit/JsonAudit.h"
#include "cli/audit/LectureJson.h"
#include "tests/cli/audit/ExempleAudit.h"
#include "tests/support/Processus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace vantrel::cli::audit;
using vantrel::cli::Jeu;
using vantrel::test::kTexteHostile;
using testing::HasSubstr;

namespace {

// A refusal is recorded with ADD_FAILURE because gtest's fatal assertions need a function that
// returns void. The default report handed back lets the caller carry on to its next case.
RapportAudit relu(const std::string& json)
{
    std::variant<RapportAudit, std::string> lu = LireJsonAudit(json);
    if (const auto* erreur = std::get_if<std::string>(&lu)) {
        ADD_FAILURE() << *erreur;
        return {};
    }
    return std::get<RapportAudit>(lu);
}

TEST(JsonAudit, EveryReportReadsBackEqualOnEitherTerminal)
{
    RapportAudit sansRien;
    // One microsecond before the epoch is 1969-12-31T23:59:59.999999Z. A conversion that truncates
    // towards zero instead of rounding down would get the second wrong, and this start catches it.
    sansRien.lancement.debut = std::chrono::system_clock::time_point(std::chrono::microseconds(-1));
    RapportAudit bornes = vantrel::test::RapportExemple();
    // Two ranges of a single address, at both ends of the 16-bit space, then a function with no
    // range at all. The count of 0xFFFF to 0xFFFF must come out as 1, and the empty list must
    // survive as an entry of the map rather than vanish.
    bornes.carte = {{0x01, {{0x0000, 0x0000}, {0xFFFF, 0xFFFF}}}, {0x04, {}}};
    bornes.identite.idServeur->indicateurMarche.reset();
    bornes.identite.conformite.reset();
    bornes.lancement.interrompu = true;
    bornes.verifications[0].latenceUs = 0;
    const std::pair<const char*, RapportAudit> cas[] = {
        {"exemple", vantrel::test::RapportExemple()},
        {"textes hostiles", vantrel::test::RapportTextesHostiles()},
        {"vide", sansRien},
        {"bornes", bornes},
    };
    for (const auto& [nom, rapport] : cas) {
        for (const Jeu jeu : {Jeu::Ascii, Jeu::Utf8}) {
            const std::string json = JsonAudit(rapport, jeu);
            EXPECT_EQ(relu(json), rapport) << nom;
            // The promise of pure ASCII holds for Jeu::Ascii alone; the other set may write UTF-8.
            // The cast in the loop matters where char is signed: a byte from 0x80 up would be
            // negative there and pass the comparison.
            if (jeu == Jeu::Ascii) {
                for (const char c : json)
                    ASSERT_LT(static_cast<unsigned char>(c), 0x80) << nom;
            }
        }
    }
}

// What Python's json module reads, as the lines the script prints.
std::vector<std::string> luParPython(const std::string& json, const std::string& script)
{
    const vantrel::test::DossierTemporaire dossier("vantrel-audit-json");
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before Python opens it. Binary mode keeps the bytes exactly as the writer produced
    // them.
    std::ofstream(dossier.fichier("audit.json"), std::ios::binary) << json;
    // Python's json accepts NaN and Infinity by default, although they are not JSON;
    // parse_constant turns them into an exception. The caller's script is appended after the
    // document is loaded into d, so it can use d at once, and the path arrives as sys.argv[1].
    const vantrel::test::Execution e = vantrel::test::executer({PYTHON3, "-c",
        "import json, sys\n"
        "def refuse(c): raise ValueError(c)\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'), parse_constant=refuse)\n"
        + script,
        dossier.fichier("audit.json")});
    // Not fatal: the lines printed before the script failed are still returned, and the caller's
    // comparison then shows how far it got.
    EXPECT_EQ(e.statut, 0) << e;
    return e.lignes();
}

TEST(JsonAudit, PythonReadsEveryMemberWhereTheManualPageSays)
{
    // Each print gives one line, to be matched by position with the expected list. Dictionaries
    // are printed in the order they were read, so the order of the members is checked along with
    // their names and values.
    const std::vector<std::string> lignes = luParPython(JsonAudit(vantrel::test::RapportExemple(), Jeu::Utf8),
        "print(d['format'], d['format_version'], d['verdict'])\n"
        "r = d['run']\n"
        "print(r['link'], r['unit'], r['start'], r['duration_us'], r['version'], r['interrupted'])\n"
        "i = d['identity']\n"
        "print(i['objects'][0], i['conformity_level'], i['server_id'])\n"
        "print(d['counts'])\n"
        "print(list(d['sections']), d['sections']['functions'])\n"
        "c = [x for x in d['checks'] if x['id'] == 'function.07'][0]\n"
        "print(c['section'], c['verdict'], c['expected'], '|', c['seen'], '|', c['request'], '|', c['answer'], c['latency_us'])\n"
        "print(len(d['checks']), sorted(set(x['verdict'] for x in d['checks'])))\n"
        "print(d['map'][2])\n"
        "t = d['timing'][2]\n"
        "print(t['function'], t['samples'], t['min_us'] <= t['p50_us'] <= t['p90_us'] <= t['p99_us'] <= t['max_us'], "
        "sum(t['histogram']['counts']), t['histogram']['width_us'] > 0)\n"
        "print(d['estimate_9600'])\n"
        "print(len(d['exchanges']), d['exchanges'][0], d['exchanges'][-1])\n");
    // The figures must agree with one another: 30 + 4 + 6 + 1 + 8 = 49 checks, 0xF2BF - 0xF000 + 1
    // = 704 addresses, and 641 pauses of 20000 µs make 12820000. The frame, wait and total times
    // come from Estimer9600 itself, so this test proves that they reach the document, not that the
    // estimate is right.
    EXPECT_EQ(lignes,
        (std::vector<std::string>{
            "vantrel-audit 1 fail",
            "tcp 01 2026-03-01T10:42:09.250000Z 83400000 3.0 False",
            "{'id': '00', 'name': 'VendorName', 'value': 'Atelier Nord', 'hex': '41 74 65 6C 69 65 72 20 4E 6F 72 64'} 82 "
            "{'hex': '52 58 32 30 30', 'text': 'RX200', 'run_indicator': 'FF'}",
            "{'pass': 30, 'fail': 4, 'unsupported': 6, 'inconclusive': 1, 'skipped': 8, 'total': 49}",
            "['identity', 'functions', 'limits', 'map', 'framing', 'silence', 'concurrency', 'timing', 'robustness'] "
            "{'pass': 9, 'fail': 1, 'unsupported': 5, 'inconclusive': 0, 'skipped': 5, 'total': 20}",
            "functions fail une réponse normale, ou l'exception 01, 02 ou 03 | l'exception 04 (Slave Device Failure) | "
            "00 0C 00 00 00 02 01 07 | 00 0C 00 00 00 03 01 87 04 1200",
            "49 ['fail', 'inconclusive', 'pass', 'skipped', 'unsupported']",
            "{'function': 3, 'ranges': [{'first': '0x0000', 'last': '0x0063', 'count': 100}, {'first': '0x0100', 'last': "
            "'0x01FF', 'count': 256}, {'first': '0x1000', 'last': '0x10FF', 'count': 256}, {'first': '0xF000', 'last': "
            "'0xF2BF', 'count': 704}]}",
            "3 100 True 100 True",
            "{'baud': 9600, 'framing': 'rtu', 'bits_per_char': 11, 'requests': 641, 'frames_us': "
                + std::to_string(Estimer9600(vantrel::test::RapportExemple()).tramesUs)
                + ", 'silences_us': 0, 'pauses_us': 12820000, 'waits_us': "
                + std::to_string(Estimer9600(vantrel::test::RapportExemple()).attentesUs) + ", 'total_us': "
                + std::to_string(Estimer9600(vantrel::test::RapportExemple()).TotalUs()) + "}",
            "641 [5, 2, 1100, 20000] [5, None, 1000000, 20000]",
        }));
}

// Lower case and without separators, to match what Python's bytes.hex() prints.
std::string hexa(const std::string& octets)
{
    static constexpr char chiffres[] = "0123456789abcdef";
    std::string h;
    for (const char c : octets) {
        // Without the cast a signed char from 0x80 up would give a negative index. 0xC3 gives 12
        // and 3, hence "c3".
        h += chiffres[static_cast<unsigned char>(c) >> 4];
        h += chiffres[static_cast<unsigned char>(c) & 0xF];
    }
    return h;
}

// The device's bytes come back from Python's json with surrogateescape, in every member that
// can hold them, and the hex beside them says the same.
TEST(JsonAudit, ADevicesHostileTextIsEscapedAndComesBackByteForByte)
{
    for (const Jeu jeu : {Jeu::Ascii, Jeu::Utf8}) {
        const std::string json = JsonAudit(vantrel::test::RapportTextesHostiles(), jeu);
        // Neither the raw escape character nor a raw 0xFF may appear, even with Jeu::Utf8, where
        // other characters may stay unescaped.
        EXPECT_THAT(json, Not(HasSubstr("\x1b")));
        EXPECT_THAT(json, Not(HasSubstr("\xff")));
        EXPECT_THAT(json, HasSubstr(R"(\u001B[2J\u0007 \uDCFF\uDCFE \uDCC3( \u202Egauche \u0085 fin\u000A\\x41)"));
        // The script prints hex because the text holds a line break, which would split a line of
        // output, and lone surrogates, which a UTF-8 output refuses. bytes.fromhex skips the
        // spaces between the pairs of the hex member.
        const std::vector<std::string> lignes = luParPython(json,
            "def b(s): return s.encode('utf-8', 'surrogateescape').hex()\n"
            "i = d['identity']\n"
            "for t in [d['run']['link'], d['run']['settings'], d['run']['version'], i['objects'][0]['value'], "
            "i['server_id']['text'], d['checks'][0]['id'], d['checks'][0]['seen'], d['checks'][5]['expected']]:\n"
            "    print(b(t))\n"
            "print(bytes.fromhex(i['objects'][1]['hex']).hex())\n");
        const std::string texte = hexa(kTexteHostile);
        // Taken from the report rather than assumed equal to the hostile text, unlike the texts
        // around it.
        const std::string attendu5 = hexa(vantrel::test::RapportTextesHostiles().verifications[5].attendu);
        // 746370 is "tcp" in hex: the link's member holds that word followed by the hostile text.
        EXPECT_EQ(lignes,
            (std::vector<std::string>{"746370" + texte, texte, texte, texte, texte, texte, texte, attendu5, texte}))
            << (jeu == Jeu::Ascii ? "ascii" : "utf-8");
    }
}

TEST(JsonAudit, ADocumentThatIsNotAReportIsRefusedWithWhereAndWhy)
{
    const std::string bon = JsonAudit(vantrel::test::RapportExemple(), Jeu::Utf8);
    // Changes the first occurrence, which decides the index named in the expected path. A pattern
    // that is no longer in the document fails here, so a change of the writer's layout is not
    // mistaken for a reader that has stopped refusing; returning the text unchanged also avoids
    // the exception replace throws for npos.
    const auto remplacer = [&](const std::string& de, const std::string& par) {
        std::string t = bon;
        const std::size_t i = t.find(de);
        EXPECT_NE(i, std::string::npos) << de;
        return i == std::string::npos ? t : t.replace(i, de.size(), par);
    };
    // One fault per document, with the path the reader must name. Some values are just over a
    // limit: 0x10000 is one past the last address, and a second range starting at 0x0050 falls
    // inside the first, which ends at 0x0063. The 0 given for interrupted checks that a number
    // does not pass for a boolean.
    const std::pair<std::string, std::string> cas[] = {
        {"", "ligne 1, colonne 1 : le document s'arrête avant sa fin"},
        {bon.substr(0, bon.find("Atelier") + 3), "la chaîne n'est pas fermée"},
        {"[1, 2]", "le document n'est pas un objet JSON"},
        {R"({"format": "autre"})", "ce n'est pas un rapport d'audit de vantrel-cli"},
        {remplacer("\"format_version\": 1", "\"format_version\": 2"), "seule la version 1 est lue"},
        {remplacer("\"verdict\": \"fail\", \"expected\"", "\"verdict\": \"passe\", \"expected\""),
            "checks[6].verdict : « passe » n'est pas un verdict (pass, fail, unsupported, inconclusive, skipped)"},
        {remplacer("\"section\": \"identity\"", "\"section\": \"identite\""), "checks[0].section : « identite » n'est pas une section"},
        {remplacer("\"request\": \"00 0C", "\"request\": \"0 0C"), "checks[13].request : des octets en hexadécimal attendus"},
        {remplacer("\"unit\": \"01\"", "\"unit\": 1"), "run.unit : deux chiffres hexadécimaux attendus"},
        {remplacer("\"duration_us\": 83400000", "\"duration_us\": 83.4"), "run.duration_us : un nombre entier attendu"},
        {remplacer("\"start\": \"2026-03-01T10:42:09.250000Z\"", "\"start\": \"2026-03-01 10:42:09\""),
            "run.start : une heure UTC « 2026-12-16T08:42:09.000123Z » attendue"},
        {remplacer("\"last\": \"0x0063\"", "\"last\": \"0x10000\""), "map[2].ranges[0].last : une adresse « 0x0000 » attendue"},
        {remplacer("{\"first\": \"0x0100\", \"last\": \"0x01FF\"", "{\"first\": \"0x0050\", \"last\": \"0x01FF\""),
            "map[2].ranges[1] : les plages ne suivent pas l'ordre des adresses"},
        {remplacer("\"function\": 3, \"ranges\"", "\"function\": 5, \"ranges\""), "map[2].function : 5 hors de 1 à 4"},
        {remplacer("[5, null, 1000000, 20000]", "[5, null, 1000000]"), "exchanges[640] : [octets de la requête"},
        {remplacer("\"interrupted\": false", "\"interrupted\": 0"), "run.interrupted : true ou false attendu"},
        {remplacer("\"interrupted\": false", "\"interruption\": false"), "run.interrupted : membre absent"},
        {bon + "{}", "rien n'est attendu après le document"},
    };
    for (const auto& [texte, erreur] : cas) {
        const std::variant<RapportAudit, std::string> lu = LireJsonAudit(texte);
        // Fatal, since std::get on the next line would throw if the document had been accepted.
        ASSERT_TRUE(std::holds_alternative<std::string>(lu)) << erreur;
        EXPECT_THAT(std::get<std::string>(lu), HasSubstr(erreur));
    }
}

TEST(LectureJson, StringsComeBackAsTheirBytesAndMalformedTextIsRefused)
{
    const std::pair<const char*, std::string> bons[] = {
        {R"("a\"b\\c\/d\b\f\n\r\t")", "a\"b\\c/d\b\f\n\r\t"},
        {R"("\u00e9\u20AC\uD83D\uDE00")", "\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
        {R"("\uDC80\uDCFF")", "\x80\xff"},
        {"\"\xc3\xa9\xe2\x80\xae\"", "\xc3\xa9\xe2\x80\xae"},
        {" \"\" ", ""},
    };
    for (const auto& [json, octets] : bons) {
        const auto lu = AnalyserJson(json);
        // The message is evaluated only when the assertion fails, which is when lu holds the error
        // string, so std::get does not throw on success.
        ASSERT_TRUE(std::holds_alternative<ValeurJson>(lu)) << json << ": " << std::get<std::string>(lu);
        EXPECT_EQ(std::get<ValeurJson>(lu).texte, octets) << json;
    }
    const std::pair<std::string, const char*> mauvais[] = {
        {R"("\uD83D")", "demi-code U+D83D sans sa seconde moitié"},
        {R"("\uDC00")", "demi-code U+DC00 sans sa première moitié"},
        {R"("\u12G4")", "quatre chiffres hexadécimaux"},
        {R"("\x41")", "échappement inconnu"},
        {"\"a\nb\"", "ligne 1, colonne 3 : caractère de contrôle dans une chaîne"},
        {"\"\xff\"", "octet 0xFF qui n'est pas de l'UTF-8"},
        {"[1,]", "valeur JSON attendue"},
        {"{\"a\" 1}", "« : » attendu"},
        {"{\"a\": 1,\n \"b\": 2 \"c\"}", "ligne 2, colonne 9 : « , » ou « } » attendu"},
        {"01", "rien n'est attendu après le document"},
        {"-", "valeur JSON attendue"},
        {"1.", "chiffre attendu après le point"},
        {"1e", "chiffre attendu dans l'exposant"},
        {"nul", "valeur JSON attendue"},
        {std::string(65, '[') + std::string(65, ']'), "trop d'imbrications"},
    };
    for (const auto& [json, erreur] : mauvais) {
        const auto lu = AnalyserJson(json);
        ASSERT_TRUE(std::holds_alternative<std::string>(lu)) << json;
        EXPECT_THAT(std::get<std::string>(lu), HasSubstr(erreur)) << json;
    }
    // Deep enough for any report, numbers as their text, integers only where they are exact.
    const auto lu = AnalyserJson(std::string(64, '[') + "-12, 1.5, 9223372036854775808" + std::string(64, ']'));
    ASSERT_TRUE(std::holds_alternative<ValeurJson>(lu));
    const ValeurJson* v = &std::get<ValeurJson>(lu);
    // Goes down through the nested arrays, which hold one element each, and stops at the
    // innermost, which holds three. v points into lu, so lu must outlive it.
    while (v->elements.size() == 1)
        v = &v->elements[0];
    ASSERT_EQ(v->elements.size(), 3u);
    EXPECT_EQ(v->elements[0].Entier(), -12);
    EXPECT_EQ(v->elements[1].Entier(), std::nullopt);
    EXPECT_EQ(v->elements[1].texte, "1.5");
    // This number is 2^63, one above the largest signed 64-bit integer: no value is given rather
    // than a wrapped or rounded one.
    EXPECT_EQ(v->elements[2].Entier(), std::nullopt);
}

} // namespace
