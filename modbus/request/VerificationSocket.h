#pragma once
// Validation of the socket configuration before the link opens.
#include "modbus/request/Verification.h"

#include <array>
#include <cstdint>
#include <string>

namespace vantrel {

// The socket configuration as typed: the four parts of the IPv4 address, then the port.
struct AdresseSocket {
    std::array<std::string, 4> ip;
    std::string port;
};

// The field a failed check empties, so that it is typed again: a number out of range.
enum class ChampSocket { Aucun, Ip1, Ip2, Ip3, Ip4, Port };

struct VerificationSocket {
    bool valide = false;
    ChampSocket aEffacer = ChampSocket::Aucun;
    // When valid: the address as typed (its parts joined by dots, not rebuilt from their
    // values) and the port's value.
    std::string adresse;
    int32_t port = 0;
};

// Every part typed; then each part, converted, from 0 to 999; then the port from 0 to 65535.
// The first failed check ends the validation with one report through `signaler`. A part or
// the port that is no integer raises ErreurConversion at its turn, with no report.
VerificationSocket VerifierAdresseSocket(const AdresseSocket& adresse, const Signalement& signaler);

} // namespace vantrel
