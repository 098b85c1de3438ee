#pragma once
// The audit's report as one JSON document (--json), and the same document read back (for
// --compare). Its shape is the manual page's (AUDIT): stable, members added at most, never moved
// nor renamed while format_version stays 1. Text from the device is escaped as vantrel-cli's
// other JSON is (cli/protocole/Json.h), and its bytes are also given in hex where they are a
// device's own (identification objects, server id), so that a reader gets them exactly.
#include "cli/audit/Audit.h"
#include "cli/protocole/Echappement.h"

#include <string>
#include <string_view>
#include <variant>

namespace vantrel::cli::audit {

inline constexpr int kVersionFormatAudit = 1;

// The document, pretty-printed (two spaces a level; a check, a range, a timing, an exchange a
// line), with its final line break. Without `jeu`, the terminal's (JeuChoisi).
std::string JsonAudit(const RapportAudit& rapport, Jeu jeu);
std::string JsonAudit(const RapportAudit& rapport);

// The report a document holds, or why it holds none: "checks[3].verdict : « passe » n'est pas
// un verdict (pass, fail, unsupported, inconclusive, skipped)". What the writer derives (the
// counts, the estimate, the texts beside the hex) is not read: the report gives it again. A
// member this version does not know is let be.
std::variant<RapportAudit, std::string> LireJsonAudit(std::string_view texte);

} // namespace vantrel::cli::audit
