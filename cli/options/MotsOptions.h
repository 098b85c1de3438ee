#pragma once
// The words of vantrel-cli's command line that the parser reads and --help lists: the link words,
// the parities and stop bits, and the request words' lists made from the function-code table.
// Standard C++ only.
#include "cli/options/Options.h"
#include "cli/protocole/Fonctions.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::mots {

// --parity's words; each may be given by its first letter.
struct Parite {
    std::string_view mot;
    ComSettings::Parity parite;
};
constexpr Parite parites[] = {{"none", ComSettings::Parity::None}, {"even", ComSettings::Parity::Even},
    {"odd", ComSettings::Parity::Odd}, {"mark", ComSettings::Parity::Mark}, {"space", ComSettings::Parity::Space}};

struct BitsStop {
    std::string_view mot;
    ComSettings::StopBits bits;
};
constexpr BitsStop bitsStop[] = {
    {"1", ComSettings::StopBits::One}, {"1.5", ComSettings::StopBits::OneAndHalf}, {"2", ComSettings::StopBits::Two}};

// The link words, what follows each as --help and the messages name it, and its default port.
struct MotLien {
    std::string_view mot;
    std::string_view argument;
    OptionsCli::Lien lien;
    uint16_t port;
};
constexpr MotLien motsLiens[]
    = {{"tcp", "HÔTE[:PORT]", OptionsCli::Lien::Tcp, 502}, {"rtu", "PÉRIPHÉRIQUE", OptionsCli::Lien::Rtu, 0},
        {"rtutcp", "HÔTE[:PORT]", OptionsCli::Lien::RtuTcp, 502}, {"tls", "HÔTE[:PORT]", OptionsCli::Lien::Tls, 802},
        {"ascii", "PÉRIPHÉRIQUE", OptionsCli::Lien::Ascii, 0},
        {"asciitcp", "HÔTE[:PORT]", OptionsCli::Lien::AsciiTcp, 502}, {"udp", "HÔTE[:PORT]", OptionsCli::Lien::Udp, 502}};

inline const MotLien* motLien(std::string_view mot)
{
    const auto l
        = std::find_if(std::begin(motsLiens), std::end(motsLiens), [&](const MotLien& m) { return m.mot == mot; });
    return l == std::end(motsLiens) ? nullptr : l;
}

// "tcp HÔTE[:PORT], rtu PÉRIPHÉRIQUE, ... ou tls HÔTE[:PORT]"
inline std::string listeLiens()
{
    std::string liste;
    for (size_t i = 0; i < std::size(motsLiens); ++i) {
        if (i > 0)
            liste += i + 1 < std::size(motsLiens) ? ", " : " ou ";
        liste += std::string(motsLiens[i].mot) + " " + std::string(motsLiens[i].argument);
    }
    return liste;
}

// "read-holding, read-input, ... ou read-device-id"
inline std::string listeRequetes()
{
    const auto& table = TableFonctions();
    std::string liste;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i > 0)
            liste += i + 1 < table.size() ? ", " : " ou ";
        liste += table[i].mot;
    }
    return liste;
}

// Characters, not bytes, of UTF-8 text: what a terminal's column counts.
inline size_t largeur(std::string_view texte)
{
    return static_cast<size_t>(std::count_if(
        texte.begin(), texte.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// "read-holding, read-input, ... ou read-device-id": the words watch takes, those that read.
inline std::string listeLectures()
{
    std::vector<std::string_view> mots;
    for (const LigneFonction& f : TableFonctions()) {
        if (f.lecture)
            mots.push_back(f.mot);
    }
    std::string liste;
    for (size_t i = 0; i < mots.size(); ++i) {
        if (i > 0)
            liste += i + 1 < mots.size() ? ", " : " ou ";
        liste += mots[i];
    }
    return liste;
}

// The lines of --help's list of requests: the words and their arguments, then from one column
// on the command's label and its note.
inline std::string aideRequetes()
{
    constexpr size_t kColonneLibelle = 36;
    std::string aide;
    const auto ajouter
        = [&](std::string_view mot, std::string_view arguments, std::string_view libelle, std::string_view note) {
              std::string ligne = "  " + std::string(mot);
              if (!arguments.empty())
                  ligne += " " + std::string(arguments);
              // Arguments past the column: the label on a line of its own, in the column.
              if (largeur(ligne) + 2 > kColonneLibelle)
                  ligne += "\n";
              const size_t debut = ligne.back() == '\n' ? 0 : largeur(ligne);
              ligne.append(kColonneLibelle - debut, ' ');
              ligne += libelle;
              if (!note.empty())
                  ligne += " " + std::string(note);
              aide += ligne + "\n";
          };
    for (const LigneFonction& f : TableFonctions())
        ajouter(f.mot, f.argumentsAide, f.libelle, f.note);
    return aide;
}

} // namespace vantrel::cli::mots
