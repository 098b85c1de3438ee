/*
 * Picks the view for the output: the ncurses screen if it is a terminal and the screen opens,
 * plain lines in every other case.
 */
#include "cli/tableau/VueTableau.h"

#include <unistd.h>

#include "cli/tableau/EcranCurses.h"
#include "cli/tableau/LignesTableau.h"

namespace vantrel::cli::tableau {

OuvertureVue OuvrirVue(Tableau& modele, int sortie, int entree)
{
    OuvertureVue ouverture;
    if (::isatty(sortie)) {
        ouverture.vue = EcranCurses::Ouvrir(modele, sortie, entree, ouverture.remarque);
        if (ouverture.vue)
            return ouverture;
        // Appended to the reason Ouvrir gave.
        ouverture.remarque += " : le tableau s'écrit en lignes simples";
    }
    ouverture.vue = std::make_unique<LignesTableau>(modele, sortie);
    return ouverture;
}

} // namespace vantrel::cli::tableau
