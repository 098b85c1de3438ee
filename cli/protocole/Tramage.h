#pragma once
// A framing: how a request's PDU becomes the bytes a link carries, and how the bytes that come
// back are cut into answers. Modbus RTU (the slave address, the PDU, a CRC; a serial line or a
// serial-to-Ethernet gateway) and Modbus/TCP (the MBAP header, then the PDU; a socket, TLS) are
// two of them; each is one file (TramageRtu.cpp, TramageTcp.cpp). The run asks its framing
// everything that differs between them: how many requests may wait for their answers at once,
// which of the core's pages reads its answers, what a broadcast is, where an answer ends, what
// it says of its unit and transaction. Standard C++ only.
#include "modbus/frame/FinTrame.h"
#include "modbus/frame/VueOctets.h"
#include "modbus/session/Etat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli {

class Tramage {
public:
    virtual ~Tramage() = default;

    // "RTU", "Modbus/TCP": as messages name it.
    virtual std::string_view Nom() const = 0;
    // The core's page whose send steps, decoder and lines the run uses.
    virtual Page PageDuCoeur() const = 0;
    // Requests that may await their answers at once: the core's entries it fills.
    virtual int PlacesMax() const = 0;
    // Whether a request to this unit (two hex digits) is a broadcast, which no slave answers.
    virtual bool Diffusion(std::string_view unite) const = 0;
    // Answers name the transaction they answer (Modbus/TCP) or only come in turn (RTU).
    virtual bool Transactions() const = 0;

    // The request's frame as hex text: the PDU (hex text) to `unite` (two hex digits), under the
    // identifier that follows `numero` ("0x0009" gives 000A, as the core's builder numbers).
    virtual std::string Envelopper(std::string_view numero, std::string_view unite, std::string_view pdu) const = 0;
    // Where the answer that starts at byte 0 of `recu` ends, as far as its bytes tell; `requete`
    // is the frame of the request it answers.
    virtual LongueurTrame FinReponse(VueOctets recu, VueOctets requete) const = 0;
    // Whether a whole frame's own check holds: its CRC on RTU; nothing more to check on
    // Modbus/TCP, whose length field FinReponse has read.
    virtual bool Controle(VueOctets trame) const = 0;
    // The unit a whole frame names, its transaction identifier (none on RTU), its PDU.
    virtual int Unite(VueOctets trame) const = 0;
    virtual std::optional<uint16_t> Transaction(VueOctets trame) const = 0;
    virtual VueOctets Pdu(VueOctets trame) const = 0;
    // Where the PDU starts in a frame: behind the slave address, or the MBAP header.
    virtual std::size_t DebutPdu() const = 0;

    // Whether these bytes, as far as they go, cannot be the answer to this request's frame:
    // another slave (RTU), another transaction identifier or protocol (Modbus/TCP).
    virtual bool Etrangere(VueOctets recu, VueOctets requete) const = 0;
    // What the lines of an answer start with: the transaction on the Modbus/TCP page
    // ("0x0005 "), nothing on the serial one.
    virtual std::string Prefixe(VueOctets trame) const = 0;
    // Why nothing tells where a frame that FinReponse finds no end to ends, when the framing
    // knows: "longueur MBAP 256 hors de 2 à 254".
    virtual std::string SansFin(VueOctets recu) const = 0;
};

// The framings, one instance each for the program's life.
const Tramage& TramageRtu();
const Tramage& TramageTcp();

} // namespace vantrel::cli
