#pragma once
// The one way the decoders and the timeouts end, or keep open, an exchange: the entry's mark
// set, then the announcement, then the entry freed where the exchange gives it up.
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <string>
#include <string_view>

namespace vantrel {

// What becomes of the exchange of an entry once announced.
enum class Suite {
    Ouvert,  // still pending: an answer may come, or its timeout
    Termine, // over, its texts kept (the serial page decodes a late answer against them)
    Libere,  // over, the entry freed for the next request
};

// Announces the outcome `issue` of the exchange of entry issue.k, filling in its number, and
// whether it ends and still awaited its answer. An exchange that ends is answered for the next
// send step's reckoning (Transaction::attendReponse); a freed entry is emptied once the view
// has been told.
void Annoncer(Etat& etat, VueModbus& vue, IssueEchange issue, Suite suite);

// The outcome's name, as the enumeration spells it: "Lecture", "CodeCommandeInconnu".
std::string_view NomIssue(Issue issue);

// One line for a trace: "Modbus/TCP entry 2 0x0006: Lecture | registers 002A". Only the
// core's texts and the device's bytes as hex digits: nothing raw from the device.
std::string DecrireIssue(const IssueEchange& issue);

} // namespace vantrel
