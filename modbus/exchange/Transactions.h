#pragma once
// Transaction numbers, the pending requests and their response timeouts.
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <string_view>

namespace vantrel {

// Issues the next transaction number: "0x" and four upper-case hex digits, wrapping from
// "0xFFFF" to "0x0000" because the Modbus/TCP header holds exactly four digits. Every
// number issued is counted in NombreQuestions, which never wraps.
void AvancerNumeroTransaction(Etat& etat);

// The link took the request of entry k (1, 2 or 3): it now awaits its answer.
void RequeteEnvoyee(Etat& etat, int k);

// Expiry of the response timer of entry k (1, 2 or 3). Entry 1 reports on the serial page
// in serial link mode (Etat::ModeSerie), keeping the entry so that a late response is still
// decoded, and empties the receive buffer; otherwise, and always for entries 2 and 3, the
// timeout is reported on the Modbus/TCP page and frees the entry, and the receive buffer keeps
// only what may still be an answer to another pending entry (GarderReponsesEnAttente). Either
// way it is counted, the page's counters line refreshed, and the exchange announced as
// Issue::Timeout.
// A `ligne` given is written and announced in place of the timeout's line, as `issue` in place of
// Issue::Timeout: for a link that knows before the timer that the answer will not come
// (vantrel-cli's local-echo check), or a run that ends before it.
void TimeoutReponse(Etat& etat, int k, VueModbus& vue, std::string_view ligne = {}, Issue issue = Issue::Timeout);

// A send step is about to write entries 1 to n. A request there that went out and still
// awaits its answer would never be reported once its entry and timer are taken over, so it
// is reported now, exactly as its timeout would report it in this link mode, and announced
// as Issue::Remplacee; the receive buffer is kept, as answers to the other entries may be
// arriving.
void SignalerRequetesRemplacees(Etat& etat, int n, VueModbus& vue);

// The same for entry k (1, 2 or 3) alone.
void SignalerRequeteRemplacee(Etat& etat, int k, VueModbus& vue);

} // namespace vantrel
