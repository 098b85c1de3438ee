#pragma once
// Raw frames written by hand in tests: bytes, the RTU CRC computed bit by bit here
// (independently of the program's), concatenation and slices. Standard C++ only.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vantrel::test {

using Octets = std::vector<uint8_t>;

// The CRC goes low byte first.
inline Octets avecCrc(Octets t)
{
    uint16_t crc = 0xFFFF;
    for (uint8_t o : t) {
        crc ^= o;
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    t.push_back(static_cast<uint8_t>(crc & 0xFF));
    t.push_back(static_cast<uint8_t>(crc >> 8));
    return t;
}

inline Octets operator+(Octets a, const Octets& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Bytes debut to fin (excluded) of o, fin cut to its end.
inline Octets morceau(const Octets& o, size_t debut, size_t fin = SIZE_MAX)
{
    return Octets(o.begin() + static_cast<std::ptrdiff_t>(debut),
        o.begin() + static_cast<std::ptrdiff_t>(std::min(fin, o.size())));
}

} // namespace vantrel::test
