/*
 * Writes JSON text by appending to strings, from single values up to the whole line of a result.
 * AjouterLigneJson lays out the line's members itself and sends its text through
 * AjouterChaineJson, which cuts bytes into pieces and escapes those that cannot stand as they are.
 * ObjetJson builds smaller objects whose text can serve as a member's value. The functions that
 * return a string wrap the appending ones or share their helpers. The only state kept between
 * calls is the date of the last second written, one per thread.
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

// \uXXXX, upper-case digits.
void echapper(std::string& texte, uint32_t valeur)
{
    // High byte, then low byte: the value must fit in 16 bits, as anything above is dropped.
    // echapperCaractere sees to that for characters.
    texte += "\\u";
    AjouterOctetHexa(texte, static_cast<uint8_t>(valeur >> 8));
    AjouterOctetHexa(texte, static_cast<uint8_t>(valeur));
}

// Past the 16 bits of \uXXXX, a character is a pair of surrogates.
void echapperCaractere(std::string& texte, uint32_t point)
{
    if (point < 0x10000) {
        echapper(texte, point);
        return;
    }
    // The 20 bits left are split in two tens. U+1F600 leaves 0xF600: its high part 0x3D gives
    // D83D, its low part 0x200 gives DE00.
    point -= 0x10000;
    echapper(texte, 0xD800 + (point >> 10));
    echapper(texte, 0xDC00 + (point & 0x3FF));
}

// 2^53: past it, a reader that holds numbers as doubles (jq 1.6, JavaScript) loses digits.
constexpr uint64_t kEntierExact = uint64_t{1} << 53;

template <class T> std::string reel(T valeur)
{
    // Handled first so that both words are the same for float and double, and so that NombreJson
    // only has to add quotes around them.
    if (std::isnan(valeur))
        return "nan";
    if (std::isinf(valeur))
        return valeur < 0 ? "-inf" : "inf";
    char texte[64];
    // Without a format or a precision, to_chars writes the shortest text that reads back to the
    // same T. That is why the type is kept: a float widened to double would come out with more
    // digits. 64 characters are more than either type needs.
    const auto fin = std::to_chars(texte, texte + sizeof texte, valeur).ptr;
    return std::string(texte, fin);
}

} // namespace

void AjouterChaineJson(std::string& texte, std::string_view octets, Jeu jeu)
{
    texte += '"';
    // No step here: the run moves i to its end, then the piece that stopped the run moves it past
    // itself.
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
        const Piece p = PieceSuivante(octets, i);
        switch (p.genre) {
        case Piece::Imprimable:
            // The run above has taken the other printable ASCII, so only a quote or a backslash
            // comes here, and one backslash before it is enough.
            texte += '\\';
            texte += static_cast<char>(p.point);
            break;
        case Piece::Caractere:
            if (jeu == Jeu::Utf8)
                texte.append(octets.substr(i, p.octets));
            else
                echapperCaractere(texte, p.point);
            break;
        case Piece::Controle:
            echapper(texte, p.point);
            break;
        case Piece::Octet:
            // A lone low surrogate, U+DC80 to U+DCFF, as Python's surrogateescape reads a byte
            // that is not UTF-8: never a character, and the byte can be had back.
            echapper(texte, 0xDC00 + p.point);
            break;
        }
        i += p.octets;
    }
    texte += '"';
}

void AjouterChaineJson(std::string& texte, std::string_view octets)
{
    AjouterChaineJson(texte, octets, JeuChoisi());
}

std::string ChaineJson(std::string_view octets, Jeu jeu)
{
    std::string texte;
    // Room for the quotes and for a text with nothing to escape; escapes make the string grow.
    texte.reserve(octets.size() + 2);
    AjouterChaineJson(texte, octets, jeu);
    return texte;
}

std::string ChaineJson(std::string_view octets)
{
    return ChaineJson(octets, JeuChoisi());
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
    // The magnitude is taken in unsigned arithmetic, since negating the smallest int64_t would
    // overflow; here it gives 2^63.
    const uint64_t grandeur = valeur < 0 ? 0 - static_cast<uint64_t>(valeur) : static_cast<uint64_t>(valeur);
    // 2^53 itself, 9007199254740992, is still a number; 9007199254740993 becomes a string.
    return grandeur > kEntierExact ? '"' + std::to_string(valeur) + '"' : std::to_string(valeur);
}

std::string NombreJson(uint64_t valeur)
{
    return valeur > kEntierExact ? '"' + std::to_string(valeur) + '"' : std::to_string(valeur);
}

ObjetJson& ObjetJson::Membre(std::string_view nom, std::string_view valeurJson)
{
    // The text starts as a lone brace, so more than one character means that a member is already
    // there and a comma is due.
    if (texte_.size() > 1)
        texte_ += ',';
    texte_ += ChaineJson(nom);
    texte_ += ':';
    // Inserted as it is: the caller must give valid JSON, or use Chaine for plain text.
    texte_ += valeurJson;
    return *this;
}

ObjetJson& ObjetJson::Chaine(std::string_view nom, std::string_view valeur)
{
    return Membre(nom, ChaineJson(valeur));
}

ObjetJson& ObjetJson::ChaineOuNul(std::string_view nom, const std::optional<std::string>& valeur)
{
    // Only an absent value gives null; an empty string that is present is written as "".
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
    // One microsecond before 1970 gives second -1 and, below, 999999 microseconds; rounding toward
    // zero would give a negative remainder.
    const auto s = floor<seconds>(us);
    // Thousands of lines share one second: its date and time are written once.
    thread_local std::optional<seconds> seconde;
    thread_local std::string date;
    // An empty optional differs from any second, so the first call on each thread fills the date
    // too.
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
    // The digits are set from the right and the zeros in front stay: 123 gives "000123Z". The
    // final 0 ends the text, which is appended as a C string.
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

std::string_view MotIssue(Issue issue)
{
    switch (issue) {
    case Issue::Lecture:
        return "read";
    case Issue::Ecriture:
        return "written";
    case Issue::EchoDifferent:
        return "echo_mismatch";
    case Issue::Exception:
        return "exception";
    case Issue::ErreurCrc:
        return "crc_error";
    case Issue::ErreurLongueur:
        return "length_error";
    case Issue::CodeCommandeInconnu:
        return "unexpected_function";
    case Issue::CodeErreurInconnu:
        return "unexpected_exception";
    case Issue::Timeout:
        return "timeout";
    case Issue::Remplacee:
        return "superseded";
    case Issue::MalFormee:
        return "malformed";
    case Issue::EchoLocalAbsent:
        return "local_echo_missing";
    case Issue::EchoLocalDifferent:
        return "local_echo_mismatch";
    case Issue::Interrompue:
        return "interrupted";
    case Issue::UniteEtrangere:
        return "wrong_unit";
    case Issue::Perdue:
        return "lost";
    case Issue::ErreurLrc:
        return "lrc_error";
    case Issue::SansReponseAttendue:
        return "no_answer_expected";
    }
    // Reached only by a value that none of the cases names.
    return "unknown";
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
    texte += R"({"time":")";
    // The quotes around the time are in the literals before and after, as its digits and letters
    // need no escaping.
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
    // Already JSON text, so neither quoted nor escaped; an empty one would leave the member
    // without a value and break the line, hence null.
    texte += r.valeurs.empty() ? std::string_view("null") : std::string_view(r.valeurs);
    texte += R"(,"latency_us":)";
    texte += r.latenceUs ? NombreJson(*r.latenceUs) : std::string("null");
    texte += R"(,"outcome":")";
    // Written raw between quotes, so it must be a word that needs no escaping, as those of
    // MotIssue are.
    texte += r.issue;
    texte += R"(","exception":)";
    texte += r.exception ? std::to_string(*r.exception) : std::string("null");
    texte += R"(,"error":)";
    chaineOuNul(r.erreur);
    // Unlike the other optional members, which are written as null, this one is left out
    // altogether when absent.
    if (r.pdu) {
        texte += R"(,"pdu":)";
        AjouterChaineJson(texte, *r.pdu);
    }
    texte += '}';
}

std::string LigneJson(const ResultatJson& r)
{
    std::string texte;
    AjouterLigneJson(texte, r);
    return texte;
}

} // namespace vantrel::cli
