#pragma once
// --reconnect, on the clock it is handed: the wait before each attempt to open the link again
// (1 s, then twice the last one, at most 30 s; from 1 s again once an answer has come over the
// link opened again: a gateway that takes the connection and drops it at once is not asked every
// second), how many times it came back after a loss, and how long the run went without it.
// Standard C++ only.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::cli {

class Reprise {
public:
    using Horloge = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kPremiereAttente{1};
    static constexpr std::chrono::seconds kAttenteMax{30};

    // The link was lost at t.
    void Perdue(Horloge::time_point t);
    // An attempt is to come: how long to wait for it (1 s, 2 s, 4 s... 30 s, 30 s...).
    std::chrono::seconds Attente();
    // The link is open at t: back after a loss, or open at last after failing at the start.
    void Retablie(Horloge::time_point t);
    // An answer came: the link works, the next loss waits 1 s first.
    void Repondue() { prochaine_ = kPremiereAttente; }

    // Lost, and not back yet.
    bool SansLiaison() const { return perte_.has_value(); }
    // How long the loss under way has lasted at t; zero when there is none.
    Horloge::duration PerteEnCours(Horloge::time_point t) const;
    uint64_t Reconnexions() const { return reconnexions_; }
    // Every loss's time up to t, the one under way included.
    Horloge::duration SansLiaisonEnTout(Horloge::time_point t) const;
    // The end line's part: "Reconnexions: 2     Sans liaison: 7,3 s".
    std::string Ligne(Horloge::time_point t) const;

private:
    std::chrono::seconds prochaine_ = kPremiereAttente;
    std::optional<Horloge::time_point> perte_;
    Horloge::duration passe_{};
    uint64_t reconnexions_ = 0;
};

// "7,3 s": seconds to the tenth, rounded, with a decimal comma.
std::string SecondesEnFrancais(Reprise::Horloge::duration d);

} // namespace vantrel::cli
