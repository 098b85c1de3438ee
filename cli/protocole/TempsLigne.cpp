#include "cli/protocole/TempsLigne.h"

#include <algorithm>
#include <cmath>

namespace vantrel::cli {

namespace {

using std::chrono::microseconds;

constexpr double kCaracteresSilence = 3.5;
// Above the adapter's latency, and alone without one.
constexpr microseconds kMargeSilence(2000);
// What the clocks may be off by when an answer is held against the request's time on the line.
constexpr double kToleranceRelative = 0.05;
constexpr microseconds kToleranceFixe(1000);

microseconds arrondi(double us)
{
    return microseconds(static_cast<int64_t>(std::llround(us)));
}

} // namespace

double BitsParCaractere(int bitsDonnees, bool parite, double bitsStop)
{
    return 1.0 + bitsDonnees + (parite ? 1.0 : 0.0) + bitsStop;
}

double DureeCaractereUs(int baud, double bits)
{
    return baud > 0 ? bits * 1e6 / baud : 0.0;
}

microseconds SilenceFinReponse(double caractereUs, std::optional<int> latenceMs)
{
    const microseconds caracteres = arrondi(kCaracteresSilence * caractereUs);
    const microseconds adaptateur = std::chrono::milliseconds(std::max(latenceMs.value_or(0), 0)) + kMargeSilence;
    return std::max(caracteres, adaptateur);
}

microseconds DureeEmission(std::size_t octets, double caractereUs)
{
    return arrondi(static_cast<double>(octets) * caractereUs);
}

bool ReponseAvantRequete(microseconds ecoule, std::size_t octets, double caractereUs)
{
    const microseconds emission = DureeEmission(octets, caractereUs);
    const microseconds marge = arrondi(kToleranceRelative * static_cast<double>(emission.count())) + kToleranceFixe;
    return ecoule < emission - marge;
}

} // namespace vantrel::cli
