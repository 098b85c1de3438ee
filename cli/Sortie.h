#pragma once
// What vantrel-cli writes: per response, the lines the window's memos would get, or one CSV
// line; at the end the window's counters line with the latencies. Standard C++ only.
#include "cli/Latences.h"
#include "modbus/session/Etat.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

// One response, or one timeout, with the lines the core wrote for it.
struct Resultat {
    // Of the request it answers, when known: "0x0005", "0x03", "0x0010".
    std::string transaction;
    std::string fonction;
    std::string adresse;
    // Result lines ("(0x0010) - 0x002A") and error lines, as the core wrote them.
    std::vector<std::string> registres;
    std::vector<std::string> erreurs;
    // From the hand-over to the link to the read that brought the answer; none for a timeout.
    std::optional<uint64_t> latenceUs;
};

class Sortie {
public:
    // Writes to `flux`, buffered; the CSV header comes first in CSV mode.
    Sortie(std::FILE* flux, bool csv);
    ~Sortie();
    Sortie(const Sortie&) = delete;
    Sortie& operator=(const Sortie&) = delete;

    // Gathers the lines; they are written out by Vider, or once 64 KiB have gathered.
    void Ecrire(const Resultat& resultat, std::chrono::system_clock::time_point heure);
    // One line as it comes, without CSV: the lines need no response to go with.
    void Ligne(const std::string& ligne);
    void Vider();
    bool EnAttente() const { return !tampon_.empty(); }

    // "Questions: N     Erreurs: M" from the core, then the latencies, then the rounds that
    // started late when there is a cycle.
    static std::string LigneCompteurs(
        const Etat& etat, const Latences& latences, std::optional<uint64_t> toursEnRetard);
    // The CSV line of a result, without its line break.
    static std::string LigneCsv(const Resultat& resultat, std::chrono::system_clock::time_point heure);

private:
    std::FILE* flux_;
    bool csv_;
    std::string tampon_;
};

} // namespace vantrel::cli
