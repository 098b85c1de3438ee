/*
 * Parses a JSON text into a tree of ValeurJson, or gives one French message with the line and
 * column where reading stopped. It is a recursive descent over a single cursor, i_: valeur picks a
 * reader from the first character, and objet and tableau call it back for what they hold. A reader
 * returns false once echec has noted an error, and its callers return at once, so the cursor still
 * marks the fault. Numbers stay as text until Entier converts them, and strings come out as bytes
 * with their escapes resolved.
 */
#include "cli/audit/LectureJson.h"

#include "cli/protocole/Echappement.h"
#include "modbus/text/Texte.h"

#include <charconv>

namespace vantrel::cli::audit {

namespace {

// Deeper than any document of ours: a file of brackets must not exhaust the stack.
constexpr int kProfondeurMax = 64;

// Appends a code point as one to four UTF-8 bytes: U+00E9 gives C3 A9, U+1F600 gives F0 9F 98 80.
// It does not check for surrogates; echappementU sorts them out before calling, and the largest
// pair it can join is U+10FFFF, which fits in four bytes.
void ajouterUtf8(std::string& s, uint32_t point)
{
    if (point < 0x80) {
        s += static_cast<char>(point);
    } else if (point < 0x800) {
        s += static_cast<char>(0xC0 | (point >> 6));
        s += static_cast<char>(0x80 | (point & 0x3F));
    } else if (point < 0x10000) {
        s += static_cast<char>(0xE0 | (point >> 12));
        s += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (point & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (point >> 18));
        s += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (point & 0x3F));
    }
}

// Serves for one document: the cursor and the error are never reset. It holds only a view, so the
// text must outlive the parsing, but the tree keeps its own copies.
class Analyseur {
public:
    explicit Analyseur(std::string_view texte)
        : t_(texte)
    {
    }

    // Exactly one value is accepted, with blanks around it. An empty or blank text fails in valeur
    // as a document that stops too early.
    std::variant<ValeurJson, std::string> Document()
    {
        ValeurJson v;
        blancs();
        if (!valeur(v, 0))
            return erreur_;
        blancs();
        if (i_ < t_.size() && erreur_.empty())
            echec("rien n'est attendu après le document");
        if (!erreur_.empty())
            return erreur_;
        return v;
    }

private:
    bool echec(std::string_view pourquoi)
    {
        // The first error wins, so a later call cannot replace a precise message with a vaguer
        // one.
        if (!erreur_.empty())
            return false;
        std::size_t ligne = 1, colonne = 1;
        // The position is worked out only on failure, by rereading the text up to the cursor.
        // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted, so an « é »
        // takes one column, not two. Both numbers start at 1.
        for (std::size_t k = 0; k < i_ && k < t_.size(); ++k) {
            if (t_[k] == '\n') {
                ++ligne;
                colonne = 1;
            } else if ((static_cast<unsigned char>(t_[k]) & 0xC0) != 0x80) {
                ++colonne;
            }
        }
        erreur_ = "ligne " + std::to_string(ligne) + ", colonne " + std::to_string(colonne) + " : ";
        erreur_ += pourquoi;
        return false;
    }

    void blancs()
    {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r'))
            ++i_;
    }

    bool mot(std::string_view m)
    {
        // The cursor moves only on a full match, so a misspelt word is reported at its first
        // letter. What follows is the caller's to refuse: in « truex » the x is left over.
        if (t_.substr(i_, m.size()) != m)
            return echec("valeur JSON attendue");
        i_ += m.size();
        return true;
    }

    // Expects blanks already skipped and v freshly made, since the readers add to it without
    // clearing it. The depth is that of the enclosing container, 0 for the document itself.
    bool valeur(ValeurJson& v, int profondeur)
    {
        if (i_ >= t_.size())
            return echec("le document s'arrête avant sa fin");
        switch (t_[i_]) {
        case '{':
            return objet(v, profondeur + 1);
        case '[':
            return tableau(v, profondeur + 1);
        case '"':
            v.genre = ValeurJson::Genre::Chaine;
            return chaine(v.texte);
        case 't':
            v.genre = ValeurJson::Genre::Booleen;
            v.booleen = true;
            return mot("true");
        case 'f':
            // booleen is not written here: v is new and keeps its initial value.
            v.genre = ValeurJson::Genre::Booleen;
            return mot("false");
        case 'n':
            v.genre = ValeurJson::Genre::Nul;
            return mot("null");
        // Anything else is tried as a number, so a stray character gets its « valeur JSON attendue
        // » from there.
        default:
            return nombre(v);
        }
    }

    bool objet(ValeurJson& v, int profondeur)
    {
        // Checked before going any deeper: 64 nested containers pass, the 65th is refused.
        if (profondeur > kProfondeurMax)
            return echec("trop d'imbrications");
        v.genre = ValeurJson::Genre::Objet;
        ++i_;
        blancs();
        // The empty object is settled before the loop, which demands a name on each turn. That is
        // also why a comma just before the closing brace is refused.
        if (i_ < t_.size() && t_[i_] == '}') {
            ++i_;
            return true;
        }
        for (;;) {
            blancs();
            if (i_ >= t_.size() || t_[i_] != '"')
                return echec("nom de membre attendu");
            std::string nom;
            if (!chaine(nom))
                return false;
            blancs();
            if (i_ >= t_.size() || t_[i_] != ':')
                return echec("« : » attendu");
            ++i_;
            blancs();
            ValeurJson membre;
            if (!valeur(membre, profondeur))
                return false;
            // noms and elements grow together, so that index k is the same member in both; Membre
            // relies on it. A repeated name is kept twice.
            v.noms.push_back(std::move(nom));
            v.elements.push_back(std::move(membre));
            blancs();
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < t_.size() && t_[i_] == '}') {
                ++i_;
                return true;
            }
            return echec("« , » ou « } » attendu");
        }
    }

    bool tableau(ValeurJson& v, int profondeur)
    {
        if (profondeur > kProfondeurMax)
            return echec("trop d'imbrications");
        v.genre = ValeurJson::Genre::Tableau;
        ++i_;
        blancs();
        // As for objects, only an empty array may close here. After a comma, a « ] » reaches
        // valeur and fails as a missing value.
        if (i_ < t_.size() && t_[i_] == ']') {
            ++i_;
            return true;
        }
        for (;;) {
            blancs();
            ValeurJson element;
            if (!valeur(element, profondeur))
                return false;
            v.elements.push_back(std::move(element));
            blancs();
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            if (i_ < t_.size() && t_[i_] == ']') {
                ++i_;
                return true;
            }
            return echec("« , » ou « ] » attendu");
        }
    }

    // Checks the JSON grammar and keeps the digits as written, so no precision is lost and no size
    // is refused at this stage.
    bool nombre(ValeurJson& v)
    {
        const std::size_t debut = i_;
        const auto chiffres = [&] {
            const std::size_t d = i_;
            while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9')
                ++i_;
            return i_ > d;
        };
        if (i_ < t_.size() && t_[i_] == '-')
            ++i_;
        // A leading 0 stands alone: for « 012 » the number ends after the 0, and the caller then
        // stumbles on the 1.
        if (i_ < t_.size() && t_[i_] == '0')
            ++i_;
        else if (!chiffres())
            return echec("valeur JSON attendue");
        if (i_ < t_.size() && t_[i_] == '.') {
            ++i_;
            if (!chiffres())
                return echec("chiffre attendu après le point");
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-'))
                ++i_;
            if (!chiffres())
                return echec("chiffre attendu dans l'exposant");
        }
        v.genre = ValeurJson::Genre::Nombre;
        v.texte = std::string(t_.substr(debut, i_ - debut));
        return true;
    }

    // Four hex digits after \u.
    bool quatreChiffres(uint32_t& point)
    {
        // The cursor must be just past the u. It stops on the first character that is not a hex
        // digit, or at the end of the text, and the error points there.
        point = 0;
        for (int k = 0; k < 4; ++k, ++i_) {
            const int c = i_ < t_.size() ? ValeurChiffreHexa(t_[i_]) : -1;
            if (c < 0)
                return echec("quatre chiffres hexadécimaux attendus après \\u");
            point = point * 16 + static_cast<uint32_t>(c);
        }
        return true;
    }

    // Called with the cursor on the opening quote, and leaves it past the closing one. It serves
    // both member names and string values.
    bool chaine(std::string& s)
    {
        ++i_;
        for (;;) {
            if (i_ >= t_.size())
                return echec("la chaîne n'est pas fermée");
            const auto o = static_cast<unsigned char>(t_[i_]);
            if (o == '"') {
                ++i_;
                return true;
            }
            if (o < 0x20)
                return echec("caractère de contrôle dans une chaîne");
            if (o != '\\') {
                const Piece p = PieceSuivante(t_, i_);
                if (p.genre == Piece::Octet)
                    return echec("octet 0x" + EntierEnHexa(o, 2) + " qui n'est pas de l'UTF-8");
                s.append(t_.substr(i_, p.octets));
                i_ += p.octets;
                continue;
            }
            ++i_;
            if (i_ >= t_.size())
                return echec("la chaîne n'est pas fermée");
            const char e = t_[i_++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                s += e;
                break;
            case 'b':
                s += '\b';
                break;
            case 'f':
                s += '\f';
                break;
            case 'n':
                s += '\n';
                break;
            case 'r':
                s += '\r';
                break;
            case 't':
                s += '\t';
                break;
            case 'u':
                if (!echappementU(s))
                    return false;
                break;
            default:
                // Steps back so that the error's column is that of the unknown letter, not of the
                // character after it.
                --i_;
                return echec("échappement inconnu dans une chaîne");
            }
        }
    }

    bool echappementU(std::string& s)
    {
        uint32_t point = 0;
        if (!quatreChiffres(point))
            return false;
        if (point >= 0xD800 && point <= 0xDBFF) {
            uint32_t bas = 0;
            if (t_.substr(i_, 2) == "\\u") {
                const std::size_t avant = i_;
                i_ += 2;
                if (!quatreChiffres(bas))
                    return false;
                if (bas >= 0xDC00 && bas <= 0xDFFF) {
                    ajouterUtf8(s, 0x10000 + ((point - 0xD800) << 10) + (bas - 0xDC00));
                    return true;
                }
                // The second escape was valid hex but no second half; going back puts the error
                // right after the lone first one.
                i_ = avant;
            }
            return echec("demi-code U+" + EntierEnHexa(point, 4) + " sans sa seconde moitié");
        }
        if (point >= 0xDC80 && point <= 0xDCFF) {
            // A byte that was not UTF-8, as the writer keeps it.
            s += static_cast<char>(point - 0xDC00);
            return true;
        }
        if (point >= 0xDC00 && point <= 0xDFFF)
            return echec("demi-code U+" + EntierEnHexa(point, 4) + " sans sa première moitié");
        ajouterUtf8(s, point);
        return true;
    }

    std::string_view t_;
    std::size_t i_ = 0;
    std::string erreur_;
};

} // namespace

const ValeurJson* ValeurJson::Membre(std::string_view nom) const
{
    if (genre != Genre::Objet)
        return nullptr;
    // With a repeated name the first one is returned. The pointer is into this value's own
    // elements, so it holds only while they are neither changed nor destroyed.
    for (std::size_t k = 0; k < noms.size(); ++k) {
        if (noms[k] == nom)
            return &elements[k];
    }
    return nullptr;
}

std::optional<int64_t> ValeurJson::Entier() const
{
    // The kind is checked first because strings use texte too: "12" in quotes is no integer. A
    // point or an exponent is refused even when the value is whole, as in 1.0 or 1e3.
    if (genre != Genre::Nombre || texte.find_first_of(".eE") != std::string::npos)
        return std::nullopt;
    int64_t n = 0;
    const auto [fin, ec] = std::from_chars(texte.data(), texte.data() + texte.size(), n);
    // A number too large for 64 bits, such as 9223372036854775808, gives nothing rather than a
    // clipped value.
    if (ec != std::errc() || fin != texte.data() + texte.size())
        return std::nullopt;
    return n;
}

std::variant<ValeurJson, std::string> AnalyserJson(std::string_view texte)
{
    return Analyseur(texte).Document();
}

} // namespace vantrel::cli::audit
