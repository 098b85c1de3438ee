#include "modbus/text/Texte.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vantrel {

namespace {
// A message box shows its text up to the first zero character.
std::string_view montre(std::string_view texte)
{
    return texte.substr(0, texte.find('\0'));
}
} // namespace

ErreurConversion::ErreurConversion(std::string_view texte)
    : std::runtime_error("'" + std::string(montre(texte)) + "' n'est pas une valeur entière correcte")
{}

namespace {

// The value of each character as a hex digit, 16 for any other: one load per digit, for the
// decoders convert an address on every result line.
constexpr std::array<uint8_t, 256> valeursChiffres = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const int v = ValeurChiffreHexa(static_cast<char>(c));
        t[static_cast<size_t>(c)] = static_cast<uint8_t>(v < 0 ? 16 : v);
    }
    return t;
}();

std::optional<int32_t> lire(std::string_view texte)
{
    // The reading stops at a zero character.
    for (size_t i = 0; i < texte.size(); ++i) {
        if (texte[i] == '\0') {
            texte = texte.substr(0, i);
            break;
        }
    }

    size_t i = 0;
    while (i < texte.size() && texte[i] == ' ')
        ++i;
    bool negatif = false;
    if (i < texte.size() && (texte[i] == '+' || texte[i] == '-')) {
        negatif = texte[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < texte.size() && (texte[i] == '$' || texte[i] == 'x' || texte[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < texte.size() && texte[i] == '0' && (texte[i + 1] == 'x' || texte[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == texte.size())
        return std::nullopt;

    // Accumulated in 64 bits and checked at every chiffre, so no length of texte overflows.
    const int64_t limite = negatif ? int64_t{2147483648} : int64_t{2147483647};
    int64_t valeur = 0;
    for (; i < texte.size(); ++i) {
        const int chiffre = valeursChiffres[static_cast<unsigned char>(texte[i])];
        if (chiffre >= base)
            return std::nullopt;
        valeur = valeur * base + chiffre;
        if (valeur > limite)
            return std::nullopt;
    }
    return static_cast<int32_t>(negatif ? -valeur : valeur);
}

} // namespace

int32_t EntierDeTexte(std::string_view texte)
{
    if (const auto valeur = lire(texte))
        return *valeur;
    throw ErreurConversion(texte);
}

int32_t EntierDeTexteOu(std::string_view texte, int32_t parDefaut)
{
    return lire(texte).value_or(parDefaut);
}

std::string EntierEnHexa(uint64_t valeur, int largeur)
{
    static constexpr char hexa[] = "0123456789ABCDEF";
    // Written from the right: a 64-bit value takes at most 16 digits.
    char chiffres[16];
    size_t debut = sizeof chiffres;
    do {
        chiffres[--debut] = hexa[valeur & 0x0F];
        valeur >>= 4;
    } while (valeur != 0);
    const size_t n = sizeof chiffres - debut;
    const size_t taille = largeur > static_cast<int>(n) ? static_cast<size_t>(largeur) : n;
    std::string sortie(taille, '0');
    std::copy(chiffres + debut, chiffres + sizeof chiffres, sortie.end() - static_cast<std::ptrdiff_t>(n));
    return sortie;
}

} // namespace vantrel
