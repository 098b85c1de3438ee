/*
 * Reads a CSV register map, plans the reads it needs and converts values both ways between
 * registers and text. LireCarte takes records from LecteurCsv, matches the header to the known
 * columns, hands each line to LecteurEntree and gathers the faults in one Erreurs, so the caller
 * gets a whole map or a list of messages. To read, ChoisirLectures or ToutesLesLectures gives
 * indices into Carte::entrees, GrouperLectures merges them into requests and DecoderLecture turns
 * each answer into values. To write, EncoderEcriture finds the entry and EncodeurEcriture makes
 * the data. Indices hold only for the Carte they came from.
 */
#include "cli/protocole/Carte.h"

#include "cli/protocole/Echappement.h"
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/FonctionsBits.h"
#include "cli/protocole/Json.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <utility>

namespace vantrel::cli {

namespace {

// --- CSV -------------------------------------------------------------------------------------

struct Champ {
    std::string texte;
    // The line the field starts on; it differs from the record's when an earlier quoted field
    // holds a line break.
    int ligne = 0;
};

// One record of the file. champs is never empty: suivant adds a field before it can return one,
// and LecteurEntree::erreur relies on it for back().
struct Enregistrement {
    std::vector<Champ> champs;
    int ligne = 0;
};

bool blanc(char c)
{
    return c == ' ' || c == '\t';
}

// RFC 4180 records, one at a time, with the line each field starts on.
class LecteurCsv {
public:
    explicit LecteurCsv(std::string_view texte)
        : t_(texte)
    {
        // Skips the UTF-8 byte order mark that spreadsheets write; it would otherwise become part
        // of the first column's name, and "nom" would not be recognised.
        if (t_.substr(0, 3) == "\xEF\xBB\xBF")
            i_ = 3;
    }

    // The next record, none at the end of the text or on a fault of the CSV itself (`erreur` then
    // says it, with its line and column).
    std::optional<Enregistrement> suivant(std::string& erreur)
    {
        sauterLignesVides();
        // erreur is left as it was at the end of the text, so the caller must pass it in empty.
        if (i_ >= t_.size())
            return std::nullopt;
        Enregistrement e;
        e.ligne = ligne_;
        for (;;) {
            // Blanks before a field go first, so that a quote after a space still opens a quoted
            // field.
            while (i_ < t_.size() && blanc(t_[i_]))
                ++i_;
            Champ champ;
            champ.ligne = ligne_;
            const int colonne = static_cast<int>(e.champs.size()) + 1;
            if (i_ < t_.size() && t_[i_] == '"') {
                // The message uses the line where the quote opened: by now ligne_ has counted
                // every line break up to the end of the text.
                if (!entreGuillemets(champ.texte)) {
                    erreur = "ligne " + std::to_string(champ.ligne) + ", colonne " + std::to_string(colonne)
                        + " : le guillemet ouvert n'est jamais fermé";
                    return std::nullopt;
                }
                while (i_ < t_.size() && blanc(t_[i_]))
                    ++i_;
                // Only a comma, a line end or the end of the text may follow: "a" , passes, "a"b,
                // is refused rather than guessed.
                if (i_ < t_.size() && t_[i_] != ',' && t_[i_] != '\n' && t_.substr(i_, 2) != "\r\n") {
                    erreur = "ligne " + std::to_string(ligne_) + ", colonne " + std::to_string(colonne)
                        + " : un champ entre guillemets finit à son guillemet fermant, pas avant "
                        + Citer(t_.substr(i_, 1)) + " (un guillemet s'y écrit doublé : \"\")";
                    return std::nullopt;
                }
            } else {
                const size_t debut = i_;
                while (i_ < t_.size() && t_[i_] != ',' && t_[i_] != '\n')
                    ++i_;
                std::string_view brut = t_.substr(debut, i_ - debut);
                // Trailing blanks go, and with them the \r of a Windows line end, which the loop
                // above did not stop at. Quotes inside an unquoted field are kept as plain
                // characters.
                while (!brut.empty() && (blanc(brut.back()) || brut.back() == '\r'))
                    brut.remove_suffix(1);
                champ.texte = std::string(brut);
            }
            e.champs.push_back(std::move(champ));
            // A comma means that another field follows, so a line ending in a comma gives one more
            // field, an empty one.
            if (i_ < t_.size() && t_[i_] == ',') {
                ++i_;
                continue;
            }
            // Only a quoted field leaves its \r here; an unquoted one has already read past it.
            if (i_ < t_.size() && t_[i_] == '\r')
                ++i_;
            if (i_ < t_.size() && t_[i_] == '\n') {
                ++i_;
                ++ligne_;
            }
            return e;
        }
    }

private:
    // Blank lines and comments (# first, after blanks) between records.
    void sauterLignesVides()
    {
        while (i_ < t_.size()) {
            size_t j = i_;
            while (j < t_.size() && (blanc(t_[j]) || t_[j] == '\r'))
                ++j;
            // Returns with i_ still at the start of the line; suivant skips the blanks itself. The
            // skipped lines are counted in ligne_, so messages keep the numbering of the file.
            if (j < t_.size() && t_[j] != '\n' && t_[j] != '#')
                return;
            const size_t fin = t_.find('\n', j);
            i_ = fin == std::string_view::npos ? t_.size() : fin + 1;
            if (fin != std::string_view::npos)
                ++ligne_;
        }
    }

    // From the opening quote to the closing one, a doubled quote read as one; false when the
    // text ends first.
    bool entreGuillemets(std::string& texte)
    {
        ++i_;
        while (i_ < t_.size()) {
            const char c = t_[i_++];
            if (c == '"') {
                // "a""b" is read as a"b: the first quote of a pair adds one quote, and the loop
                // goes on.
                if (i_ < t_.size() && t_[i_] == '"') {
                    texte += '"';
                    ++i_;
                    continue;
                }
                return true;
            }
            // A quoted field may run over several lines; counting them here keeps later messages
            // on the right line.
            if (c == '\n')
                ++ligne_;
            texte += c;
        }
        return false;
    }

    // A view on the caller's text, which must outlive the reader.
    std::string_view t_;
    // The next byte to read; ligne_ is the line it stands on, counted from 1.
    size_t i_ = 0;
    int ligne_ = 1;
};

// --- numbers ---------------------------------------------------------------------------------

struct Nombre {
    double valeur = 0;
    // Digits after the point, less the exponent: 0.1 has 1, 2.5e-3 has 4, 1e3 has 0.
    int decimales = 0;
};

// A decimal number as people write it: a sign, digits with a point, an exponent. Not nan, inf
// nor hex, which from_chars would take.
std::optional<Nombre> lireNombre(std::string_view t)
{
    // The form is checked by hand first, then from_chars converts the same text. For "2.5e-3" the
    // walk finds 1 whole digit, 1 of fraction and exponent -3, which gives 1 + 3 = 4 decimals.
    std::string_view s = t;
    if (!s.empty() && (s[0] == '+' || s[0] == '-'))
        s.remove_prefix(1);
    size_t i = 0;
    size_t entiers = 0, fraction = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9')
        ++i, ++entiers;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9')
            ++i, ++fraction;
    }
    // "5." and ".5" pass; ".", "e5" and a lone sign have no digit and are refused.
    if (entiers + fraction == 0)
        return std::nullopt;
    int exposant = 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        const bool negatif = i < s.size() && s[i] == '-';
        if (i < s.size() && (s[i] == '-' || s[i] == '+'))
            ++i;
        const size_t debut = i;
        // Four exponent digits at most keep exposant within an int; a fifth is left unread, and
        // the test on the end of the text refuses it.
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && i - debut < 4)
            exposant = exposant * 10 + (s[i++] - '0');
        if (i == debut)
            return std::nullopt;
        exposant = negatif ? -exposant : exposant;
    }
    if (i != s.size())
        return std::nullopt;
    // from_chars takes no plus sign.
    const std::string_view chiffres = t[0] == '+' ? t.substr(1) : t;
    Nombre n;
    const auto [fin, erreur] = std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), n.valeur);
    // A number such as 1e999 has the right form but no double, and is refused here.
    if (erreur != std::errc{} || fin != chiffres.data() + chiffres.size() || !std::isfinite(n.valeur))
        return std::nullopt;
    n.decimales = std::max(0, static_cast<int>(fraction) - exposant);
    return n;
}

// Past this many decimals, a fixed text would only show the double's noise.
constexpr int kDecimalesMax = 15;

// A scaled value as the entry shows it.
std::string texteMis(const EntreeCarte& e, double valeur)
{
    // An f32 is shown with the precision of its type, not of the double used to scale it.
    if (e.type == TypeValeur::F32)
        return TexteReel(static_cast<float>(valeur));
    if (e.type == TypeValeur::F64 || !std::isfinite(valeur) || e.decimales > kDecimalesMax)
        return TexteReel(valeur);
    // Fixed, as many decimals as the scale and offset were written with; never the locale's
    // decimal comma.
    char texte[400];
    // The largest double has 309 digits before the point; with a sign, the point and 15 decimals
    // that makes 326 characters, so 400 bytes hold any value that gets here.
    const auto fin = std::to_chars(texte, texte + sizeof texte, valeur, std::chars_format::fixed, e.decimales).ptr;
    std::string t(texte, fin);
    // A small negative value can round to zero: -0.04 with one decimal gives "-0.0", shown as
    // "0.0".
    if (t[0] == '-' && t.find_first_not_of("-0.") == std::string::npos)
        t.erase(0, 1);
    return t;
}

// JSON has no nan nor infinity, so those are written as strings.
std::string jsonMis(const EntreeCarte& e, double valeur)
{
    const std::string t = texteMis(e, valeur);
    return std::isfinite(valeur) ? t : '"' + t + '"';
}

// The range of an integer type: [min, max] as the text typed writes them and as doubles.
struct Limites {
    double min, max; // max exclusive bound for the 64-bit types is handled by `depasse`
    std::string texteMin, texteMax;
};

// Gives nothing for a type that is not an integer, which limites takes as the sign of a float. The
// maxima are also kept as text because a double cannot hold 18446744073709551615: it rounds to
// 2^64.
std::optional<Limites> limitesEntieres(TypeValeur type)
{
    switch (type) {
    case TypeValeur::U16:
        return Limites{0, 65535, "0", "65535"};
    case TypeValeur::I16:
        return Limites{-32768, 32767, "-32768", "32767"};
    case TypeValeur::U32:
        return Limites{0, 4294967295.0, "0", "4294967295"};
    case TypeValeur::I32:
        return Limites{-2147483648.0, 2147483647.0, "-2147483648", "2147483647"};
    case TypeValeur::U64:
        return Limites{0, 18446744073709551615.0, "0", "18446744073709551615"};
    case TypeValeur::I64:
        return Limites{-9223372036854775808.0, 9223372036854775807.0, "-9223372036854775808", "9223372036854775807"};
    default:
        return std::nullopt;
    }
}

// An integral double within the type: 2^64 and 2^63, which the doubles of the maxima round
// to, are past them.
bool dansLimites(TypeValeur type, const Limites& l, double r)
{
    if (type == TypeValeur::U64)
        return r >= 0 && r < 18446744073709551616.0;
    if (type == TypeValeur::I64)
        return r >= -9223372036854775808.0 && r < 9223372036854775808.0;
    return r >= l.min && r <= l.max;
}

// r must be integral and have passed dansLimites: converting a double outside the target's range
// is undefined. Values from 0 up go through uint64_t, so that a u64 above 2^63 keeps its value.
std::string texteEntier(double r)
{
    return r < 0 ? std::to_string(static_cast<int64_t>(r)) : std::to_string(static_cast<uint64_t>(r));
}

bool estNumerique(TypeValeur type)
{
    return type != TypeValeur::Hexa && type != TypeValeur::Ascii;
}

bool estReel(TypeValeur type)
{
    return type == TypeValeur::F32 || type == TypeValeur::F64;
}

// --- names -----------------------------------------------------------------------------------

bool lettre(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

// A name holds no "=", which lets EncoderEcriture cut NOM=VALEUR at the first one, and only
// printable ASCII, which lets it go into messages without escaping.
bool nomValide(std::string_view nom)
{
    return !nom.empty() && nom.size() <= 64 && lettre(nom[0]) && std::all_of(nom.begin(), nom.end(), [](char c) {
        return lettre(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    });
}

char minuscule(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string minuscules(std::string_view t)
{
    std::string m(t);
    std::transform(m.begin(), m.end(), m.begin(), minuscule);
    return m;
}

// Edits from one name to the other, case aside: what tells a typo from another name.
size_t distance(std::string_view a, std::string_view b)
{
    // One row of the edit-distance table, updated in place: ligne[j] is the distance from the
    // first i characters of a to the first j of b. Swapped letters cost 2, as "debti" for "debit".
    std::vector<size_t> ligne(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j)
        ligne[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonale = ligne[0];
        ligne[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // haut keeps the value of the previous row before it is overwritten; it is the
            // diagonal of the next column.
            const size_t haut = ligne[j];
            ligne[j] = std::min({ligne[j] + 1, ligne[j - 1] + 1,
                diagonale + (minuscule(a[i - 1]) == minuscule(b[j - 1]) ? 0 : 1)});
            diagonale = haut;
        }
    }
    return ligne[b.size()];
}

Refus nomInconnu(const Carte& carte, std::string_view nom)
{
    const EntreeCarte* proche = nullptr;
    // Starting at 3 with a strict comparison, only a name within two edits is suggested; on a tie
    // the first in the map stays. A name that differs by its case alone has distance 0.
    size_t meilleure = 3;
    for (const EntreeCarte& e : carte.entrees) {
        const size_t d = distance(nom, e.nom);
        if (d < meilleure) {
            meilleure = d;
            proche = &e;
        }
    }
    return Refus{Citer(nom) + " n'est pas un nom de la carte" + (proche ? " : " + proche->nom + " ?" : "")};
}

// --- the map's columns -----------------------------------------------------------------------

enum Colonne { CNom, CTable, CAdresse, CType, COrdre, CEchelle, CDecalage, CUnite, CAcces, CDescription, kColonnes };

// In the order of Colonne: LireCarte uses a position in this array as the enum's value, so the two
// must change together.
constexpr std::array<std::string_view, kColonnes> kNomsColonnes{
    "nom", "table", "adresse", "type", "ordre", "echelle", "decalage", "unite", "acces", "description"};

std::string listeColonnes()
{
    std::string liste;
    for (size_t i = 0; i < kNomsColonnes.size(); ++i)
        liste += (i == 0 ? "" : i + 1 < kNomsColonnes.size() ? ", " : " ou ") + std::string(kNomsColonnes[i]);
    return liste;
}

// Messages with their line, put back in the order of the file at the end.
class Erreurs {
public:
    void ajouter(int ligne, std::string message) { messages_.emplace_back(ligne, std::move(message)); }
    bool vide() const { return messages_.empty(); }

    ErreursCarte fin()
    {
        constexpr size_t kMax = 20;
        // Overlaps are found after the lines have been read, so the messages are sorted by line
        // here; the stable sort keeps those of one line in the order they were found.
        std::stable_sort(
            messages_.begin(), messages_.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        ErreursCarte e;
        for (size_t i = 0; i < messages_.size() && i < kMax; ++i)
            e.messages.push_back(messages_[i].second);
        if (messages_.size() > kMax) {
            // 23 messages give the first 20 and "… et 3 autres erreurs".
            const size_t reste = messages_.size() - kMax;
            e.messages.push_back("… et " + std::to_string(reste) + (reste > 1 ? " autres erreurs" : " autre erreur"));
        }
        return e;
    }

private:
    std::vector<std::pair<int, std::string>> messages_;
};

std::string plage(const EntreeCarte& e)
{
    std::string t = std::string(MotTable(e.table)) + " 0x" + EntierEnHexa(e.adresse, 4);
    if (e.nombre > 1)
        t += " à 0x" + EntierEnHexa(e.adresse + e.nombre - 1u, 4);
    return t;
}

// One line of the map read into an entry; its errors said through `erreur`.
class LecteurEntree {
public:
    LecteurEntree(const Enregistrement& e, const std::array<std::optional<size_t>, kColonnes>& colonnes, Base base,
        Erreurs& erreurs)
        : e_(e)
        , colonnes_(colonnes)
        , base_(base)
        , erreurs_(erreurs)
    {
    }

    // The entry, or none when one of its fields is refused.
    std::optional<EntreeCarte> lire()
    {
        // The checks go on after a fault, so that one pass reports what is wrong in several fields
        // of the line; fautes_ decides at the end.
        EntreeCarte entree;
        entree.ligne = e_.ligne;
        entree.nom = std::string(texte(CNom));
        if (entree.nom.empty())
            erreur(CNom, "nom absent");
        else if (!nomValide(entree.nom))
            erreur(CNom, Citer(entree.nom)
                    + " n'est pas un nom : une lettre ou _, puis lettres, chiffres, _ . ou - (64 au plus : "
                      "puissance_totale)");

        // The table comes first, because the address, the type and the access are judged by it.
        // When the column is empty, lireTable has already taken the address from the PLC notation,
        // so lireAdresse is not called; when no table was found, an empty address is reported
        // here.
        std::optional<Table> table = lireTable(entree);
        if (table && !texte(CTable).empty())
            lireAdresse(entree, *table);
        else if (texte(CAdresse).empty())
            erreur(CAdresse, "adresse absente");
        if (table) {
            entree.table = *table;
            lireType(entree);
            lireMise(entree);
            lireAcces(entree);
        }
        entree.unite = std::string(texte(CUnite));
        entree.description = std::string(texte(CDescription));
        // Tested only when nothing else failed, since adresse and nombre mean nothing before. A
        // u32 at 0xFFFF ends at 65535 + 2 - 1 = 65536 and is refused.
        if (table && !fautes_ && entree.adresse + entree.nombre - 1u > 0xFFFF)
            erreur(CAdresse, Citer(texte(CAdresse)) + " : " + std::string(NomType(entree.type)) + " y prend "
                    + std::to_string(entree.nombre) + " registres, au-delà de 0xFFFF");
        if (fautes_)
            return std::nullopt;
        return entree;
    }

private:
    // A column missing from the header and a line too short for it both read as an empty field, so
    // the checks need no separate case.
    std::string_view texte(Colonne c) const
    {
        if (!colonnes_[c] || *colonnes_[c] >= e_.champs.size())
            return {};
        return e_.champs[*colonnes_[c]].texte;
    }

    // Refusals of a field go through here: the message is recorded for the report and fautes_
    // makes lire give no entry.
    void erreur(Colonne c, const std::string& message)
    {
        // A field that a short line leaves out is said on the line's last line.
        const size_t i = colonnes_[c].value_or(0);
        const int ligne = i < e_.champs.size() ? e_.champs[i].ligne : e_.champs.back().ligne;
        erreurs_.ajouter(ligne,
            "ligne " + std::to_string(ligne) + ", colonne " + std::to_string(i + 1) + " ("
                + std::string(kNomsColonnes[c]) + ") : " + message);
        ++fautes_;
    }

    // When the table column is empty, this also fills in entree.adresse, through tableDeLAdresse.
    std::optional<Table> lireTable(EntreeCarte& entree)
    {
        const std::string mot = minuscules(texte(CTable));
        if (mot.empty())
            return tableDeLAdresse(entree);
        for (const Table t : {Table::Bobines, Table::Discretes, Table::Entrees, Table::Maintien}) {
            if (mot == MotTable(t))
                return t;
        }
        erreur(CTable, Citer(texte(CTable)) + " n'est pas une table : holding, input, coil ou discrete");
        return std::nullopt;
    }

    // No table given: the PLC notation names it and the register, in either base, or nothing
    // does.
    std::optional<Table> tableDeLAdresse(EntreeCarte& entree)
    {
        const auto r = LireReferenceAutomate(texte(CAdresse));
        if (const auto* reference = std::get_if<Reference>(&r)) {
            entree.adresse = reference->adresse;
            return reference->table;
        }
        const std::string_view adresse = texte(CAdresse);
        // Five or six digits look like PLC notation, so the reason LireReferenceAutomate gave is
        // shown; any other text gets the advice to fill in the table. An empty address is reported
        // by lire.
        const bool automate = (adresse.size() == 5 || adresse.size() == 6)
            && std::all_of(adresse.begin(), adresse.end(), [](char c) { return c >= '0' && c <= '9'; });
        if (automate)
            erreur(CAdresse, std::get<Refus>(r).message);
        else if (!adresse.empty())
            erreur(CAdresse, Citer(adresse)
                    + " ne dit pas sa table : remplissez la colonne table (holding, input, coil ou discrete), ou "
                      "écrivez l'adresse en notation automate (40017 pour holding 0x0010)");
        return std::nullopt;
    }

    void lireAdresse(EntreeCarte& entree, Table table)
    {
        if (texte(CAdresse).empty()) {
            erreur(CAdresse, "adresse absente");
            return;
        }
        const auto lue = LireAdresse(texte(CAdresse), table, base_);
        if (const auto* refus = std::get_if<Refus>(&lue))
            erreur(CAdresse, refus->message);
        else
            entree.adresse = std::get<uint16_t>(lue);
    }

    void lireType(EntreeCarte& entree)
    {
        const std::string_view type = texte(CType);
        const std::string_view ordre = texte(COrdre);
        if (TableDeBits(entree.table)) {
            const std::string pourquoi = "un bit" + std::string(entree.table == Table::Bobines ? " (coil)" : " (discrete)");
            if (!type.empty())
                erreur(CType, Citer(type) + " : " + pourquoi + " n'a pas de type : laissez la colonne vide");
            if (!ordre.empty())
                erreur(COrdre, Citer(ordre) + " : " + pourquoi + " n'a pas d'ordre : laissez la colonne vide");
            entree.nombre = 1;
            return;
        }
        const std::string mot = minuscules(type);
        if (mot.rfind("ascii", 0) == 0) {
            const std::string_view n = std::string_view(mot).substr(5);
            int registres = 0;
            // ":8" must be used up to its end. A count too large for an int leaves registres at 0,
            // so the lower bound refuses it like "ascii:0".
            const bool lu = n.size() > 1 && n[0] == ':'
                && std::from_chars(n.data() + 1, n.data() + n.size(), registres).ptr == n.data() + n.size();
            if (!lu || registres < 1 || registres > kRegistresLusMax) {
                erreur(CType, Citer(type)
                        + " : ascii prend son nombre de registres, de 1 à 125 : ascii:8 pour 16 caractères");
                return;
            }
            entree.type = TypeValeur::Ascii;
            entree.nombre = registres;
        } else if (!mot.empty()) {
            const auto lu = LireType(mot);
            if (std::holds_alternative<Refus>(lu)) {
                erreur(CType, Citer(type) + " n'est pas un type : hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii:N");
                return;
            }
            entree.type = std::get<TypeValeur>(lu);
            // The type sets how many registers the entry covers; the overlap test, the grouping
            // and the decoding all rest on nombre.
            entree.nombre = RegistresParValeur(entree.type);
        }
        if (!ordre.empty()) {
            const auto lu = LireOrdre(ordre);
            if (std::holds_alternative<Refus>(lu))
                erreur(COrdre, Citer(ordre) + " n'est pas un ordre : ABCD, CDAB, BADC ou DCBA");
            else
                entree.ordre = std::get<Ordre>(lu);
        }
    }

    // Runs after lireType, whose type decides whether a scale has a meaning.
    void lireMise(EntreeCarte& entree)
    {
        for (const Colonne c : {CEchelle, CDecalage}) {
            const std::string_view t = texte(c);
            if (t.empty())
                continue;
            const std::string quoi = c == CEchelle ? "l'échelle" : "le décalage";
            if (TableDeBits(entree.table) || !estNumerique(entree.type)) {
                const std::string pas = TableDeBits(entree.table) ? "un bit" : std::string(NomType(entree.type));
                erreur(c, Citer(t) + " : " + quoi + " ne vaut que pour un nombre (u16 à f64), pas pour " + pas);
                continue;
            }
            const auto n = lireNombre(t);
            if (!n) {
                erreur(c, Citer(t) + " n'est pas un nombre : 0.1, 10, -2 ou 1e-3, le point pour les décimales");
                continue;
            }
            // Besides making each value equal, a zero scale would have nombreMis divide by zero.
            if (c == CEchelle && n->valeur == 0) {
                erreur(c, Citer(t) + " : une échelle de 0 donnerait toujours le décalage");
                continue;
            }
            (c == CEchelle ? entree.echelle : entree.decalage) = n->valeur;
            // The finer of the two sets the decimals shown: scale 0.1 and offset 2.25 give 2.
            entree.decimales = std::max(entree.decimales, n->decimales);
        }
    }

    void lireAcces(EntreeCarte& entree)
    {
        const std::string mot = minuscules(texte(CAcces));
        const bool inscriptible = TableInscriptible(entree.table);
        // An empty column gives the widest access that the table allows.
        entree.acces = inscriptible ? Acces::LectureEcriture : Acces::Lecture;
        if (mot.empty())
            return;
        if (mot == "r")
            entree.acces = Acces::Lecture;
        else if (mot == "w" || mot == "rw")
            entree.acces = mot == "w" ? Acces::Ecriture : Acces::LectureEcriture;
        else
            return erreur(CAcces, Citer(texte(CAcces)) + " n'est pas un accès : r, w ou rw");
        if (!inscriptible && entree.acces != Acces::Lecture) {
            const std::string libelle(LibelleTable(entree.table));
            erreur(CAcces, Citer(texte(CAcces)) + " : " + (entree.table == Table::Entrees ? "un " : "une ") + libelle
                    + " ne s'écrit pas : r");
        }
    }

    // References to what LireCarte holds: the reader is made for one line and used within the same
    // statement.
    const Enregistrement& e_;
    const std::array<std::optional<size_t>, kColonnes>& colonnes_;
    Base base_;
    Erreurs& erreurs_;
    int fautes_ = 0;
};

// Entries of one table that share a register or a bit: each pair said once, on the later of its
// two lines, as a reader of the file meets it. A sweep by address: the entries still open when
// the next one starts are the ones it overlaps.
void chevauchements(const Carte& carte, const std::array<std::optional<size_t>, kColonnes>& colonnes, Erreurs& erreurs)
{
    // Sorts indices, not entries, so that the map keeps the order of the file.
    std::vector<size_t> ordre(carte.entrees.size());
    for (size_t i = 0; i < ordre.size(); ++i)
        ordre[i] = i;
    std::stable_sort(ordre.begin(), ordre.end(), [&](size_t a, size_t b) {
        const EntreeCarte &x = carte.entrees[a], &y = carte.entrees[b];
        return std::pair(x.table, x.adresse) < std::pair(y.table, y.adresse);
    });
    // In 32 bits, because an entry that covers 0xFFFF has its end at 65536, which uint16_t would
    // wrap to 0.
    const auto fin = [](const EntreeCarte& x) { return uint32_t{x.adresse} + static_cast<uint32_t>(x.nombre); };
    std::vector<const EntreeCarte*> ouvertes;
    for (const size_t i : ordre) {
        const EntreeCarte& e = carte.entrees[i];
        // Drops the entries that end at or before e's start; those left overlap it. After 0x0010
        // with two registers, 0x0011 overlaps and 0x0012 does not.
        std::erase_if(ouvertes, [&](const EntreeCarte* o) { return o->table != e.table || fin(*o) <= e.adresse; });
        for (const EntreeCarte* o : ouvertes) {
            const EntreeCarte& apres = e.ligne > o->ligne ? e : *o;
            const EntreeCarte& avant = e.ligne > o->ligne ? *o : e;
            erreurs.ajouter(apres.ligne,
                "ligne " + std::to_string(apres.ligne) + ", colonne "
                    + std::to_string(colonnes[CAdresse].value_or(0) + 1) + " (adresse) : " + apres.nom + " ("
                    + plage(apres) + ") chevauche " + avant.nom + " de la ligne " + std::to_string(avant.ligne) + " ("
                    + plage(avant) + ")");
        }
        ouvertes.push_back(&e);
    }
}

} // namespace

// Case counts here, unlike in the suggestion of nomInconnu.
std::optional<std::size_t> Carte::Indice(std::string_view nom) const
{
    for (size_t i = 0; i < entrees.size(); ++i) {
        if (entrees[i].nom == nom)
            return i;
    }
    return std::nullopt;
}

std::variant<Carte, ErreursCarte> LireCarte(std::string_view texte, Base base)
{
    LecteurCsv csv(texte);
    Erreurs erreurs;
    std::string faute;
    const auto entete = csv.suivant(faute);
    // An empty faute means that the text ended before any record, so the map is empty.
    if (!entete) {
        ErreursCarte e;
        e.messages.push_back(faute.empty() ? "la carte est vide : une ligne d'en-tête (nom,table,adresse,...) puis "
                                             "une ligne par registre"
                                           : faute);
        return e;
    }
    std::array<std::optional<size_t>, kColonnes> colonnes;
    for (size_t i = 0; i < entete->champs.size(); ++i) {
        const Champ& champ = entete->champs[i];
        const std::string nom = minuscules(champ.texte);
        const std::string ici = "ligne " + std::to_string(champ.ligne) + ", colonne " + std::to_string(i + 1) + " : ";
        const auto c = std::find(kNomsColonnes.begin(), kNomsColonnes.end(), nom);
        if (c == kNomsColonnes.end()) {
            // A spreadsheet's trailing commas give empty columns, which hold nothing.
            if (!nom.empty())
                erreurs.ajouter(champ.ligne, ici + "colonne inconnue " + Citer(champ.texte) + " : " + listeColonnes());
            continue;
        }
        // Maps a known column to its position in this file, so the columns may come in any order
        // and the optional ones may be missing.
        auto& place = colonnes[static_cast<size_t>(c - kNomsColonnes.begin())];
        if (place)
            erreurs.ajouter(champ.ligne, ici + "la colonne " + nom + " est déjà la colonne " + std::to_string(*place + 1));
        else
            place = i;
    }
    for (const Colonne requise : {CNom, CAdresse}) {
        if (!colonnes[requise])
            erreurs.ajouter(entete->ligne, "ligne " + std::to_string(entete->ligne) + " : l'en-tête n'a pas de colonne "
                    + std::string(kNomsColonnes[requise]) + " (nom et adresse sont requises ; les colonnes : "
                    + listeColonnes() + ")");
    }
    // A bad header stops the reading here: each line would otherwise repeat its consequences.
    if (!erreurs.vide())
        return erreurs.fin();

    Carte carte;
    std::map<std::string, int, std::less<>> noms;
    while (const auto e = csv.suivant(faute)) {
        // A spreadsheet writes its empty rows as commas alone.
        if (std::all_of(e->champs.begin(), e->champs.end(), [](const Champ& c) { return c.texte.empty(); }))
            continue;
        // Past the header's columns, only the empty fields a spreadsheet adds.
        for (size_t i = entete->champs.size(); i < e->champs.size(); ++i) {
            if (!e->champs[i].texte.empty()) {
                erreurs.ajouter(e->champs[i].ligne, "ligne " + std::to_string(e->champs[i].ligne) + ", colonne "
                        + std::to_string(i + 1) + " : " + Citer(e->champs[i].texte) + " au-delà des "
                        + std::to_string(entete->champs.size()) + " colonnes de l'en-tête");
                break;
            }
        }
        auto entree = LecteurEntree(*e, colonnes, base, erreurs).lire();
        if (!entree)
            continue;
        // A refused duplicate keeps the first entry and takes no part in the overlap test. The
        // dereference of colonnes[CNom] holds because a header without that column was refused
        // above.
        if (const auto deja = noms.find(entree->nom); deja != noms.end()) {
            erreurs.ajouter(entree->ligne, "ligne " + std::to_string(entree->ligne) + ", colonne "
                    + std::to_string(*colonnes[CNom] + 1) + " (nom) : " + Citer(entree->nom)
                    + " est déjà le nom de la ligne " + std::to_string(deja->second));
            continue;
        }
        noms.emplace(entree->nom, entree->ligne);
        carte.entrees.push_back(std::move(*entree));
    }
    // A CSV fault ends the loop above early; the highest line number sorts its message after those
    // of the lines already read.
    if (!faute.empty())
        erreurs.ajouter(std::numeric_limits<int>::max(), faute);
    // Run even when other lines failed, so that the overlaps among the good entries are reported
    // in the same pass.
    chevauchements(carte, colonnes, erreurs);
    if (!erreurs.vide())
        return erreurs.fin();
    if (carte.entrees.empty()) {
        ErreursCarte e;
        e.messages.push_back("la carte ne nomme aucun registre : une ligne par registre après l'en-tête");
        return e;
    }
    return carte;
}

std::variant<Carte, ErreursCarte> LireFichierCarte(const std::string& chemin, Base base)
{
    const std::string nom = TexteImprimable(chemin, false);
    const auto refus = [&](const std::string& message) {
        ErreursCarte e;
        e.messages.push_back(message);
        return e;
    };
    std::error_code ec;
    // Opening a folder for reading succeeds on Linux and only the read fails, so it gets its own
    // message first.
    if (std::filesystem::is_directory(chemin, ec))
        return refus(Citer(chemin) + " est un dossier, pas une carte");
    std::FILE* f = std::fopen(chemin.c_str(), "rb");
    if (!f)
        return refus(Citer(chemin) + " ne se lit pas : " + std::strerror(errno));
    constexpr size_t kTailleMax = 16 * 1024 * 1024;
    std::string texte;
    char tampon[65536];
    size_t lus = 0;
    // Stops soon after the limit, with at most one more buffer kept, so that the size test below
    // can see the excess without the whole file in memory.
    while ((lus = std::fread(tampon, 1, sizeof tampon, f)) > 0 && texte.size() <= kTailleMax)
        texte.append(tampon, lus);
    const bool faute = std::ferror(f) != 0;
    // Saved before fclose, which may change errno.
    const int numero = errno;
    std::fclose(f);
    if (faute)
        return refus(Citer(chemin) + " ne se lit pas : " + std::strerror(numero));
    if (texte.size() > kTailleMax)
        return refus(Citer(chemin) + " passe 16 Mio : ce n'est pas une carte de registres");
    auto lue = LireCarte(texte, base);
    if (auto* erreurs = std::get_if<ErreursCarte>(&lue)) {
        for (std::string& m : erreurs->messages)
            m = nom + ", " + m;
    }
    return lue;
}

std::variant<std::vector<std::size_t>, Refus> ChoisirLectures(const Carte& carte, const std::vector<std::string>& noms)
{
    std::vector<size_t> choisies;
    // The first bad name refuses the whole list. Good names keep the order they were asked in, and
    // a repeat is dropped.
    for (const std::string& nom : noms) {
        const auto i = carte.Indice(nom);
        if (!i)
            return nomInconnu(carte, nom);
        if (!carte.entrees[*i].Lisible())
            return Refus{Citer(nom) + " s'écrit seulement (acces w) : elle ne se lit pas"};
        if (std::find(choisies.begin(), choisies.end(), *i) == choisies.end())
            choisies.push_back(*i);
    }
    return choisies;
}

std::vector<std::size_t> ToutesLesLectures(const Carte& carte)
{
    std::vector<size_t> toutes;
    for (size_t i = 0; i < carte.entrees.size(); ++i) {
        if (carte.entrees[i].Lisible())
            toutes.push_back(i);
    }
    return toutes;
}

std::vector<LectureCarte> GrouperLectures(const Carte& carte, const std::vector<std::size_t>& entrees, int ecart)
{
    std::vector<size_t> ordre = entrees;
    std::sort(ordre.begin(), ordre.end(), [&](size_t a, size_t b) {
        const EntreeCarte &x = carte.entrees[a], &y = carte.entrees[b];
        return std::pair(x.table, x.adresse) < std::pair(y.table, y.adresse);
    });
    // Equal indices stand side by side after the sort, as LireCarte lets no two entries share an
    // address.
    ordre.erase(std::unique(ordre.begin(), ordre.end()), ordre.end());
    std::vector<LectureCarte> lectures;
    for (const size_t i : ordre) {
        const EntreeCarte& e = carte.entrees[i];
        const int max = TableDeBits(e.table) ? kBitsLusMax : kRegistresLusMax;
        if (!lectures.empty()) {
            LectureCarte& l = lectures.back();
            const int fin = l.adresse + l.nombre;
            // Joins e when the gap is at most ecart and the whole span fits one request. Two
            // registers at 0x0010, then one at 0x0014: fin is 0x0012, the gap is 2, and with ecart
            // 2 the read becomes 5 registers, two of them unused.
            if (l.table == e.table && e.adresse >= fin && e.adresse - fin <= ecart
                && e.adresse + e.nombre - l.adresse <= max) {
                l.nombre = e.adresse + e.nombre - l.adresse;
                l.entrees.push_back(i);
                continue;
            }
        }
        lectures.push_back(LectureCarte{e.table, e.adresse, e.nombre, {i}});
    }
    return lectures;
}

namespace {

// A raw value's number, from the text DecoderValeurs gives it (exact for integers, the same float
// read back for f32 and f64).
double nombreBrut(TypeValeur type, const std::string& texte)
{
    const char* debut = texte.data();
    const char* fin = texte.data() + texte.size();
    if (type == TypeValeur::F32) {
        // Read as a float, then widened: "0.1" read directly as a double would be another number
        // than the one in the registers.
        float f = 0;
        std::from_chars(debut, fin, f);
        return f;
    }
    double d = 0;
    if (type == TypeValeur::F64) {
        std::from_chars(debut, fin, d);
        return d;
    }
    // Two integer types are needed to cover i64 and u64. Beyond 2^53 the conversion to double
    // rounds, which matters only for scaled values.
    if (!texte.empty() && texte[0] == '-') {
        int64_t n = 0;
        std::from_chars(debut, fin, n);
        return static_cast<double>(n);
    }
    uint64_t n = 0;
    std::from_chars(debut, fin, n);
    return static_cast<double>(n);
}

ValeurCarte valeurRegistres(const EntreeCarte& e, size_t indice, std::string_view registres)
{
    ValeurCarte v;
    v.entree = indice;
    if (!std::all_of(registres.begin(), registres.end(), [](char c) { return ValeurChiffreHexa(c) >= 0; })) {
        v.erreur = "registres illisibles";
        return v;
    }
    // brut is filled before the decoding, in the order of the registers, so it is still there when
    // the decoding fails.
    for (size_t k = 0; k + 4 <= registres.size(); k += 4) {
        std::string r = "0x";
        for (const char c : registres.substr(k, 4))
            r += static_cast<char>(c >= 'a' && c <= 'f' ? c - 'a' + 'A' : c);
        v.brut.push_back(std::move(r));
    }
    const ValeursLues lues = DecoderValeurs(e.adresse, registres, e.type, e.ordre);
    if (lues.valeurs.size() != 1) {
        v.erreur = lues.erreur.empty() ? "registres illisibles" : lues.erreur;
        return v;
    }
    const ValeurLue& lue = lues.valeurs[0];
    // Without a scale the decoded text passes unchanged, so a 64-bit integer keeps every digit
    // instead of the 53 bits of a double.
    if (!e.Mise() || !estNumerique(e.type)) {
        v.texte = lue.texte;
        v.json = lue.json;
        return v;
    }
    // A raw 235 with scale 0.1 and no offset gives 23.5; EncodeurEcriture::nombreMis does the
    // inverse.
    const double mise = nombreBrut(e.type, lue.texte) * e.echelle + e.decalage;
    v.texte = texteMis(e, mise);
    v.json = jsonMis(e, mise);
    return v;
}

std::string registres(int n)
{
    return std::to_string(n) + (n > 1 ? " registres" : " registre");
}

} // namespace

std::vector<ValeurCarte> DecoderLecture(const Carte& carte, const LectureCarte& lecture, std::string_view donnees)
{
    std::vector<ValeurCarte> valeurs;
    const bool bits = TableDeBits(lecture.table);
    // donnees has one character for each bit, or four hex digits for each register; an incomplete
    // last register is not counted.
    const size_t recus = bits ? donnees.size() : donnees.size() / 4;
    for (const size_t i : lecture.entrees) {
        const EntreeCarte& e = carte.entrees[i];
        // Without this test the subtraction below could go negative and turn into a huge size_t.
        if (e.table != lecture.table || e.adresse < lecture.adresse) {
            ValeurCarte v;
            v.entree = i;
            v.erreur = "hors de cette lecture";
            valeurs.push_back(std::move(v));
            continue;
        }
        const size_t debut = e.adresse - lecture.adresse;
        // Only the entries past the end of a short answer fail. With 3 registers received, an
        // entry of 2 at offset 2 needs 4 and says "1 registre sur 2".
        if (debut + static_cast<size_t>(e.nombre) > recus) {
            ValeurCarte v;
            v.entree = i;
            v.erreur = bits ? "la réponse s'arrête avant ce bit"
                            : "la réponse s'arrête avant : " + registres(static_cast<int>(recus > debut ? recus - debut : 0))
                    + " sur " + std::to_string(e.nombre);
            valeurs.push_back(std::move(v));
            continue;
        }
        if (!bits) {
            valeurs.push_back(valeurRegistres(e, i, donnees.substr(4 * debut, 4 * static_cast<size_t>(e.nombre))));
            continue;
        }
        ValeurCarte v;
        v.entree = i;
        const char bit = donnees[debut];
        if (bit == '0' || bit == '1') {
            v.texte = std::string(1, bit);
            v.json = *v.texte;
        } else {
            v.erreur = "bit illisible";
        }
        valeurs.push_back(std::move(v));
    }
    return valeurs;
}

std::vector<ValeurCarte> EchecLecture(const Carte&, const LectureCarte& lecture, std::string_view pourquoi)
{
    // Gives the same reason to each entry of the read, so a request that failed still yields a
    // result for each name asked.
    std::vector<ValeurCarte> valeurs;
    for (const size_t i : lecture.entrees) {
        ValeurCarte v;
        v.entree = i;
        v.erreur = std::string(pourquoi);
        valeurs.push_back(std::move(v));
    }
    return valeurs;
}

std::string LigneValeurCarte(const Carte& carte, const ValeurCarte& valeur)
{
    const EntreeCarte& e = carte.entrees[valeur.entree];
    if (!valeur.texte)
        return e.nom + " - sans valeur : " + valeur.erreur;
    std::string ligne = e.nom + " - " + *valeur.texte;
    if (!e.unite.empty())
        ligne += " " + TexteImprimable(e.unite, false);
    // Bits have no raw registers, hence no brackets. A u32 with scale 0.1 gives "puissance -
    // 1234.5 kW [0x0000 0x3039]", as 0x3039 is 12345.
    if (!valeur.brut.empty()) {
        ligne += " [";
        for (size_t k = 0; k < valeur.brut.size(); ++k)
            ligne += (k ? " " : "") + valeur.brut[k];
        ligne += ']';
    }
    return ligne;
}

std::string JsonValeurCarte(const Carte& carte, const ValeurCarte& valeur)
{
    const EntreeCarte& e = carte.entrees[valeur.entree];
    std::string brut = "[";
    for (const std::string& r : valeur.brut)
        brut += (brut.size() > 1 ? "," : "") + ChaineJson(r);
    brut += ']';
    ObjetJson objet;
    // The value goes in as JSON already made, so a number stays unquoted. texte decides for both
    // value and error, so that one of the two is null.
    objet.Chaine("name", e.nom)
        .Chaine("table", MotTable(e.table))
        .Chaine("address", "0x" + EntierEnHexa(e.adresse, 4))
        .Membre("value", valeur.texte ? valeur.json : "null")
        .ChaineOuNul("unit", e.unite.empty() ? std::nullopt : std::optional<std::string>(e.unite))
        .Membre("raw", brut)
        .ChaineOuNul("error", valeur.texte ? std::nullopt : std::optional<std::string>(valeur.erreur));
    return objet.Texte();
}

namespace {

// Writes one entry's value: its registers' hex text, or the refusal behind `prefixe`.
class EncodeurEcriture {
public:
    EncodeurEcriture(const EntreeCarte& e, std::string_view valeur, std::string prefixe)
        : e_(e)
        , valeur_(valeur)
        , prefixe_(std::move(prefixe))
    {
    }

    std::variant<std::string, Refus> encoder() const
    {
        // Comes before the type, which a coil does not have: lireType leaves it at its default.
        if (e_.table == Table::Bobines) {
            if (valeur_ == "0" || valeur_ == "1")
                return std::string(valeur_);
            return refus(e_.nom + " est une bobine : 0 ou 1");
        }
        switch (e_.type) {
        case TypeValeur::Hexa:
            return hexa();
        case TypeValeur::Ascii:
            return ascii();
        default:
            return e_.Mise() ? nombreMis() : nombreBrut();
        }
    }

private:
    Refus refus(const std::string& message) const { return Refus{prefixe_ + message}; }

    // A number of ours, or the value typed, and the map's unit, as TexteImprimable shows them.
    std::string enUnite(std::string_view nombre) const
    {
        const std::string n = TexteImprimable(nombre, false);
        return e_.unite.empty() ? n : n + " " + TexteImprimable(e_.unite, false);
    }

    Refus pasUneValeur() const
    {
        // A scaled integer takes a decimal number too, so only an unscaled one is asked for an
        // integer.
        const bool entier = !e_.Mise() && !estReel(e_.type);
        return refus(Citer(valeur_) + " n'est pas une valeur de " + e_.nom + " : un " + (entier ? "entier" : "nombre")
            + (e_.unite.empty() ? "" : " en " + TexteImprimable(e_.unite, false))
            + (entier ? " (1234 ou 0x04D2)" : " (1234.5)"));
    }

    // What the type and scale allow, in the entry's unit.
    std::string limites() const
    {
        std::string quoi = std::string(NomType(e_.type));
        if (e_.echelle != 1)
            quoi += ", échelle " + TexteReel(e_.echelle);
        if (e_.decalage != 0)
            quoi += ", décalage " + TexteReel(e_.decalage);
        const auto l = limitesEntieres(e_.type);
        if (!l) {
            const std::string max = e_.type == TypeValeur::F32 ? TexteReel(std::numeric_limits<float>::max())
                                                               : TexteReel(std::numeric_limits<double>::max());
            return "un " + std::string(NomType(e_.type)) + " fini, au plus ±" + max + " avant l'échelle (" + quoi + ")";
        }
        if (!e_.Mise())
            return l->texteMin + " à " + enUnite(l->texteMax) + " (" + quoi + ")";
        // An i16 with scale 0.1 goes from -3276.8 to 3276.7. A negative scale reverses the two
        // ends, hence the swap.
        double a = l->min * e_.echelle + e_.decalage;
        double b = l->max * e_.echelle + e_.decalage;
        if (a > b)
            std::swap(a, b);
        return texteMis(e_, a) + " à " + enUnite(texteMis(e_, b)) + " (" + quoi + ")";
    }

    // An integer as --type takes it: a sign and decimal digits, or 0x and hex digits.
    bool entierEcrit() const
    {
        // Only chooses the message of a refusal: 99999 for a u16 is out of range, "12a" is not a
        // value.
        std::string_view t = valeur_;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X'))
            return std::all_of(t.begin() + 2, t.end(), [](char c) { return ValeurChiffreHexa(c) >= 0; });
        if (!t.empty() && (t[0] == '-' || t[0] == '+'))
            t.remove_prefix(1);
        return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
    }

    Refus horsLimites() const
    {
        return refus(enUnite(valeur_) + " est hors des limites de " + e_.nom + " : " + limites());
    }

    std::variant<std::string, Refus> hexa() const
    {
        std::string_view chiffres = valeur_;
        // "0x" alone keeps its prefix, and the x is then refused as a digit.
        if (chiffres.size() > 2 && chiffres[0] == '0' && (chiffres[1] == 'x' || chiffres[1] == 'X'))
            chiffres.remove_prefix(2);
        if (chiffres.empty() || chiffres.size() > 4
            || !std::all_of(chiffres.begin(), chiffres.end(), [](char c) { return ValeurChiffreHexa(c) >= 0; }))
            return refus(Citer(valeur_) + " n'est pas une valeur de " + e_.nom + " : 1 à 4 chiffres hexa (0x002A)");
        unsigned v = 0;
        std::from_chars(chiffres.data(), chiffres.data() + chiffres.size(), v, 16);
        return EntierEnHexa(v, 4);
    }

    std::variant<std::string, Refus> ascii() const
    {
        const size_t place = 2 * static_cast<size_t>(e_.nombre);
        if (valeur_.size() > place)
            return refus(e_.nom + " tient " + std::to_string(place) + " caractères (ascii:" + std::to_string(e_.nombre)
                + ")");
        std::string registres;
        // An empty value is not passed to EncoderValeurs; it becomes zeros over the whole entry.
        if (!valeur_.empty()) {
            const auto encodes = EncoderValeurs(e_.nom, valeur_, TypeValeur::Ascii, e_.ordre, false);
            if (std::holds_alternative<Refus>(encodes))
                return refus(e_.nom + " n'accepte que les caractères ASCII imprimables");
            registres = std::get<std::string>(encodes);
        }
        // Fills up to the entry's full width with zero bytes, so that the end of a longer text
        // written earlier does not remain.
        registres.resize(4 * static_cast<size_t>(e_.nombre), '0');
        return registres;
    }

    // Without a scale, as --type writes it: every digit of a 64-bit integer, 0x for integers,
    // nan and inf for floats.
    std::variant<std::string, Refus> nombreBrut() const
    {
        // One value: EncoderValeurs would take a list.
        if (valeur_.find(',') != std::string_view::npos)
            return pasUneValeur();
        const auto encodes = EncoderValeurs(e_.nom, valeur_, e_.type, e_.ordre, false);
        if (const auto* r = std::get_if<std::string>(&encodes))
            return *r;
        // Refused: a number out of range, or not a number.
        if (estReel(e_.type) ? lireNombre(valeur_).has_value() : entierEcrit())
            return horsLimites();
        return pasUneValeur();
    }

    std::variant<std::string, Refus> nombreMis() const
    {
        const auto n = lireNombre(valeur_);
        if (!n)
            return pasUneValeur();
        // The inverse of the scaling on reading: 1234.5 with scale 0.1 gives 12345, give or take
        // the rounding of the division.
        const double brut = (n->valeur - e_.decalage) / e_.echelle;
        if (estReel(e_.type)) {
            // A small scale can push the raw value past the type; an f32 must be tested before the
            // narrowing, which would be undefined beyond its range.
            if (!std::isfinite(brut) || (e_.type == TypeValeur::F32 && std::fabs(brut) > std::numeric_limits<float>::max()))
                return horsLimites();
            const std::string texte = e_.type == TypeValeur::F32 ? TexteReel(static_cast<float>(brut)) : TexteReel(brut);
            // A value too small to be told from 0 in the type is refused there.
            auto encodes = EncoderValeurs(e_.nom, texte, e_.type, e_.ordre, false);
            if (std::holds_alternative<Refus>(encodes))
                return horsLimites();
            return encodes;
        }
        // The raw value must be an integer, within what the double holds of it.
        const double entier = std::round(brut);
        // Division rarely lands on the exact integer, so a small difference is accepted: 1e-6, or
        // 1e-12 of the value once it passes a million.
        if (std::fabs(brut - entier) > std::max(1e-6, std::fabs(brut) * 1e-12)) {
            // With scale 0.5, 1.3 gives a raw 2.6, so the message offers 1.0 or 1.5. Under a
            // negative scale floor gives the larger value, hence the swap.
            std::string a = texteMis(e_, std::floor(brut) * e_.echelle + e_.decalage);
            std::string b = texteMis(e_, std::ceil(brut) * e_.echelle + e_.decalage);
            if (e_.echelle < 0)
                std::swap(a, b);
            return refus(e_.nom + " va par pas de " + enUnite(TexteReel(std::fabs(e_.echelle))) + " : " + a + " ou " + b);
        }
        const auto l = limitesEntieres(e_.type);
        // Must come before texteEntier, whose casts need a value in range.
        if (!l || !dansLimites(e_.type, *l, entier))
            return horsLimites();
        return EncoderValeurs(e_.nom, texteEntier(entier), e_.type, e_.ordre, false);
    }

    // e_ refers to an entry of the Carte and valeur_ to the caller's text; both must outlive the
    // encoder, which EncoderEcriture uses at once.
    const EntreeCarte& e_;
    std::string_view valeur_;
    std::string prefixe_;
};

} // namespace

std::variant<EcritureCarte, Refus> EncoderEcriture(const Carte& carte, std::string_view affectation)
{
    // The first "=" ends the name, so an ascii value may hold others: "nom=a=b" writes "a=b".
    const size_t egal = affectation.find('=');
    if (egal == std::string_view::npos || egal == 0) {
        // The example in the message is a name the user can really write, taken from this map when
        // it has one.
        const auto exemple = std::find_if(
            carte.entrees.begin(), carte.entrees.end(), [](const EntreeCarte& e) { return e.Inscriptible(); });
        return Refus{Citer(affectation) + " : write attend NOM=VALEUR ("
            + (exemple == carte.entrees.end() ? std::string("puissance") : exemple->nom) + "=1234.5)"};
    }
    const std::string_view nom = affectation.substr(0, egal);
    const std::string_view valeur = affectation.substr(egal + 1);
    const auto i = carte.Indice(nom);
    if (!i)
        return nomInconnu(carte, nom);
    const EntreeCarte& e = carte.entrees[*i];
    const std::string prefixe = Citer(affectation) + " : ";
    if (!e.Inscriptible())
        return Refus{prefixe + e.nom + " se lit seulement (acces r)"};
    const auto donnees = EncodeurEcriture(e, valeur, prefixe).encoder();
    if (const auto* refus = std::get_if<Refus>(&donnees))
        return *refus;
    EcritureCarte ecriture;
    ecriture.entree = *i;
    ecriture.table = e.table;
    ecriture.adresse = e.adresse;
    ecriture.donnees = std::get<std::string>(donnees);
    // The command follows the size of the entry: one register goes by write-single, two or more by
    // write-multiple.
    ecriture.mot = e.table == Table::Bobines ? "write-coil" : e.nombre == 1 ? "write-single" : "write-multiple";
    return ecriture;
}

} // namespace vantrel::cli
