#pragma once
// The live table's layout on a screen of a given width, and the texts of its cells: column
// widths, a text cut to its cell by the columns it takes on the screen (a character of CJK
// takes two, a combining accent none), durations, counts and latencies made short. No terminal
// here: the same rules serve the screen and the tests.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cli/protocole/Echappement.h"
#include "cli/tableau/Tableau.h"

namespace vantrel::cli::tableau {

enum Colonne { Nom, Valeur, Min, Max, Changements, Depuis, Erreur, NombreColonnes };

struct Disposition {
    std::array<int, NombreColonnes> debut{};
    std::array<int, NombreColonnes> largeur{};
};

// One space between columns. From 68 columns up every column has at least its minimum width;
// what a wider screen adds goes to the name, the value, its ends and the error, the name and
// the values up to a cap, the error without one. Below, the columns keep their minimum and the
// screen cuts the rightmost.
Disposition Disposer(int largeurEcran);

// The columns a text takes on the screen: printable ASCII one each, a character of UTF-8 as
// wide as the locale says. For a text TexteImprimable made.
int LargeurAffichee(std::string_view texte);

// `texte` (already escaped) in exactly `largeur` columns: padded with spaces, on the left when
// `aDroite`; when too long, cut on a character and ended with a mark (… on a UTF-8 terminal, ~
// otherwise) so that a cut value is never taken for a whole one.
std::string Cellule(std::string_view texte, int largeur, bool aDroite, Jeu jeu);

// "42 s", "12 min 05", "3 h 07", "2 j 04 h": at most 9 columns.
std::string TexteDepuis(Horloge::duration duree);
// The count in at most `largeur` columns, in thousands (k), millions (M) or more when it must.
std::string TexteCompte(uint64_t nombre, int largeur);
// "850 µs", "12 ms", "3 s"; "-" when there is none yet.
std::string TexteLatence(std::optional<uint64_t> microsecondes, Jeu jeu);
// One of our own labels, written in UTF-8: as it is on a UTF-8 terminal, otherwise its letters
// without their accents and its signs in ASCII.
std::string NotreTexte(std::string_view utf8, Jeu jeu);

} // namespace vantrel::cli::tableau
