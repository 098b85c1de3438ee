#pragma once
// A report as an audit of a Modbus/TCP device would give it, built by hand: every section and
// every verdict, three failures, the four tables of the map, the times of four read codes and
// a few hundred exchanges; and the report of an earlier audit of the same device (another
// firmware) that differs from it by a verdict, the map, a percentile and a revision. The tests
// and the sample page of scripts/screenshots start from them.
#include "cli/audit/Audit.h"

#include <string>

namespace vantrel::test {

cli::audit::RapportAudit RapportExemple();
cli::audit::RapportAudit RapportExempleAncien();

// What a hostile device or a careless user could put in every text of a report: markup, an
// ampersand, quotes, terminal controls, bytes that are not UTF-8, a bidirectional override, a
// C1 control, a line break, a backslash, a noncharacter and a character past U+FFFF.
extern const std::string kTexteHostile;
// The sample with that text in each of its texts (objects, server id, expected, seen, the link's
// word and settings, the version, a check's identifier).
cli::audit::RapportAudit RapportTextesHostiles();

} // namespace vantrel::test
