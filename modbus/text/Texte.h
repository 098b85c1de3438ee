#pragma once
// Integer conversion and hex text: the one way a text becomes a number, for field
// values and hex digit pairs alike.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel {

// Raised for a text that is not an integer; what() is the message the user sees.
class ErreurConversion : public std::runtime_error {
public:
    explicit ErreurConversion(std::string_view texte);
};

// Leading blanks, an optional sign, then decimal digits or hex digits after "$", "x",
// "X", "0x" or "0X"; nothing may follow; reading stops at a zero character. The value
// must fit a 32-bit signed integer.
int32_t EntierDeTexte(std::string_view texte);

// Same rules, but a failure gives the default value.
int32_t EntierDeTexteOu(std::string_view texte, int32_t parDefaut);

// Upper-case hex digits, zero-padded on the left to at least `largeur` digits.
std::string EntierEnHexa(uint64_t valeur, int largeur);

// Value of one hex digit character, or -1.
constexpr int ValeurChiffreHexa(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// A hex digit pair read as "0x" followed by the pair; -1 when it is not one.
constexpr int ValeurPaireHexa(char fort, char faible)
{
    const int h = ValeurChiffreHexa(fort);
    const int l = ValeurChiffreHexa(faible);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

// Appends the two upper-case hex digits of a byte.
inline void AjouterOctetHexa(std::string& sortie, uint8_t octet)
{
    static constexpr char chiffres[] = "0123456789ABCDEF";
    sortie.push_back(chiffres[octet >> 4]);
    sortie.push_back(chiffres[octet & 0x0F]);
}

} // namespace vantrel
