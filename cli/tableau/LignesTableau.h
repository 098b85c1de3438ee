#pragma once
// The live table when the output is not a terminal (a pipe, a file): no screen, no keys, and
// ncurses never started. At most ten times a second, one line for each row whose value took a
// new text since the previous lines, and one for each new error:
//   2026-12-16T10:42:07.123456Z temperature = 21.5 (min 20.1, max 22.0, 14 changements)
//   2026-12-16T10:42:07.123456Z temperature : erreur : (0x0001) Erreur Timeout
// A value that changes faster shows its value of the moment: every value is in --log.
#include <memory>
#include <string>

#include "cli/fil/Ecrivain.h"
#include "cli/fil/Horodatage.h"
#include "cli/protocole/Echappement.h"
#include "cli/tableau/CadenceDessin.h"
#include "cli/tableau/VueTableau.h"

namespace vantrel::cli::tableau {

class LignesTableau final : public VueTableau {
public:
    // Onto `sortie`, which stays open after it.
    LignesTableau(const Tableau& modele, int sortie);

    void Rafraichir(Horloge::time_point maintenant) override
    {
        const bool change = modele_.Version() != versionEcrite_;
        if (change && cadence_.Du(maintenant, true, false))
            Ecrire(maintenant);
    }
    Horloge::duration Attente(Horloge::time_point maintenant) const override
    {
        return cadence_.Attente(maintenant, modele_.Version() != versionEcrite_, false);
    }
    Evenement Lire(Horloge::time_point) override { return Evenement::Aucun; }
    int Descripteur() const override { return -1; }
    void Terminer(Horloge::time_point maintenant) override;
    const std::string& ErreurSortie() const override { return sortie_.Erreur(); }

private:
    void Ecrire(Horloge::time_point maintenant);

    const Tableau& modele_;
    Jeu jeu_;
    fil::Ecrivain sortie_;
    fil::Horodateur horodateur_;
    CadenceDessin cadence_;
    uint64_t versionEcrite_ = 0;
};

} // namespace vantrel::cli::tableau
