/*
 * Measures text in screen columns rather than bytes and makes it fit the widths computed here.
 * PieceSuivante splits a text into pieces; LargeurAffichee adds up their widths and Cellule cuts
 * by the same widths, so measuring and cutting agree. Disposer shares the screen between the
 * columns, and the Texte functions shorten numbers and durations before they reach a cell.
 */
#include "cli/tableau/Colonnes.h"

#include <algorithm>
#include <cwchar>

namespace vantrel::cli::tableau {

namespace {

// These add up to 62, and the six single spaces between columns make 68. The three arrays follow
// the order of Colonne.
constexpr std::array<int, NombreColonnes> kMinimum = {10, 10, 8, 8, 7, 9, 10};
// What a wider screen gives each column, in tenths of the extra width, and where it stops.
constexpr std::array<int, NombreColonnes> kPart = {2, 3, 1, 1, 0, 0, 3};
constexpr std::array<int, NombreColonnes> kMaximum = {32, 40, 20, 20, 7, 9, 1 << 20};

int largeurPiece(const Piece& p)
{
    if (p.genre != Piece::Caractere)
        return 1;
    const int l = ::wcwidth(static_cast<wchar_t>(p.point));
    // wcwidth answers -1 for a character the locale cannot print; counting it as one keeps the sum
    // from shrinking.
    return l < 0 ? 1 : l;
}

} // namespace

// On 100 columns the surplus is 32: the name gets 6, the value 9, min and max 3 each, the error 9
// plus the 2 left over, for widths of 16, 19, 11, 11, 7, 9 and 21.
Disposition Disposer(int largeurEcran)
{
    Disposition d;
    int total = NombreColonnes - 1;
    for (int c = 0; c < NombreColonnes; ++c)
        total += d.largeur[c] = kMinimum[c];
    const int surplus = largeurEcran > total ? largeurEcran - total : 0;
    int reste = surplus;
    for (int c = 0; c < NombreColonnes; ++c) {
        const int ajout = std::min(surplus * kPart[c] / 10, kMaximum[c] - d.largeur[c]);
        d.largeur[c] += ajout;
        reste -= ajout;
    }
    // Takes what rounding and the caps left, so a screen of 68 columns or more is filled exactly.
    d.largeur[Erreur] += reste;
    int x = 0;
    for (int c = 0; c < NombreColonnes; ++c) {
        d.debut[c] = x;
        x += d.largeur[c] + 1;
    }
    return d;
}

int LargeurAffichee(std::string_view texte)
{
    int largeur = 0;
    for (std::size_t i = 0; i < texte.size();) {
        const Piece p = PieceSuivante(texte, i);
        largeur += largeurPiece(p);
        i += p.octets;
    }
    return largeur;
}

std::string Cellule(std::string_view texte, int largeur, bool aDroite, Jeu jeu)
{
    if (largeur <= 0)
        return {};
    std::string cellule;
    int prise = LargeurAffichee(texte);
    if (prise <= largeur) {
        cellule.assign(texte);
    } else {
        // Whole characters up to one column short, then the mark.
        prise = 0;
        for (std::size_t i = 0; i < texte.size();) {
            const Piece p = PieceSuivante(texte, i);
            const int l = largeurPiece(p);
            // One column stays free for the mark. Of three characters two columns wide, a cell of
            // 4 keeps the first, then the mark, then one blank.
            if (prise + l > largeur - 1)
                break;
            cellule.append(texte.substr(i, p.octets));
            prise += l;
            i += p.octets;
        }
        cellule += jeu == Jeu::Utf8 ? "…" : "~";
        ++prise;
    }
    const std::string blancs(static_cast<std::size_t>(largeur - prise), ' ');
    return aDroite ? blancs + cellule : cellule + blancs;
}

// Units are cut, not rounded: 3599 seconds give "59 min 59" and 3600 give "1 h 00". A negative
// duration reads "0 s".
std::string TexteDepuis(Horloge::duration duree)
{
    const auto s = std::chrono::duration_cast<std::chrono::seconds>(duree).count();
    const auto deux = [](long long n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (s < 60)
        return std::to_string(s < 0 ? 0 : s) + " s";
    if (s < 3600)
        return std::to_string(s / 60) + " min " + deux(s % 60);
    if (s < 86400)
        return std::to_string(s / 3600) + " h " + deux(s / 60 % 60);
    if (s < 100 * 86400)
        return std::to_string(s / 86400) + " j " + deux(s / 3600 % 24) + " h";
    return std::to_string(s / 86400) + " j";
}

// Each step drops three digits without rounding: 12345678 in 7 columns becomes 12345k.
std::string TexteCompte(uint64_t nombre, int largeur)
{
    std::string texte = std::to_string(nombre);
    static constexpr const char* kSuffixes[] = {"k", "M", "G", "T", "P", "E"};
    for (const char* suffixe : kSuffixes) {
        if (static_cast<int>(texte.size()) <= largeur)
            break;
        nombre /= 1000;
        texte = std::to_string(nombre) + suffixe;
    }
    return texte;
}

std::string TexteLatence(std::optional<uint64_t> microsecondes, Jeu jeu)
{
    if (!microsecondes)
        return "-";
    const uint64_t us = *microsecondes;
    if (us < 10'000)
        return std::to_string(us) + (jeu == Jeu::Utf8 ? " µs" : " us");
    // Rounded to the nearest unit from here on: 12500 µs read "13 ms".
    if (us < 10'000'000)
        return std::to_string((us + 500) / 1000) + " ms";
    return std::to_string((us + 500'000) / 1'000'000) + " s";
}

std::string NotreTexte(std::string_view utf8, Jeu jeu)
{
    if (jeu == Jeu::Utf8)
        return std::string(utf8);
    struct Equivalent {
        uint32_t point;
        const char* ascii;
    };
    static constexpr Equivalent kEquivalents[] = {{0xE0, "a"}, {0xE2, "a"}, {0xE7, "c"}, {0xE8, "e"}, {0xE9, "e"},
        {0xEA, "e"}, {0xEB, "e"}, {0xEE, "i"}, {0xEF, "i"}, {0xF4, "o"}, {0xF9, "u"}, {0xFB, "u"}, {0xC9, "E"},
        {0xC0, "A"}, {0xB5, "u"}, {0xB7, "-"}, {0xD7, "x"}, {0x2026, "..."}, {0x2191, "^"}, {0x2193, "v"},
        {0x2014, "-"}, {0xAB, "\""}, {0xBB, "\""}, {0xA0, " "}, {0x202F, " "}};
    std::string ascii;
    for (std::size_t i = 0; i < utf8.size();) {
        const Piece p = PieceSuivante(utf8, i);
        if (p.genre == Piece::Imprimable) {
            ascii += static_cast<char>(p.point);
        } else {
            // Stays when the table has no entry for the character.
            const char* equivalent = "?";
            for (const Equivalent& e : kEquivalents)
                if (e.point == p.point)
                    equivalent = e.ascii;
            ascii += equivalent;
        }
        i += p.octets;
    }
    return ascii;
}

} // namespace vantrel::cli::tableau
