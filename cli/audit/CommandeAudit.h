#pragma once
// `vantrel-cli LIAISON audit`: from the command line to the audit's plan and format, and what
// must be read or made before the link opens (the sections named, the earlier audit of
// --compare, the --html file), so that a refusal ends the run with nothing sent.
#include "cli/deroulement/Plan.h"
#include "cli/options/Options.h"
#include "cli/sorties/Sortie.h"

#include <cstdio>
#include <memory>
#include <string>
#include <variant>

namespace vantrel::cli::audit {

struct CommandeAudit {
    std::unique_ptr<Plan> plan;
    std::unique_ptr<Format> format;
};

// `progression`: standard error when it is a terminal, else null. A refusal is the message to
// say, and the run exits with 2.
std::variant<CommandeAudit, std::string> PreparerAudit(
    const OptionsCli& options, std::FILE* progression, std::FILE* erreurs);

} // namespace vantrel::cli::audit
