#pragma once
// What vantrel-cli writes: per response, what its output format makes of it (the lines the
// window's memos would get, or one CSV line); at the end the window's counters line with the
// latencies. Each format is a class of its own; the output gathers and writes. Standard C++
// only.
#include "cli/Latences.h"
#include "cli/Options.h"
#include "modbus/session/Etat.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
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

// What one output format writes.
class Format {
public:
    virtual ~Format() = default;
    // Written once, before any result.
    virtual std::string Entete() const { return {}; }
    // Appends what one result writes to `texte`.
    virtual void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const = 0;
    // The results carry the time they came: the clock is read for each.
    virtual bool Horodate() const { return false; }
    // The output holds the results only: the counters line goes to the error output.
    virtual bool CompteursSurErreurs() const { return false; }
};

// The window's lines: the result lines, then the error lines; nothing for a write answered.
class FormatFenetre final : public Format {
public:
    void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const override;
};

// --csv: a header, then one line per response or timeout.
class FormatCsv final : public Format {
public:
    std::string Entete() const override;
    void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const override;
    bool Horodate() const override { return true; }
    bool CompteursSurErreurs() const override { return true; }
    // The CSV line of a result, without its line break.
    static std::string Ligne(const Resultat& resultat, std::chrono::system_clock::time_point heure);
};

// The format the command line asks for.
std::unique_ptr<Format> FormatDe(const OptionsCli& options);

class Sortie {
public:
    // Writes to `flux`, buffered; the format's header comes first.
    Sortie(std::FILE* flux, std::unique_ptr<Format> format);
    ~Sortie();
    Sortie(const Sortie&) = delete;
    Sortie& operator=(const Sortie&) = delete;

    const Format& FormatDesResultats() const { return *format_; }
    // Gathers what the result writes; written out by Vider, or once 64 KiB have gathered.
    void Ecrire(const Resultat& resultat, std::chrono::system_clock::time_point heure);
    void Vider();
    bool EnAttente() const { return !tampon_.empty(); }
    // What has gathered, then the counters line, on the output or, if the format says so, on
    // `erreurs`.
    void Terminer(const std::string& compteurs, std::FILE* erreurs);

    // "Questions: N     Erreurs: M" from the core, then the latencies, then the rounds that
    // started late when there is a cycle.
    static std::string LigneCompteurs(
        const Etat& etat, const Latences& latences, std::optional<uint64_t> toursEnRetard);

private:
    std::FILE* flux_;
    std::unique_ptr<Format> format_;
    std::string tampon_;
};

} // namespace vantrel::cli
