/*
 * Hands out request indices to places and decides when the next round may begin. The caller
 * alternates Remplir, which fills free places, with Liberer, which empties one; Echeance, Arreter
 * and Interrompre change what the next Remplir may give. A round has ended only when prochaine_
 * has reached requetes_ and no place is occupied.
 */
#include "cli/deroulement/Cadence.h"

#include <algorithm>

namespace vantrel::cli {

// The clamp to 1..3 comes first, then the request count: 5 places for 2 requests give 2. The first
// round is counted here, so a cap of 1 allows no other.
Cadence::Cadence(size_t requetes, int places, Rythme rythme, std::optional<uint64_t> tours)
    : requetes_(requetes)
    , places_(static_cast<int>(std::min<size_t>(static_cast<size_t>(std::clamp(places, 1, 3)), requetes)))
    , rythme_(rythme)
    , plafond_(rythme == Rythme::UneFois ? std::optional<uint64_t>(1) : tours)
{
    if (requetes_ > 0)
        commencer();
    else
        prochaine_ = 0;
}

bool Cadence::peutCommencer() const
{
    return !arrete_ && !interrompu_ && (!plafond_ || tours_ < *plafond_);
}

bool Cadence::rienEnVol() const
{
    return std::all_of(enVol_.begin(), enVol_.end(), [](int r) { return r < 0; });
}

bool Cadence::tourFini() const
{
    return prochaine_ >= requetes_ && rienEnVol();
}

void Cadence::commencer()
{
    prochaine_ = 0;
    ++tours_;
}

std::array<int, 3> Cadence::Remplir()
{
    std::array<int, 3> assignees{-1, -1, -1};
    if (interrompu_ || requetes_ == 0)
        return assignees;
    // Comes before the loop because commencer puts prochaine_ back to 0, which gives the places
    // below something to take.
    if (rythme_ == Rythme::Cycle && echeanceEnAttente_ && tourFini()) {
        echeanceEnAttente_ = false;
        if (peutCommencer()) {
            commencer();
            ++enRetard_;
        }
    }
    for (int k = 1; k <= places_; ++k) {
        int& place = enVol_[static_cast<size_t>(k - 1)];
        if (place >= 0)
            continue;
        if (prochaine_ >= requetes_) {
            // Enchaine does not wait for the other places: with 2 requests in 2 places, freeing
            // place 1 gives it request 0 of the next round while request 1 is still awaited.
            const bool suivant = rythme_ == Rythme::Enchaine || (rythme_ == Rythme::ParTour && rienEnVol());
            if (!suivant || !peutCommencer())
                break;
            commencer();
        }
        place = static_cast<int>(prochaine_++);
        assignees[static_cast<size_t>(k - 1)] = place;
    }
    return assignees;
}

void Cadence::Liberer(int k)
{
    if (k >= 1 && k <= 3)
        enVol_[static_cast<size_t>(k - 1)] = -1;
}

void Cadence::Echeance()
{
    if (rythme_ != Rythme::Cycle || !peutCommencer())
        return;
    if (tourFini())
        commencer();
    else
        echeanceEnAttente_ = true;
}

void Cadence::Arreter()
{
    arrete_ = true;
    echeanceEnAttente_ = false;
}

void Cadence::Interrompre()
{
    interrompu_ = true;
    echeanceEnAttente_ = false;
}

bool Cadence::Termine() const
{
    if (!rienEnVol())
        return false;
    if (interrompu_ || requetes_ == 0)
        return true;
    // After Arreter, the requests left in the current round still have to go out.
    if (prochaine_ < requetes_)
        return false;
    // A cycle waits for its next tick; back to back and round by round, Remplir starts the next
    // round.
    return !peutCommencer();
}

} // namespace vantrel::cli
