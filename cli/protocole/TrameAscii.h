#pragma once
// Modbus ASCII on the wire: ':', then the slave address, the PDU and the LRC as pairs of hex
// digits, then CR LF. A ':' always starts a frame over, whatever came before it; what is outside
// a frame is noise. The frames are turned into the bytes the RTU decoders read (address, PDU and
// a CRC of our own), so that everything after the wire is the same on both. Standard C++ only.
#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"
#include "modbus/frame/VueOctets.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// The longest frame between ':' and CR: an RTU frame's address and PDU (253 bytes) and the LRC
// in place of the CRC, two digits each.
inline constexpr std::size_t kChiffresAsciiMax = 2 * (kTrameRtuMax - rtu::TailleCrc + 1);

// The LRC of Modbus ASCII: the two's complement of the bytes' sum, modulo 256.
uint8_t Lrc(VueOctets octets);

// The frame of the address and PDU given (bytes): ':', their digits (upper case) and their LRC's,
// CR LF.
std::string EnvelopperAscii(VueOctets adressePdu);

// What the front of the received characters holds.
struct LectureAscii {
    enum class Quoi {
        // A frame whose LRC holds: `octets` is its address and PDU.
        Trame,
        // A whole frame whose LRC does not hold: `octets` is its address and PDU as read, `lrc`
        // the LRC it carried.
        LrcFaux,
        // Characters that make no frame: a frame cut by another ':', a character that is no hex
        // digit, an odd count of digits, fewer than three bytes, longer than a frame can be.
        Invalide,
        // A frame under way: nothing to take yet.
        Attendre,
        // No ':' at all: every character is noise.
        Rien,
    };
    Quoi quoi = Quoi::Rien;
    // The characters before the frame's ':' (noise), and where what was read ends: after the LF
    // of a frame, at the character that broke it (a new ':' stays for the next read), or at the
    // end of the characters (Rien).
    std::size_t bruit = 0;
    std::size_t fin = 0;
    std::vector<uint8_t> octets;
    uint8_t lrc = 0;
    // For Invalide: why, in French ("caractère 0x47 hors hexa").
    std::string raison;
};

// The first frame of `recu`, or why there is none yet.
LectureAscii LireTrameAscii(std::string_view recu);

// The bytes the RTU decoders read for an address and PDU: the same, then their CRC.
std::vector<uint8_t> RtuDeAscii(const std::vector<uint8_t>& adressePdu);

} // namespace vantrel::cli
