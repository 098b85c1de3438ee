#pragma once
// Text a device may send, and how vantrel-cli must show it on a terminal that shows UTF-8 and on
// one that does not, written out by hand: for the escaping's own tests and for the program's; and
// how the JSON of it is read back.
#include "tests/support/Processus.h"

#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test {

struct CasTexte {
    const char* nom;
    std::string octets;
    std::string ligneUtf8;  // in a line or a CSV field, on a UTF-8 terminal
    std::string ligneAscii; // on any other
    std::string jsonUtf8;   // the JSON string, quotes included
    std::string jsonAscii;
};

inline const std::vector<CasTexte>& casTextes()
{
    static const std::vector<CasTexte> cas{
        {"ASCII", "Vantrel 3", "Vantrel 3", "Vantrel 3", R"("Vantrel 3")", R"("Vantrel 3")"},
        {"valid UTF-8", "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80",
            "d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80", R"(d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80)",
            "\"d\xC3\xA9j\xC3\xA0 \xE2\x82\xAC \xF0\x9F\x98\x80\"", R"("d\u00E9j\u00E0 \u20AC \uD83D\uDE00")"},
        {"right-to-left override",
            "abc\xE2\x80\xAE"
            "fed",
            R"(abc\xE2\x80\xAEfed)", R"(abc\xE2\x80\xAEfed)", R"("abc\u202Efed")", R"("abc\u202Efed")"},
        {"every other bidirectional control",
            "\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9"
            "\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C",
            R"(\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9)"
            R"(\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C)",
            R"(\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9)"
            R"(\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C)",
            R"("\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C")",
            R"("\u202A\u202B\u202C\u202D\u2066\u2067\u2068\u2069\u200E\u200F\u061C")"},
        {"C0 controls and DEL", std::string("\x1B[2J\x07\x00\n\r\t\x7F", 10), R"(\x1B[2J\x07\x00\x0A\x0D\x09\x7F)",
            R"(\x1B[2J\x07\x00\x0A\x0D\x09\x7F)", R"("\u001B[2J\u0007\u0000\u000A\u000D\u0009\u007F")",
            R"("\u001B[2J\u0007\u0000\u000A\u000D\u0009\u007F")"},
        // CSI, NEL, then the first character past them, which shows.
        {"C1 controls",
            "\xC2\x9B"
            "31m\xC2\x85\xC2\xA0",
            "\\xC2\\x9B31m\\xC2\\x85\xC2\xA0", R"(\xC2\x9B31m\xC2\x85\xC2\xA0)", "\"\\u009B31m\\u0085\xC2\xA0\"",
            R"("\u009B31m\u0085\u00A0")"},
        // A Latin-1 text, stray bytes, an overlong form, a surrogate, past U+10FFFF, cut short.
        {"invalid UTF-8", "caf\xE9 \xFF\x80 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82",
            R"(caf\xE9 \xFF\x80 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82)",
            R"(caf\xE9 \xFF\x80 \xC0\xAF \xED\xA0\x80 \xF4\x90\x80\x80 \xE2\x82)",
            R"("caf\uDCE9 \uDCFF\uDC80 \uDCC0\uDCAF \uDCED\uDCA0\uDC80 \uDCF4\uDC90\uDC80\uDC80 \uDCE2\uDC82")",
            R"("caf\uDCE9 \uDCFF\uDC80 \uDCC0\uDCAF \uDCED\uDCA0\uDC80 \uDCF4\uDC90\uDC80\uDC80 \uDCE2\uDC82")"},
        // A device's backslash is doubled: \x41 in the text is the device's, not ours.
        {"backslash", R"(a\x41\)", R"(a\\x41\\)", R"(a\\x41\\)", R"("a\\x41\\")", R"("a\\x41\\")"},
    };
    return cas;
}

// Each line "HEX JSON" of a file: the bytes a text must give back, then a JSON text holding it,
// which a jq filter and the Python expression of v select. Python's json must give the bytes back
// through surrogateescape, the line holding no raw control; jq must read the same characters,
// U+FFFD for each byte that is not UTF-8, never another character in its place. Prints "ok" per
// line, or stops on what went wrong.
inline const char* const LecteurTextes = R"py(
import json, subprocess, sys
lignes = open(sys.argv[1], encoding="utf-8").read().splitlines()
filtre = sys.argv[3] + " | explode | map(tostring) | join(\",\")"
jq = subprocess.run([sys.argv[2], "-r", filtre], input="\n".join(l.split(" ", 1)[1] for l in lignes),
                    capture_output=True, text=True, check=True)
bidi = set(range(0x202A, 0x202F)) | set(range(0x2066, 0x206A)) | {0x200E, 0x200F, 0x061C}
for ligne, points in zip(lignes, jq.stdout.splitlines()):
    octets, document = ligne.split(" ", 1)
    attendu = bytes.fromhex(octets)
    assert all((0x20 <= ord(c) < 0x7F or ord(c) >= 0xA0) and ord(c) not in bidi for c in document), repr(document)
    texte = eval(sys.argv[4], {"v": json.loads(document)})
    assert texte.encode("utf-8", "surrogateescape") == attendu, (texte, attendu)
    voulus = [0xFFFD if 0xDC80 <= ord(c) <= 0xDCFF else ord(c) for c in attendu.decode("utf-8", "surrogateescape")]
    assert [int(p) for p in points.split(",") if p] == voulus, (points, voulus)
    print("ok")
)py";

inline std::string hexa(const std::string& octets)
{
    static const char chiffres[] = "0123456789abcdef";
    std::string texte;
    for (const unsigned char o : octets) {
        texte += chiffres[o >> 4];
        texte += chiffres[o & 15];
    }
    return texte;
}

// LecteurTextes over these (bytes, JSON text) pairs, by Python and jq at these paths: "ok" per pair.
inline Execution lireTextes(const std::vector<std::pair<std::string, std::string>>& textes, const std::string& python,
    const std::string& jq, const std::string& filtre = ".", const std::string& expression = "v")
{
    const DossierTemporaire dossier("vantrel-textes");
    const std::string fichier = dossier.fichier("textes");
    {
        std::ofstream sortie(fichier, std::ios::binary);
        for (const auto& [octets, json] : textes)
            sortie << hexa(octets) << ' ' << json << '\n';
    }
    return executer({python, "-c", LecteurTextes, fichier, jq, filtre, expression});
}

} // namespace vantrel::test
