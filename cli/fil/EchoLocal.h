#pragma once
// --echo: a two-wire RS-485 adapter hands every request back before its answer. This filter
// is told each request as it is sent and fed each read; it drops the echo when it comes first
// and equals the request (whole, in pieces over several reads, or glued to the start of the
// answer) and hands on the bytes after it. When the echo is not there it says so once:
//  - "absent" when nothing came back by the response timeout, or when what came back is a
//    well-formed answer to the request (its slave, its function code or that code's exception,
//    the length its bytes announce, a good CRC): the adapter does not echo;
//  - "différent" in every other case: bytes came back that are neither the request nor such
//    an answer (a byte changed, a truncated echo, noise), judged as soon as they can no longer
//    become one, or at the response timeout.
// After either, the exchange ends as a timeout would, and the bytes that come until the next
// request are dropped: they belong to an exchange that is over. The filter works on the bytes
// of the wire; it reads RTU frames itself, and is given how to judge an answer on a wire that
// carries frames in another form (Modbus ASCII's characters).
#include "modbus/frame/VueOctets.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace vantrel::cli::fil {

class EchoLocal {
public:
    static constexpr std::string_view kAbsent = "Écho local absent";
    static constexpr std::string_view kDifferent = "Écho local différent";

    enum class Verdict {
        Attente,   // the echo is not whole yet: nothing for the decoder
        Reponse,   // the echo has passed: bytes [debut, n) of this read go to the decoder
        Absent,    // said once; the exchange ends
        Different, // said once; the exchange ends
        Ecarte,    // after a verdict: the read is dropped, nothing more is said
    };
    struct Tri {
        Verdict verdict;
        // Where the decoder's bytes start in this read (n when there are none).
        std::size_t debut;
    };
    // Whether the bytes that came back instead of the echo, both as the wire carries them, are
    // the whole of a well-formed answer to the request (true), cannot become one (false), or may
    // still (nullopt).
    using JugeReponse = std::optional<bool> (*)(VueOctets requete, VueOctets recus);

    // Without a judge, the wire carries RTU frames.
    explicit EchoLocal(JugeReponse juge = nullptr)
        : juge_(juge)
    {}

    // A request has been handed to the line: its echo is awaited.
    void Requete(const uint8_t* octets, std::size_t n);
    // One read from the line.
    Tri Recu(const uint8_t* octets, std::size_t n);
    // The response timeout has come: Absent or Different when the echo was still awaited or
    // being judged; Reponse when it had passed (the timeout is the answer's, as without
    // --echo); Ecarte when the verdict was already given.
    Verdict Expiration();
    // The echo of the last request has neither passed nor been judged yet.
    bool Attendu() const { return phase_ == Phase::Echo || phase_ == Phase::Jugement; }

private:
    enum class Phase { Libre, Echo, Jugement, Passage, Rejet };
    Verdict juger();

    JugeReponse juge_;
    Phase phase_ = Phase::Libre;
    std::vector<uint8_t> requete_;
    // Echo bytes matched so far.
    std::size_t egaux_ = 0;
    // Every byte since the request, while it is judged.
    std::vector<uint8_t> recus_;
};

} // namespace vantrel::cli::fil
