#pragma once
// Where vantrel-cli's requests go: the units a scan walks, and the host and port of a
// Modbus/TCP link. Only the form of the words is checked here; no name reaches a resolver.
// Standard C++ only.
#include "cli/protocole/Refus.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace vantrel::cli {

// The units a scan asks, both included.
struct PlageScan {
    uint8_t premier = 0x01;
    uint8_t dernier = 0xF7;
    bool operator==(const PlageScan&) const = default;
};

// "PREMIER-DERNIER" in hex, one or two digits each, either case ("01-F7", "10-1f"), or one unit
// alone ("11"). On RTU 01 to F7: 00 is the broadcast address, which no slave answers, and F8
// to FF are reserved on a serial line. On Modbus/TCP 00 to FF: the unit identifier is an
// ordinary byte there (00 and FF reach the device itself on most of them).
//   "scan attend PREMIER-DERNIER en hexadécimal, de 01 à F7 : « x »" (tcp: "de 00 à FF")
//   "scan : le premier esclave passe le dernier : « F7-01 »"
std::variant<PlageScan, Refus> LirePlageScan(std::string_view texte, bool tcp);

// "Esclave 0x11 : (0x0000) - 0x0011": a unit that answered, with the line its answer gave.
std::string LigneEsclave(uint8_t unite, std::string_view ligne);
// "Esclaves trouvés: 3", the scan's last line.
std::string LigneEsclavesTrouves(int nombre);

// The host and port of a link over TCP (tcp, rtutcp, tls).
struct HoteTcp {
    enum class Forme { IPv4, IPv6, Nom };
    Forme forme = Forme::IPv4;
    // Without brackets: "127.0.0.1", "::1", "plc-3.local".
    std::string hote;
    uint16_t port = 502;
    bool operator==(const HoteTcp&) const = default;

    // As messages name the link: "127.0.0.1:502", "[::1]:502", "plc-3.local:502".
    std::string Nom() const;
};

// HÔTE[:PORT] or [IPv6][:PORT] after the link word `lien`; the port `portParDefaut` when none is
// given, else decimal 1 to 65535. An IPv6 address without brackets is refused: "::1:5030" could
// be [::1]:5030 or [::1:5030], so the message gives the forms to type. A dotted IPv4 address has four decimal fields 0 to 255; a name, labels
// of letters, digits and hyphens (RFC 1123: 1 to 63 characters, no hyphen at either end, 253
// characters in all, a final dot allowed); a name whose labels are all digits must be an IPv4
// address. An IPv6 address has up to eight groups of one to four hex digits, one "::" at most,
// and may end in a dotted IPv4 address; a zone (fe80::1%eth0) is kept.
//   "tcp attend HÔTE[:PORT] ou [IPv6]:PORT : « x »" (the word of the link)
//   "« 999.1.1.1 » n'est pas une adresse IPv4 valide"
//   "« 1::2::3 » n'est pas une adresse IPv6 valide"
//   "« ::1:5030 » : une adresse IPv6 s'écrit entre crochets : [::1]:5030 pour le port 5030,
//    [::1:5030] pour l'adresse entière (port 502)"
//   "« ::1 » : une adresse IPv6 s'écrit entre crochets : [::1], ou [::1]:PORT"
//   "« plc_3 » n'est pas un nom d'hôte valide"
//   "port non valide « 0 » (1 à 65535)"
std::variant<HoteTcp, Refus> LireHoteTcp(
    std::string_view texte, std::string_view lien = "tcp", uint16_t portParDefaut = 502);

} // namespace vantrel::cli
