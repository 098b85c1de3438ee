#pragma once
// What vantrel-cli writes: per response, what its output format makes of it (the lines the
// window's memos would get, or one CSV line); at the end the window's counters line with the
// latencies. Each format is a class of its own; the output gathers and writes. Standard C++
// only.
#include "cli/options/Options.h"
#include "cli/protocole/Identification.h"
#include "cli/protocole/Sonde.h"
#include "cli/protocole/Valeurs.h"
#include "cli/sorties/Latences.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <chrono>
#include <cstddef>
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

    // Of the request it answers, when known: its word ("read-holding"), its function code, the
    // unit it went to (two hex digits).
    std::string mot;
    int codeFonction = 0;
    std::string unite;
    // The values read: typed registers or bits, when the format or --type wants them.
    std::vector<ValeurLue> valeurs;
    // read-device-id: its objects as a JSON object; empty otherwise.
    std::string identification;
    // raw: the answer's PDU in hex digits ("41000102"); none for another request or no answer.
    std::optional<std::string> pdu;
    // Values that are no list (a diagnostic, a server id, file records) as the request's family
    // gives them to --json: a JSON object or array; empty otherwise.
    std::string valeursJson;

    // How the exchange went: the core's outcome, or vantrel-cli's own (Issue); the exception
    // code of an exception answer; the unit the answer came from (none for a timeout).
    Issue issue = Issue::Lecture;
    std::optional<int> exception;
    std::optional<int> uniteRecue;
    // The exchange is over; false for a line that leaves it open (another function's answer).
    bool fin = true;
    // read-device-id: the objects read, whose lines and JSON `registres` and `identification`
    // hold; whether the answer says more follows, and from which object.
    std::vector<ObjetIdentification> objets;
    bool suiteAnnoncee = false;
    uint8_t objetSuivant = 0;
    // When its request left and when the read that brought its answer came; the time written
    // with it, when the format wants one.
    std::chrono::steady_clock::time_point envoi{};
    std::chrono::steady_clock::time_point arrivee{};
    std::chrono::system_clock::time_point heure{};
    // A probe's outcome: what came back for it, frame by frame.
    std::optional<RecuSonde> recuSonde;
    // The rank of the command line's request it answers (from 0), when known.
    std::optional<std::size_t> rang;
    // A read of the map (--map): the registers its answer gave (four hex digits each) or its
    // bits (0 and 1), then each entry's value, or why it has none, once its plan has them. A
    // write of the map: the entry it wrote. The map they are of.
    std::string donnees;
    std::vector<ValeurCarte> valeursCarte;
    std::optional<std::size_t> entreeEcrite;
    std::shared_ptr<const Carte> carte;

    // An answer came (whatever it said): not a timeout, a request written over or interrupted, nor
    // one that awaited none.
    bool Repondu() const;
    // `registres` and `identification` made from `objets`.
    void ObjetsEnLignes();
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
    // It writes the values read (Resultat::valeurs), not the lines alone; for a program to read:
    // the output holds its records and nothing else.
    virtual bool Valeurs() const { return false; }
    // Written once, after the last result and before the counters line: what closes a document.
    virtual std::string Fin() const { return {}; }
    // The counters line ends the run; false for a format whose end says it all (a report).
    virtual bool Compteurs() const { return true; }
    // The output is emptied: what the format keeps beside it (--log) is emptied too.
    virtual void Vider() {}
    // Where it says what it has to say (a log that can no longer be written): the run's error
    // output, as the run makes it (held while watch's screen is up).
    virtual void Messages(std::FILE* erreurs) { (void)erreurs; }
    // What it keeps beside the output waits for Vider (a log's records, when the output itself
    // gets nothing: watch).
    virtual bool EnAttente() const { return false; }
};

// The window's lines: the result lines, then the error lines; nothing for a write answered.
class FormatFenetre final : public Format {
public:
    void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const override;
};

// --csv: a header, then one line per response or timeout: the time, the unit (two hex digits),
// the transaction, the function code (a number, as JSON gives it), the address, the values,
// the latency, the error lines.
class FormatCsv final : public Format {
public:
    std::string Entete() const override;
    void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const override;
    bool Horodate() const override { return true; }
    bool CompteursSurErreurs() const override { return true; }
    bool Valeurs() const override { return true; }
    // Appends the CSV line of a result to `texte`, without its line break.
    static void Ligne(std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure);
    // A field appended to a CSV line, quoted as RFC 4180 wants when it must be.
    static void Champ(std::string& ligne, std::string_view champ);
};

// --json: one JSON object per line for each answer, exception or timeout (LigneJson).
class FormatJson final : public Format {
public:
    // `lien` as the messages name it; over Modbus/TCP the transaction identifier is given.
    FormatJson(std::string lien, bool tcp);
    void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const override;
    bool Horodate() const override { return true; }
    bool CompteursSurErreurs() const override { return true; }
    bool Valeurs() const override { return true; }

private:
    std::string lien_;
    bool tcp_;
};

// A scan's lines: each line of the window's, behind the unit that gave it ("Esclave 0x11 : ");
// the counters line goes to the error output, the count of units found ends the output.
class FormatScan final : public Format {
public:
    void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const override;
    bool CompteursSurErreurs() const override { return true; }
};

// watch: each result goes to the live table, which the run keeps beside the output; the output
// itself gets the counters line, once the table has given the terminal back. The values are
// wanted typed, for the table's rows.
class FormatVeille final : public Format {
public:
    void Ecrire(std::string&, const Resultat&, std::chrono::system_clock::time_point) const override {}
    bool Valeurs() const override { return true; }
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
    // Where the format says what it has to say (Format::Messages).
    void Messages(std::FILE* erreurs) { format_->Messages(erreurs); }
    // Gathers what the result writes; written out by Vider, or once 64 KiB have gathered.
    void Ecrire(const Resultat& resultat, std::chrono::system_clock::time_point heure);
    void Vider();
    bool EnAttente() const { return !tampon_.empty() || format_->EnAttente(); }
    // What has gathered, then the counters line, on the output or, if the format says so, on
    // `erreurs`; then `derniere` (a scan's count of units found), if any: on the output, or on
    // `erreurs` when the output is for a program.
    void Terminer(const std::string& compteurs, std::FILE* erreurs, const std::string& derniere = {});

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
