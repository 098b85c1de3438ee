/*
 * Writes the table as text lines, picking rows by comparing their version stamps with the table
 * version last written. Ecrire() walks the rows, flushes, then records the version and tells the
 * cadence a drawing was made.
 */
#include "cli/tableau/LignesTableau.h"

namespace vantrel::cli::tableau {

LignesTableau::LignesTableau(const Tableau& modele, int sortie)
    : modele_(modele)
    , jeu_(JeuChoisi())
    , sortie_(sortie, "la sortie")
{}

void LignesTableau::Terminer(Horloge::time_point maintenant)
{
    // The last changes are written even if the cadence would still hold them back.
    if (modele_.Version() != versionEcrite_)
        Ecrire(maintenant);
    sortie_.Vider();
}

void LignesTableau::Ecrire(Horloge::time_point maintenant)
{
    char heure[fil::Horodateur::kTaille];
    horodateur_.Ecrire(fil::Horloge::now(), heure);
    const std::string_view debut(heure, sizeof heure);
    const auto texte = [&](std::string_view octets) { return TexteImprimable(octets, false, jeu_); };
    const auto ecrire = [&](const Ligne& l, const std::string& suite) {
        sortie_.Ecrire(std::string(debut) + ' ' + texte(l.nom) + suite + '\n');
    };
    for (const Ligne& l : modele_.Lignes()) {
        // With version 5 last written, a row stamped 7 is written and one stamped 5 is not.
        if (l.aValeur && l.versionValeur > versionEcrite_) {
            const std::string bornes = l.nombreMin ? "min " + texte(l.min) + ", max " + texte(l.max) + ", " : "";
            ecrire(l,
                " = " + texte(l.valeur) + " (" + bornes + std::to_string(l.changements)
                    + (l.changements > 1 ? " changements)" : " changement)"));
        }
        // An error that was cleared has a new stamp but no text, so it gives no line.
        if (!l.erreur.empty() && l.versionErreur > versionEcrite_)
            ecrire(l, " : erreur : " + texte(l.erreur));
    }
    sortie_.Vider();
    versionEcrite_ = modele_.Version();
    cadence_.Dessine(maintenant);
}

} // namespace vantrel::cli::tableau
