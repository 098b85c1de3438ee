#include "cli/fil/TrameRtu.h"

#include "modbus/frame/Crc.h"

namespace vantrel::cli::fil {

namespace {

// Read Device Identification (MEI type 0x0E): slave, function, MEI type, code, conformity, more
// follows, next object, the number of objects, then each object's id, length and value; CRC. Its
// length is known once every object's length byte is there.
LongueurTrame identification(const uint8_t* t, std::size_t n)
{
    using E = LongueurTrame::Etat;
    constexpr std::size_t kEntete = 8;
    if (n < 3)
        return {E::Incomplete};
    if (t[2] != 0x0E)
        return {E::Inconnue};
    if (n < kEntete)
        return {E::Incomplete};
    std::size_t fin = kEntete;
    for (unsigned objet = 0; objet < t[kEntete - 1]; ++objet) {
        if (n < fin + 2)
            return {E::Incomplete};
        fin += 2u + t[fin + 1];
        // Longer than any RTU frame: not an answer whose end can be told.
        if (fin + 2 > kTrameRtuMax)
            return {E::Inconnue};
    }
    return {E::Connue, fin + 2};
}

} // namespace

LongueurTrame LongueurReponseRtu(const uint8_t* t, std::size_t n)
{
    using E = LongueurTrame::Etat;
    if (n < 2)
        return {E::Incomplete};
    const uint8_t fonction = t[1];
    // Slave address, exception code with the function's high bit set, the exception code, CRC.
    if (fonction & 0x80)
        return {E::Connue, 5};
    switch (fonction) {
    // Slave, function, byte count, that many bytes, CRC.
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x0C:
    case 0x11:
    case 0x14:
    case 0x15:
    case 0x17:
        return n < 3 ? LongueurTrame{E::Incomplete} : LongueurTrame{E::Connue, 5u + t[2]};
    // Read FIFO queue: a two-byte byte count.
    case 0x18:
        return n < 4 ? LongueurTrame{E::Incomplete} : LongueurTrame{E::Connue, 6u + (t[2] << 8 | t[3])};
    // Single writes and diagnostics echo two 16-bit fields; multiple writes name the range.
    case 0x05:
    case 0x06:
    case 0x08:
    case 0x0B:
    case 0x0F:
    case 0x10:
        return {E::Connue, 8};
    case 0x07:
        return {E::Connue, 5};
    case 0x16:
        return {E::Connue, 10};
    case 0x2B:
        return identification(t, n);
    default:
        return {E::Inconnue};
    }
}

bool CrcRtuBon(const uint8_t* t, std::size_t n)
{
    if (n < 4)
        return false;
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i + 2 < n; ++i)
        crc = CalculCrc(crc, t[i]);
    return t[n - 2] == (crc & 0xFF) && t[n - 1] == (crc >> 8);
}

bool EstReponseRtu(const uint8_t* requete, std::size_t tailleRequete, const uint8_t* t, std::size_t n)
{
    if (tailleRequete < 2 || n < 2 || t[0] != requete[0] || (t[1] & 0x7F) != requete[1])
        return false;
    const LongueurTrame l = LongueurReponseRtu(t, n);
    return l.etat == LongueurTrame::Etat::Connue && l.octets == n && CrcRtuBon(t, n);
}

} // namespace vantrel::cli::fil
