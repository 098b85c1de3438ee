#pragma once
// The times of a serial line that a run keeps to: how long a character takes, the silence that
// ends an RTU answer whose length its bytes do not tell, and the earliest an answer may come.
// Standard C++ only.
#include <chrono>
#include <cstddef>
#include <optional>

namespace vantrel::cli {

// Bits of one character: the start bit, the data bits, the parity bit if any, the stop bits.
double BitsParCaractere(int bitsDonnees, bool parite, double bitsStop);
// Modbus RTU's character (a start bit, 8 data bits, a parity or second stop bit, a stop bit):
// what rtutcp takes of the line behind a gateway, whose settings it cannot see.
inline constexpr double kBitsCaractereRtu = 11;
// Microseconds one character of `bits` takes at `baud`.
double DureeCaractereUs(int baud, double bits);

// The silence that ends an RTU answer whose length its bytes do not tell, unless --silence says
// otherwise: the larger of 3.5 characters and the USB adapter's latency_timer plus 2 ms (the
// adapter holds what it has received back that long, so a shorter gap is no end); 2 ms at least,
// for the timers of a loaded machine.
std::chrono::microseconds SilenceFinReponse(double caractereUs, std::optional<int> latenceMs);

// The least time `octets` bytes take on the line.
std::chrono::microseconds DureeEmission(std::size_t octets, double caractereUs);
// An answer heard `ecoule` after the request's write began, before its `octets` bytes could have
// left the line, with 5 % and 1 ms to spare for the clocks: a local echo, another master, or a
// line at another speed than the one given.
bool ReponseAvantRequete(std::chrono::microseconds ecoule, std::size_t octets, double caractereUs);

} // namespace vantrel::cli
