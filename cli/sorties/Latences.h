#pragma once
// Response latencies of a run, kept in a fixed set of buckets: a night of a 1 ms cycle takes
// no more memory than a minute. Values below 128 µs are exact; above, a bucket is 1/64 of
// its power of two wide, and a percentile reads its middle (within 1 %).
#include <array>
#include <cstdint>
#include <optional>

namespace vantrel::cli {

class Latences {
public:
    void Ajouter(uint64_t microsecondes);
    uint64_t Nombre() const { return nombre_; }
    // The value below which p percent of the latencies lie (p in ]0, 100]); none while empty.
    std::optional<uint64_t> Centile(double p) const;

private:
    static constexpr int kExactes = 128;
    static constexpr int kParPuissance = 64;
    // Up to 2^40 µs (twelve days); longer ones land in the last bucket.
    static constexpr int kPuissanceMax = 40;
    static constexpr int kCases = kExactes + (kPuissanceMax - 6) * kParPuissance;

    static int Case(uint64_t valeur);
    static uint64_t Milieu(int index);

    std::array<uint64_t, kCases> cases_{};
    uint64_t nombre_ = 0;
};

} // namespace vantrel::cli
