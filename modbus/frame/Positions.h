#pragma once
// Where the fields of a Modbus frame sit, by byte position. Frames travel through the core
// as hex text, two characters a byte, so byte i is characters 2i and 2i+1 of the text.
#include <cstddef>

namespace vantrel {

// Characters of hex text that n bytes take; also where byte n starts.
constexpr std::size_t Caracteres(std::size_t octets)
{
    return 2 * octets;
}

// The PDU, the same over both links: the function code, then its fields.
namespace pdu {
inline constexpr std::size_t Fonction = 0;
// Requests and the answers to writes: the starting address (2 bytes), then the quantity or
// the value (2 bytes), which a write response echoes.
inline constexpr std::size_t Adresse = 1;
inline constexpr std::size_t Quantite = 3;
inline constexpr std::size_t FinQuantite = 5;
// Read responses: the byte count, then that many data bytes, two per register.
inline constexpr std::size_t NombreOctets = 1;
inline constexpr std::size_t Donnees = 2;
inline constexpr std::size_t OctetsRegistre = 2;
// Exception responses: the request's function code with its high bit set, then the
// exception code.
inline constexpr std::size_t CodeException = 1;
inline constexpr int BitException = 0x80;
} // namespace pdu

// A serial line (RTU) frame: the slave address, the PDU, the CRC.
namespace rtu {
inline constexpr std::size_t Esclave = 0;
inline constexpr std::size_t Pdu = 1;
inline constexpr std::size_t TailleCrc = 2;
} // namespace rtu

// A Modbus/TCP frame: the MBAP header, then the PDU. Its two-byte fields are high byte first.
namespace mbap {
inline constexpr std::size_t Transaction = 0;
inline constexpr std::size_t Protocole = 2; // 0 for Modbus
inline constexpr std::size_t Longueur = 4;  // the bytes behind it: the unit identifier and the PDU
inline constexpr std::size_t Unite = 6;
inline constexpr std::size_t TailleChamp = 2;
inline constexpr std::size_t Taille = 7;
} // namespace mbap

} // namespace vantrel
