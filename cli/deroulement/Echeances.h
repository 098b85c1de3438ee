#pragma once
// The response deadlines of entries 1 to 3, as instants on a clock the owner gives: a restart
// (once per request) reads the clock and moves one instant, nothing more. The owner keeps one
// wake-up for all of them: it asks when to wake, only when that must change, and once woken
// takes the deadlines that have run out, one at a time. A deadline runs out once; an interval
// of 0 never runs out, as with the window's timers. Standard C++ only.
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vantrel::cli {

// One deadline: running or not; its instant while running (none: it never runs out); the
// interval of its next restarts.
struct Echeance {
    bool enCours = false;
    std::optional<std::chrono::steady_clock::time_point> instant;
    uint32_t intervalleMs = 0;
};

class Echeances {
public:
    using Instant = std::chrono::steady_clock::time_point;
    using Horloge = std::function<Instant()>;
    static constexpr int kNombre = 3;

    // Deadlines 1 to 3 are those these point at (the records of the places in flight), every one
    // stopped, its interval `intervalleMs`; no wake-up set.
    Echeances(Horloge horloge, const std::array<Echeance*, kNombre>& echeances, uint32_t intervalleMs);
    // Deadline k (1 to 3) from now; a running one is moved. Any other k changes nothing.
    void Redemarrer(int k);
    // A stopped deadline leaves the wake-up where it was: that wake-up finds nothing run out.
    void Arreter(int k);
    void ToutArreter();
    bool EnCours(int k) const;
    // The interval of the next restarts of k.
    void FixerIntervalle(int k, uint32_t intervalleMs);
    uint32_t Intervalle(int k) const;

    // The earliest instant of the running deadlines; none when none will run out.
    std::optional<Instant> Prochaine() const;
    // The instant to set the wake-up for, when it must change: a deadline falls before the
    // wake-up set, or none is set. Taken as set.
    std::optional<Instant> Reveil();
    // The wake-up set has come: none is set any more.
    void Reveille();
    // The first deadline, by k, that has run out at t (its instant is t or earlier), stopped:
    // it runs out once. None when none has.
    std::optional<int> Echue(Instant t);

private:
    // Deadline k, or none for a k out of 1 to 3.
    Echeance* echeance(int k);
    const Echeance* echeance(int k) const;

    Horloge horloge_;
    std::array<Echeance*, kNombre> echeances_;
    std::optional<Instant> reveil_;
};

} // namespace vantrel::cli
