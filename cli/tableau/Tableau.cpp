/*
 * Keeps the rows, the foot and the title, and stamps changes with one growing version number. Each
 * setter first compares with what is held and returns if nothing differs, so the version stands
 * still and views have nothing to draw. Rows copy the version into their own stamps, which lets a
 * view find what is new since its last drawing.
 */
#include "cli/tableau/Tableau.h"

#include <cmath>
#include <utility>

namespace vantrel::cli::tableau {

std::size_t Tableau::Ajouter(std::string nom)
{
    lignes_.push_back(Ligne{});
    lignes_.back().nom = std::move(nom);
    ++version_;
    return lignes_.size() - 1;
}

void Tableau::Valeur(std::size_t ligne, std::string_view texte, std::optional<double> nombre, Horloge::time_point quand)
{
    Ligne& l = lignes_[ligne];
    // Without the aValeur test, a first value that is an empty text would pass for a repeat.
    if (l.aValeur && l.valeur == texte)
        return;
    ++version_;
    // Texts 20, 21, 21, 20 give two changes: the first is none and the repeat returned above.
    if (l.aValeur) {
        ++l.changements;
        l.dernierChangement = quand;
        l.versionChangement = version_;
    }
    l.aValeur = true;
    l.valeur.assign(texte);
    l.versionValeur = version_;
    l.nombre = nombre && !std::isnan(*nombre) ? nombre : std::nullopt;
    if (l.nombre) {
        // The comparison is strict, so of two texts for the same number, 20.0 then 20.00, the
        // first stays.
        if (!l.nombreMin || *nombre < *l.nombreMin) {
            l.nombreMin = nombre;
            l.min.assign(texte);
        }
        if (!l.nombreMax || *nombre > *l.nombreMax) {
            l.nombreMax = nombre;
            l.max.assign(texte);
        }
    }
}

void Tableau::Erreur(std::size_t ligne, std::string_view texte)
{
    Ligne& l = lignes_[ligne];
    if (l.erreur == texte)
        return;
    l.erreur.assign(texte);
    l.versionErreur = ++version_;
}

void Tableau::Pied(const Compteurs& compteurs)
{
    if (compteurs == pied_)
        return;
    pied_ = compteurs;
    ++version_;
}

void Tableau::Titre(std::string_view titre)
{
    if (titre == titre_)
        return;
    titre_.assign(titre);
    ++version_;
}

void Tableau::Reinitialiser()
{
    ++version_;
    const EtatLiaison liaison = pied_.liaison;
    pied_ = Compteurs();
    pied_.liaison = liaison;
    for (Ligne& l : lignes_) {
        l.changements = 0;
        l.dernierChangement.reset();
        if (!l.erreur.empty()) {
            l.erreur.clear();
            // A cleared error is stamped too, as a change of the row.
            l.versionErreur = version_;
        }
        // The current value is the only one seen since: both ends, if it is a number.
        l.nombreMin = l.nombreMax = l.nombre;
        // A row whose value is not a number gets empty texts, matching the empty bounds above.
        l.min = l.max = l.nombre ? l.valeur : std::string();
    }
}

} // namespace vantrel::cli::tableau
