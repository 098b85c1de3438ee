#pragma once
// The trace of --trace: one line per frame sent and per read received, as they happen, then
// one line per exchange outcome.
//   2026-12-16T10:42:07.123456Z >> 00 01 00 00 00 06 01 03 00 10 00 03
//   2026-12-16T10:42:07.123513Z << 00 01 00 00 00 09 01 03 06 00 10 00 11 00 12
//   2026-12-16T10:42:07.123514Z == 0x0001 répondue 57 µs
// and, where the link has something to say about itself before the first frame, a note:
//   2026-12-16T10:42:07.120001Z -- latency_timer 16 ms
#include "cli/fil/Ecrivain.h"
#include "cli/fil/Horodatage.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::cli::fil {

class Trace {
public:
    // Writes into `sortie`, which the owner empties (Vider) when the program is idle and at the end.
    explicit Trace(Ecrivain& sortie);

    // "T >> XX XX ...": bytes handed to the link.
    void Envoye(Horloge::time_point t, const uint8_t* octets, std::size_t n);
    // "T << XX XX ...": one read from the link.
    void Recu(Horloge::time_point t, const uint8_t* octets, std::size_t n);
    // "T >>2 XX XX ...", "T <<2 XX XX ...": the same on another connection than the link's,
    // numbered from 2 (the link's is 1).
    void Envoye(Horloge::time_point t, unsigned connexion, const uint8_t* octets, std::size_t n);
    void Recu(Horloge::time_point t, unsigned connexion, const uint8_t* octets, std::size_t n);
    // "T == ETIQUETTE TEXTE", or "T == TEXTE" without a label: how an exchange ended. The
    // label names the exchange ("0x0001"); the text is Repondue(...) or the error line. A
    // control character in either is written as '.', so that the line stays one line.
    void NoterIssue(Horloge::time_point t, std::string_view etiquette, std::string_view texte);

    // "T -- TEXTE": what the link says of itself (a USB adapter's latency_timer). Control
    // characters as in Issue.
    void Note(Horloge::time_point t, std::string_view texte);

    // "répondue 57 µs"
    static std::string Repondue(uint64_t microsecondes);

private:
    // "T" MARQUE [" " ETIQUETTE] " " TEXTE; MARQUE is " ==" or " --".
    void ligne(Horloge::time_point t, const char* marque, std::string_view etiquette, std::string_view texte);
    void octets(Horloge::time_point t, char sens, unsigned connexion, const uint8_t* octets, std::size_t n);

    Ecrivain& sortie_;
    Horodateur horodateur_;
};

} // namespace vantrel::cli::fil
