#pragma once
// The command catalogue and what a request form shows for a command text.
#include <array>
#include <string>
#include <string_view>

namespace vantrel {

enum class Commande { Aucune, Lecture03, Lecture04, Ecriture06, Ecriture16, LectureEcriture23 };

// The items of every command combo box, in list order.
inline constexpr std::array<std::string_view, 5> LibellesCommandes = {
    "03 (0x03) Read Holding Registers",
    "04 (0x04) Read Input Registers",
    "06 (0x06) Write Single Register",
    "16 (0x10) Write Multiple Registers",
    "23 (0x17) Read/Write Multiple Registers",
};

// The command whose label is exactly this text (case and blanks included); any other
// text, the combo box's initial "Commande" too, is no command.
Commande CommandeDe(std::string_view texte);

// The item of the command list that names this command; empty for no command.
std::string_view LibelleCommande(Commande commande);

// "03", "04", "06", "10" or "17"; empty for no command.
std::string_view CodeFonction(Commande commande);

// The command whose function code is this byte value (0x10 for Ecriture16); no command for
// any other value.
Commande CommandeDuCode(int code);

// The texts of one request form, as read from its controls. Every member has an
// initializer so a form can be written with its first fields only.
struct ChampsTrame {
    std::string commande{};
    std::string adresse{};
    std::string longueur{};
    std::string adresseEcriture{};
    std::string longueurEcriture{};
    std::string data{};
};

// Which optional fields of a form are shown (the starting address always is). `ecriture`
// covers the write address and the quantity to write with their labels.
struct Visibilite {
    bool longueur;
    bool ecriture;
    bool data;
    bool operator==(const Visibilite&) const = default;
};

Visibilite VisibiliteChamps(std::string_view commandeTexte);

// What a change of the frame-count text does on the Modbus/TCP page. Frame 1's group
// box is always shown.
struct AffichageTrames {
    bool trame2;
    bool trame3;
    // The text was not "1", "2" or "3" and must be set back to "1".
    bool remettreAUn;
    bool operator==(const AffichageTrames&) const = default;
};

AffichageTrames AffichageNombreTrames(std::string_view nombreTexte);

// Number of frames a send step handles, 1 to 3, from the frame-count text. A text that is
// not an integer raises ErreurConversion.
int NombreTramesActives(std::string_view nombreTexte);

} // namespace vantrel
