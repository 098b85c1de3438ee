#pragma once
// Where a frame ends, told from its bytes: the one home of these rules, for the decoders of
// the window and of vantrel-cli, the local-echo filter and the captures.
//  - RTU: a serial line has no marker but silence, which a read loses, so an answer's length
//    comes from its function code and the bytes it announces;
//  - Modbus/TCP: the MBAP header's length field says how many bytes follow it;
//  - Read Device Identification (43 / 0E): its object list, walked object by object.
#include "modbus/frame/VueOctets.h"

#include <cstddef>
#include <cstdint>

namespace vantrel {

struct LongueurTrame {
    enum class Cas {
        Incomplete, // more bytes are needed to tell
        Connue,     // `octets` bytes in all
        Inconnue,   // nothing these bytes hold tells where it ends
    };
    Cas cas = Cas::Incomplete;
    std::size_t octets = 0;

    bool operator==(const LongueurTrame&) const = default;
};

// The most an RTU frame holds: the slave address, a PDU of at most 253 bytes, the CRC.
inline constexpr std::size_t kTrameRtuMax = 256;

// The length of the RTU answer that starts at byte 0 of `trame`, CRC included: an exception is
// 5 bytes; reads and the other answers that carry a byte count are that count and 5 (FIFO: a
// two-byte count and 6); writes, the counters and mask write have fixed lengths; a device
// identification is walked. A diagnostic echoes `requete` (its RTU frame, CRC included) when it
// returns query data (sub-function 0000), and is 8 bytes otherwise. Any other function code is
// Inconnue, as is an identification longer than an RTU frame.
LongueurTrame LongueurReponseRtu(VueOctets trame, VueOctets requete = {});

// The length of the RTU request that starts at byte 0 of `trame`, CRC included, as a master
// sends it: the reads, single writes and diagnostics are 8 bytes (a diagnostic's data as one
// 16-bit field, the usual form), the requests without fields 4 (07, 0B, 0C, 11), read FIFO 6,
// mask write 10, read device identification 7; the multiple writes carry their byte count at
// byte 6 (0F, 10), read/write multiple at byte 10 (17), the file records at byte 2 (14, 15).
// Inconnue for a function code no request has (an exception, an undefined code, another MEI
// type than 0E), as for a length past an RTU frame.
LongueurTrame LongueurRequeteRtu(VueOctets trame);

// The RTU CRC (CRC-16, reflected polynomial 0xA001, start 0xFFFF) of these bytes.
uint16_t CrcRtu(VueOctets octets);
// Whether the last two of these bytes (4 at least) are the CRC of the others, low byte first.
bool CrcRtuBon(VueOctets trame);

// Whether these bytes are the whole of a well-formed answer to this RTU request: its slave, its
// function code (or that code with the exception bit), the length its bytes announce, a good
// CRC.
bool EstReponseRtu(VueOctets requete, VueOctets trame);

// Where the answer to an RTU request starts in the bytes received: the first place, within the
// first `sautMax` bytes, that starts with the slave's address and holds a whole frame of at most
// `trameMax` bytes with a good CRC (an answer, or another function's whole frame). Bytes in
// front of it that cannot start it (noise, another slave's frame, a start whose frame fails its
// CRC) are skipped. Without one: Attendre while a start at the front, or one that answers the
// request, may still grow into a frame; CrcFaux for the first whole answer to the request whose
// CRC fails; Aucune otherwise.
struct ReponseRtuTrouvee {
    enum class Cas { Attendre, Bonne, CrcFaux, Aucune };
    Cas cas = Cas::Aucune;
    std::size_t debut = 0;   // its first byte
    std::size_t octets = 0;  // its length, CRC included
    int fonction = -1;       // its function code
};
// `esclave`: the slave's address, or -1 for one that no byte can be.
ReponseRtuTrouvee ChercherReponseRtu(
    VueOctets recu, int esclave, VueOctets requete, std::size_t sautMax = 256, std::size_t trameMax = 260);

// The MBAP header's length field counts the unit identifier and the PDU: 2 to 254 (a function
// code alone to a full 253-byte PDU); its high byte is therefore 0.
inline constexpr int kLongueurMbapMin = 2;
inline constexpr int kLongueurMbapMax = 254;

// The length field of the Modbus/TCP header at byte 0, once its 6 first bytes are there; -1 when
// they are not, or are no hex.
int ChampLongueurMbap(VueOctets trame);

// The length of the Modbus/TCP frame at byte 0: its 6 header bytes and what its length field
// counts, when the header is a Modbus one (protocol 0) with a length in range; Inconnue when it
// is not one, Incomplete while its first 6 bytes are not all there.
LongueurTrame LongueurTrameTcp(VueOctets trame);

// The end of a Read Device Identification answer's PDU, from its function code on (2B, MEI type
// 0E, read code, conformity level, more follows, next object id, number of objects, then each
// object's id, length and value): Incomplete while an object's length byte is missing, Inconnue
// for another MEI type or objects running past `maxPdu` bytes.
LongueurTrame LongueurPduIdentification(VueOctets pdu, std::size_t maxPdu = kTrameRtuMax - 3);

} // namespace vantrel
