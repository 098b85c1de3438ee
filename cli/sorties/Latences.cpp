/*
 * Counts latencies in buckets and reads percentiles back from the counts. Case turns a value into
 * a bucket index and Milieu turns an index back into a value, so the two must change together.
 */
#include "cli/sorties/Latences.h"

#include <bit>
#include <cmath>

namespace vantrel::cli {

int Latences::Case(uint64_t valeur)
{
    if (valeur < kExactes)
        return static_cast<int>(valeur);
    const int puissance = std::bit_width(valeur) - 1; // 7 and up
    if (puissance > kPuissanceMax)
        return kCases - 1;
    // Keeps the top seven bits: 1000 has power 9, shift 3, haut 125, index 128 + 2 * 64 + 61 =
    // 317, which Milieu reads back as 1004.
    const int decalage = puissance - 6;
    const int haut = static_cast<int>(valeur >> decalage); // 64 to 127
    return kExactes + (puissance - 7) * kParPuissance + (haut - kParPuissance);
}

uint64_t Latences::Milieu(int index)
{
    if (index < kExactes)
        return static_cast<uint64_t>(index);
    const int puissance = 7 + (index - kExactes) / kParPuissance;
    const int decalage = puissance - 6;
    const uint64_t haut = kParPuissance + static_cast<uint64_t>((index - kExactes) % kParPuissance);
    return (haut << decalage) + ((uint64_t{1} << decalage) >> 1);
}

void Latences::Ajouter(uint64_t microsecondes)
{
    ++cases_[static_cast<size_t>(Case(microsecondes))];
    ++nombre_;
}

std::optional<uint64_t> Latences::Centile(double p) const
{
    if (nombre_ == 0)
        return std::nullopt;
    // Rank of the wanted value, rounded up: the median of 3 latencies is the second smallest.
    const auto rang = static_cast<uint64_t>(std::ceil(p / 100.0 * static_cast<double>(nombre_)));
    uint64_t cumul = 0;
    for (int i = 0; i < kCases; ++i) {
        cumul += cases_[static_cast<size_t>(i)];
        if (cumul >= rang && cumul > 0)
            return Milieu(i);
    }
    return Milieu(kCases - 1);
}

} // namespace vantrel::cli
