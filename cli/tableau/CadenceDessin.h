#pragma once
// When a view of the table draws: at most ten times a second however fast the table changes,
// at once when it changes after a quiet spell, and once a second while a clock column ("since
// the last change") needs it. Asked after every update, so a call that does not draw is a
// subtraction and a comparison.
#include <chrono>

#include "cli/tableau/Tableau.h"

namespace vantrel::cli::tableau {

class CadenceDessin {
public:
    static constexpr Horloge::duration kIntervalle = std::chrono::milliseconds(100);
    static constexpr Horloge::duration kSeconde = std::chrono::seconds(1);

    // Whether to draw now: `change`, the table changed since the last drawing; `horloge`, what
    // is drawn shows the time that passes.
    bool Du(Horloge::time_point maintenant, bool change, bool horloge) const
    {
        if (!dessine_)
            return true;
        const auto ecart = maintenant - dernier_;
        return (change && ecart >= kIntervalle) || (horloge && ecart >= kSeconde);
    }
    void Dessine(Horloge::time_point maintenant)
    {
        dessine_ = true;
        dernier_ = maintenant;
    }
    // How long until Du holds, as things stand; a second when nothing will make it.
    Horloge::duration Attente(Horloge::time_point maintenant, bool change, bool horloge) const;

private:
    bool dessine_ = false;
    Horloge::time_point dernier_{};
};

} // namespace vantrel::cli::tableau
