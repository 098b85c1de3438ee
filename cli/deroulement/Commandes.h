#pragma once
// What a command line runs: the plan of its requests and the format of its output, handed to
// the session. A new command is a new plan and a new format here, with no change to the session.
#include "cli/deroulement/Plan.h"
#include "cli/options/Options.h"
#include "cli/sorties/Sortie.h"

#include <memory>

namespace vantrel::cli {

// The requests of the command line in rounds (once, back to back, in a cycle; a scan's round per
// unit), with read-device-id's follow-ups, over at most `places` places.
std::unique_ptr<Plan> PlanDe(const OptionsCli& options, int places);

} // namespace vantrel::cli
