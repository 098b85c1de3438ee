#pragma once
// The answers to the requests only vantrel-cli sends (01, 02, 05, 15, 43 / 14), decoded from the
// request as sent and the bytes received, both as hex text: a pure function, so that a session
// can call it on every read and tests need no link. Standard C++ only.
//
// Lines and errors are those of the core's decoders: "(0x0010) - 1" per bit, the exception
// line ("(0x02) Illegal Data Address" on RTU, behind the transaction on Modbus/TCP:
// "0x0005 (0x02) Illegal Data Address"), "Erreur CRC", "Code Commande Inconnu", "Code Erreur
// Inconnu". A write echo that differs counts one error and writes no line, as for 06 and 16.
// What the core has no word for is a malformed answer: "Réponse mal formée : ..." (on
// Modbus/TCP behind the transaction too).
#include "cli/protocole/Identification.h"
#include "cli/protocole/Valeurs.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

enum class Trame { Rtu, Tcp };

struct ReponseEtendue {
    enum class Issue {
        // Not all of the answer is in yet: wait for more bytes.
        Incomplete,
        // A read answer: its lines and values; for 43 its objects too.
        Lignes,
        // A write echoed as sent: nothing to write.
        Ecriture,
        // A write echo that differs from the request: one error, no line.
        EchoDifferent,
        Exception,
        // RTU: the CRC does not match; "Erreur CRC".
        ErreurCrc,
        // A byte count that does not match the request, an object list running past the end of
        // the answer, a Modbus/TCP length that does not match the PDU...
        Malformee,
        // Another function code, or the exception of another one; as in the core, the request
        // may still get its own answer.
        CodeInconnu,
        // Not an answer to this request: another slave (RTU), another transaction identifier or
        // protocol (Modbus/TCP, where nothing is taken from the received text).
        Etrangere,
    };
    Issue issue = Issue::Incomplete;
    // Characters of the received text this answer takes, from its start. On RTU, where nothing
    // tells where a frame that makes no sense ends, every character received so far.
    std::size_t longueur = 0;
    // Result lines: "(0x0010) - 1", "VendorName: Vantrel".
    std::vector<std::string> lignes;
    // The bits read, as values for --json (0 or 1).
    std::vector<ValeurLue> valeurs;
    // 43: the answer, for the follow-up (SuiteIdentification) and --json.
    std::optional<Identification> identification;
    // The error line; empty but for Exception, ErreurCrc, Malformee and CodeInconnu.
    std::string erreur;
    // CodeInconnu: the function code received is an exception's (0x80 or more): "Code Erreur
    // Inconnu" rather than "Code Commande Inconnu".
    bool codeErreur = false;

    // Exception, CRC error, malformed answer, unknown code, differing echo.
    bool CompteUneErreur() const;
};

// `requete`: the frame as sent (ConstruireTrameRtu, ConstruireTrameTcp); `recu`: the bytes
// received since, the frame expected at its start (an RTU frame, or a Modbus/TCP frame from its
// MBAP header). Reads never run past either text, whatever they hold.
//
// RTU: judged from the slave address and function code on. An answer to 43 has no length of its
// own: its objects are walked as they come, so one whose object list runs on stays incomplete
// until the session's timeout, unless it runs past the 256 bytes of an RTU frame (malformed).
// Modbus/TCP: the MBAP length says where the frame ends; it must match what the PDU holds.
ReponseEtendue DecoderReponseEtendue(Trame trame, std::string_view requete, std::string_view recu);

} // namespace vantrel::cli
