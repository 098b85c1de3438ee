#pragma once
// A framing: how a request's PDU becomes the bytes a link carries, and how the bytes that come
// back are cut into answers. Modbus RTU (the slave address, the PDU, a CRC; a serial line or a
// serial-to-Ethernet gateway), Modbus/TCP (the MBAP header, then the PDU; a socket, TLS),
// Modbus ASCII (RTU's frames as hex characters, on a line or over TCP) and Modbus/TCP over UDP
// (one ADU a datagram) are four of them; each is one file (TramageRtu.cpp, TramageTcp.cpp,
// TramageAscii.cpp, TramageUdp.cpp). The run asks its framing everything that differs between
// them: how many requests may wait for their answers at once, which of the core's pages reads
// its answers, what a broadcast is, where an answer ends, what it says of its unit and
// transaction, and, where the wire does not carry the core's frames as they are, what goes out
// and how each read is cut before the core's decoder sees it. Standard C++ only.
#include "modbus/frame/FinTrame.h"
#include "modbus/frame/VueOctets.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// A piece of one read, as a framing that cuts its reads itself hands it on.
struct Morceau {
    enum class Quoi {
        // `octets`: a whole frame in the form the core's decoder of the framing's page reads.
        Trame,
        // A whole frame that answers the awaited request but fails the framing's own check:
        // `issue` and `ligne` say so (ErreurLrc, "Erreur LRC"); `unite` is the unit it names.
        ControleFaux,
        // Bytes of the wire that make no frame the request awaits: noise, a frame cut short or
        // from another unit, a datagram that is no Modbus/TCP ADU.
        Ecarte,
    };
    Quoi quoi = Quoi::Ecarte;
    std::vector<uint8_t> octets = {};
    // Its bytes on the wire.
    std::size_t taille = 0;
    int unite = -1;
    std::string_view ligne = {};
    Issue issue = Issue::ErreurCrc;
};

// How a framing cuts the reads of one run, keeping what a read left of a frame under way.
class Reception {
public:
    virtual ~Reception() = default;
    // The bytes of one read, as the link gave them; `requete`: the frame (the core's form) of
    // the request awaited, empty when none is.
    virtual std::vector<Morceau> Lire(VueOctets lus, VueOctets requete) = 0;
    // What it holds of a frame under way, let go: its bytes on the wire.
    virtual std::size_t Oublier() = 0;
};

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

    // What a frame (hex text, as Envelopper or the core's builders give it) goes out as on the
    // wire, as hex text: the frame itself but where the wire carries it in another form.
    virtual std::string SurLeFil(std::string trame) const { return trame; }
    // A Reception for a run, where the reads are not the core's to read as they come: Modbus
    // ASCII's characters, or UDP's datagrams that are each a whole. Null: each read is appended
    // to the receive buffer and decoded as the bytes of a stream.
    virtual std::unique_ptr<Reception> NouvelleReception() const { return nullptr; }
    // --echo where the wire does not carry the core's frames as they are: whether the bytes that
    // came back in place of the request's echo (both as the wire carries them) are the whole of
    // a well-formed answer to it (true: the adapter does not echo), cannot become one (false),
    // or may still (nullopt). Null: the echo filter reads RTU frames itself.
    using JugeEcho = std::optional<bool> (*)(VueOctets requete, VueOctets recus);
    virtual JugeEcho JugeReponseSurLeFil() const { return nullptr; }
};

// A framing that lends everything from another but what it overrides: one whose frames are
// another's, and only its wire differs (Modbus ASCII from RTU, UDP from Modbus/TCP).
class TramageSurAutre : public Tramage {
public:
    explicit TramageSurAutre(const Tramage& autre)
        : autre_(autre)
    {}
    Page PageDuCoeur() const override { return autre_.PageDuCoeur(); }
    int PlacesMax() const override { return autre_.PlacesMax(); }
    bool Diffusion(std::string_view unite) const override { return autre_.Diffusion(unite); }
    bool Transactions() const override { return autre_.Transactions(); }
    std::string Envelopper(std::string_view numero, std::string_view unite, std::string_view pdu) const override
    {
        return autre_.Envelopper(numero, unite, pdu);
    }
    LongueurTrame FinReponse(VueOctets recu, VueOctets requete) const override
    {
        return autre_.FinReponse(recu, requete);
    }
    bool Controle(VueOctets trame) const override { return autre_.Controle(trame); }
    int Unite(VueOctets trame) const override { return autre_.Unite(trame); }
    std::optional<uint16_t> Transaction(VueOctets trame) const override { return autre_.Transaction(trame); }
    VueOctets Pdu(VueOctets trame) const override { return autre_.Pdu(trame); }
    std::size_t DebutPdu() const override { return autre_.DebutPdu(); }
    bool Etrangere(VueOctets recu, VueOctets requete) const override { return autre_.Etrangere(recu, requete); }
    std::string Prefixe(VueOctets trame) const override { return autre_.Prefixe(trame); }
    std::string SansFin(VueOctets recu) const override { return autre_.SansFin(recu); }

private:
    const Tramage& autre_;
};

// The framings, one instance each for the program's life.
const Tramage& TramageRtu();
const Tramage& TramageTcp();
const Tramage& TramageAscii();
const Tramage& TramageUdp();

} // namespace vantrel::cli
