#pragma once
// The addresses at which vantrel-slave misbehaves on purpose, so that the window's error paths
// can be tried against it: read here by the simulator and by the tests that drive it. A
// request whose range (read or written) covers one behaves as the lowest one it covers.
namespace vantrel::slave {

// Never answered: the request times out.
inline constexpr unsigned kSilentAddress = 0xFF00;
// 0xFF01..0xFF0B answer the exception code of their low byte, nothing written: the codes
// libmodbus can send.
inline constexpr unsigned kFirstExceptionAddress = 0xFF01;
inline constexpr unsigned kLastExceptionAddress = 0xFF0B;
// Answered normally, but only after --late-ms (later than a 1000 ms timeout by default).
inline constexpr unsigned kLateAddress = 0xFF10;

// The address that answers exception `code` (1..11).
constexpr unsigned exceptionAddress(unsigned code)
{
    return kSilentAddress | code;
}

} // namespace vantrel::slave
