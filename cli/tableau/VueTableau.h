#pragma once
// The live table on the run's output: on a terminal, a screen drawn in place over ncurses
// (EcranCurses); otherwise plain lines (LignesTableau), and ncurses is never started.
//
// How the run drives it, from its own event loop:
// - after updating the table (every cycle is fine), Rafraichir(now): it draws when a drawing
//   is due (at most ten a second) and costs a few nanoseconds when none is;
// - it wakes at the latest after Attente(now) to call Rafraichir again (the clock column);
// - when Descripteur() is readable (poll it: it is -1 when there are no keys), Lire(now) until
//   it gives Evenement::Aucun; Lire never blocks, so calling it every turn does as well.
// The text the run puts in the table is the device's as it came: the view escapes it.
#include <memory>
#include <string>

#include "cli/tableau/Tableau.h"

namespace vantrel::cli::tableau {

// The keys the run must act on; the view has already done its part (scrolling, resizing and
// redrawing it keeps to itself).
enum class Evenement {
    Aucun,
    Quitter,       // q
    Pause,         // space: the drawing stands still, the table goes on taking the run's updates
    Reprise,       // space again: the drawing shows the table as it is now
    Reinitialiser, // r: the table's statistics are reset; the run resets its own counters and gives them again
};

class VueTableau {
public:
    virtual ~VueTableau() = default;

    virtual void Rafraichir(Horloge::time_point maintenant) = 0;
    virtual Horloge::duration Attente(Horloge::time_point maintenant) const = 0;
    virtual Evenement Lire(Horloge::time_point maintenant) = 0;
    virtual int Descripteur() const = 0;
    // At the end of the run: what has not been shown yet is (the plain lines).
    virtual void Terminer(Horloge::time_point maintenant) = 0;
    // Why the output failed (the plain lines, written to a closed pipe, a full disk); empty
    // while it has not. Said once by the run.
    virtual const std::string& ErreurSortie() const = 0;
};

struct OuvertureVue {
    std::unique_ptr<VueTableau> vue;
    // Why a terminal gets plain lines (a terminal type ncurses does not know or cannot drive);
    // empty otherwise.
    std::string remarque;
};

// The screen when `sortie` is a terminal ncurses can drive, the plain lines otherwise. Keys come
// from `entree` when it is a terminal, else from /dev/tty. The table outlives the view.
OuvertureVue OuvrirVue(Tableau& modele, int sortie, int entree);

} // namespace vantrel::cli::tableau
