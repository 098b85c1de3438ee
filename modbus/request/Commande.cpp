#include "modbus/request/Commande.h"

#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel {

namespace {

struct Fonction {
    Commande commande;
    int code;
    std::string_view texte;
};

// The commands with their function codes, in the order of LibellesCommandes.
constexpr std::array<Fonction, 5> fonctions = {{
    {Commande::Lecture03, 0x03, "03"},
    {Commande::Lecture04, 0x04, "04"},
    {Commande::Ecriture06, 0x06, "06"},
    {Commande::Ecriture16, 0x10, "10"},
    {Commande::LectureEcriture23, 0x17, "17"},
}};
// Catches a row added to one table only; two swapped rows still compile and pair a label with
// another command's code.
static_assert(fonctions.size() == LibellesCommandes.size());

} // namespace

Commande CommandeDe(std::string_view texte)
{
    for (size_t i = 0; i < LibellesCommandes.size(); ++i) {
        if (texte == LibellesCommandes[i])
            return fonctions[i].commande;
    }
    return Commande::Aucune;
}

Commande CommandeDuCode(int code)
{
    for (const Fonction& f : fonctions) {
        if (f.code == code)
            return f.commande;
    }
    return Commande::Aucune;
}

std::string_view LibelleCommande(Commande commande)
{
    for (size_t i = 0; i < fonctions.size(); ++i) {
        if (fonctions[i].commande == commande)
            return LibellesCommandes[i];
    }
    return {};
}

std::string_view CodeFonction(Commande commande)
{
    for (const Fonction& f : fonctions) {
        if (f.commande == commande)
            return f.texte;
    }
    return {};
}

Visibilite VisibiliteChamps(std::string_view commandeTexte)
{
    const Commande commande = CommandeDe(commandeTexte);
    // Aucune passes the two inequality tests, so a text that is no command shows quantity and data
    // but no write fields.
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
    // Both "1" and unlisted texts show frame 1 alone, but "01" also asks for the reset.
    return {.trame2 = false, .trame3 = false, .remettreAUn = nombreTexte != "1"};
}

int NombreTramesActives(std::string_view nombreTexte)
{
    // Frame 1 always goes; frames 2 and 3 from a count of 2 and 3 upwards.
    return std::clamp(EntierDeTexte(nombreTexte), 1, 3);
}

} // namespace vantrel
