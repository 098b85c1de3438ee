#pragma once
// The live table drawn in place on a terminal, over ncurses (the wide build: a name or a value
// in UTF-8 takes the columns it should). What it draws:
//   line 1       the title, in reverse; "PAUSE" while paused; on the right, which rows show
//   line 2       the columns' headings
//   lines 3…n-2  one row per value; a value that changed since the previous drawing in reverse
//                and bold (and yellow on a terminal with colours); an error in red
//   line n-1     the counters; line n the keys
// More rows than lines: the rows scroll (arrows, Page Up / Page Down, Home / End) and the
// title says which show. A narrower screen than the columns need cuts the rightmost; a cell
// too short for its text ends with a mark. Resizing redraws to the new size.
//
// Keys come from one descriptor the run polls: an epoll set of the terminal's input and the
// pipe that SIGWINCH writes to, so that a resize wakes the run as a key does. The terminal is
// given back on every way out (GardeTerminal).
#include <memory>
#include <string>
#include <vector>

#include "cli/protocole/Echappement.h"
#include "cli/tableau/CadenceDessin.h"
#include "cli/tableau/Colonnes.h"
#include "cli/tableau/GardeTerminal.h"
#include "cli/tableau/VueTableau.h"

struct screen;

namespace vantrel::cli::tableau {

class EcranCurses final : public VueTableau {
public:
    // Null, and why in `raison`, when `sortie` is a terminal ncurses cannot drive (its type
    // unknown, or unable to move the cursor).
    static std::unique_ptr<EcranCurses> Ouvrir(Tableau& modele, int sortie, int entree, std::string& raison);
    ~EcranCurses() override;

    void Rafraichir(Horloge::time_point maintenant) override
    {
        if (pause_ && !reprendreInstantane_)
            return;
        const bool change = modele_.Version() != versionDessinee_;
        if (cadence_.Du(maintenant, change, horloge_))
            Dessiner(maintenant);
    }
    Horloge::duration Attente(Horloge::time_point maintenant) const override;
    Evenement Lire(Horloge::time_point maintenant) override;
    int Descripteur() const override { return attente_; }
    void Terminer(Horloge::time_point) override {}
    const std::string& ErreurSortie() const override { return erreur_; }

private:
    struct Fichiers;

    // `entreeOuverte`: the descriptor of /dev/tty it opened for the keys, closed with it.
    EcranCurses(Tableau& modele, int sortie, int entree, int entreeOuverte, const std::string& sequence);
    // A drawing of the table as it is (or of the table as it was at the pause).
    void Dessiner(Horloge::time_point maintenant);
    void DessinerTableau(const Tableau& t, Horloge::time_point maintenant, uint64_t depuisVersion);
    void Redimensionner();
    void Defiler(int touche);

    Tableau& modele_;
    int sortie_;
    Jeu jeu_;
    CadenceDessin cadence_;
    uint64_t versionDessinee_ = 0;
    bool horloge_ = false;
    bool couleurs_ = false;
    int premiere_ = 0;
    // The pause: what the screen shows stands still, the table goes on.
    bool pause_ = false;
    bool reprendreInstantane_ = false;
    Tableau instantane_;
    Horloge::time_point instant_{};
    uint64_t depuisInstantane_ = 0;

    std::unique_ptr<GardeTerminal> garde_;
    std::unique_ptr<Fichiers> fichiers_;
    screen* ecran_ = nullptr;
    int tube_[2] = {-1, -1};
    int attente_ = -1;
    std::string erreur_;
};

} // namespace vantrel::cli::tableau
