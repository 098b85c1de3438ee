#pragma once
// What the bus monitor writes of each event: lines like the window's (French, the time, the
// request and the answer in hex, then what the answer says where it is a code the core or
// vantrel-cli decodes), one JSON Line for --json, a short line for --trace, and the counters
// line at the end. Standard C++ only.
//
//   2026-12-16T10:42:07.123456Z esclave 0x01, 03 (0x03) Read Holding Registers : réponse en 4312 µs
//     >> 01 03 00 10 00 02 C5 CE
//     << 01 03 04 00 10 00 11 3B FA
//     (0x0010) - 0x0010
//     (0x0011) - 0x0011
#include "cli/moniteur/Entendu.h"
#include "cli/protocole/Valeurs.h"
#include "modbus/session/VueModbus.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::moniteur {

struct ContexteRendu {
    Tramage tramage = Tramage::Rtu;
    // The response timeout the pairing waits, as SansReponse's line says it.
    std::chrono::milliseconds attente{1000};
    // The device, as --json's "link" names it.
    std::string lien;
};

// What a pair's answer says, as the run reads it: the core's decoders for 03, 04, 06, 16 and 23,
// vantrel-cli's own for the codes only it speaks (FonctionDuCode's answer function), an exception
// for any code.
struct Dechiffrage {
    // One of those codes, or an exception: `issue`, `lignes` and `valeurs` say what it says.
    bool connu = false;
    Issue issue = Issue::Lecture;
    std::optional<int> exception;
    // The result lines ("(0x0010) - 0x0010", "VendorName: Vantrel"), then the error lines.
    std::vector<std::string> lignes;
    std::vector<ValeurLue> valeurs;
    // 43 / 14: its objects as a JSON object.
    std::string identification;
};
Dechiffrage Dechiffrer(const Trame& requete, const Trame& reponse);

// From the read that completed the request to the read that completed its answer.
std::optional<uint64_t> LatenceUs(const Evenement& e);

// The event's lines, each ending in a line break.
std::string TexteEvenement(const Evenement& e, const ContexteRendu& contexte);
// One JSON object, without its line break: time, link, framing, event, reason, unit, function,
// request (the request word), address, request_bytes, answer_bytes, bytes, answer_time,
// latency_us, outcome, exception, values, lines; null where the event has none.
std::string JsonEvenement(const Evenement& e, const ContexteRendu& contexte);
// The first line of TexteEvenement without its time, for --trace's "==" lines.
std::string ResumeEvenement(const Evenement& e, const ContexteRendu& contexte);

// "Trames: 12     Paires: 5     Exceptions: 1     Diffusions: 0     Sans réponse: 1     Réponses
// seules: 0     Erreurs CRC: 0     Bruit: 3 octets     Latence p50: 812 µs     p99: 930 µs"
// (Erreurs LRC on ASCII; p50 and p99 "-" while no pair came).
std::string LigneCompteurs(
    const Compteurs& c, Tramage tramage, std::optional<uint64_t> p50, std::optional<uint64_t> p99);

} // namespace vantrel::cli::moniteur
