#pragma once
// How text that is not ours is shown: what a device sends (typed ascii values, identification
// objects, any text it may send later) and what the user typed, quoted in a message. One place
// decides, for the lines, CSV and JSON alike, so that no byte of theirs reaches a terminal raw.
//
// The text is cut into pieces (PieceSuivante): printable ASCII; a character of valid UTF-8
// (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF); a control, never shown raw
// (C0, DEL, the C1 codes U+0080 to U+009F, and the bidirectional controls U+202A to U+202E,
// U+2066 to U+2069, U+200E, U+200F and U+061C, which reorder what a terminal shows around
// them); a byte that starts no valid UTF-8 sequence, never turned into another character.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vantrel::cli {

// What the terminal shows as itself: UTF-8 when the locale's codeset is UTF-8, else only ASCII.
enum class Jeu { Ascii, Utf8 };

// Decided once at start, from the locale (vantrel-cli's main); Ascii until then.
void ChoisirJeu(Jeu jeu);
Jeu JeuChoisi();

struct Piece {
    enum Genre {
        Imprimable, // 0x20 to 0x7E: one byte
        Caractere,  // a valid UTF-8 sequence, U+00A0 and above, not a control
        Controle,   // C0, DEL, C1 or a bidirectional control, as ASCII or valid UTF-8
        Octet,      // a byte that starts no valid UTF-8 sequence
    };
    Genre genre = Octet;
    uint32_t point = 0; // the code point; for Octet, the byte
    std::size_t octets = 1;
};

// The piece that starts at byte i (i < texte.size()).
Piece PieceSuivante(std::string_view texte, std::size_t i);

// For a line or a CSV field: printable ASCII as it is, the backslash doubled so that an escape is
// always ours; a character as itself when the terminal shows UTF-8; every other byte (controls,
// bytes that are not UTF-8, and on a terminal that is not UTF-8 every byte past ASCII) as \xNN,
// upper-case digits, so that the bytes can be told back from the text. With `guillemets`, for a
// text shown between double quotes, the double quote is written \". The one-argument forms
// take the terminal's codeset (JeuChoisi).
std::string TexteImprimable(std::string_view octets, bool guillemets, Jeu jeu);
std::string TexteImprimable(std::string_view octets, bool guillemets);

// What the user typed, quoted in a message: TexteImprimable between « and ».
std::string Citer(std::string_view octets);

// A line of ours that may quote text from elsewhere that nothing escaped before (a core
// message quoting a field, a system's reason): controls but the line feed, and bytes that are
// not UTF-8, as \xNN; the rest as it is, so that our own French passes and text that
// TexteImprimable escaped is not escaped again.
std::string LigneSure(std::string_view lignes);

// The end of a piece of a stream that LigneSure can take now: all of it, but for the last bytes
// when they begin a UTF-8 sequence the next piece may complete.
std::size_t FinEntiere(std::string_view texte);

} // namespace vantrel::cli
