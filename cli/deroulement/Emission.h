#pragma once
// The send step and the decoding of a run over the core, as its framing says: the requests that
// take the free places go out through the core's send steps (the window's five function codes) or
// as entries the core hands back to the view to judge (the codes only vantrel-cli sends), in the
// form the framing gives them on the wire; the receive buffer goes through the core's decoder of
// the framing's page, after the framing has cut each read where it cuts them itself (Modbus
// ASCII's characters, UDP's datagrams). Qt-free, for the session and for tests.
#include "cli/deroulement/Vol.h"
#include "cli/protocole/Tramage.h"
#include "modbus/exchange/Envoi.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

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
    // from. Where the framing cuts its reads, the buffer's characters from `lus` on are the read
    // just made: they are cut first, and only the frames the decoder reads reach it. True when
    // the answer at its front is one that ends at a silence (raw on RTU, of a function code whose
    // answers' length nothing tells): the run calls Silence once the line has been quiet that long
    // since the last byte.
    bool Decoder(std::string_view unite, std::size_t lus = 0);
    // The line has fallen silent: the answer awaiting its end is judged on what came.
    void Silence(std::string_view unite);
    // The bytes the framing holds of a frame under way, let go: how many, on the wire.
    std::size_t Oublier();

private:
    void emettreEtendue(int k, const Demande& demande, Emetteur& emetteur);
    bool decoderCoeur(std::string_view unite);
    // raw on RTU: the answer found where FinSilence.h says, handed to the view to judge.
    bool decouperBrute(std::string_view unite, bool silence);
    // A whole answer to entry 1 whose framing's own check fails: its line, counted, the exchange
    // over.
    void controleFaux(const Morceau& morceau);
    void ecarter(std::size_t octets);

    Etat& etat_;
    const Tramage& tramage_;
    VueModbus& vue_;
    // The request in place 1 is raw on RTU: its answer is cut here, not by the core's decoder.
    bool brute_ = false;
    std::unique_ptr<Reception> reception_;
    std::vector<uint8_t> lus_;
};

} // namespace vantrel::cli
