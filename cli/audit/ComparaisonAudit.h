#pragma once
// What changed between an earlier audit of a device and this one (--compare): the identity
// objects that differ, the verdicts that changed (a check that only one of them ran included),
// the ranges of the map that appeared or went, and the timing percentiles (p50, p90, p99) that
// moved by more than 20 %. Standard C++ only.
#include "cli/audit/Audit.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::audit {

// Beyond this share of the earlier value, a percentile has moved.
inline constexpr int kEcartTempsPourcent = 20;

struct ObjetChange {
    uint8_t id = 0;
    std::optional<std::string> avant; // none: the object was not given
    std::optional<std::string> apres;
    bool operator==(const ObjetChange&) const = default;
};

struct VerdictChange {
    std::string id;
    Section section = Section::Identite;
    std::optional<Verdict> avant; // none: the check did not run then
    std::optional<Verdict> apres;
    bool operator==(const VerdictChange&) const = default;
};

// Only tables both audits explored are compared.
struct CarteChange {
    uint8_t fonction = 0;
    std::vector<Plage> apparues;
    std::vector<Plage> disparues;
    bool operator==(const CarteChange&) const = default;
};

struct TempsChange {
    uint8_t fonction = 0;
    std::string_view percentile; // "p50", "p90", "p99"
    int64_t avantUs = 0;
    int64_t apresUs = 0;
    bool operator==(const TempsChange&) const = default;
};

struct Comparaison {
    Lancement ancien; // the earlier audit's run: when, over which link
    std::vector<ObjetChange> identite;
    std::vector<VerdictChange> verdicts; // in this audit's order, then those it did not run
    std::vector<CarteChange> carte;
    std::vector<TempsChange> temps;
    bool Vide() const { return identite.empty() && verdicts.empty() && carte.empty() && temps.empty(); }
    bool operator==(const Comparaison&) const = default;
};

Comparaison Comparer(const RapportAudit& ancien, const RapportAudit& nouveau);

// "+67 %", "-25 %": how far a percentile moved, rounded to the unit, from a non-zero earlier value.
std::string TexteEcart(int64_t avantUs, int64_t apresUs);

} // namespace vantrel::cli::audit
