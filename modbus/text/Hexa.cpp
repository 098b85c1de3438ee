/*
 * Converts between hex text and bytes, leniently when filling a byte buffer and strictly for typed
 * text, which is refused whole at the first bad pair.
 */
#include "modbus/text/Hexa.h"

#include "modbus/text/Texte.h"

namespace vantrel {

std::vector<uint8_t> OctetsDeTexteHexa(std::string_view hexa)
{
    std::vector<uint8_t> octets;
    AjouterOctetsDeTexteHexa(octets, hexa);
    return octets;
}

void AjouterOctetsDeTexteHexa(std::vector<uint8_t>& octets, std::string_view hexa)
{
    hexa = hexa.substr(0, hexa.find('\0'));
    // Writing starts behind the bytes already there, so earlier requests in the same buffer stay
    // untouched; the integer division drops an odd last digit.
    const size_t debut = octets.size();
    octets.resize(debut + hexa.size() / 2);
    for (size_t i = 0; i < hexa.size() / 2; ++i) {
        const int value = ValeurPaireHexa(hexa[2 * i], hexa[2 * i + 1]);
        octets[debut + i] = value < 0 ? 0 : static_cast<uint8_t>(value);
    }
}

std::optional<std::string> TexteHexaSaisi(std::string_view texte)
{
    auto blanc = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::string paires;
    paires.reserve(texte.size());
    for (size_t i = 0; i < texte.size();) {
        if (blanc(texte[i])) {
            ++i;
            continue;
        }
        // Blanks are skipped only between pairs: "01 03" gives "0103", while "0 1" fails because
        // the pair read is "0" and a blank.
        if (i + 1 >= texte.size() || ValeurPaireHexa(texte[i], texte[i + 1]) < 0)
            return std::nullopt;
        paires.append(texte, i, 2);
        i += 2;
    }
    return paires;
}

void AjouterTexteHexa(std::string& texte, const uint8_t* octets, size_t count)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    const size_t debut = texte.size();
    texte.resize(debut + 2 * count);
    char* sortie = texte.data() + debut;
    for (size_t i = 0; i < count; ++i) {
        // High half first: 0x3A writes "3", then "A".
        sortie[2 * i] = digits[octets[i] >> 4];
        sortie[2 * i + 1] = digits[octets[i] & 0x0F];
    }
}

} // namespace vantrel
