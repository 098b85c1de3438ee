#include "modbus/text/Texte.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vantrel {

namespace {
// A message box shows its text up to the first zero character.
std::string_view shown(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}
} // namespace

ConversionError::ConversionError(std::string_view text)
    : std::runtime_error("'" + std::string(shown(text)) + "' n'est pas une valeur entière correcte")
    , text_(shown(text))
{}

namespace {

// The value of each character as a hex digit, 16 for any other: one load per digit, for the
// decoders convert an address on every result line.
constexpr std::array<uint8_t, 256> valeursChiffres = [] {
    std::array<uint8_t, 256> t{};
    for (int c = 0; c < 256; ++c) {
        const int v = HexDigitValue(static_cast<char>(c));
        t[static_cast<size_t>(c)] = static_cast<uint8_t>(v < 0 ? 16 : v);
    }
    return t;
}();

std::optional<int32_t> parse(std::string_view text)
{
    // The reading stops at a zero character.
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\0') {
            text = text.substr(0, i);
            break;
        }
    }

    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size())
        return std::nullopt;

    // Accumulated in 64 bits and checked at every digit, so no length of text overflows.
    const int64_t limit = negative ? int64_t{2147483648} : int64_t{2147483647};
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = valeursChiffres[static_cast<unsigned char>(text[i])];
        if (digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int32_t>(negative ? -value : value);
}

} // namespace

int32_t StrToInt(std::string_view text)
{
    if (const auto value = parse(text))
        return *value;
    throw ConversionError(text);
}

int32_t StrToIntDef(std::string_view text, int32_t defaultValue)
{
    return parse(text).value_or(defaultValue);
}

std::string IntToHex(uint64_t value, int width)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    // Written from the right: a 64-bit value takes at most 16 digits.
    char chiffres[16];
    size_t debut = sizeof chiffres;
    do {
        chiffres[--debut] = digits[value & 0x0F];
        value >>= 4;
    } while (value != 0);
    const size_t n = sizeof chiffres - debut;
    const size_t taille = width > static_cast<int>(n) ? static_cast<size_t>(width) : n;
    std::string out(taille, '0');
    std::copy(chiffres + debut, chiffres + sizeof chiffres, out.end() - static_cast<std::ptrdiff_t>(n));
    return out;
}

} // namespace vantrel
