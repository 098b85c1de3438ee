#include "modbus/request/Commande.h"

#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel {

Commande CommandeDe(std::string_view texte)
{
    static constexpr std::array<Commande, 5> commandes = {
        Commande::Lecture03, Commande::Lecture04, Commande::Ecriture06,
        Commande::Ecriture16, Commande::LectureEcriture23,
    };
    for (size_t i = 0; i < LibellesCommandes.size(); ++i) {
        if (texte == LibellesCommandes[i])
            return commandes[i];
    }
    return Commande::Aucune;
}

std::string_view CodeFonction(Commande commande)
{
    switch (commande) {
    case Commande::Lecture03: return "03";
    case Commande::Lecture04: return "04";
    case Commande::Ecriture06: return "06";
    case Commande::Ecriture16: return "10";
    case Commande::LectureEcriture23: return "17";
    case Commande::Aucune: break;
    }
    return {};
}

Visibilite VisibiliteChamps(std::string_view commandeTexte)
{
    const Commande commande = CommandeDe(commandeTexte);
    return Visibilite{
        .longueur = commande != Commande::Ecriture06,
        .ecriture = commande == Commande::LectureEcriture23,
        .data = commande != Commande::Lecture03 && commande != Commande::Lecture04,
    };
}

AffichageTrames AffichageNombreTrames(std::string_view nombreTexte)
{
    if (nombreTexte == "2")
        return {.trame2 = true, .trame3 = false, .remettreAUn = false};
    if (nombreTexte == "3")
        return {.trame2 = true, .trame3 = true, .remettreAUn = false};
    return {.trame2 = false, .trame3 = false, .remettreAUn = nombreTexte != "1"};
}

int NombreTramesActives(std::string_view nombreTexte)
{
    // Frame 1 always goes; frames 2 and 3 from a count of 2 and 3 upwards.
    return std::clamp(StrToInt(nombreTexte), 1, 3);
}

} // namespace vantrel
