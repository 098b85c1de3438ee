#pragma once
// Integer conversion and hex text: the one way a text becomes a number, for field
// values and hex digit pairs alike.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel {

// Raised for a text that is not an integer; what() is the message the user sees.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(std::string_view text);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// Leading blanks, an optional sign, then decimal digits or hex digits after "$", "x",
// "X", "0x" or "0X"; nothing may follow; reading stops at a zero character. The value
// must fit a 32-bit signed integer.
int32_t StrToInt(std::string_view text);

// Same rules, but a failure gives the default value.
int32_t StrToIntDef(std::string_view text, int32_t defaultValue);

// Upper-case hex digits, zero-padded on the left to at least `width` digits.
std::string IntToHex(uint64_t value, int width);

// Value of one hex digit character, or -1.
constexpr int HexDigitValue(char c)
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
constexpr int HexPairValue(char high, char low)
{
    const int h = HexDigitValue(high);
    const int l = HexDigitValue(low);
    return (h < 0 || l < 0) ? -1 : h * 16 + l;
}

// Appends the two upper-case hex digits of a byte.
inline void AppendHexByte(std::string& out, uint8_t byte)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out.push_back(digits[byte >> 4]);
    out.push_back(digits[byte & 0x0F]);
}

} // namespace vantrel
