/*
 * Stateless helpers for cutting and checking frames: the two checksums, the length of a request
 * told from its first bytes, and the log's words for dropped bytes. The CRC table is built at
 * compile time, so crc16() needs no setup call.
 */
#include "tools/slave/SlaveFraming.h"

#include <array>

namespace vantrel::slave {

namespace {

// A table for the CRC: a resynchronising RTU line runs it over up to 256 bytes for each byte of
// noise.
constexpr std::array<uint16_t, 256> crcTable()
{
    std::array<uint16_t, 256> table{};
    for (unsigned n = 0; n < 256; ++n) {
        // Each entry is what eight single-bit steps make of one byte, so crc16() does one lookup
        // per byte.
        uint16_t crc = static_cast<uint16_t>(n);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        table[n] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrcTable = crcTable();

} // namespace

uint16_t crc16(const uint8_t* bytes, std::size_t count)
{
    // The start value is also the result for zero bytes.
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc >> 8) ^ kCrcTable[(crc ^ bytes[i]) & 0xFF]);
    return crc;
}

uint8_t lrc(const uint8_t* bytes, std::size_t count)
{
    uint8_t sum = 0;
    for (std::size_t i = 0; i < count; ++i)
        sum = static_cast<uint8_t>(sum + bytes[i]);
    // Adding the LRC to the sum gives 0 modulo 256: bytes 01 and 03 sum to 04, and the LRC is FC.
    return static_cast<uint8_t>(-sum);
}

// The result may exceed `available`, which only guards the reads. A write of two registers (0x10)
// has byte count 4 in its sixth byte, so it is 6 + 4 = 10 bytes long.
int requestPduLength(const uint8_t* pdu, std::size_t available)
{
    if (available < 1)
        return 0;
    const auto need = [available](std::size_t n) { return available >= n; };
    switch (pdu[0]) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
        return 5;
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x11:
        return 1;
    case 0x08:
        // Return query data carries as many bytes as the master likes.
        return !need(3) ? 0 : word(pdu + 1) == 0x0000 ? -1 : 5;
    case 0x0F:
    case 0x10:
        return need(6) ? 6 + pdu[5] : 0;
    case 0x14:
    case 0x15:
        return need(2) ? 2 + pdu[1] : 0;
    case 0x16:
        return 7;
    case 0x17:
        return need(10) ? 10 + pdu[9] : 0;
    case 0x18:
        return 3;
    case 0x2B:
        return !need(2) ? 0 : pdu[1] == 0x0E ? 4 : -1;
    default:
        return -1;
    }
}

const char* junkText(Junk why, bool ascii)
{
    switch (why) {
    case Junk::BadCheck:
        return ascii ? "bad LRC" : "bad CRC";
    case Junk::CutShort:
        return "cut short";
    case Junk::Overrun:
        return "overrun";
    case Junk::NotModbus:
        return "not Modbus (protocol identifier)";
    case Junk::BadLength:
        return "bad MBAP length";
    }
    return "bad frame";
}

} // namespace vantrel::slave
