#include "modbus/text/Hexa.h"

#include "modbus/text/Texte.h"

namespace vantrel {

std::vector<uint8_t> OctetsDeTexteHexa(std::string_view hexa)
{
    hexa = hexa.substr(0, hexa.find('\0'));
    std::vector<uint8_t> octets(hexa.size() / 2);
    for (size_t i = 0; i < octets.size(); ++i) {
        const int value = HexPairValue(hexa[2 * i], hexa[2 * i + 1]);
        octets[i] = value < 0 ? 0 : static_cast<uint8_t>(value);
    }
    return octets;
}

void AjouterTexteHexa(std::string& texte, const uint8_t* octets, size_t count)
{
    texte.reserve(texte.size() + 2 * count);
    for (size_t i = 0; i < count; ++i)
        AppendHexByte(texte, octets[i]);
}

} // namespace vantrel
