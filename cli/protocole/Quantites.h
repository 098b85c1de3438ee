#pragma once
// How much one request carries at most, as a 253-byte PDU allows: the one home of these limits
// for the requests' checks, the register map's grouped reads and the audit's probes. Standard
// C++ only.

namespace vantrel::cli {

// Bits: 2000 read (01, 02), 1968 written (15).
inline constexpr int kBitsLusMax = 2000;
inline constexpr int kBitsEcritsMax = 1968;
// Registers: 125 read (03, 04), 123 written (16).
inline constexpr int kRegistresLusMax = 125;
inline constexpr int kRegistresEcritsMax = 123;
// Read/write multiple registers (23): 125 read, 121 written in the same request.
inline constexpr int kLecture23Max = 125;
inline constexpr int kEcriture23Max = 121;

} // namespace vantrel::cli
