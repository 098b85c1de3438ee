/*
 * Computes how long the caller may sleep before Du can hold, counted from the last drawing.
 */
#include "cli/tableau/CadenceDessin.h"

#include <algorithm>

namespace vantrel::cli::tableau {

Horloge::duration CadenceDessin::Attente(Horloge::time_point maintenant, bool change, bool horloge) const
{
    if (!dessine_)
        return Horloge::duration::zero();
    const auto ecart = maintenant - dernier_;
    auto attente = kSeconde;
    // A change 30 ms after a drawing leaves 70 ms to wait.
    if (change)
        attente = std::min(attente, kIntervalle - ecart);
    if (horloge)
        attente = std::min(attente, kSeconde - ecart);
    return std::max(attente, Horloge::duration::zero());
}

} // namespace vantrel::cli::tableau
