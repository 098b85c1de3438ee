#pragma once
// The audit's summary for the terminal, in French, in at most 80 columns: the run and the
// identity found, the verdict, one line per section with its counts (réussis, échoués, non pris
// en charge, non concluants, omis), each failure with what was expected and what was seen, the
// map as ranges, the estimate of the same audit on a 9600-baud line, and with --compare what
// changed since the earlier audit. Text from the device (and the user's) is escaped as
// Echappement.h shows it. Standard C++ only.
#include "cli/audit/Audit.h"
#include "cli/audit/ComparaisonAudit.h"
#include "cli/protocole/Echappement.h"

#include <string>
#include <string_view>

namespace vantrel::cli::audit {

inline constexpr std::size_t kColonnesResume = 80;

// Lines ended by a line break. Without `jeu`, the terminal's (JeuChoisi).
std::string ResumeAudit(const RapportAudit& rapport, const Comparaison* comparaison, Jeu jeu);
std::string ResumeAudit(const RapportAudit& rapport, const Comparaison* comparaison = nullptr);

// The columns a terminal gives a text of ours or one TexteImprimable made: a character one, an
// East Asian wide one or an emoji two.
std::size_t Colonnes(std::string_view texte);

} // namespace vantrel::cli::audit
