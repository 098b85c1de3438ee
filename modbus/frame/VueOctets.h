#pragma once
// Received bytes as the frame rules read them: raw (what crossed the wire) or as the hex text
// the decoders keep, two characters a byte. Either way a byte is 0 to 255, or -1 for a pair
// of characters that is no hex pair; nothing is ever read past the end.
#include "modbus/text/Texte.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vantrel {

class VueOctets {
public:
    constexpr VueOctets() = default;
    constexpr VueOctets(const uint8_t* octets, std::size_t n)
        : octets_(octets)
        , n_(n)
    {}
    // The whole pairs of a hex text; a lone last digit is not a byte yet.
    static constexpr VueOctets DeTexteHexa(std::string_view hexa)
    {
        VueOctets v;
        v.hexa_ = hexa.data();
        v.n_ = hexa.size() / 2;
        return v;
    }

    constexpr std::size_t size() const { return n_; }
    constexpr bool empty() const { return n_ == 0; }
    // Byte i, 0 to 255; -1 for a pair that is no hex pair, or for i at or past the end.
    constexpr int operator[](std::size_t i) const
    {
        if (i >= n_)
            return -1;
        if (hexa_)
            return ValeurPaireHexa(hexa_[2 * i], hexa_[2 * i + 1]);
        return octets_[i];
    }
    // The bytes from `debut` on (none past the end).
    constexpr VueOctets Depuis(std::size_t debut) const
    {
        VueOctets v = *this;
        const std::size_t d = debut < n_ ? debut : n_;
        if (hexa_)
            v.hexa_ += 2 * d;
        else if (octets_)
            v.octets_ += d;
        v.n_ -= d;
        return v;
    }
    // The first n bytes (all of them when n is larger).
    constexpr VueOctets Debut(std::size_t n) const
    {
        VueOctets v = *this;
        v.n_ = n < n_ ? n : n_;
        return v;
    }

private:
    const uint8_t* octets_ = nullptr;
    const char* hexa_ = nullptr;
    std::size_t n_ = 0;
};

} // namespace vantrel
