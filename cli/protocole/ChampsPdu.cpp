/*
 * Checks and converts the hex and decimal words of a command, and turns a PDU's bytes into 16-bit
 * fields, hex or raw text. The word parsers test each character before converting, so a bad word
 * gives nullopt and not a partial value. Where a field or a string is built, a negative element of
 * a VueOctets counts as 0. EstDuTexte leaves it to PieceSuivante to say what is text.
 */
#include "cli/protocole/ChampsPdu.h"

#include "cli/protocole/Echappement.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace vantrel::cli {

bool ChiffresHexa(std::string_view texte, std::size_t min, std::size_t max)
{
    return texte.size() >= min && texte.size() <= max
        && std::all_of(texte.begin(), texte.end(), [](char c) { return ValeurChiffreHexa(c) >= 0; });
}

std::optional<uint32_t> ValeurHexa(std::string_view texte, std::size_t max)
{
    if (!ChiffresHexa(texte, 1, max))
        return std::nullopt;
    uint32_t valeur = 0;
    // Four bits a digit: "1F" goes 0, 1, 0x1F. A `max` above 8 would let the first digits be
    // shifted out.
    for (const char c : texte)
        valeur = valeur << 4 | static_cast<uint32_t>(ValeurChiffreHexa(c));
    return valeur;
}

std::optional<int> CompteDecimal(std::string_view texte, int min, int max)
{
    // from_chars alone would take a minus sign and stop quietly at the first non-digit, reading
    // "12x" as 12.
    if (texte.empty() || !std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    int valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // On overflow from_chars leaves `valeur` at 0, which could lie within the range, so the error
    // is tested too.
    if (erreur != std::errc{} || valeur < min || valeur > max)
        return std::nullopt;
    return valeur;
}

std::string Majuscules(std::string texte)
{
    // toupper is undefined for a negative char, hence the unsigned char parameter.
    std::transform(
        texte.begin(), texte.end(), texte.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return texte;
}

unsigned Mot(VueOctets octets, std::size_t i)
{
    // Clamped before the conversion: a negative int made unsigned would set the high bits of the
    // field.
    return unsigned(std::max(octets[i], 0)) << 8 | unsigned(std::max(octets[i + 1], 0));
}

bool MemesOctets(VueOctets a, VueOctets b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Compared unclamped, unlike Mot: a negative element differs from a 0.
        if (a[i] != b[i])
            return false;
    }
    return true;
}

namespace {

std::string hexa(VueOctets octets, bool espaces)
{
    std::string texte;
    texte.reserve(octets.size() * 3);
    for (std::size_t i = 0; i < octets.size(); ++i) {
        if (espaces && i > 0)
            texte += ' ';
        AjouterOctetHexa(texte, static_cast<uint8_t>(std::max(octets[i], 0)));
    }
    return texte;
}

} // namespace

std::string OctetsEnHexa(VueOctets octets)
{
    return hexa(octets, true);
}

std::string HexaContigu(VueOctets octets)
{
    return hexa(octets, false);
}

std::string OctetsBruts(VueOctets octets)
{
    std::string texte(octets.size(), '\0');
    for (std::size_t i = 0; i < octets.size(); ++i)
        texte[i] = static_cast<char>(std::max(octets[i], 0));
    return texte;
}

bool EstDuTexte(std::string_view octets)
{
    if (octets.empty())
        return false;
    // A control, line feed and tab included, or a sequence cut short at the end makes the whole
    // run not text.
    for (std::size_t i = 0; i < octets.size();) {
        const Piece p = PieceSuivante(octets, i);
        if (p.genre != Piece::Imprimable && p.genre != Piece::Caractere)
            return false;
        i += p.octets;
    }
    return true;
}

} // namespace vantrel::cli
