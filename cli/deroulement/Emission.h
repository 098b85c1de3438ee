#pragma once
// The send step and the decoding of a run over the core, as its framing says: the requests that
// take the free places go out through the core's send steps (the window's five function codes) or
// as entries the core hands back to the view to judge (the codes only vantrel-cli sends); the
// receive buffer goes through the core's decoder of the framing's page. Qt-free, for the session
// and for tests.
#include "cli/deroulement/Vol.h"
#include "cli/protocole/Tramage.h"
#include "modbus/exchange/Envoi.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <array>
#include <optional>
#include <string_view>

namespace vantrel::cli {

// Whether its device answers the request: not 08 / 04 (listen only mode), which goes out as a
// broadcast does, its timer not started, nothing awaited.
bool AttendUneReponse(const Demande& demande);

class Emission {
public:
    Emission(Etat& etat, const Tramage& tramage, VueModbus& vue);

    // The core's page the framing reads its answers on, chosen in the state.
    void ChoisirPage();
    // Sends the request of each place whose demand is set (RTU: place 1 only) through
    // `emetteur`, in one step; true for a broadcast (RTU, unit 00) or a request no device answers
    // on RTU: sent, counted as a question, its timer not started, nothing awaited. Over Modbus/TCP
    // such a request's timer is not started either, and the session awaits nothing for it.
    bool Envoyer(const std::array<std::optional<Demande>, 3>& nouvelles, Emetteur& emetteur);
    // The receive buffer through the decoder, `unite` being the slave a serial answer must come
    // from.
    void Decoder(std::string_view unite);

private:
    void emettreEtendue(int k, const Demande& demande, Emetteur& emetteur);

    Etat& etat_;
    const Tramage& tramage_;
    VueModbus& vue_;
};

} // namespace vantrel::cli
