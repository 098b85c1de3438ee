#pragma once
// The audit's report as one HTML page (--html FICHIER) that stands alone: inline CSS and SVG,
// no script, no reference to any file, font or address outside it, so that it opens from a USB
// stick on a bench PC with no network. In French: the verdict at the top, the counts per
// section, the identity, what changed since an earlier audit (--compare), a table per section
// with its failures first and their frames in hex, each table of the map drawn over 0000-FFFF,
// a histogram per timed function code, and the estimate for a 9600-baud line. Printed to PDF it
// is black on white and no table is cut. Standard C++ only.
#include "cli/audit/Audit.h"
#include "cli/audit/ComparaisonAudit.h"

#include <string>
#include <string_view>

namespace vantrel::cli::audit {

std::string PageAudit(const RapportAudit& rapport, const Comparaison* comparaison = nullptr);

// Text as HTML shows it, in an element or an attribute: printable ASCII as it is but & < > " '
// as their references, a character of valid UTF-8 as itself, and every other byte (controls,
// bidirectional controls, noncharacters, bytes that are not UTF-8) as \xNN, the backslash
// doubled, as the terminal shows them.
std::string TexteHtml(std::string_view octets);

} // namespace vantrel::cli::audit
