#pragma once
// Transaction numbers and the response timeouts of the pending requests.
#include "modbus/exchange/Etat.h"
#include "modbus/response/VueModbus.h"

namespace vantrel {

// Issues the next transaction number: "0x" and four upper-case hex digits, wrapping from
// "0xFFFF" to "0x0000" because the Modbus/TCP header holds exactly four digits. Every
// number issued is counted in NombreQuestions, which never wraps.
void AvancerNumeroTransaction(Etat& etat);

// Expiry of the response timer of entry k (1, 2 or 3). Entry 1 reports on the serial page
// in serial link mode, uncounted and keeping the entry so that a late response is still
// decoded; otherwise, and always for entries 2 and 3, the timeout is counted on the
// Modbus/TCP page and frees the entry. The receive buffer is emptied and the timer stopped
// in every case.
void TimeoutReponse(Etat& etat, int k, bool modeSerie, VueModbus& vue);

} // namespace vantrel
