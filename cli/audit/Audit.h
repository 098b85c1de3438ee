#pragma once
// What an audit of a slave device found, as data: the run, the identity the device gave, every
// check with its verdict, the readable ranges of its four tables, its response times, and the
// exchanges that the estimate of the same audit on a 9600-baud line is made from. The report's
// formats (JSON, the terminal summary, the HTML page) and the comparison with an earlier audit
// read this; nothing here sends a request. Standard C++ only.
//
// Texts may hold the device's bytes as it sent them (an identification object, a server id, a
// "seen" that quotes an answer): every format escapes them as device text, never raw.
#include "cli/protocole/Identification.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::audit {

// pass, fail, unsupported, inconclusive, skipped: in this order in every count and table.
enum class Verdict { Reussi, Echoue, NonPrisEnCharge, NonConcluant, Omis };
inline constexpr std::array<Verdict, 5> kVerdicts
    = {Verdict::Reussi, Verdict::Echoue, Verdict::NonPrisEnCharge, Verdict::NonConcluant, Verdict::Omis};

// The word of the JSON document: "pass"...
std::string_view NomVerdict(Verdict verdict);
std::optional<Verdict> VerdictNomme(std::string_view nom);
// "réussi", "échoué", "non pris en charge", "non concluant", "omis".
std::string_view LibelleVerdict(Verdict verdict);
// The same for a count: "réussis", "échoués", "non pris en charge", "non concluants", "omis".
std::string_view LibelleVerdicts(Verdict verdict);

// In the order the audit runs them, robustness last.
enum class Section { Identite, Fonctions, Limites, Carte, Tramage, Silence, Concurrence, Temps, Robustesse };
inline constexpr std::array<Section, 9> kSections = {Section::Identite, Section::Fonctions, Section::Limites,
    Section::Carte, Section::Tramage, Section::Silence, Section::Concurrence, Section::Temps, Section::Robustesse};

// The word of the JSON document: "identity", "functions", "limits", "map", "framing",
// "silence", "concurrency", "timing", "robustness".
std::string_view NomSection(Section section);
std::optional<Section> SectionNommee(std::string_view nom);
// "identité", "codes fonction", ... as a line of the summary starts.
std::string_view LibelleSection(Section section);
// "Identité", "Codes fonction", ... "Carte des adresses": the section's title on the page.
std::string_view TitreSection(Section section);

struct Lancement {
    std::string liaison;  // the link word: "tcp", "rtu", "rtutcp", "tls"
    std::string reglages; // the link's address and settings as text: "127.0.0.1:5020, délai 1000 ms"
    uint8_t unite = 1;    // the unit identifier (slave address) audited
    std::chrono::system_clock::time_point debut;
    int64_t dureeUs = 0;
    std::string version; // vantrel-cli's
    bool interrompu = false;
    bool operator==(const Lancement&) const = default;
};

// A Report Server ID (17) answer.
struct IdServeur {
    std::string octets;                      // the bytes after the byte count, as sent
    std::optional<uint8_t> indicateurMarche; // the run indicator, where the audit found it (00 or FF)
    bool operator==(const IdServeur&) const = default;
};

struct Identite {
    std::vector<ObjetIdentification> objets; // as read-device-id gathered them
    std::optional<uint8_t> conformite;       // the conformity level the device gave
    std::optional<IdServeur> idServeur;
    bool operator==(const Identite&) const = default;
};

struct Verification {
    std::string id; // stable: "function.03", "limits.16.over", "tcp.transaction-id"
    Section section = Section::Identite;
    Verdict verdict = Verdict::Omis;
    std::string attendu;
    std::string constate;
    std::string requete; // the frame sent, as on the wire; empty: none was
    std::string reponse; // the frame received; empty: none came
    std::optional<int64_t> latenceUs;
    bool operator==(const Verification&) const = default;
};

// Addresses premier to dernier, both readable.
struct Plage {
    uint16_t premier = 0;
    uint16_t dernier = 0;
    // How many addresses it holds: 1 to 65536.
    uint32_t Nombre() const { return uint32_t{dernier} - premier + 1; }
    bool operator==(const Plage&) const = default;
};

// One table of the map, by the function code that reads it (01, 02, 03, 04), with its readable
// ranges in address order. A table the audit did not explore has no entry.
struct TableCarte {
    uint8_t fonction = 0;
    std::vector<Plage> plages;
    bool operator==(const TableCarte&) const = default;
};

// Bucket i counts the samples from debutUs + i * largeurUs, up to the next bucket.
struct Histogramme {
    int64_t debutUs = 0;
    int64_t largeurUs = 1;
    std::vector<uint64_t> comptes;
    bool operator==(const Histogramme&) const = default;
};

// The response times of one function code.
struct TempsFonction {
    uint8_t fonction = 0;
    uint64_t echantillons = 0;
    int64_t minUs = 0;
    int64_t p50Us = 0;
    int64_t p90Us = 0;
    int64_t p99Us = 0;
    int64_t maxUs = 0;
    Histogramme histogramme;
    bool operator==(const TempsFonction&) const = default;
};

// The samples' figures: percentiles by nearest rank (the smallest sample with at least p % of
// them at or below it), so each is a time that was measured; a histogram of at most 20 buckets
// of a width of 1, 2 or 5 times a power of ten microseconds. No samples: all zero, no bucket.
TempsFonction MesurerTemps(uint8_t fonction, std::vector<int64_t> echantillonsUs);

// One request of the audit as the estimate for a slower line needs it: the sizes of its PDUs
// (function code and data, whatever framing carried them) and the times that do not depend
// on the line's speed.
struct EchangeMesure {
    uint32_t octetsRequete = 0;
    std::optional<uint32_t> octetsReponse; // none: no answer came
    // The device's turnaround (from the request's last byte to the answer's first, net of the
    // time the bytes took on the line); with no answer, the time waited for it.
    int64_t attenteUs = 0;
    int64_t pauseUs = 0; // kept after it, before the next request
    bool operator==(const EchangeMesure&) const = default;
};

struct RapportAudit {
    Lancement lancement;
    Identite identite;
    std::vector<Verification> verifications; // in the order they ran
    std::vector<TableCarte> carte;
    std::vector<TempsFonction> temps;
    std::vector<EchangeMesure> echanges;
    bool operator==(const RapportAudit&) const = default;
};

struct Comptes {
    std::array<uint64_t, kVerdicts.size()> parVerdict{};
    uint64_t operator[](Verdict v) const { return parVerdict[static_cast<std::size_t>(v)]; }
    uint64_t Total() const;
    bool operator==(const Comptes&) const = default;
};

Comptes Compter(const std::vector<Verification>& verifications);
// The checks of one section only.
Comptes Compter(const std::vector<Verification>& verifications, Section section);

// The audit failed when one check failed: what it tried otherwise passed, was refused as
// unsupported, or could not be told.
bool AuditEchoue(const RapportAudit& rapport);

// "01 03 00 10 00 02 C5 CE": the bytes in upper-case hex pairs, one space between them.
std::string HexaEspace(std::string_view octets);

// "850 µs", "1,25 ms", "12,3 ms", "4,2 s", "3 min 05 s", "1 h 02 min": a time as a person reads it.
std::string TexteDuree(int64_t microsecondes);

// "2026-03-01 à 10:42:09 UTC"
std::string TexteHeure(std::chrono::system_clock::time_point heure);

// "2 vérifications échouées sur 14", "aucun échec sur 14 vérifications", "aucune vérification
// faite": the verdict in a few words.
std::string TexteVerdict(const RapportAudit& rapport);

// "0x0000" to "0xFFFF"; "0000-00FF" for a range.
std::string TexteAdresse(uint16_t adresse);
std::string TextePlage(const Plage& plage);

// The table a read code reads, in French: "bobines" (01), "entrées TOR" (02), "registres de
// maintien" (03), "registres d'entrée" (04).
std::string_view NomTable(uint8_t fonction);

} // namespace vantrel::cli::audit
