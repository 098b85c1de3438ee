/*
 * Cuts bytes into pieces, each a control, a printable character or a stray byte, and writes them
 * out with the unsafe ones as \xNN. PieceSuivante classifies one piece and gives its length, by
 * which TexteImprimable and LigneSure advance. The terminal's codeset is shared state: ChoisirJeu
 * must run before the TexteImprimable without a Jeu, or Citer, can show UTF-8 as itself. LigneSure
 * does not depend on it. For a stream, FinEntiere tells how much to pass on now, so that no
 * character is split between two calls.
 */
#include "cli/protocole/Echappement.h"

#include "modbus/text/Texte.h"

namespace vantrel::cli {

namespace {

Jeu jeuDuTerminal = Jeu::Ascii;

// Bytes of the UTF-8 sequence that starts at `i`, with its code point, or 0 when none does
// (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF).
std::size_t sequenceUtf8(std::string_view t, std::size_t i, uint32_t& point)
{
    const auto o = [&](std::size_t k) { return static_cast<unsigned char>(t[k]); };
    const unsigned char a = o(i);
    // The bound is tested before the byte is read, so a sequence cut off by the end of the text
    // fails here.
    const auto suite = [&](std::size_t k, unsigned char min, unsigned char max) {
        return k < t.size() && o(k) >= min && o(k) <= max;
    };
    // 0xC0 and 0xC1 could only start overlong forms. Example: C3 A9 gives 3 << 6 | 0x29 = U+00E9.
    if (a >= 0xC2 && a <= 0xDF && suite(i + 1, 0x80, 0xBF)) {
        point = (a & 0x1Fu) << 6 | (o(i + 1) & 0x3Fu);
        return 2;
    }
    if (a >= 0xE0 && a <= 0xEF) {
        // After E0, a second byte below A0 would be an overlong form of a point under U+0800;
        // after ED, one above 9F would be a surrogate.
        const unsigned char min = a == 0xE0 ? 0xA0 : 0x80;
        const unsigned char max = a == 0xED ? 0x9F : 0xBF;
        if (suite(i + 1, min, max) && suite(i + 2, 0x80, 0xBF)) {
            point = (a & 0x0Fu) << 12 | (o(i + 1) & 0x3Fu) << 6 | (o(i + 2) & 0x3Fu);
            return 3;
        }
        return 0;
    }
    if (a >= 0xF0 && a <= 0xF4) {
        // After F0, a second byte below 90 would encode a point under U+10000; after F4, one above
        // 8F would pass U+10FFFF.
        const unsigned char min = a == 0xF0 ? 0x90 : 0x80;
        const unsigned char max = a == 0xF4 ? 0x8F : 0xBF;
        if (suite(i + 1, min, max) && suite(i + 2, 0x80, 0xBF) && suite(i + 3, 0x80, 0xBF)) {
            point = (a & 0x07u) << 18 | (o(i + 1) & 0x3Fu) << 12 | (o(i + 2) & 0x3Fu) << 6 | (o(i + 3) & 0x3Fu);
            return 4;
        }
    }
    return 0;
}

// The C1 codes a terminal may act on, and the marks and overrides that reorder what it shows
// after them: a device's name could display as something else.
bool controle(uint32_t point)
{
    return (point >= 0x80 && point <= 0x9F) || (point >= 0x202A && point <= 0x202E)
        || (point >= 0x2066 && point <= 0x2069) || point == 0x200E || point == 0x200F || point == 0x061C;
}

void octetsEchappes(std::string& texte, std::string_view octets)
{
    // Byte by byte, not by code point: é comes out as \xC3\xA9.
    for (const char c : octets) {
        texte += "\\x";
        AjouterOctetHexa(texte, static_cast<uint8_t>(c));
    }
}

} // namespace

void ChoisirJeu(Jeu jeu)
{
    jeuDuTerminal = jeu;
}

Jeu JeuChoisi()
{
    return jeuDuTerminal;
}

Piece PieceSuivante(std::string_view texte, std::size_t i)
{
    const auto octet = static_cast<unsigned char>(texte[i]);
    if (octet < 0x20 || octet == 0x7F)
        return {Piece::Controle, octet, 1};
    if (octet < 0x80)
        return {Piece::Imprimable, octet, 1};
    uint32_t point = 0;
    const std::size_t n = sequenceUtf8(texte, i, point);
    // Only one byte is consumed, so reading resumes at the very next one: E2 82 41 gives two Octet
    // pieces, then the letter A.
    if (n == 0)
        return {Piece::Octet, octet, 1};
    return {controle(point) ? Piece::Controle : Piece::Caractere, point, n};
}

std::string TexteImprimable(std::string_view octets, bool guillemets, Jeu jeu)
{
    std::string texte;
    texte.reserve(octets.size());
    for (std::size_t i = 0; i < octets.size();) {
        const Piece p = PieceSuivante(octets, i);
        const std::string_view morceau = octets.substr(i, p.octets);
        i += p.octets;
        switch (p.genre) {
        case Piece::Imprimable:
            // Doubling the backslash keeps a device's literal \x41 from passing for an escape made
            // here: it shows as \\x41.
            if (p.point == '\\' || (guillemets && p.point == '"'))
                texte += '\\';
            texte += morceau;
            break;
        case Piece::Caractere:
            if (jeu == Jeu::Utf8)
                texte += morceau;
            else
                octetsEchappes(texte, morceau);
            break;
        case Piece::Controle:
        case Piece::Octet:
            octetsEchappes(texte, morceau);
            break;
        }
    }
    return texte;
}

std::string TexteImprimable(std::string_view octets, bool guillemets)
{
    return TexteImprimable(octets, guillemets, jeuDuTerminal);
}

std::string Citer(std::string_view octets)
{
    return "« " + TexteImprimable(octets, false) + " »";
}

std::string LigneSure(std::string_view lignes)
{
    std::string texte;
    texte.reserve(lignes.size());
    for (std::size_t i = 0; i < lignes.size();) {
        const Piece p = PieceSuivante(lignes, i);
        const std::string_view morceau = lignes.substr(i, p.octets);
        i += p.octets;
        // The backslash is not doubled here, which leaves existing escapes intact. Carriage return
        // and tab are escaped; an Octet's point is 0x80 or more, so it cannot match the line feed.
        if (p.genre == Piece::Imprimable || p.genre == Piece::Caractere || p.point == '\n')
            texte += morceau;
        else
            octetsEchappes(texte, morceau);
    }
    return texte;
}

std::size_t FinEntiere(std::string_view texte)
{
    const std::size_t n = texte.size();
    // Looks back over four bytes at most, the longest UTF-8 sequence, for the last one that is not
    // a continuation byte.
    for (std::size_t j = n; j > 0 && j + 3 >= n; --j) {
        const auto octet = static_cast<unsigned char>(texte[j - 1]);
        if ((octet & 0xC0) == 0x80)
            continue;
        const std::size_t longueur = octet >= 0xF0 ? 4 : octet >= 0xE0 ? 3 : octet >= 0xC2 ? 2 : 1;
        // Cuts before the lead byte only if its sequence runs past the end. For 61 E2 82, the lead
        // is at index 1 and needs 3 bytes, 4 > 3, so 1 is returned. A byte that can't start a
        // sequence is not held back, as no later byte would complete it.
        return octet >= 0xC2 && octet <= 0xF4 && j - 1 + longueur > n ? j - 1 : n;
    }
    // Reached when the text is empty or its last bytes are all continuation bytes: there is
    // nothing to wait for.
    return n;
}

} // namespace vantrel::cli
