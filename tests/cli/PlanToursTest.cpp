// When vantrel-cli's requests go out: places, rounds, back to back and cycle, late rounds,
// the end of a run.
#include "cli/deroulement/PlanTours.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

using vantrel::cli::Demande;
using vantrel::cli::PlanTours;
using vantrel::cli::RequeteCli;
using Places = std::array<int, 3>;

namespace {

constexpr int L = -1; // a place left free

// The plan with the places of a run, filled as the session fills them: each free place, in order
// 1 to 3, takes the plan's next request, until it gives none.
class Cadence {
public:
    using Rythme = PlanTours::Rythme;
    Cadence(size_t requetes, int places, Rythme rythme, std::optional<uint64_t> tours)
        : requetes_(requetes)
        , plan_(requetes_, places, rythme, tours, [](uint64_t) { return std::string("01"); })
    {}
    // For each place, in order 1 to 3, the request (index in the command line) that takes it
    // now, or -1.
    ::Places Remplir()
    {
        ::Places prises{L, L, L};
        for (size_t k = 0; k < vols_.size(); ++k) {
            if (vols_[k])
                continue;
            std::optional<Demande> d = plan_.Suivante();
            if (!d)
                break;
            prises[k] = static_cast<int>(d->rang);
            vols_[k] = d;
        }
        return prises;
    }
    void Liberer(int k)
    {
        plan_.Liberee(*vols_[static_cast<size_t>(k - 1)]);
        vols_[static_cast<size_t>(k - 1)].reset();
    }
    void Echeance() { plan_.Echeance(); }
    void Arreter() { plan_.Arreter(); }
    void Interrompre() { plan_.Interrompre(); }
    bool Termine() const { return plan_.Termine(); }
    bool DernierTour() const { return plan_.DernierTour(); }
    int Places() const { return plan_.Places(); }
    uint64_t ToursCommences() const { return plan_.ToursCommences(); }
    uint64_t ToursEnRetard() const { return plan_.ToursEnRetard().value_or(0); }

private:
    std::vector<RequeteCli> requetes_;
    PlanTours plan_;
    std::array<std::optional<Demande>, 3> vols_;
};

TEST(Cadence, OnceSendsEachRequestOnceThreeAtATimeOverTcp)
{
    Cadence c(5, 3, Cadence::Rythme::UneFois, std::nullopt);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, 2}));
    EXPECT_EQ(c.Remplir(), (Places{L, L, L})); // no place free
    c.Liberer(2);
    EXPECT_EQ(c.Remplir(), (Places{L, 3, L}));
    c.Liberer(1);
    c.Liberer(3);
    EXPECT_EQ(c.Remplir(), (Places{4, L, L}));
    EXPECT_FALSE(c.Termine());
    c.Liberer(1);
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
    EXPECT_FALSE(c.Termine()); // place 2 still awaits its answer
    c.Liberer(2);
    EXPECT_TRUE(c.Termine());
    EXPECT_EQ(c.ToursCommences(), 1u);
}

TEST(Cadence, NeverMorePlacesThanRequestsNorThanOneOverRtu)
{
    Cadence tcp(2, 3, Cadence::Rythme::UneFois, std::nullopt);
    EXPECT_EQ(tcp.Places(), 2);
    EXPECT_EQ(tcp.Remplir(), (Places{0, 1, L}));

    Cadence rtu(3, 1, Cadence::Rythme::UneFois, std::nullopt);
    EXPECT_EQ(rtu.Remplir(), (Places{0, L, L}));
    rtu.Liberer(1);
    EXPECT_EQ(rtu.Remplir(), (Places{1, L, L}));
}

TEST(Cadence, BackToBackAFreedPlaceTakesTheNextRequestOfTheNextRound)
{
    Cadence c(3, 3, Cadence::Rythme::Enchaine, 2);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, 2}));
    c.Liberer(2);
    // Round 1 has gone out whole: round 2 starts in the freed place, 1 and 3 still in flight.
    EXPECT_EQ(c.Remplir(), (Places{L, 0, L}));
    EXPECT_EQ(c.ToursCommences(), 2u);
    c.Liberer(3);
    c.Liberer(1);
    EXPECT_EQ(c.Remplir(), (Places{1, L, 2}));
    // The cap is reached: nothing more starts, the run ends once the last answers are in.
    c.Liberer(1);
    c.Liberer(2);
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
    EXPECT_FALSE(c.Termine());
    c.Liberer(3);
    EXPECT_TRUE(c.Termine());
    EXPECT_EQ(c.ToursCommences(), 2u);
}

TEST(Cadence, ACycleTickStartsARoundOnlyOnceThePreviousHasEndedAndCountsItLate)
{
    Cadence c(2, 3, Cadence::Rythme::Cycle, std::nullopt);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, L}));
    c.Liberer(1);
    // Freed places wait for the next tick.
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
    EXPECT_FALSE(c.Termine());
    c.Liberer(2);
    c.Echeance();
    EXPECT_EQ(c.Remplir(), (Places{0, 1, L}));
    EXPECT_EQ(c.ToursEnRetard(), 0u);

    // Two ticks fall due while request 2 of round 2 is still awaited: never written over,
    // and the ticks make one late round, started as soon as the answer is in.
    c.Liberer(1);
    c.Echeance();
    c.Echeance();
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
    c.Liberer(2);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, L}));
    EXPECT_EQ(c.ToursEnRetard(), 1u);
    EXPECT_EQ(c.ToursCommences(), 3u);
    c.Liberer(1);
    c.Liberer(2);
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
}

TEST(Cadence, ACycleWithACountEndsWithItsLastRound)
{
    Cadence c(1, 3, Cadence::Rythme::Cycle, 2);
    EXPECT_EQ(c.Remplir(), (Places{0, L, L}));
    c.Liberer(1);
    EXPECT_FALSE(c.Termine());
    EXPECT_FALSE(c.DernierTour());
    c.Echeance();
    EXPECT_EQ(c.Remplir(), (Places{0, L, L}));
    EXPECT_TRUE(c.DernierTour());
    c.Liberer(1);
    c.Echeance();
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
    EXPECT_TRUE(c.Termine());
}

TEST(Cadence, StoppedTheRoundUnderWayGoesOutToItsEnd)
{
    Cadence c(4, 3, Cadence::Rythme::Enchaine, std::nullopt);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, 2}));
    c.Arreter();
    c.Liberer(1);
    EXPECT_EQ(c.Remplir(), (Places{3, L, L}));
    c.Liberer(1);
    c.Liberer(2);
    c.Liberer(3);
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
    EXPECT_TRUE(c.Termine());
    EXPECT_EQ(c.ToursCommences(), 1u);
}

TEST(Cadence, InterruptedNothingMoreGoesOutAndTheRequestsInFlightAreAwaited)
{
    Cadence c(4, 3, Cadence::Rythme::Cycle, std::nullopt);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, 2}));
    c.Interrompre();
    c.Liberer(1);
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
    EXPECT_FALSE(c.Termine());
    c.Liberer(2);
    c.Liberer(3);
    EXPECT_TRUE(c.Termine());
}

// A scan: a round per unit, the next one only once nothing of the current one is awaited, so
// that every request in flight goes to the same unit.
TEST(Cadence, RoundByRoundStartsARoundOnlyOnceThePreviousHasEnded)
{
    Cadence c(2, 3, Cadence::Rythme::ParTour, 3);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, L}));
    c.Liberer(1);
    EXPECT_EQ(c.Remplir(), (Places{L, L, L})) << "request 2 of round 1 is still awaited";
    c.Liberer(2);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, L}));
    EXPECT_EQ(c.ToursCommences(), 2u);
    c.Liberer(2);
    c.Liberer(1);
    EXPECT_EQ(c.Remplir(), (Places{0, 1, L}));
    c.Liberer(1);
    c.Liberer(2);
    EXPECT_EQ(c.Remplir(), (Places{L, L, L}));
    EXPECT_TRUE(c.Termine());
    EXPECT_EQ(c.ToursCommences(), 3u);
}

} // namespace
