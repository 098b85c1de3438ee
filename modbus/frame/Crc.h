#pragma once
// The CRC of Modbus RTU frames, built onto requests and checked on responses: CRC-16 with
// the reflected polynomial 0xA001, start value 0xFFFF and no final XOR. It covers every
// byte of the frame in front of it, and the low order byte of the CRC comes first.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel {

// One step: the running CRC with one more byte.
constexpr uint16_t CalculCrc(uint16_t crc, uint8_t byte)
{
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) {
        const bool lowBit = crc & 1u;
        crc >>= 1;
        if (lowBit)
            crc ^= 0xA001;
    }
    return crc;
}

// CRC of a request hex text, as the four hex digits appended to the request: low byte
// first, as it goes on the wire. An odd last digit counts alone as a value 0 to 15.
// A pair that is not hexadecimal raises ErreurConversion with "0x" and the pair.
std::string CrcTexte(std::string_view hexText);

} // namespace vantrel
