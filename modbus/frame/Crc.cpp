#include "modbus/frame/Crc.h"

#include "modbus/text/Texte.h"

namespace vantrel {

std::string CrcTexte(std::string_view hexText)
{
    uint16_t crc = 0xFFFF;
    for (size_t i = 0; i < hexText.size(); i += 2) {
        const std::string piece = "0x" + std::string(hexText.substr(i, 2));
        crc = CalculCrc(crc, static_cast<uint8_t>(EntierDeTexte(piece)));
    }
    const std::string digits = EntierEnHexa(crc, 4);
    return digits.substr(2, 2) + digits.substr(0, 2);
}

} // namespace vantrel
