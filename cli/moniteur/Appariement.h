#pragma once
// The pairing of the bus monitor: each request with its answer, as one master on a line makes
// them, one at a time. The answer is the next frame of the request's slave with its function
// code or that code's exception, whose length fits the request (a read of N registers answered
// by 2N bytes, of N bits by N/8 rounded up). A request to unit 0 is a broadcast, answered by no
// one; a request whose answer does not come within the response timeout, or before the next
// request, is written alone; an answer that answers no request awaited, too. Standard C++ only.
#include "cli/moniteur/Entendu.h"

#include <chrono>
#include <optional>
#include <vector>

namespace vantrel::cli::moniteur {

// The slave and function code of `attendue` (or its exception) are these.
bool RepondAttendue(int unite, int fonction, const Trame* attendue);

// Whether `reponse` answers `requete`, or why not.
enum class Accord { Oui, AutreRequete, LongueurDifferente };
Accord RepondA(const Trame& requete, const Trame& reponse);

class Appariement {
public:
    // `attente`: the response timeout (0: a request waits until the next one).
    explicit Appariement(std::chrono::milliseconds attente);

    void Prendre(Trame&& trame, std::vector<Evenement>& sortie);
    // The response timeout of the request awaited, once it has passed.
    void Avancer(const Moment& maintenant, std::vector<Evenement>& sortie);
    // The request still awaited, alone.
    void Terminer(std::vector<Evenement>& sortie);

    const Trame* Attendue() const { return attendue_ ? &*attendue_ : nullptr; }
    // When the request awaited times out.
    std::optional<std::chrono::steady_clock::time_point> Prochaine() const;

private:
    void seule(Trame&& requete, Evenement::Raison raison, std::vector<Evenement>& sortie);

    std::chrono::milliseconds attente_;
    std::optional<Trame> attendue_;
    // The last request given up at its timeout, for an answer that comes after.
    std::optional<Trame> expiree_;
};

} // namespace vantrel::cli::moniteur
