#pragma once
// What the families of function codes share to read their arguments and the fields of a PDU:
// hex and decimal words as the command line gives them, 16-bit fields, bytes shown in hex,
// a device's bytes shown as text when they are text. Standard C++ only.
#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"
#include "modbus/frame/VueOctets.h"
#include "modbus/request/Verification.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace vantrel::cli {

// What a PDU holds at most: an RTU frame but its slave address and its CRC, 253 bytes.
inline constexpr std::size_t kPduMax = kTrameRtuMax - rtu::Pdu - rtu::TailleCrc;

// The checks of one request: each one that fails is said behind the request's prefix
// ("(read-fifo 3) Adresse non valide !!!"), and the request is no longer valid.
class Controles {
public:
    Controles(std::string prefixe, Signalement signaler)
        : prefixe_(std::move(prefixe))
        , signaler_(std::move(signaler))
    {}
    // `message` (" Adresse non valide !!!") when `echec`.
    void operator()(bool echec, std::string_view message)
    {
        if (echec)
            Dire(prefixe_ + std::string(message));
    }
    // A message already whole, such as a typed value's refusal.
    void Dire(const std::string& message)
    {
        signaler_(message);
        valide_ = false;
    }
    bool Valide() const { return valide_; }

private:
    std::string prefixe_;
    Signalement signaler_;
    bool valide_ = true;
};

// Hex digits only, from `min` to `max` of them.
bool ChiffresHexa(std::string_view texte, std::size_t min, std::size_t max);
// The value of 1 to `max` hex digits; none for anything else.
std::optional<uint32_t> ValeurHexa(std::string_view texte, std::size_t max);
// A whole decimal count within [min, max]: digits only, no sign, no blank.
std::optional<int> CompteDecimal(std::string_view texte, int min, int max);
std::string Majuscules(std::string texte);

// The 16-bit field at byte i, high byte first (a byte past the end reads 0).
unsigned Mot(VueOctets octets, std::size_t i);
// Whether two runs of bytes are the same, length included.
bool MemesOctets(VueOctets a, VueOctets b);
// "56 54 FF": the bytes in upper-case hex, a space between them.
std::string OctetsEnHexa(VueOctets octets);
// "5654FF": the same without the spaces, as JSON and the values read carry them.
std::string HexaContigu(VueOctets octets);
// The bytes as they came, for text shown through TexteImprimable or JSON.
std::string OctetsBruts(VueOctets octets);
// Whether these bytes are text: printable ASCII or characters of valid UTF-8, no control, none
// missing; not empty.
bool EstDuTexte(std::string_view octets);

} // namespace vantrel::cli
