#pragma once
// Frames out of what a serial line carries, for the bus monitor: bytes come with the moment of
// the read that brought them, and what they make is handed on piece by piece (a frame, a frame
// whose check fails, noise) to whoever pairs them. A silence since the last byte is only a hint:
// an adapter that batches its reads may put the end of a request and the start of its answer in
// one read, or a frame over several reads with gaps between. Standard C++ only.
#include "cli/moniteur/Entendu.h"
#include "modbus/frame/VueOctets.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace vantrel::cli::moniteur {

// Whoever takes the pieces: the pairing, which says what it awaits, since a request and an
// answer can be the same bytes (a write's echo, a read's request and an answer of three bytes).
class Receveur {
public:
    virtual ~Receveur() = default;
    // The request whose answer is awaited, if any: a frame of its slave and function code is
    // first read as that answer.
    virtual const Trame* Attendue() const = 0;
    virtual void Prendre(Morceau&& morceau) = 0;
};

class Decoupage {
public:
    virtual ~Decoupage() = default;
    // The bytes of one read.
    virtual void Recevoir(const uint8_t* octets, std::size_t n, const Moment& quand, Receveur& receveur) = 0;
    // The time is now: what the silence since the last byte settles.
    void Avancer(const Moment& maintenant, Receveur& receveur) { traiter(maintenant, false, receveur); }
    // Everything held, as if the line had fallen silent for good.
    void Vider(const Moment& maintenant, Receveur& receveur) { traiter(maintenant, true, receveur); }
    // When Avancer may settle something next; none while nothing waits on a silence.
    virtual std::optional<std::chrono::steady_clock::time_point> Prochaine() const = 0;
    // Nothing is held.
    virtual bool Vide() const = 0;

protected:
    // Hands on what the bytes held make by now; `fin`: all of it, the line silent for good.
    virtual void traiter(const Moment& maintenant, bool fin, Receveur& receveur) = 0;
};

// Whether a whole frame, as RTU carries it (address, PDU, CRC), is a request or an answer: the
// answer awaited when its length fits one; else a request when its length fits one, an answer
// when that fits; with neither (a code of no known length), the pairing decides.
Trame::Sens SensDe(VueOctets rtu, const Trame* attendue);

// RTU: `silence`, the quiet that hints that a frame has ended (3.5 characters, or the adapter's
// latency); `attente`, the quiet after which bytes still held are given up (0: only at the end).
// ASCII frames carry their own ends; only `attente` counts there.
std::unique_ptr<Decoupage> CreerDecoupage(
    Tramage tramage, std::chrono::microseconds silence, std::chrono::milliseconds attente);

} // namespace vantrel::cli::moniteur
