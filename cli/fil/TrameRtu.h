#pragma once
// Where an RTU answer ends, told from its first bytes alone (a serial line has no other
// marker than silence, which a read loses): what the local-echo filter and the RTU pcap file
// need to cut the bytes of a read into frames.
#include <cstddef>
#include <cstdint>

namespace vantrel::cli::fil {

struct LongueurTrame {
    enum class Etat {
        Incomplete, // more bytes are needed to tell
        Connue,     // `octets` bytes, CRC included
        Inconnue,   // a function code whose answer length cannot be told from its bytes
    };
    Etat etat;
    std::size_t octets = 0;
};

// The length of the RTU answer that starts at `trame` (n bytes received so far): an exception
// is 5 bytes; reads carry their byte count; writes and diagnostics have a fixed length; a device
// identification (43/14) is told by walking its objects.
LongueurTrame LongueurReponseRtu(const uint8_t* trame, std::size_t n);

// Whether the last two of these n bytes (n >= 4) are the CRC of the others, low byte first.
bool CrcRtuBon(const uint8_t* trame, std::size_t n);

// Whether these n bytes are the whole of a well-formed answer to this request: the request's
// slave, its function code (or that code with the exception bit), the length its bytes
// announce, and a good CRC.
bool EstReponseRtu(const uint8_t* requete, std::size_t tailleRequete, const uint8_t* trame, std::size_t n);

// The most an RTU frame may hold.
inline constexpr std::size_t kTrameRtuMax = 256;

} // namespace vantrel::cli::fil
