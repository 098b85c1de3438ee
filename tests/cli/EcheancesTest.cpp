// vantrel-cli's response deadlines on a clock moved by hand: restart, stop, which have run out
// at a given instant, when the next one falls and when the one wake-up must change; interval
// 0, a restart that moves a deadline.
#include "cli/Echeances.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vantrel::cli::Echeances;

namespace {

enum class Action {
    Redemarrer, // deadline k from t
    Arreter,    // deadline k
    Echues,     // gives those run out at t, by k ("1 3"), or "-"; each is stopped
    Prochaine,  // the earliest instant, or "-"
    Reveil,     // the instant to set the wake-up for when it must change, or "-"
    Reveille,   // the wake-up set has come
    EnCours,    // deadline k: "oui" or "non"
    Intervalle, // deadline k takes t as its interval for its next restarts
    ToutArreter,
};

struct Pas {
    Action action;
    int k;
    int64_t t;
    std::string attendu;
};

struct Scenario {
    const char* nom;
    uint32_t intervalleMs;
    std::vector<Pas> pas;
};

void PrintTo(const Scenario& s, std::ostream* os)
{
    *os << s.nom;
}

class EcheancesTest : public testing::TestWithParam<Scenario> {};

std::string texte(std::optional<Echeances::Instant> instant)
{
    if (!instant)
        return "-";
    return std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(instant->time_since_epoch()).count());
}

TEST_P(EcheancesTest, EachStepGivesWhatTheTableSays)
{
    const Scenario& s = GetParam();
    Echeances::Instant maintenant{};
    Echeances echeances([&] { return maintenant; }, s.intervalleMs);
    for (size_t i = 0; i < s.pas.size(); ++i) {
        const Pas& p = s.pas[i];
        const Echeances::Instant t{std::chrono::milliseconds(p.t)};
        maintenant = t;
        std::string obtenu;
        switch (p.action) {
        case Action::Redemarrer:
            echeances.Redemarrer(p.k);
            break;
        case Action::Arreter:
            echeances.Arreter(p.k);
            break;
        case Action::Echues:
            while (const auto k = echeances.Echue(t))
                obtenu += (obtenu.empty() ? "" : " ") + std::to_string(*k);
            if (obtenu.empty())
                obtenu = "-";
            break;
        case Action::Prochaine:
            obtenu = texte(echeances.Prochaine());
            break;
        case Action::Reveil:
            obtenu = texte(echeances.Reveil());
            break;
        case Action::Reveille:
            echeances.Reveille();
            break;
        case Action::ToutArreter:
            echeances.ToutArreter();
            break;
        case Action::EnCours:
            obtenu = echeances.EnCours(p.k) ? "oui" : "non";
            break;
        case Action::Intervalle:
            echeances.FixerIntervalle(p.k, static_cast<uint32_t>(p.t));
            obtenu = std::to_string(echeances.Intervalle(p.k));
            break;
        }
        EXPECT_EQ(obtenu, p.attendu) << "step " << i + 1;
    }
}

using A = Action;

INSTANTIATE_TEST_SUITE_P(Table, EcheancesTest,
    testing::Values(Scenario{"a_deadline_runs_out_once_at_its_instant", 100,
                        {{A::Redemarrer, 1, 0, ""}, {A::EnCours, 1, 0, "oui"}, {A::Prochaine, 0, 0, "100"},
                            {A::Echues, 0, 99, "-"}, {A::Echues, 0, 100, "1"}, {A::EnCours, 1, 100, "non"},
                            {A::Echues, 0, 500, "-"}, {A::Prochaine, 0, 500, "-"}}},
        Scenario{"a_restart_of_a_running_one_moves_it", 100,
            {{A::Redemarrer, 2, 0, ""}, {A::Redemarrer, 2, 60, ""}, {A::Prochaine, 0, 60, "160"},
                {A::Echues, 0, 100, "-"}, {A::Echues, 0, 160, "2"}, {A::Redemarrer, 2, 170, ""},
                {A::EnCours, 2, 170, "oui"}, {A::Prochaine, 0, 170, "270"}}},
        Scenario{"a_stop_leaves_the_others_running", 100,
            {{A::Redemarrer, 1, 0, ""}, {A::Redemarrer, 2, 10, ""}, {A::Redemarrer, 3, 20, ""}, {A::Arreter, 2, 30, ""},
                {A::EnCours, 2, 30, "non"}, {A::Prochaine, 0, 30, "100"}, {A::Arreter, 1, 40, ""},
                {A::Prochaine, 0, 40, "120"}, {A::Echues, 0, 500, "3"}, {A::EnCours, 3, 500, "non"}}},
        Scenario{"a_late_wake_finds_every_one_run_out_in_the_order_of_k", 100,
            {{A::Redemarrer, 3, 0, ""}, {A::Redemarrer, 1, 5, ""}, {A::Redemarrer, 2, 50, ""},
                {A::Echues, 0, 120, "1 3"}, {A::Prochaine, 0, 120, "150"}, {A::Echues, 0, 1000, "2"}}},
        // One wake-up for the three: set again only when a deadline falls before it.
        Scenario{"the_wake_up_changes_only_for_an_earlier_deadline", 100,
            {{A::Reveil, 0, 0, "-"}, {A::Redemarrer, 1, 0, ""}, {A::Reveil, 0, 0, "100"}, {A::Reveil, 0, 0, "-"},
                {A::Redemarrer, 2, 50, ""}, {A::Reveil, 0, 50, "-"}, {A::Redemarrer, 1, 70, ""},
                {A::Reveil, 0, 70, "-"}, {A::Reveille, 0, 100, ""}, {A::Echues, 0, 100, "-"},
                {A::Reveil, 0, 100, "150"}, {A::Intervalle, 3, 10, "10"}, {A::Redemarrer, 3, 110, ""},
                {A::Reveil, 0, 110, "120"}}},
        // Woken for entry 1, whose timeout sends again at once: entry 2's deadline, running since
        // before, comes first.
        Scenario{"after_a_wake_up_the_next_is_the_earliest_running_deadline", 100,
            {{A::Redemarrer, 1, 0, ""}, {A::Reveil, 0, 0, "100"}, {A::Redemarrer, 2, 50, ""}, {A::Reveille, 0, 100, ""},
                {A::Echues, 0, 100, "1"}, {A::Redemarrer, 1, 100, ""}, {A::Reveil, 0, 100, "150"}}},
        // A stopped deadline leaves the wake-up set for it, which then finds nothing run out.
        Scenario{"a_stop_leaves_the_wake_up_where_it_was", 100,
            {{A::Redemarrer, 1, 0, ""}, {A::Reveil, 0, 0, "100"}, {A::Arreter, 1, 10, ""}, {A::Redemarrer, 1, 20, ""},
                {A::Reveil, 0, 20, "-"}, {A::Reveille, 0, 100, ""}, {A::Echues, 0, 100, "-"},
                {A::Reveil, 0, 100, "120"}, {A::ToutArreter, 0, 100, ""}, {A::EnCours, 1, 100, "non"},
                {A::Redemarrer, 2, 100, ""}, {A::Reveil, 0, 100, "200"}}},
        Scenario{"interval_zero_never_runs_out_and_still_runs", 0,
            {{A::Redemarrer, 1, 0, ""}, {A::EnCours, 1, 0, "oui"}, {A::Prochaine, 0, 0, "-"}, {A::Reveil, 0, 0, "-"},
                {A::Echues, 0, 4'000'000'000, "-"}, {A::Arreter, 1, 0, ""}, {A::EnCours, 1, 0, "non"}}},
        Scenario{"each_deadline_keeps_its_own_interval", 100,
            {{A::Intervalle, 2, 30, "30"}, {A::Redemarrer, 1, 0, ""}, {A::Redemarrer, 2, 0, ""},
                {A::Prochaine, 0, 0, "30"}, {A::Intervalle, 1, 0, "0"}, {A::Redemarrer, 1, 10, ""},
                {A::EnCours, 1, 10, "oui"}, {A::Echues, 0, 1000, "2"}}},
        Scenario{"an_entry_out_of_range_changes_nothing", 100,
            {{A::Redemarrer, 0, 0, ""}, {A::Redemarrer, 4, 0, ""}, {A::Arreter, 4, 0, ""}, {A::EnCours, 4, 0, "non"},
                {A::Intervalle, 4, 5, "0"}, {A::Prochaine, 0, 0, "-"}, {A::Echues, 0, 1000, "-"}}}),
    [](const auto& info) { return std::string(info.param.nom); });

} // namespace
