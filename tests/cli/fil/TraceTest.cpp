// The trace of --trace and the buffered writer under it: the time to the microsecond on the
// system clock, the sent/received/outcome lines, and writes that leave only in bulk.
#include "cli/fil/Trace.h"
#include "cli/fil/Ecrivain.h"
#include "cli/fil/Horodatage.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>

using namespace vantrel::cli::fil;
using namespace std::chrono;
using vantrel::test::DossierTemporaire;
using vantrel::test::lireFichier;

namespace {

// The argument counts microseconds from the Unix epoch and may be negative. The clock's tick
// differs between standard libraries, so the cast brings the count to Horloge's own duration
// first.
Horloge::time_point instant(int64_t us)
{
    return Horloge::time_point{duration_cast<Horloge::duration>(microseconds(us))};
}

// The buffer is exactly one stamp long, with no room for a terminator, so the string is built from
// the length. Taking h by reference keeps what it cached from one call to the next, which the
// random test below relies on.
std::string horodate(Horodateur& h, Horloge::time_point t)
{
    char texte[Horodateur::kTaille];
    h.Ecrire(t, texte);
    return std::string(texte, sizeof texte);
}

// The same time by the C library, independently of the cached date.
std::string parLaLibC(int64_t us)
{
    int64_t s = us / 1000000;
    int64_t reste = us % 1000000;
    // Division truncates toward zero, so a time before 1970 must borrow a second: -1 gives s = 0
    // and reste = -1, which become s = -1 and reste = 999999, that is 23:59:59.999999 on the day
    // before the epoch.
    if (reste < 0)
        reste += 1000000, --s;
    const std::time_t secondes = static_cast<std::time_t>(s);
    std::tm tm{};
    gmtime_r(&secondes, &tm);
    char texte[64];
    const size_t n = std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%S", &tm);
    // strftime returns the length without its terminator, 19 here, so the fraction overwrites that
    // terminator. The zero padding matters: 7 microseconds must read .000007.
    std::snprintf(texte + n, sizeof texte - n, ".%06lldZ", static_cast<long long>(reste));
    return texte;
}

TEST(Horodateur, WritesUtcToTheMicrosecond)
{
    // The rows sit on edges: the epoch and the microsecond before it, both sides of the midnight
    // that ends a leap day, and 2100. One Horodateur serves them all, so the rows also check jumps
    // forward and back.
    const struct {
        int64_t us;
        const char* texte;
    } cas[] = {
        {0, "1970-01-01T00:00:00.000000Z"},
        {1797417727123456, "2026-12-16T10:42:07.123456Z"},
        {1709251199999999, "2024-02-29T23:59:59.999999Z"},
        {1709251200000000, "2024-03-01T00:00:00.000000Z"},
        {-1, "1969-12-31T23:59:59.999999Z"},
        {4102444800000000, "2100-01-01T00:00:00.000000Z"},
    };
    Horodateur h;
    for (const auto& c : cas)
        EXPECT_EQ(horodate(h, instant(c.us)), c.texte) << c.us;
}

// The date is worked out once per second: however the times follow each other (the same
// second again, the next one, a clock stepped back, a jump of years), each is right.
TEST(Horodateur, TheCachedSecondNeverLeaksIntoAnother)
{
    // The fixed seed repeats the same sequence on each run, so a failure can be replayed.
    std::mt19937_64 hasard(20261216);
    Horodateur h;
    int64_t us = 1797417727000000;
    for (int i = 0; i < 20000; ++i) {
        switch (hasard() % 5) {
        case 0:
            us += static_cast<int64_t>(hasard() % 1000); // same second, mostly
            break;
        case 1:
            us += 1000000 - us % 1000000; // the next second's first microsecond
            break;
        case 2:
            us -= static_cast<int64_t>(hasard() % 3000000); // stepped back
            break;
        case 3:
            us = static_cast<int64_t>(hasard() % 4102444800000000); // anywhere up to 2100
            break;
        default:
            // One microsecond short of a second: .123456 goes to .123455 of the next second, while
            // .000000 stays in its own at .999999.
            us += 999999;
        }
        ASSERT_EQ(horodate(h, instant(us)), parLaLibC(us)) << us;
    }
}

TEST(Trace, SentAndReceivedLinesGiveEveryByteInUpperCaseHex)
{
    const DossierTemporaire dossier;
    std::string erreur;
    {
        // The writer lives in this inner scope because its destruction sends out what is still
        // buffered; read any earlier, the file could lack its last lines. The Trace uses the
        // writer, so it is declared after it and destroyed first.
        auto sortie = Ecrivain::Creer(dossier.fichier("trace"), erreur);
        ASSERT_TRUE(sortie) << erreur;
        Trace trace(*sortie);
        const uint8_t requete[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x10, 0x00, 0x03};
        trace.Envoye(instant(1797417727123456), requete, sizeof requete);
        uint8_t tous[256];
        for (int i = 0; i < 256; ++i)
            tous[i] = static_cast<uint8_t>(i);
        trace.Recu(instant(1797417727123513), tous, sizeof tous);
        // An empty read with a null pointer still gets its line, which ends right after the arrows
        // with no trailing space.
        trace.Recu(instant(1797417727123514), nullptr, 0);
    }
    std::string tousEnHexa;
    for (int i = 0; i < 256; ++i) {
        char x[4];
        std::snprintf(x, sizeof x, " %02X", i);
        tousEnHexa += x;
    }
    EXPECT_EQ(lireFichier(dossier.fichier("trace")),
        "2026-12-16T10:42:07.123456Z >> 00 01 00 00 00 06 01 03 00 10 00 03\n"
        "2026-12-16T10:42:07.123513Z <<"
            + tousEnHexa
            + "\n"
              "2026-12-16T10:42:07.123514Z <<\n");
}

TEST(Trace, OutcomeLinesCarryTheLabelAndStayOneLine)
{
    const DossierTemporaire dossier;
    std::string erreur;
    {
        auto sortie = Ecrivain::Creer(dossier.fichier("trace"), erreur);
        ASSERT_TRUE(sortie) << erreur;
        Trace trace(*sortie);
        trace.NoterIssue(instant(1797417727123570), "0x0001", Trace::Repondue(57));
        // An empty label drops its separating space too, so the text comes one space after the
        // equals signs.
        trace.NoterIssue(instant(1797417728000000), "", "(0x0002) Erreur Timeout");
        trace.NoterIssue(instant(1797417728000001), "0x0003", "Écho local différent");
        // Newline, carriage return, escape and delete each become a dot, so neither the label nor
        // the text can split the line. The accented UTF-8 letters of the call above pass
        // unchanged.
        trace.NoterIssue(instant(1797417728000002), "0x\n04", "a\rb\x1b[2Jc\x7f");
    }
    EXPECT_EQ(lireFichier(dossier.fichier("trace")),
        "2026-12-16T10:42:07.123570Z == 0x0001 répondue 57 µs\n"
        "2026-12-16T10:42:08.000000Z == (0x0002) Erreur Timeout\n"
        "2026-12-16T10:42:08.000001Z == 0x0003 Écho local différent\n"
        "2026-12-16T10:42:08.000002Z == 0x.04 a.b.[2Jc.\n");
}

// A read far larger than the buffer is still one whole line among the others.
TEST(Trace, AReadLargerThanTheBufferIsOneWholeLine)
{
    const DossierTemporaire dossier;
    std::string erreur;
    const std::vector<uint8_t> gros(300000, 0xAB);
    {
        auto sortie = Ecrivain::Creer(dossier.fichier("trace"), erreur);
        ASSERT_TRUE(sortie) << erreur;
        Trace trace(*sortie);
        const uint8_t un = 0x01;
        trace.Envoye(instant(0), &un, 1);
        trace.Recu(instant(1), gros.data(), gros.size());
        trace.Envoye(instant(2), &un, 1);
    }
    std::istringstream lignes(lireFichier(dossier.fichier("trace")));
    std::string l;
    std::vector<std::string> toutes;
    while (std::getline(lignes, l))
        toutes.push_back(l);
    ASSERT_EQ(toutes.size(), 3u);
    EXPECT_EQ(toutes[0], "1970-01-01T00:00:00.000000Z >> 01");
    // The stamp takes 27 characters, the space and arrows 3, and each byte a space and two digits:
    // 27 + 3 + 900000 = 900030. getline has dropped the newline.
    EXPECT_EQ(toutes[1].size(), Horodateur::kTaille + 3 + 3 * gros.size());
    EXPECT_EQ(toutes[1].substr(Horodateur::kTaille, 9), " << AB AB");
    EXPECT_EQ(toutes[2], "1970-01-01T00:00:00.000002Z >> 01");
}

// Nothing leaves before 64 KiB have gathered or the owner empties the buffer: a fast exchange
// costs no system call per frame.
TEST(Ecrivain, WritesOnlyInBulkOrWhenEmptied)
{
    const DossierTemporaire dossier;
    std::string erreur;
    auto sortie = Ecrivain::Creer(dossier.fichier("f"), erreur);
    ASSERT_TRUE(sortie) << erreur;
    const std::string ligne(63, 'x');
    size_t ecrits = 0;
    // Stops one 64-byte line short of the threshold: with 65536, 1023 lines make 65472 bytes and
    // the next lands exactly on it, which shows that reaching the threshold is enough to send the
    // buffer.
    while (ecrits + 64 < Ecrivain::kSeuil) {
        sortie->Ecrire(ligne + "\n");
        ecrits += 64;
    }
    EXPECT_EQ(std::filesystem::file_size(dossier.fichier("f")), 0u);
    EXPECT_TRUE(sortie->EnAttente());
    sortie->Ecrire(ligne + "\n");
    ecrits += 64;
    EXPECT_EQ(std::filesystem::file_size(dossier.fichier("f")), ecrits);
    EXPECT_FALSE(sortie->EnAttente());

    sortie->Ecrire("fin\n");
    EXPECT_EQ(std::filesystem::file_size(dossier.fichier("f")), ecrits);
    sortie->Vider();
    EXPECT_EQ(std::filesystem::file_size(dossier.fichier("f")), ecrits + 4);
    sortie->Ecrire("reste");
    // Destroying the writer sends the last 5 bytes without a call to Vider; with the 4 of the line
    // before, they make the 9 below.
    sortie.reset();
    EXPECT_EQ(std::filesystem::file_size(dossier.fichier("f")), ecrits + 9);
}

TEST(Ecrivain, SaysWhyAFileCannotBeCreatedOrWritten)
{
    const DossierTemporaire dossier;
    std::string erreur;
    EXPECT_FALSE(Ecrivain::Creer(dossier.fichier("absent/f"), erreur));
    EXPECT_EQ(erreur, "impossible de créer " + dossier.fichier("absent/f") + " : No such file or directory");

    // On Linux this device opens normally but refuses writes for lack of space. The three bytes
    // fit in the buffer, so the error shows only once Vider tries to send them.
    auto plein = Ecrivain::Creer("/dev/full", erreur);
    ASSERT_TRUE(plein) << erreur;
    plein->Ecrire("abc");
    EXPECT_EQ(plein->Erreur(), "");
    plein->Vider();
    EXPECT_EQ(plein->Erreur(), "écriture impossible dans /dev/full : No space left on device");
    // Later writes go nowhere and keep the first reason.
    plein->Ecrire(std::string(Ecrivain::kSeuil * 3, 'y'));
    plein->Vider();
    EXPECT_EQ(plein->Erreur(), "écriture impossible dans /dev/full : No space left on device");
}

TEST(Ecrivain, WritesToADescriptorItLeavesOpen)
{
    int tube[2];
    ASSERT_EQ(pipe(tube), 0);
    {
        Ecrivain sortie(tube[1], "la sortie d'erreur");
        sortie.Ecrire("ligne\n");
    }
    char lu[16] = {};
    // The writer must have been destroyed by now: the pipe's write end is still open, so reading
    // an empty pipe would block instead of returning 0.
    EXPECT_EQ(read(tube[0], lu, sizeof lu), 6);
    EXPECT_STREQ(lu, "ligne\n");
    // Still open: the writer did not close what it was given.
    EXPECT_EQ(write(tube[1], "x", 1), 1);
    close(tube[0]);
    close(tube[1]);
}

} // namespace
