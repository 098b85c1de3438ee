// vantrel-cli's response deadlines on a clock moved by hand: restart, stop, which have run out
// at a given instant, when the next one falls and when the one wake-up must change; interval
// 0, a restart that moves a deadline.
#include "cli/deroulement/Echeances.h"

#include <gtest/gtest.h>

#include <array>
#include <sstream>
#include <string>

using vantrel::cli::Echeances;

namespace {

// A scenario is a line of steps, each ACTION[k]@t[=what it gives], t in milliseconds:
//   R2@60       restart deadline 2 at 60
//   A2@30       stop deadline 2                       T@100   stop them all
//   I3@10=10    deadline 3 restarts with an interval of 10 (the number after @), which it gives
//   C2@30=oui   deadline 2 is running: oui or non
//   P@60=160    the earliest running deadline, or -
//   W@0=100     the instant to set the wake-up for, when it must change, or -
//   V@100       the wake-up set has come
//   E@120=1,3   those run out at 120, by k, each stopped; or -
struct Scenario {
    const char* nom;
    uint32_t intervalleMs;
    const char* pas;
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

TEST_P(EcheancesTest, EachStepGivesWhatTheScenarioSays)
{
    const Scenario& s = GetParam();
    Echeances::Instant maintenant{};
    std::array<vantrel::cli::Echeance, 3> stockage;
    Echeances echeances([&] { return maintenant; }, {&stockage[0], &stockage[1], &stockage[2]}, s.intervalleMs);
    std::istringstream pas(s.pas);
    std::string p;
    while (pas >> p) {
        const size_t arobase = p.find('@');
        const size_t egal = p.find('=');
        ASSERT_NE(arobase, std::string::npos) << p;
        const char action = p[0];
        const int k = arobase > 1 ? std::stoi(p.substr(1, arobase - 1)) : 0;
        const int64_t t = std::stoll(p.substr(arobase + 1, egal - arobase - 1));
        const std::string attendu = egal == std::string::npos ? "" : p.substr(egal + 1);
        maintenant = Echeances::Instant(std::chrono::milliseconds(t));
        std::string obtenu;
        switch (action) {
        case 'R':
            echeances.Redemarrer(k);
            break;
        case 'A':
            echeances.Arreter(k);
            break;
        case 'T':
            echeances.ToutArreter();
            break;
        case 'I':
            echeances.FixerIntervalle(k, static_cast<uint32_t>(t));
            obtenu = std::to_string(echeances.Intervalle(k));
            break;
        case 'C':
            obtenu = echeances.EnCours(k) ? "oui" : "non";
            break;
        case 'P':
            obtenu = texte(echeances.Prochaine());
            break;
        case 'W':
            obtenu = texte(echeances.Reveil());
            break;
        case 'V':
            echeances.Reveille();
            break;
        case 'E':
            while (const auto echue = echeances.Echue(maintenant))
                obtenu += (obtenu.empty() ? "" : ",") + std::to_string(*echue);
            if (obtenu.empty())
                obtenu = "-";
            break;
        default:
            FAIL() << "unknown step " << p;
        }
        EXPECT_EQ(obtenu, attendu) << p;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EcheancesTest,
    testing::Values(Scenario{"a_deadline_runs_out_once_at_its_instant", 100,
                        "R1@0 C1@0=oui P@0=100 E@99=- E@100=1 C1@100=non E@500=- P@500=-"},
        Scenario{"a_restart_of_a_running_one_moves_it", 100,
            "R2@0 R2@60 P@60=160 E@100=- E@160=2 R2@170 C2@170=oui P@170=270"},
        Scenario{"a_stop_leaves_the_others_running", 100,
            "R1@0 R2@10 R3@20 A2@30 C2@30=non P@30=100 A1@40 P@40=120 E@500=3 C3@500=non"},
        Scenario{"a_late_wake_up_finds_every_one_run_out_in_the_order_of_k", 100,
            "R3@0 R1@5 R2@50 E@120=1,3 P@120=150 E@1000=2"},
        // One wake-up for the three: set again only when a deadline falls before it.
        Scenario{"the_wake_up_changes_only_for_an_earlier_deadline", 100,
            "W@0=- R1@0 W@0=100 W@0=- R2@50 W@50=- R1@70 W@70=- V@100 E@100=- W@100=150 I3@10=10 R3@110 W@110=120"},
        // Woken for entry 1, whose timeout sends again at once: entry 2's deadline, running since
        // before, comes first.
        Scenario{"after_a_wake_up_the_next_is_the_earliest_running_deadline", 100,
            "R1@0 W@0=100 R2@50 V@100 E@100=1 R1@100 W@100=150"},
        // A stopped deadline leaves the wake-up set for it, which then finds nothing run out.
        Scenario{"a_stop_leaves_the_wake_up_where_it_was", 100,
            "R1@0 W@0=100 A1@10 R1@20 W@20=- V@100 E@100=- W@100=120 T@100 C1@100=non R2@100 W@100=200"},
        Scenario{
            "interval_zero_never_runs_out_and_still_runs", 0, "R1@0 C1@0=oui P@0=- W@0=- E@4000000000=- A1@0 C1@0=non"},
        Scenario{
            "each_deadline_keeps_its_own_interval", 100, "I2@30=30 R1@0 R2@0 P@0=30 I1@0=0 R1@10 C1@10=oui E@1000=2"},
        Scenario{"an_entry_out_of_range_changes_nothing", 100, "R0@0 R4@0 A4@0 C4@0=non I4@5=0 P@0=- E@1000=-"}),
    [](const auto& info) { return std::string(info.param.nom); });

} // namespace
