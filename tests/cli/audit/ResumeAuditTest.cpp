// The terminal summary: its exact text for a small report; within 80 columns and with no byte
// of a device's or a user's text raw, whatever the text; what changed since an earlier audit.
#include "cli/audit/ResumeAudit.h"
#include "tests/cli/audit/ExempleAudit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

using namespace vantrel::cli::audit;
using vantrel::cli::Jeu;
using testing::HasSubstr;
using testing::Not;

namespace {

// An RTU device with one check of each verdict, two explored tables, the three exchanges the
// estimate's test computes by hand.
RapportAudit petitRapport()
{
    // The six checks cover all five verdicts (two passed, one for each other verdict) and four
    // sections, so the table the first test expects has a nonzero count in every column.
    RapportAudit r;
    // The launch time is in seconds since the epoch and reads back as 2026-03-01 10:42:09 UTC;
    // 12400000 is the duration in microseconds, printed as 12,4 s.
    r.lancement = {"rtu", "/dev/ttyUSB0 19200 8E1, délai 500 ms", 0x11,
        std::chrono::system_clock::time_point(std::chrono::seconds(1772361729)), 12400000, "3.0", false};
    r.identite.objets = {{0x00, "Acme"}, {0x01, "P-1"}};
    r.identite.conformite = 0x81;
    // The last three members stay empty: the expected summary takes only the identifier, section,
    // verdict, expected text and observed text from here.
    const auto v = [](const char* id, Section s, Verdict d, const char* attendu, const char* constate) {
        return Verification{id, s, d, attendu, constate, {}, {}, {}};
    };
    r.verifications = {
        v("identity.device-id.basic", Section::Identite, Verdict::Reussi, "les objets 00 à 02", "les objets 00 et 01"),
        v("function.03", Section::Fonctions, Verdict::Reussi, "une réponse normale", "une réponse normale"),
        v("function.07", Section::Fonctions, Verdict::Echoue, "une réponse normale, ou l'exception 01, 02 ou 03",
            "l'exception 04"),
        v("function.20", Section::Fonctions, Verdict::NonPrisEnCharge, "une réponse normale", "l'exception 01"),
        v("limits.03.max", Section::Limites, Verdict::Omis, "125 registres", "aucune plage de 125 registres lisibles"),
        v("serial.bad-crc", Section::Silence, Verdict::NonConcluant, "le silence", "une réponse d'une autre unité"),
    };
    // Both bounds of a range are included, so 0x0000 to 0x0063 counts 100 addresses and 0x1000 to
    // 0x10FF counts 256. Table 04 has an empty list, which must still print a line saying that
    // nothing is readable.
    r.carte = {{0x03, {{0x0000, 0x0063}, {0x1000, 0x10FF}}}, {0x04, {}}};
    // At 9600 baud with 11 bits a byte and 3 bytes of address and CRC around each length, the
    // frames are 33 + 16 + 8 = 57 bytes, or 65,3 ms. The pauses add up to 21 ms and the waits to
    // 1,0055 s. A silence of 3.5 characters lasts 4,01 ms and counts only where the pause is
    // shorter: 0 + 4,01 + 3,01 = 7,02 ms. The missing answer of the third exchange adds no bytes.
    r.echanges = {{5, 22, 3000, 20000}, {5, 5, 2500, 0}, {5, std::nullopt, 1000000, 1000}};
    return r;
}

TEST(ResumeAudit, ASmallReportReadsLineByLine)
{
    // The whole text is compared, so any change of wording, column width or rounding in the
    // summary has to be repeated here. With a null comparison no section on changes is printed.
    // The verdict line counts failures over all six checks, the omitted and inconclusive ones
    // included.
    EXPECT_EQ(ResumeAudit(petitRapport(), nullptr, Jeu::Utf8),
        "Audit Modbus de l'esclave 0x11 par rtu : /dev/ttyUSB0 19200 8E1, délai 500 ms\n"
        "Commencé le 2026-03-01 à 10:42:09 UTC, durée 12,4 s, vantrel-cli 3.0\n"
        "Identité : VendorName « Acme », ProductCode « P-1 », niveau de conformité 0x81\n"
        "Verdict : 1 vérification échouée sur 6\n"
        "\n"
        "section             réussis  échoués  non pris en charge  non concluants  omis\n"
        "identité                  1        0                   0               0     0\n"
        "codes fonction            1        1                   1               0     0\n"
        "limites                   0        0                   0               0     1\n"
        "silence                   0        0                   0               1     0\n"
        "total                     2        1                   1               1     1\n"
        "\n"
        "Échecs\n"
        "  function.07 (codes fonction)\n"
        "    attendu : une réponse normale, ou l'exception 01, 02 ou 03\n"
        "    constaté : l'exception 04\n"
        "\n"
        "Carte des adresses\n"
        "  03 registres de maintien : 0000-0063 (100), 1000-10FF (256)\n"
        "  04 registres d'entrée : aucune plage lisible\n"
        "\n"
        "À 9600 bauds en RTU, le même audit durerait environ 1,1 s : trames 65,3 ms,\n"
        "  silences 7,02 ms, pauses 21,0 ms, attente de l'esclave 1,0 s (3 requêtes).\n");
}

TEST(ResumeAudit, AnInterruptedOrEmptyAuditSaysSo)
{
    // Everything else keeps its default value: address 0x01, the epoch as the start, a zero
    // duration and an empty version, which drops the program's name from the second line. The
    // table, the failures and the address map disappear when they have nothing to show.
    RapportAudit r;
    r.lancement.liaison = "tcp";
    r.lancement.interrompu = true;
    EXPECT_EQ(ResumeAudit(r, nullptr, Jeu::Utf8),
        "Audit Modbus de l'esclave 0x01 par tcp\n"
        "Commencé le 1970-01-01 à 00:00:00 UTC, durée 0 µs\n"
        "Identité : aucune donnée d'identification\n"
        "Interrompu : ce rapport dit ce qui a été fait avant l'interruption.\n"
        "Verdict : aucune vérification faite\n"
        "\n"
        "À 9600 bauds en RTU, aucune estimation : aucun échange n'a été mesuré.\n");
}

// Blank lines are kept as empty strings, but the final newline adds no extra entry, because
// getline finds nothing after it.
std::vector<std::string> lignes(const std::string& texte)
{
    std::vector<std::string> l;
    std::istringstream flux(texte);
    for (std::string ligne; std::getline(flux, ligne);)
        l.push_back(ligne);
    return l;
}

TEST(ResumeAudit, EveryLineFitsEightyColumnsAndNoHostileByteGoesRaw)
{
    const RapportAudit hostile = vantrel::test::RapportTextesHostiles();
    // A copy of the sample, altered below to strain the folding. The indexes need at least
    // fourteen checks and one identity object in that sample.
    RapportAudit longs = vantrel::test::RapportExemple();
    // A single word of 300 columns has no space to fold at, so it has to be cut inside the word.
    longs.verifications[6].constate = std::string(300, 'x');
    // Ordinary words come first, then 100 lead bytes with no continuation. Each is invalid UTF-8
    // and takes four columns once escaped as \xE6, so the width must be counted after escaping.
    longs.verifications[13].constate = std::string(50, 'y') + " " + std::string(40, 'z') + " " + std::string(100, '\xe6');
    // Three ideographs and two emoji, each two columns wide on a terminal, stand around a run of
    // 45 spaces: neither bytes nor code points give the right width here.
    longs.identite.objets[0].valeur = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e" + std::string(45, ' ') + "\xf0\x9f\x98\x80\xf0\x9f\x98\x80";
    // This comparison also goes with the long report below, although it was computed for the
    // hostile one; the checks made on both reports look only at layout and raw bytes.
    const Comparaison c = Comparer(vantrel::test::RapportExempleAncien(), hostile);
    for (const Jeu jeu : {Jeu::Ascii, Jeu::Utf8}) {
        for (const RapportAudit* r : {&hostile, static_cast<const RapportAudit*>(&longs)}) {
            const std::string texte = ResumeAudit(*r, &c, jeu);
            for (const std::string& l : lignes(texte))
                EXPECT_LE(Colonnes(l), kColonnesResume) << l;
            for (const char ch : texte) {
                // Without the cast, a signed char would make bytes from 0x80 up negative and fail
                // the test against 0x20. Those bytes are allowed in both character sets, since the
                // summary's own French text, such as its « », stays in UTF-8 even for Ascii.
                const auto o = static_cast<unsigned char>(ch);
                EXPECT_TRUE(ch == '\n' || (o >= 0x20 && o != 0x7F)) << static_cast<int>(o);
            }
            // U+0085, a control character, and U+202E, which reverses the text direction, are made
            // of bytes above 0x7F, so the loop over single bytes lets them through and they need
            // their own searches.
            EXPECT_THAT(texte, Not(HasSubstr("\xc2\x85")));
            EXPECT_THAT(texte, Not(HasSubstr("\xe2\x80\xae")));
        }
        const std::string texte = ResumeAudit(hostile, &c, jeu);
        // Control, invalid and direction-changing bytes become \xHH in both sets, and a backslash
        // is doubled so that a literal \x41 in the text can't be taken for an escape. Only Ascii
        // also escapes the valid U+FFFE and the emoji, byte by byte.
        const std::string echappe = jeu == Jeu::Utf8
            ? "<script>alert(1)</script> & \"q\" 'a' \\x1B[2J\\x07 \\xFF\\xFE \\xC3( \\xE2\\x80\\xAEgauche \\xC2\\x85 "
              "fin\\x0A\\\\x41 \xef\xbf\xbe \xf0\x9f\x98\x80"
            : "<script>alert(1)</script> & \"q\" 'a' \\x1B[2J\\x07 \\xFF\\xFE \\xC3( \\xE2\\x80\\xAEgauche \\xC2\\x85 "
              "fin\\x0A\\\\x41 \\xEF\\xBF\\xBE \\xF0\\x9F\\x98\\x80";
        // Unfolded, the hostile text is there escaped in full, as the identity's first object.
        std::string deplie;
        // Undoes the folding: the indentation goes and the lines are joined with one space, the
        // one each fold replaced. This works because the expected text has no double spaces.
        for (const std::string& l : lignes(texte)) {
            const std::size_t debut = l.find_first_not_of(' ');
            deplie += (deplie.empty() ? "" : " ") + (debut == std::string::npos ? "" : l.substr(debut));
        }
        EXPECT_THAT(deplie, HasSubstr("VendorName « " + echappe + " »")) << (jeu == Jeu::Utf8 ? "utf-8" : "ascii");
    }
}

TEST(ResumeAudit, ChangesSinceTheEarlierAuditComeLast)
{
    const RapportAudit nouveau = vantrel::test::RapportExemple();
    const Comparaison c = Comparer(vantrel::test::RapportExempleAncien(), nouveau);
    const std::string texte = ResumeAudit(nouveau, &c, Jeu::Utf8);
    // The leading newline makes the heading start a line. The percentages come from times before
    // rounding: the printed 3,69 over 2,09 would give +77 %, not the +76 % expected.
    EXPECT_THAT(texte, testing::EndsWith("\n"
                                        "Depuis l'audit du 2026-01-29 à 10:42:09 UTC :\n"
                                        "  MajorMinorRevision : « 2.3.0 » → « 2.4.1 »\n"
                                        "  function.07 : réussi → échoué\n"
                                        "  carte 03 registres de maintien : disparues 1100-11FF\n"
                                        "  temps 03 : p50 1,09 ms → 1,49 ms (+37 %)\n"
                                        "  temps 03 : p90 1,32 ms → 1,91 ms (+45 %)\n"
                                        "  temps 03 : p99 2,09 ms → 3,69 ms (+76 %)\n"));
    // A report compared with itself has no differences, and the date shown is then its own. One
    // line must say so, in place of a heading with an empty list.
    const Comparaison rien = Comparer(nouveau, nouveau);
    EXPECT_THAT(ResumeAudit(nouveau, &rien, Jeu::Utf8),
        testing::EndsWith("\nDepuis l'audit du 2026-03-01 à 10:42:09 UTC : rien n'a changé.\n"));
}

} // namespace
