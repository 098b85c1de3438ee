#pragma once
// JSON Lines for --json: one object per answer, exception or timeout. Standard C++ only.
//
// Strings, as Echappement cuts them: the quote and the backslash escaped; every control (0x00
// to 0x1F, 0x7F, the C1 controls U+0080 to U+009F and the bidirectional controls) as its \uXXXX,
// so that no byte from a device acts on a terminal and every line stays one line; a character
// as itself when the terminal shows UTF-8, else as its \uXXXX (a surrogate pair past U+FFFF),
// so that the line is ASCII; a byte that starts no valid UTF-8 sequence (a device's Latin-1
// text, a stray byte, an overlong form, a surrogate) as the lone low surrogate \uDCNN, NN the
// byte, as Python's surrogateescape reads it: never a character, nothing dropped, and the
// output always JSON. Python's json gives the string back with U+DC80 to U+DCFF in it (its
// bytes again with .encode("utf-8", "surrogateescape")); jq reads U+FFFD in its place.
// Numbers: integers exactly, as numbers from -2^53 to 2^53 and as strings of their digits past
// that, where a reader that holds numbers as doubles (jq 1.6, JavaScript) would round them;
// floating-point values in the shortest text that reads back to the same value. JSON has no
// NaN nor infinity: they are written as the strings "nan", "inf" and "-inf", the words of the
// text output, rather than null, which would hide which one came.
#include "cli/protocole/Echappement.h"
#include "modbus/session/VueModbus.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

// The bytes as a JSON string, quotes included; or appended to `texte`. Without `jeu`, the
// terminal's (JeuChoisi).
std::string ChaineJson(std::string_view octets, Jeu jeu);
std::string ChaineJson(std::string_view octets);
void AjouterChaineJson(std::string& texte, std::string_view octets, Jeu jeu);
void AjouterChaineJson(std::string& texte, std::string_view octets);

// Shortest round trip: an f32 value as a float (3.1415927, not 3.1415927410125732); nan, inf and
// -inf as words. The text of a value on a line.
std::string TexteReel(float valeur);
std::string TexteReel(double valeur);

// The same number in JSON, where nan, inf and -inf, which it has no number for, are strings.
std::string NombreJson(float valeur);
std::string NombreJson(double valeur);
std::string NombreJson(int64_t valeur);
std::string NombreJson(uint64_t valeur);

// One JSON object, its members in the order they are added.
class ObjetJson {
public:
    // A member whose value is already JSON text (a number, an array, an object, null).
    ObjetJson& Membre(std::string_view nom, std::string_view valeurJson);
    ObjetJson& Chaine(std::string_view nom, std::string_view valeur);
    // The string, or null.
    ObjetJson& ChaineOuNul(std::string_view nom, const std::optional<std::string>& valeur);
    ObjetJson& NombreOuNul(std::string_view nom, std::optional<uint64_t> valeur);
    std::string Texte() const { return texte_ + '}'; }

private:
    std::string texte_ = "{";
};

// 2026-12-16T08:42:09.000123Z: UTC, RFC 3339, six digits of microseconds; or appended to `texte`.
std::string HeureRfc3339(std::chrono::system_clock::time_point heure);
void AjouterHeureRfc3339(std::string& texte, std::chrono::system_clock::time_point heure);

// One line of --json, for an answer, an exception or a timeout.
struct ResultatJson {
    std::chrono::system_clock::time_point heure;
    std::string lien;                       // "127.0.0.1:5020", "/dev/ttyUSB0"
    std::string unite;                      // two hex digits
    std::optional<std::string> transaction; // the Modbus/TCP identifier text ("0x0005"); none on RTU
    int fonction = 0;                       // the function code, a number
    std::string requete;                    // the request word as typed: "read-holding"
    std::optional<std::string> adresse;     // "0x0010"; none for read-device-id
    std::string valeurs;                    // JSON text of the values; empty: null (writes, errors)
    std::optional<uint64_t> latenceUs;      // none for a timeout
    std::optional<std::string> erreur;      // the error line, as the text output writes it
    std::string_view issue = "read";        // how the exchange went: a word of MotIssue
    std::optional<int> exception;           // an exception answer's code
    std::optional<std::string> pdu;         // raw: the answer's PDU in hex digits; the member only then
};

// The word --json gives an outcome in its "outcome" member, fixed, for programs: "read",
// "written", "echo_mismatch", "exception", "crc_error", "length_error", "unexpected_function",
// "unexpected_exception", "timeout", "superseded", "malformed", "local_echo_missing",
// "local_echo_mismatch", "interrupted", "wrong_unit", "lrc_error", "lost",
// "no_answer_expected".
std::string_view MotIssue(Issue issue);

// The members time, link, unit, transaction, function, request, address, values, latency_us,
// error, in that order, then pdu for an answer to raw, without the line break; or appended to
// `texte`.
std::string LigneJson(const ResultatJson& resultat);
void AjouterLigneJson(std::string& texte, const ResultatJson& resultat);

} // namespace vantrel::cli
