#include "cli/protocole/Json.h"

#include "modbus/text/Texte.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace vantrel::cli {

namespace {

void echapper(std::string& texte, unsigned valeur)
{
    texte += "\\u00";
    AppendHexByte(texte, static_cast<uint8_t>(valeur));
}

// Bytes of the UTF-8 sequence that starts at `i`, with its code point, or 0 when none does
// (RFC 3629: no overlong form, no surrogate, nothing past U+10FFFF).
size_t sequenceUtf8(std::string_view t, size_t i, uint32_t& point)
{
    const auto o = [&](size_t k) { return static_cast<unsigned char>(t[k]); };
    const unsigned char a = o(i);
    const auto suite
        = [&](size_t k, unsigned char min, unsigned char max) { return k < t.size() && o(k) >= min && o(k) <= max; };
    if (a >= 0xC2 && a <= 0xDF && suite(i + 1, 0x80, 0xBF)) {
        point = (a & 0x1Fu) << 6 | (o(i + 1) & 0x3Fu);
        return 2;
    }
    if (a >= 0xE0 && a <= 0xEF) {
        const unsigned char min = a == 0xE0 ? 0xA0 : 0x80;
        const unsigned char max = a == 0xED ? 0x9F : 0xBF;
        if (suite(i + 1, min, max) && suite(i + 2, 0x80, 0xBF)) {
            point = (a & 0x0Fu) << 12 | (o(i + 1) & 0x3Fu) << 6 | (o(i + 2) & 0x3Fu);
            return 3;
        }
        return 0;
    }
    if (a >= 0xF0 && a <= 0xF4) {
        const unsigned char min = a == 0xF0 ? 0x90 : 0x80;
        const unsigned char max = a == 0xF4 ? 0x8F : 0xBF;
        if (suite(i + 1, min, max) && suite(i + 2, 0x80, 0xBF) && suite(i + 3, 0x80, 0xBF)) {
            point = (a & 0x07u) << 18 | (o(i + 1) & 0x3Fu) << 12 | (o(i + 2) & 0x3Fu) << 6 | (o(i + 3) & 0x3Fu);
            return 4;
        }
    }
    return 0;
}

template <class T> std::string reel(T valeur)
{
    if (std::isnan(valeur))
        return "nan";
    if (std::isinf(valeur))
        return valeur < 0 ? "-inf" : "inf";
    char texte[64];
    const auto fin = std::to_chars(texte, texte + sizeof texte, valeur).ptr;
    return std::string(texte, fin);
}

} // namespace

std::string ChaineJson(std::string_view octets)
{
    std::string texte = "\"";
    texte.reserve(octets.size() + 2);
    for (size_t i = 0; i < octets.size();) {
        const auto octet = static_cast<unsigned char>(octets[i]);
        if (octet == '"' || octet == '\\') {
            texte += '\\';
            texte += static_cast<char>(octet);
            ++i;
        } else if (octet < 0x20 || octet == 0x7F) {
            echapper(texte, octet);
            ++i;
        } else if (octet < 0x80) {
            texte += static_cast<char>(octet);
            ++i;
        } else {
            uint32_t point = 0;
            const size_t n = sequenceUtf8(octets, i, point);
            if (n == 0) {
                echapper(texte, octet);
                ++i;
            } else if (point <= 0x9F) {
                // A C1 control: a terminal may act on it.
                echapper(texte, point);
                i += n;
            } else {
                texte.append(octets.substr(i, n));
                i += n;
            }
        }
    }
    texte += '"';
    return texte;
}

std::string TexteReel(float valeur)
{
    return reel(valeur);
}

std::string TexteReel(double valeur)
{
    return reel(valeur);
}

std::string NombreJson(float valeur)
{
    return std::isfinite(valeur) ? reel(valeur) : '"' + reel(valeur) + '"';
}

std::string NombreJson(double valeur)
{
    return std::isfinite(valeur) ? reel(valeur) : '"' + reel(valeur) + '"';
}

std::string NombreJson(int64_t valeur)
{
    return std::to_string(valeur);
}

std::string NombreJson(uint64_t valeur)
{
    return std::to_string(valeur);
}

ObjetJson& ObjetJson::Membre(std::string_view nom, std::string_view valeurJson)
{
    if (texte_.size() > 1)
        texte_ += ',';
    texte_ += ChaineJson(nom);
    texte_ += ':';
    texte_ += valeurJson;
    return *this;
}

ObjetJson& ObjetJson::Chaine(std::string_view nom, std::string_view valeur)
{
    return Membre(nom, ChaineJson(valeur));
}

ObjetJson& ObjetJson::ChaineOuNul(std::string_view nom, const std::optional<std::string>& valeur)
{
    return valeur ? Chaine(nom, std::string_view(*valeur)) : Membre(nom, "null");
}

ObjetJson& ObjetJson::NombreOuNul(std::string_view nom, std::optional<uint64_t> valeur)
{
    return valeur ? Membre(nom, NombreJson(*valeur)) : Membre(nom, "null");
}

std::string HeureRfc3339(std::chrono::system_clock::time_point heure)
{
    using namespace std::chrono;
    // Floored, so that an instant before 1970 still has its microseconds between 0 and 999999.
    const auto us = duration_cast<microseconds>(heure.time_since_epoch());
    const auto s = floor<seconds>(us);
    const std::time_t secondes = static_cast<std::time_t>(s.count());
    std::tm tm{};
    gmtime_r(&secondes, &tm);
    char texte[64];
    const size_t n = std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(texte + n, sizeof texte - n, ".%06lldZ", static_cast<long long>((us - s).count()));
    return texte;
}

std::string LigneJson(const ResultatJson& r)
{
    ObjetJson objet;
    objet.Chaine("time", HeureRfc3339(r.heure))
        .Chaine("link", r.lien)
        .Chaine("unit", r.unite)
        .ChaineOuNul("transaction", r.transaction)
        .Membre("function", std::to_string(r.fonction))
        .Chaine("request", r.requete)
        .ChaineOuNul("address", r.adresse)
        .Membre("values", r.valeurs.empty() ? std::string_view("null") : std::string_view(r.valeurs))
        .NombreOuNul("latency_us", r.latenceUs)
        .ChaineOuNul("error", r.erreur);
    return objet.Texte();
}

} // namespace vantrel::cli
