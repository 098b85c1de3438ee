#pragma once
// What a test of the audit reads of a report: the checks of one verdict, and what was seen of
// those that did not pass, for the message of a failed expectation.
#include "cli/audit/Audit.h"

#include <set>
#include <string>

namespace vantrel::test {

inline std::set<std::string> ParVerdict(const cli::audit::RapportAudit& r, cli::audit::Verdict v)
{
    std::set<std::string> ids;
    for (const cli::audit::Verification& c : r.verifications) {
        if (c.verdict == v)
            ids.insert(c.id);
    }
    return ids;
}

inline std::string Constats(const cli::audit::RapportAudit& r)
{
    std::string texte;
    for (const cli::audit::Verification& c : r.verifications) {
        if (c.verdict == cli::audit::Verdict::Echoue || c.verdict == cli::audit::Verdict::NonConcluant)
            texte += "  " + c.id + " : " + c.constate + "\n";
    }
    return texte;
}

} // namespace vantrel::test
