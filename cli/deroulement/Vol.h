#pragma once
// One request in flight, in place k (1 to 3) beside the core's entry k (TransactionsEnCours):
// everything the run knows of it, in one record: what was asked and to which unit, the number it
// went out under, when it left, what it awaits, its response deadline. A free place holds no
// request. Standard C++ only.
#include "cli/deroulement/Echeances.h"
#include "cli/options/Options.h"
#include "cli/protocole/Sonde.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel::cli {

// A request a plan gives the run to send.
struct Demande {
    // The request, which its plan keeps alive until it is given back (Plan::Liberee).
    const RequeteCli* requete = nullptr;
    // The unit it goes to: two hex digits.
    std::string unite;
    // Its request's index in the command line, and the round it belongs to.
    std::size_t rang = 0;
    uint64_t tour = 0;
    // Or a probe: bytes the plan wrote itself, its answer cut as they come (Plan::Sondes), kept
    // alive as a request is.
    const Sonde* sonde = nullptr;
};

struct Vol {
    // What is in flight; none: the place is free.
    std::optional<Demande> demande;
    // The transaction number it went out under ("0x0005").
    std::string numero;
    // When the link took it.
    std::chrono::steady_clock::time_point envoi{};
    // What it awaits: its answer; a broadcast's local echo; a broadcast's turnaround, during
    // which the line stays silent.
    enum class Attente { Reponse, Echo, Tour };
    Attente attente = Attente::Reponse;
    // An answer was let go while it was in flight (another identifier, bytes of no frame): its
    // timeout says so.
    bool reponseIgnoree = false;
    // Its response deadline.
    Echeance echeance;

    bool Libre() const { return !demande; }
};

// The places of a run: index k - 1 for place k.
using Vols = std::array<Vol, 3>;

} // namespace vantrel::cli
