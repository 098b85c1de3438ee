#pragma once
// The request words that name what they reach rather than spell out its function: `read REF
// LONG` and `write REF VALEUR...` in the PLC notation, which names the table, and with --map
// `read NOM...`, `read --all` and `write NOM=VALEUR...`; and the address fields of every request
// word as people write them (References.h). What comes out are the request words the parser
// already reads, their addresses in four hex digits. Standard C++ only.
#include "cli/options/Options.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::cli {

// One request as the parser then builds it.
struct RequeteTraduite {
    // The words as typed, escaped: "read 40017 2", "read tension courant", "write tension=230".
    std::string texte;
    // The request word it goes out as, and its arguments: addresses in four hex digits, DATA in
    // hex (or the values --type encodes, when `typee`).
    std::string mot;
    std::vector<std::string> arguments;
    bool typee = false;
    std::vector<std::string> refusChamps;
    std::optional<LectureCarte> lectureCarte;
    std::optional<EcritureCarte> ecritureCarte;
};

// The words from `read` or `write` at p[i] on, `i` left on the first word after them; `tout`:
// --all was given. A refusal is the message of a usage error.
std::variant<std::vector<RequeteTraduite>, std::string> TraduireRequeteNommee(
    const OptionsCli& options, const std::vector<std::string>& p, std::size_t& i, bool tout);

// The address fields of a request word's arguments (ADRESSE, ADRESSE_ÉCRITURE) as four hex
// digits, read in `options`' base, the PLC notation of the word's table taken; with --decimal
// (and no --type) DATA of 06, 16 and 23 as hex registers. A refused field is noted in
// `refusChamps` (behind nothing: the request's line names it) and stands as 0000 for the
// window's checks.
void NormaliserArguments(const OptionsCli& options, const LigneFonction& fonction, std::string_view texte,
    std::vector<std::string>& arguments, std::vector<std::string>& refusChamps);

} // namespace vantrel::cli
