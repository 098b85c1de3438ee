/*
 * Writes JSON by appending text to strings, with no tree in between. Escaping is done in one
 * place, AjouterChaineJson, and floating-point numbers are formatted in one place, reel. ObjetJson
 * builds an object of free content member by member, while AjouterLigneJson writes its fixed
 * members straight into the caller's buffer, so that one buffer can serve many lines. The date and
 * time of the last second written are kept per thread between calls.
 */
#include "cli/protocole/Json.h"

#include "modbus/text/Texte.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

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
    // The bound is tested first, so a sequence cut off by the end of the text fails without a read
    // past it.
    const auto suite
        = [&](size_t k, unsigned char min, unsigned char max) { return k < t.size() && o(k) >= min && o(k) <= max; };
    // C0 and C1 could only start overlong forms of ASCII, hence the start at C2. For C3 A9 the
    // point is 03 << 6 | 29, which is E9.
    if (a >= 0xC2 && a <= 0xDF && suite(i + 1, 0x80, 0xBF)) {
        point = (a & 0x1Fu) << 6 | (o(i + 1) & 0x3Fu);
        return 2;
    }
    if (a >= 0xE0 && a <= 0xEF) {
        // After E0, a second byte below A0 would be an overlong form; after ED, one above 9F would
        // be a surrogate.
        const unsigned char min = a == 0xE0 ? 0xA0 : 0x80;
        const unsigned char max = a == 0xED ? 0x9F : 0xBF;
        if (suite(i + 1, min, max) && suite(i + 2, 0x80, 0xBF)) {
            point = (a & 0x0Fu) << 12 | (o(i + 1) & 0x3Fu) << 6 | (o(i + 2) & 0x3Fu);
            return 3;
        }
        return 0;
    }
    if (a >= 0xF0 && a <= 0xF4) {
        // After F0, a second byte below 90 would be an overlong form; after F4, one above 8F would
        // go past U+10FFFF.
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
    // Handled before to_chars, which may write a sign or other details for a NaN.
    if (std::isnan(valeur))
        return "nan";
    if (std::isinf(valeur))
        return valeur < 0 ? "-inf" : "inf";
    char texte[64];
    // Without a format or a precision, to_chars gives the shortest text that reads back in the
    // type T, whatever the locale. That is why reel is a template: a float widened to double would
    // get more digits. The buffer is ample for both types.
    const auto fin = std::to_chars(texte, texte + sizeof texte, valeur).ptr;
    return std::string(texte, fin);
}

} // namespace

void AjouterChaineJson(std::string& texte, std::string_view octets)
{
    texte += '"';
    for (size_t i = 0; i < octets.size();) {
        // Printable ASCII but the quote and the backslash goes as it is, a run at a time: most
        // texts are nothing else.
        size_t fin = i;
        while (fin < octets.size()) {
            const auto o = static_cast<unsigned char>(octets[fin]);
            if (o < 0x20 || o >= 0x7F || o == '"' || o == '\\')
                break;
            ++fin;
        }
        texte.append(octets.substr(i, fin - i));
        i = fin;
        if (i >= octets.size())
            break;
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
}

std::string ChaineJson(std::string_view octets)
{
    std::string texte;
    texte.reserve(octets.size() + 2);
    AjouterChaineJson(texte, octets);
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
    // The words for infinities and NaN hold nothing to escape, so plain quotes are enough.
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
    // texte_ starts as the opening brace alone; anything longer already holds a member and needs a
    // comma.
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

void AjouterHeureRfc3339(std::string& texte, std::chrono::system_clock::time_point heure)
{
    using namespace std::chrono;
    // Floored, so that an instant before 1970 still has its microseconds between 0 and 999999.
    const auto us = duration_cast<microseconds>(heure.time_since_epoch());
    // One microsecond before 1970 falls in second -1, which leaves 999999 microseconds.
    const auto s = floor<seconds>(us);
    // Thousands of lines share one second: its date and time are written once.
    thread_local std::optional<seconds> seconde;
    // Each thread has its own cache, so no lock is needed and no thread sees another's date.
    thread_local std::string date;
    // An empty optional differs from any second, so the first call on a thread fills the cache.
    if (seconde != s) {
        const std::time_t secondes = static_cast<std::time_t>(s.count());
        std::tm tm{};
        gmtime_r(&secondes, &tm);
        char texte[64];
        date.assign(texte, std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%S.", &tm));
        seconde = s;
    }
    texte += date;
    const auto micro = static_cast<unsigned>((us - s).count());
    // The digits are filled from the last one back and the untouched ones stay 0, so 123 gives
    // 000123Z. The final zero ends the C string that is appended below.
    char chiffres[8] = {'0', '0', '0', '0', '0', '0', 'Z', 0};
    for (int i = 5, v = static_cast<int>(micro); i >= 0; --i, v /= 10)
        chiffres[i] = static_cast<char>('0' + v % 10);
    texte += chiffres;
}

std::string HeureRfc3339(std::chrono::system_clock::time_point heure)
{
    std::string texte;
    AjouterHeureRfc3339(texte, heure);
    return texte;
}

void AjouterLigneJson(std::string& texte, const ResultatJson& r)
{
    // The members' names are ours: written as they are; every value is escaped.
    const auto chaineOuNul = [&](const std::optional<std::string>& valeur) {
        if (valeur)
            AjouterChaineJson(texte, *valeur);
        else
            texte += "null";
    };
    // The time's opening quote is in this literal and its closing quote in the next, since
    // AjouterHeureRfc3339 adds none.
    texte += R"({"time":")";
    AjouterHeureRfc3339(texte, r.heure);
    texte += R"(","link":)";
    AjouterChaineJson(texte, r.lien);
    texte += R"(,"unit":)";
    AjouterChaineJson(texte, r.unite);
    texte += R"(,"transaction":)";
    chaineOuNul(r.transaction);
    texte += R"(,"function":)";
    texte += std::to_string(r.fonction);
    texte += R"(,"request":)";
    AjouterChaineJson(texte, r.requete);
    texte += R"(,"address":)";
    chaineOuNul(r.adresse);
    texte += R"(,"values":)";
    // The values go in without escaping: they must already be valid JSON, or the whole line is
    // not.
    texte += r.valeurs.empty() ? std::string_view("null") : std::string_view(r.valeurs);
    texte += R"(,"latency_us":)";
    texte += r.latenceUs ? NombreJson(*r.latenceUs) : std::string("null");
    texte += R"(,"error":)";
    chaineOuNul(r.erreur);
    texte += '}';
}

std::string LigneJson(const ResultatJson& r)
{
    std::string texte;
    AjouterLigneJson(texte, r);
    return texte;
}

} // namespace vantrel::cli
