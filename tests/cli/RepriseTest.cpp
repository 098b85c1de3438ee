// --reconnect's figures, on a clock of the test's: the waits between attempts, the reconnections
// and the time without a link, and how the end line writes them.
#include "cli/deroulement/Reprise.h"

#include <gtest/gtest.h>

#include <vector>

using vantrel::cli::Reprise;
using vantrel::cli::SecondesEnFrancais;
using namespace std::chrono_literals;

namespace {

const Reprise::Horloge::time_point T0{};

std::vector<long> attentes(Reprise& r, int n)
{
    std::vector<long> s;
    for (int i = 0; i < n; ++i)
        s.push_back(static_cast<long>(r.Attente().count()));
    return s;
}

TEST(Reprise, TheWaitsDoubleUpToThirtySecondsAndStartAgainOnceAnAnswerHasCome)
{
    Reprise r;
    r.Perdue(T0);
    EXPECT_EQ(attentes(r, 3), (std::vector<long>{1, 2, 4}));
    // Open again, and lost before any answer (a gateway that drops the connection at once): the
    // waits go on growing.
    r.Retablie(T0 + 8s);
    r.Perdue(T0 + 8s);
    EXPECT_EQ(attentes(r, 5), (std::vector<long>{8, 16, 30, 30, 30}));
    r.Retablie(T0 + 100s);
    r.Repondue();
    r.Perdue(T0 + 200s);
    EXPECT_EQ(attentes(r, 3), (std::vector<long>{1, 2, 4}));
}

TEST(Reprise, EachLossCountsFromItsStartToTheLinksReturnAndTheOneUnderWayToTheEnd)
{
    Reprise r;
    EXPECT_EQ(r.Ligne(T0), "Reconnexions: 0     Sans liaison: 0,0 s");
    r.Perdue(T0 + 1s);
    // Said again while it lasts (a second error of the same loss): still the first instant.
    r.Perdue(T0 + 2s);
    EXPECT_TRUE(r.SansLiaison());
    EXPECT_EQ(r.PerteEnCours(T0 + 3s), 2s);
    r.Retablie(T0 + 3s + 940ms);
    EXPECT_FALSE(r.SansLiaison());
    EXPECT_EQ(r.PerteEnCours(T0 + 5s), 0s);
    r.Perdue(T0 + 10s);
    r.Retablie(T0 + 14s);
    r.Perdue(T0 + 20s);
    EXPECT_EQ(r.Reconnexions(), 2u);
    // 2.94 s, then 4 s, then 0.36 s of the loss under way.
    EXPECT_EQ(r.Ligne(T0 + 20s + 360ms), "Reconnexions: 2     Sans liaison: 7,3 s");
}

// A link that opens at last after failing at the start comes back from no loss: it counts
// nothing.
TEST(Reprise, AFirstOpeningAfterAttemptsIsNoReconnection)
{
    Reprise r;
    EXPECT_EQ(attentes(r, 3), (std::vector<long>{1, 2, 4}));
    r.Retablie(T0 + 7s);
    EXPECT_EQ(r.Reconnexions(), 0u);
    EXPECT_EQ(r.SansLiaisonEnTout(T0 + 8s), 0s);
}

TEST(Reprise, SecondsToTheTenthWithADecimalComma)
{
    const struct {
        Reprise::Horloge::duration duree;
        const char* texte;
    } cas[] = {{0ms, "0,0 s"}, {49ms, "0,0 s"}, {50ms, "0,1 s"}, {999ms, "1,0 s"}, {7250ms, "7,3 s"},
        {125040ms, "125,0 s"}, {-3s, "0,0 s"}};
    for (const auto& c : cas)
        EXPECT_EQ(SecondesEnFrancais(c.duree), c.texte) << c.duree.count();
}

} // namespace
