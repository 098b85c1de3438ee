/*
 * Sorts each byte into one of three forms (behind a backslash, unchanged or hex), so the result is
 * never shorter than the input and an empty input gives an empty text.
 */
#include "cli/protocole/Echappement.h"

#include "modbus/text/Texte.h"

namespace vantrel::cli {

std::string TexteImprimable(std::string_view octets, bool guillemets)
{
    std::string texte;
    texte.reserve(octets.size());
    for (const char c : octets) {
        // A plain char may be signed, and a byte such as 0xE9 would then compare as negative.
        const auto octet = static_cast<unsigned char>(c);
        if (c == '\\' || (guillemets && c == '"')) {
            texte += '\\';
            texte += c;
        } else if (octet >= 0x20 && octet <= 0x7E) {
            texte += c;
        } else {
            texte += "\\x";
            AppendHexByte(texte, octet);
        }
    }
    return texte;
}

} // namespace vantrel::cli
