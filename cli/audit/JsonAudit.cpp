/*
 * Writes an audit report as a JSON document and reads such a document back into a report. Small
 * builders make one-line objects, and bloc stacks them into indented arrays and objects. Reading
 * parses the text into a tree, checks the format and its version, then fills the report part by
 * part through a Lecteur that remembers the first error and its path. Verdict totals and the
 * 9600-baud estimate are derived when writing and are not read back. Both directions must agree on
 * member names, units and the use of null.
 */
#include "cli/audit/JsonAudit.h"

#include "cli/audit/EstimationLigne.h"
#include "cli/audit/LectureJson.h"
#include "cli/protocole/Json.h"
#include "modbus/text/Texte.h"

#include <ctime>

namespace vantrel::cli::audit {

namespace {

// One object on one line, its members in the order given: names are ours, values escaped.
class Objet {
public:
    // The character set is fixed for the whole object and used for its string values; nested
    // objects are built separately and inserted through Brut.
    explicit Objet(Jeu jeu)
        : jeu_(jeu)
    {
    }

    // Both arguments go in unescaped, so json has to be a complete JSON value already. The other
    // adders all end here, and each returns the object so that calls can be chained.
    Objet& Brut(std::string_view nom, std::string_view json)
    {
        // The text starts as "{" alone, so a length above 1 means that a member is already there
        // and a comma is due.
        if (texte_.size() > 1)
            texte_ += ", ";
        texte_ += '"';
        texte_ += nom;
        texte_ += "\": ";
        texte_ += json;
        return *this;
    }
    Objet& Chaine(std::string_view nom, std::string_view octets)
    {
        std::string json;
        AjouterChaineJson(json, octets, jeu_);
        return Brut(nom, json);
    }
    Objet& Entier(std::string_view nom, int64_t n) { return Brut(nom, NombreJson(n)); }
    Objet& Booleen(std::string_view nom, bool b) { return Brut(nom, b ? "true" : "false"); }
    // Hex pairs, or null for no bytes.
    Objet& Hexa(std::string_view nom, std::string_view octets)
    {
        // Lecteur::Hexa, called with nul, turns this null back into an empty string, so "no bytes"
        // survives the round trip.
        return octets.empty() ? Brut(nom, "null") : Chaine(nom, HexaEspace(octets));
    }
    Objet& Octet(std::string_view nom, std::optional<uint8_t> octet)
    {
        return octet ? Chaine(nom, EntierEnHexa(*octet, 2)) : Brut(nom, "null");
    }
    // The brace is added to a copy: the object stays open, and more members may still follow.
    std::string Texte() const { return texte_ + '}'; }

private:
    Jeu jeu_;
    std::string texte_ = "{";
};

// The lines of an array or an object, one a line, at `retrait` spaces; the closing bracket one
// level out.
std::string bloc(const std::vector<std::string>& lignes, char ouvre, char ferme, int retrait)
{
    // An empty list closes on the same line, "[]" or "{}", with no blank line between the
    // brackets.
    if (lignes.empty())
        return std::string{ouvre, ferme};
    const std::string marge(static_cast<std::size_t>(retrait), ' ');
    std::string texte(1, ouvre);
    for (std::size_t i = 0; i < lignes.size(); ++i) {
        texte += '\n';
        texte += marge;
        texte += lignes[i];
        // JSON allows no comma after the last element.
        if (i + 1 < lignes.size())
            texte += ',';
    }
    texte += '\n';
    // One level is two spaces, so the closing bracket drops two. The indent must therefore be at
    // least 2, as substr throws when its start lies past the end.
    texte += marge.substr(2);
    texte += ferme;
    return texte;
}

// Gives a member as one line for bloc; like Brut, it escapes neither part.
std::string membre(std::string_view nom, std::string_view json)
{
    return '"' + std::string(nom) + "\": " + std::string(json);
}

std::string comptesJson(const Comptes& c, Jeu jeu)
{
    Objet o(jeu);
    // The verdict names serve as keys, in the order of kVerdicts, with the sum last.
    for (const Verdict v : kVerdicts)
        o.Entier(NomVerdict(v), static_cast<int64_t>(c[v]));
    return o.Entier("total", static_cast<int64_t>(c.Total())).Texte();
}

std::string identiteJson(const Identite& identite, Jeu jeu)
{
    std::vector<std::string> objets;
    for (const ObjetIdentification& o : identite.objets) {
        // The bytes are written twice: "value" to be read by people, "hex" to be exact. Only "id"
        // and "hex" are taken by lireIdentite, so a value that is not valid text still comes back
        // byte for byte.
        objets.push_back(Objet(jeu)
                .Chaine("id", EntierEnHexa(o.id, 2))
                .Chaine("name", NomObjet(o.id))
                .Chaine("value", o.valeur)
                .Chaine("hex", HexaEspace(o.valeur))
                .Texte());
    }
    // Without a server id the member stays present as null; the reader refuses a document where it
    // is missing.
    std::string serveur = "null";
    if (identite.idServeur) {
        serveur = Objet(jeu)
                      .Chaine("hex", HexaEspace(identite.idServeur->octets))
                      .Chaine("text", identite.idServeur->octets)
                      .Octet("run_indicator", identite.idServeur->indicateurMarche)
                      .Texte();
    }
    // The indents follow the nesting: the identity's members at 4 spaces inside a document at 2,
    // the objects at 6.
    return bloc({membre("objects", bloc(objets, '[', ']', 6)),
                    membre("conformity_level", identite.conformite ? ChaineJson(EntierEnHexa(*identite.conformite, 2), jeu) : "null"),
                    membre("server_id", serveur)},
        '{', '}', 4);
}

std::string verificationJson(const Verification& v, Jeu jeu)
{
    Objet o(jeu);
    o.Chaine("id", v.id)
        .Chaine("section", NomSection(v.section))
        .Chaine("verdict", NomVerdict(v.verdict))
        .Chaine("expected", v.attendu)
        .Chaine("seen", v.constate)
        .Hexa("request", v.requete)
        .Hexa("answer", v.reponse);
    // An unmeasured latency is null rather than 0, which would read as an immediate answer.
    return (v.latenceUs ? o.Entier("latency_us", *v.latenceUs) : o.Brut("latency_us", "null")).Texte();
}

std::string tableJson(const TableCarte& t, Jeu jeu)
{
    std::vector<std::string> plages;
    for (const Plage& p : t.plages) {
        // "count" is there for the convenience of other readers; lireCarte rebuilds the range from
        // its two ends.
        plages.push_back(Objet(jeu)
                .Chaine("first", TexteAdresse(p.premier))
                .Chaine("last", TexteAdresse(p.dernier))
                .Entier("count", p.Nombre())
                .Texte());
    }
    // Ranges stay on the table's own line, so each function takes one line of the map whatever the
    // number of its ranges.
    std::string texte = "{\"function\": " + std::to_string(t.fonction) + ", \"ranges\": ";
    if (plages.empty())
        return texte + "[]}";
    texte += '[';
    for (std::size_t i = 0; i < plages.size(); ++i)
        texte += (i ? ", " : "") + plages[i];
    return texte + "]}";
}

std::string tempsJson(const TempsFonction& t, Jeu jeu)
{
    // The bins are written by position alone: their limits come from "first_us" and "width_us", so
    // none may be left out, even at zero.
    std::string comptes = "[";
    for (std::size_t i = 0; i < t.histogramme.comptes.size(); ++i)
        comptes += (i ? ", " : "") + NombreJson(t.histogramme.comptes[i]);
    comptes += ']';
    return Objet(jeu)
        .Entier("function", t.fonction)
        .Entier("samples", static_cast<int64_t>(t.echantillons))
        .Entier("min_us", t.minUs)
        .Entier("p50_us", t.p50Us)
        .Entier("p90_us", t.p90Us)
        .Entier("p99_us", t.p99Us)
        .Entier("max_us", t.maxUs)
        .Brut("histogram",
            Objet(jeu)
                .Entier("first_us", t.histogramme.debutUs)
                .Entier("width_us", t.histogramme.largeurUs)
                .Brut("counts", comptes)
                .Texte())
        .Texte();
}

std::string estimationJson(const Estimation9600& e, Jeu jeu)
{
    // Times are whole microseconds, and the total is written beside its parts although it is their
    // sum.
    return Objet(jeu)
        .Entier("baud", kBaudsEstimation)
        .Chaine("framing", e.trame == TrameLente::Rtu ? "rtu" : "ascii")
        .Entier("bits_per_char", e.bitsParCaractere)
        .Entier("requests", static_cast<int64_t>(e.requetes))
        .Entier("frames_us", e.tramesUs)
        .Entier("silences_us", e.silencesUs)
        .Entier("pauses_us", e.pausesUs)
        .Entier("waits_us", e.attentesUs)
        .Entier("total_us", e.TotalUs())
        .Texte();
}

std::string echangeJson(const EchangeMesure& x)
{
    // There can be many exchanges, so each is an array without names. The positions carry the
    // meaning: request bytes, answer bytes or null, wait, pause. lireEchanges relies on this same
    // order.
    return "[" + std::to_string(x.octetsRequete) + ", "
        + (x.octetsReponse ? std::to_string(*x.octetsReponse) : std::string("null")) + ", "
        + NombreJson(x.attenteUs) + ", " + NombreJson(x.pauseUs) + "]";
}

// Reading back: each member where the manual page puts it, or the path to the one that is not.
class Lecteur {
public:
    // Empty as long as nothing failed; LireJsonAudit returns it as the refusal.
    std::string erreur;

    bool Echec(const std::string& chemin, std::string_view pourquoi)
    {
        // The first failure wins, as it names the exact spot; anything reported after it would be
        // a consequence. The result is always false, so that a caller can fail and return in one
        // statement.
        if (erreur.empty())
            erreur = chemin + " : " + std::string(pourquoi);
        return false;
    }

    // The path already ends with its dot, or is empty at the top level, so the name is simply
    // appended. The pointer leads into the parsed tree and is valid only as long as that tree.
    const ValeurJson* Membre(const ValeurJson& objet, std::string_view nom, const std::string& chemin)
    {
        const ValeurJson* v = objet.Membre(nom);
        if (!v)
            Echec(chemin + std::string(nom), "membre absent");
        return v;
    }

    // A null pointer has two meanings when nul is set: a failure, with erreur filled in, or an
    // accepted JSON null, with no error. A caller that sets nul has to tell them apart.
    const ValeurJson* DeGenre(const ValeurJson& objet, const char* nom, const std::string& chemin,
        ValeurJson::Genre genre, const char* quoi, bool nul = false)
    {
        const ValeurJson* v = Membre(objet, nom, chemin);
        if (!v || (nul && v->genre == ValeurJson::Genre::Nul))
            return nullptr;
        if (v->genre != genre) {
            Echec(chemin + nom, std::string(quoi) + " attendu");
            return nullptr;
        }
        return v;
    }

    // On failure the target keeps what it held, as in Entier and Booleen.
    bool Chaine(const ValeurJson& o, const char* nom, const std::string& chemin, std::string& valeur)
    {
        const ValeurJson* v = DeGenre(o, nom, chemin, ValeurJson::Genre::Chaine, "une chaîne");
        if (v)
            valeur = v->texte;
        return v != nullptr;
    }

    bool Entier(const ValeurJson& o, const char* nom, const std::string& chemin, int64_t& valeur,
        int64_t min = INT64_MIN, int64_t max = INT64_MAX)
    {
        const ValeurJson* v = DeGenre(o, nom, chemin, ValeurJson::Genre::Nombre, "un nombre entier");
        return v && EntierDe(*v, chemin + nom, valeur, min, max);
    }

    // Split from Entier because array elements have no member name: lireTemps and lireEchanges
    // pass their own path, such as "exchanges[3][0]". Both bounds are inclusive.
    bool EntierDe(const ValeurJson& v, const std::string& chemin, int64_t& valeur, int64_t min, int64_t max)
    {
        const std::optional<int64_t> n = v.Entier();
        if (!n)
            return Echec(chemin, "un nombre entier attendu");
        if (*n < min || *n > max)
            return Echec(chemin, std::to_string(*n) + " hors de " + std::to_string(min) + " à " + std::to_string(max));
        valeur = *n;
        return true;
    }

    // The range is checked in 64 bits before narrowing, so the bounds given must fit T. With 1 to
    // 255, a function of 300 is refused instead of being cut down to 44.
    template <class T> bool Petit(const ValeurJson& o, const char* nom, const std::string& chemin, T& valeur, int64_t min, int64_t max)
    {
        int64_t n = 0;
        if (!Entier(o, nom, chemin, n, min, max))
            return false;
        valeur = static_cast<T>(n);
        return true;
    }

    // Each element of the array `nom` of `parent`, an object, handed to `lire` with its path
    // ("checks[3]."); false at the first that is not an object or that `lire` refuses.
    template <class F> bool ChaqueObjet(const ValeurJson& parent, const char* nom, const std::string& chemin, F&& lire)
    {
        const ValeurJson* tableau = DeGenre(parent, nom, chemin, ValeurJson::Genre::Tableau, "un tableau");
        if (!tableau)
            return false;
        for (std::size_t i = 0; i < tableau->elements.size(); ++i) {
            const std::string c = chemin + nom + "[" + std::to_string(i) + "]";
            const ValeurJson& o = tableau->elements[i];
            if (o.genre != ValeurJson::Genre::Objet)
                return Echec(c, "un objet attendu");
            // A refusing callback is expected to have recorded its own error, since none is added
            // here. The dot lets it append member names to the path directly.
            if (!lire(o, c + "."))
                return false;
        }
        return true;
    }

    bool Booleen(const ValeurJson& o, const char* nom, const std::string& chemin, bool& valeur)
    {
        const ValeurJson* v = DeGenre(o, nom, chemin, ValeurJson::Genre::Booleen, "true ou false");
        if (v)
            valeur = v->booleen;
        return v != nullptr;
    }

    // Two hex digits, or null when `nul`.
    bool Octet(const ValeurJson& o, const char* nom, const std::string& chemin, std::optional<uint8_t>& valeur, bool nul)
    {
        const ValeurJson* v = Membre(o, nom, chemin);
        if (!v)
            return false;
        // Cleared first, so that neither an accepted null nor a refusal leaves an old value
        // behind.
        valeur.reset();
        if (nul && v->genre == ValeurJson::Genre::Nul)
            return true;
        // A value of another kind or length gets the same -1 as bad digits, which leaves a single
        // error path. The size test comes before the two characters are read.
        const int n = v->genre == ValeurJson::Genre::Chaine && v->texte.size() == 2 ? ValeurPaireHexa(v->texte[0], v->texte[1]) : -1;
        if (n < 0)
            return Echec(chemin + nom, nul ? "deux chiffres hexadécimaux ou null attendus" : "deux chiffres hexadécimaux attendus");
        valeur = static_cast<uint8_t>(n);
        return true;
    }

    // Hex pairs separated by blanks: the bytes; null: none.
    bool Hexa(const ValeurJson& o, const char* nom, const std::string& chemin, std::string& octets, bool nul)
    {
        const ValeurJson* v = Membre(o, nom, chemin);
        if (!v)
            return false;
        octets.clear();
        if (nul && v->genre == ValeurJson::Genre::Nul)
            return true;
        if (v->genre != ValeurJson::Genre::Chaine)
            return Echec(chemin + nom, "des octets en hexadécimal attendus");
        const std::string& t = v->texte;
        // Each pair must be followed by a blank or the end. In "01 03", the pair at 0 is taken,
        // the blank at 2 skipped, and the pair at 3 taken. "0103" is refused at once because a
        // digit follows the first pair, and a lone last digit has no partner. An empty string
        // gives no bytes and is accepted.
        for (std::size_t i = 0; i < t.size();) {
            if (t[i] == ' ') {
                ++i;
                continue;
            }
            const int n = i + 1 < t.size() ? ValeurPaireHexa(t[i], t[i + 1]) : -1;
            if (n < 0 || (i + 2 < t.size() && t[i + 2] != ' '))
                return Echec(chemin + nom, "des octets en hexadécimal attendus (« 01 03 00 10 »)");
            octets += static_cast<char>(n);
            i += 2;
        }
        return true;
    }

    // "0x0000" to "0xFFFF".
    bool Adresse(const ValeurJson& o, const char* nom, const std::string& chemin, uint16_t& adresse)
    {
        std::string t;
        if (!Chaine(o, nom, chemin, t))
            return false;
        int valeur = 0;
        // Exactly four digits after a lower-case "0x" are required, so the value fits 16 bits
        // without a range check.
        bool bon = t.size() == 6 && t[0] == '0' && t[1] == 'x';
        // The loop stops at the first character that is not a hex digit; the value spoilt by its
        // -1 is then never used. "0x006B" gives 6 × 16 + 11 = 107.
        for (std::size_t i = 2; bon && i < 6; ++i) {
            const int c = ValeurChiffreHexa(t[i]);
            bon = c >= 0;
            valeur = valeur * 16 + c;
        }
        if (!bon)
            return Echec(chemin + nom, "une adresse « 0x0000 » attendue");
        adresse = static_cast<uint16_t>(valeur);
        return true;
    }

    // 2026-12-16T08:42:09.000123Z, as the writer gives it (HeureRfc3339): UTC, up to nine digits
    // of fraction.
    bool Heure(const ValeurJson& o, const char* nom, const std::string& chemin, std::chrono::system_clock::time_point& heure)
    {
        std::string t;
        if (!Chaine(o, nom, chemin, t))
            return false;
        // The index is tested before each character, so a text that is too short fails here
        // instead of being read past its end.
        const auto chiffres = [&](std::size_t debut, std::size_t n, int& valeur) {
            valeur = 0;
            for (std::size_t i = debut; i < debut + n; ++i) {
                if (i >= t.size() || t[i] < '0' || t[i] > '9')
                    return false;
                valeur = valeur * 10 + (t[i] - '0');
            }
            return true;
        };
        int an = 0, mois = 0, jour = 0, h = 0, m = 0, s = 0;
        // The order of the tests matters: the length is checked before t[4] and the later fixed
        // positions are read. The shortest time accepted has 20 characters, the seconds followed
        // directly by Z.
        bool bon = chiffres(0, 4, an) && t.size() > 19 && t[4] == '-' && chiffres(5, 2, mois) && t[7] == '-'
            && chiffres(8, 2, jour) && t[10] == 'T' && chiffres(11, 2, h) && t[13] == ':' && chiffres(14, 2, m)
            && t[16] == ':' && chiffres(17, 2, s) && t.back() == 'Z';
        // The fraction's first six digits are the microseconds; a shorter one is padded.
        int64_t micro = 0;
        if (bon && t.size() > 20) {
            // 21 characters are not fraction digits: the 19 of date and time, the point and the Z.
            // The example time has 27, hence six digits; a point with no digit after it gives 0
            // and is refused.
            const std::size_t chiffresFraction = t.size() - 21;
            bon = t[19] == '.' && chiffresFraction >= 1 && chiffresFraction <= 9;
            for (std::size_t k = 0; bon && k < 6; ++k) {
                // The position of the Z marks the end of the digits. For ".5Z", the 5 is followed
                // by five padding zeros, which makes 500000 µs and not 5.
                const char c = 20 + k < t.size() - 1 ? t[20 + k] : '0';
                bon = c >= '0' && c <= '9';
                micro = micro * 10 + (c - '0');
            }
            // Digits seven to nine have to be digits, but they are dropped, as the value is kept
            // in microseconds.
            for (std::size_t i = 26; bon && i + 1 < t.size(); ++i)
                bon = t[i] >= '0' && t[i] <= '9';
        }
        // A second of 60 passes, as in a leap second; timegm carries it into the next minute.
        bon = bon && mois >= 1 && mois <= 12 && jour >= 1 && jour <= 31 && h < 24 && m < 60 && s < 61;
        if (!bon)
            return Echec(chemin + nom, "une heure UTC « 2026-12-16T08:42:09.000123Z » attendue");
        std::tm tm{};
        // A tm counts years from 1900 and months from 0. The zeroed structure leaves its other
        // fields at neutral values.
        tm.tm_year = an - 1900;
        tm.tm_mon = mois - 1;
        tm.tm_mday = jour;
        tm.tm_hour = h;
        tm.tm_min = m;
        tm.tm_sec = s;
        // timegm takes the fields as UTC; mktime would shift the result by the time zone of the
        // machine.
        const std::time_t secondes = timegm(&tm);
        // The cast is explicit because the clock's own tick may be coarser than a microsecond, and
        // such a conversion is not implicit.
        heure = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(secondes) + std::chrono::microseconds(micro)));
        return true;
    }
};

bool lireLancement(Lecteur& l, const ValeurJson& d, Lancement& r)
{
    const ValeurJson* run = l.DeGenre(d, "run", "", ValeurJson::Genre::Objet, "un objet");
    if (!run)
        return false;
    // Octet fills an optional. With nul false, success implies a value, which is why it can be
    // dereferenced once the chain of reads has passed.
    std::optional<uint8_t> unite;
    const std::string c = "run.";
    // The chain stops at the first member that fails. Fields read before it stay filled, which
    // does no harm because the whole report is then dropped.
    if (!(l.Chaine(*run, "link", c, r.liaison) && l.Chaine(*run, "settings", c, r.reglages)
            && l.Octet(*run, "unit", c, unite, false) && l.Heure(*run, "start", c, r.debut)
            && l.Entier(*run, "duration_us", c, r.dureeUs, 0) && l.Chaine(*run, "version", c, r.version)
            && l.Booleen(*run, "interrupted", c, r.interrompu)))
        return false;
    r.unite = *unite;
    return true;
}

bool lireIdentite(Lecteur& l, const ValeurJson& d, Identite& r)
{
    const ValeurJson* id = l.DeGenre(d, "identity", "", ValeurJson::Genre::Objet, "un objet");
    if (!id)
        return false;
    // Objects keep the order of the document. Their names are not read, since NomObjet finds them
    // again from the id.
    const bool objets = l.ChaqueObjet(*id, "objects", "identity.", [&](const ValeurJson& o, const std::string& c) {
        std::optional<uint8_t> numero;
        ObjetIdentification objet;
        if (!(l.Octet(o, "id", c, numero, false) && l.Hexa(o, "hex", c, objet.valeur, false)))
            return false;
        objet.id = *numero;
        r.objets.push_back(std::move(objet));
        return true;
    });
    if (!objets)
        return false;
    if (!l.Octet(*id, "conformity_level", "identity.", r.conformite, true))
        return false;
    // Membre is used rather than DeGenre because two kinds are accepted here: null for no server
    // id, or an object. An absent member is still an error.
    const ValeurJson* serveur = l.Membre(*id, "server_id", "identity.");
    if (!serveur)
        return false;
    if (serveur->genre == ValeurJson::Genre::Nul)
        return true;
    if (serveur->genre != ValeurJson::Genre::Objet)
        return l.Echec("identity.server_id", "un objet ou null attendu");
    // Filled aside and moved in once both members are read, so the optional is set only for a
    // complete server id.
    IdServeur s;
    if (!(l.Hexa(*serveur, "hex", "identity.server_id.", s.octets, false)
            && l.Octet(*serveur, "run_indicator", "identity.server_id.", s.indicateurMarche, true)))
        return false;
    r.idServeur = std::move(s);
    return true;
}

bool lireVerifications(Lecteur& l, const ValeurJson& d, std::vector<Verification>& r)
{
    return l.ChaqueObjet(d, "checks", "", [&](const ValeurJson& o, const std::string& c) {
        Verification v;
        std::string section, verdict;
        // Request and answer may be null, which gives empty strings, the counterpart of
        // Objet::Hexa. The other members have to be present strings, though possibly empty ones.
        if (!(l.Chaine(o, "id", c, v.id) && l.Chaine(o, "section", c, section) && l.Chaine(o, "verdict", c, verdict)
                && l.Chaine(o, "expected", c, v.attendu) && l.Chaine(o, "seen", c, v.constate)
                && l.Hexa(o, "request", c, v.requete, true) && l.Hexa(o, "answer", c, v.reponse, true)))
            return false;
        // Section and verdict are stored by name and have to be known to this program: an unknown
        // word refuses the whole document rather than dropping one check.
        const std::optional<Section> s = SectionNommee(section);
        if (!s)
            return l.Echec(c + "section", Citer(section) + " n'est pas une section de l'audit");
        const std::optional<Verdict> vd = VerdictNomme(verdict);
        if (!vd)
            return l.Echec(c + "verdict",
                Citer(verdict) + " n'est pas un verdict (pass, fail, unsupported, inconclusive, skipped)");
        v.section = *s;
        v.verdict = *vd;
        const ValeurJson* latence = l.Membre(o, "latency_us", c);
        if (!latence)
            return false;
        // Null leaves the latency unset, and a number must be zero or more.
        if (latence->genre != ValeurJson::Genre::Nul) {
            int64_t us = 0;
            if (!l.EntierDe(*latence, c + "latency_us", us, 0, INT64_MAX))
                return false;
            v.latenceUs = us;
        }
        r.push_back(std::move(v));
        return true;
    });
}

bool lireCarte(Lecteur& l, const ValeurJson& d, std::vector<TableCarte>& r)
{
    return l.ChaqueObjet(d, "map", "", [&](const ValeurJson& o, const std::string& c) {
        TableCarte t;
        // Only functions 1 to 4 are accepted in a map, the Modbus codes that read bits and
        // registers.
        if (!l.Petit(o, "function", c, t.fonction, 1, 4))
            return false;
        const bool plages = l.ChaqueObjet(o, "ranges", c, [&](const ValeurJson& p, const std::string& cp) {
            Plage plage;
            if (!(l.Adresse(p, "first", cp, plage.premier) && l.Adresse(p, "last", cp, plage.dernier)))
                return false;
            // Removes the final dot, so that the error names the range itself, "map[0].ranges[2]",
            // and not a member of it.
            const std::string ici = cp.substr(0, cp.size() - 1);
            if (plage.dernier < plage.premier)
                return l.Echec(ici, "la plage finit avant de commencer");
            // Ranges must ascend without overlap, so a range starting on the last address of the
            // one before is refused. Touching ranges pass: 0x0000 to 0x0009 may be followed by
            // 0x000A.
            if (!t.plages.empty() && plage.premier <= t.plages.back().dernier)
                return l.Echec(ici, "les plages ne suivent pas l'ordre des adresses");
            t.plages.push_back(plage);
            return true;
        });
        if (!plages)
            return false;
        r.push_back(std::move(t));
        return true;
    });
}

bool lireTemps(Lecteur& l, const ValeurJson& d, std::vector<TempsFonction>& r)
{
    return l.ChaqueObjet(d, "timing", "", [&](const ValeurJson& o, const std::string& c) {
        TempsFonction t;
        int64_t echantillons = 0;
        if (!(l.Petit(o, "function", c, t.fonction, 1, 255) && l.Entier(o, "samples", c, echantillons, 0)
                && l.Entier(o, "min_us", c, t.minUs) && l.Entier(o, "p50_us", c, t.p50Us)
                && l.Entier(o, "p90_us", c, t.p90Us) && l.Entier(o, "p99_us", c, t.p99Us)
                && l.Entier(o, "max_us", c, t.maxUs)))
            return false;
        // The lower bound of 0 given to the read above makes this change of sign lossless.
        t.echantillons = static_cast<uint64_t>(echantillons);
        const ValeurJson* h = l.DeGenre(o, "histogram", c, ValeurJson::Genre::Objet, "un objet");
        if (!h)
            return false;
        const std::string ch = c + "histogram.";
        // A width below 1 is refused, as bins without width could hold no time.
        if (!(l.Entier(*h, "first_us", ch, t.histogramme.debutUs) && l.Entier(*h, "width_us", ch, t.histogramme.largeurUs, 1)))
            return false;
        const ValeurJson* comptes = l.DeGenre(*h, "counts", ch, ValeurJson::Genre::Tableau, "un tableau");
        if (!comptes)
            return false;
        // The number of bins is not fixed here: as many are read as the array holds, and each must
        // be zero or more.
        for (std::size_t k = 0; k < comptes->elements.size(); ++k) {
            int64_t n = 0;
            if (!l.EntierDe(comptes->elements[k], ch + "counts[" + std::to_string(k) + "]", n, 0, INT64_MAX))
                return false;
            t.histogramme.comptes.push_back(static_cast<uint64_t>(n));
        }
        r.push_back(std::move(t));
        return true;
    });
}

bool lireEchanges(Lecteur& l, const ValeurJson& d, std::vector<EchangeMesure>& r)
{
    const ValeurJson* echanges = l.DeGenre(d, "exchanges", "", ValeurJson::Genre::Tableau, "un tableau");
    if (!echanges)
        return false;
    r.reserve(echanges->elements.size());
    for (std::size_t i = 0; i < echanges->elements.size(); ++i) {
        const std::string c = "exchanges[" + std::to_string(i) + "]";
        const ValeurJson& x = echanges->elements[i];
        // Exactly four elements are required, which also allows the fixed indexes used below.
        if (x.genre != ValeurJson::Genre::Tableau || x.elements.size() != 4)
            return l.Echec(c, "[octets de la requête, octets de la réponse ou null, attente µs, pause µs] attendu");
        EchangeMesure e;
        int64_t n = 0;
        // The upper bound is that of the 32-bit field, so the cast that follows loses nothing.
        if (!l.EntierDe(x.elements[0], c + "[0]", n, 0, UINT32_MAX))
            return false;
        e.octetsRequete = static_cast<uint32_t>(n);
        // Null leaves the answer size unset: no answer came. That differs from a size of 0, which
        // Estimer9600 would count as a frame.
        if (x.elements[1].genre != ValeurJson::Genre::Nul) {
            if (!l.EntierDe(x.elements[1], c + "[1]", n, 0, UINT32_MAX))
                return false;
            e.octetsReponse = static_cast<uint32_t>(n);
        }
        if (!(l.EntierDe(x.elements[2], c + "[2]", e.attenteUs, 0, INT64_MAX)
                && l.EntierDe(x.elements[3], c + "[3]", e.pauseUs, 0, INT64_MAX)))
            return false;
        r.push_back(e);
    }
    return true;
}

} // namespace

// The lists are prepared first, a line per element, then placed in a single block. The verdict,
// the counts, the sections and the estimate are computed from the report at this point, so they
// cannot disagree with the checks and exchanges written beside them. A change to a member that is
// read back needs the same change in the reading functions above.
std::string JsonAudit(const RapportAudit& r, Jeu jeu)
{
    const Lancement& run = r.lancement;
    std::vector<std::string> sections;
    // The loop runs over kSections and not over the checks, so a section without any check still
    // has its line.
    for (const Section s : kSections)
        sections.push_back(membre(NomSection(s), comptesJson(Compter(r.verifications, s), jeu)));
    std::vector<std::string> verifications, carte, temps, echanges;
    for (const Verification& v : r.verifications)
        verifications.push_back(verificationJson(v, jeu));
    for (const TableCarte& t : r.carte)
        carte.push_back(tableJson(t, jeu));
    for (const TempsFonction& t : r.temps)
        temps.push_back(tempsJson(t, jeu));
    for (const EchangeMesure& x : r.echanges)
        echanges.push_back(echangeJson(x));

    // Members sit at 2 spaces and the elements of the lists at 4. The newline ends the last line
    // of the document.
    return bloc(
               {
                   membre("format", "\"vantrel-audit\""),
                   membre("format_version", std::to_string(kVersionFormatAudit)),
                   membre("verdict", AuditEchoue(r) ? "\"fail\"" : "\"pass\""),
                   membre("run",
                       Objet(jeu)
                           .Chaine("link", run.liaison)
                           .Chaine("settings", run.reglages)
                           .Octet("unit", run.unite)
                           .Chaine("start", HeureRfc3339(run.debut))
                           .Entier("duration_us", run.dureeUs)
                           .Chaine("version", run.version)
                           .Booleen("interrupted", run.interrompu)
                           .Texte()),
                   membre("identity", identiteJson(r.identite, jeu)),
                   membre("counts", comptesJson(Compter(r.verifications), jeu)),
                   membre("sections", bloc(sections, '{', '}', 4)),
                   membre("checks", bloc(verifications, '[', ']', 4)),
                   membre("map", bloc(carte, '[', ']', 4)),
                   membre("timing", bloc(temps, '[', ']', 4)),
                   membre("estimate_9600", estimationJson(Estimer9600(r), jeu)),
                   membre("exchanges", bloc(echanges, '[', ']', 4)),
               },
               '{', '}', 2)
        + '\n';
}

std::string JsonAudit(const RapportAudit& rapport)
{
    // Without an explicit set, strings are written in the one that JeuChoisi gives.
    return JsonAudit(rapport, JeuChoisi());
}

std::variant<RapportAudit, std::string> LireJsonAudit(std::string_view texte)
{
    // The tests go from general to particular: valid JSON, an object, this format, this version.
    // Only then are members read, so a foreign file is refused for what it is and not for the
    // first member it lacks.
    std::variant<ValeurJson, std::string> analyse = AnalyserJson(texte);
    if (const auto* erreur = std::get_if<std::string>(&analyse))
        return *erreur;
    const ValeurJson& d = std::get<ValeurJson>(analyse);
    if (d.genre != ValeurJson::Genre::Objet)
        return std::string("le document n'est pas un objet JSON");
    const ValeurJson* format = d.Membre("format");
    if (!format || format->genre != ValeurJson::Genre::Chaine || format->texte != "vantrel-audit")
        return std::string("ce n'est pas un rapport d'audit de vantrel-cli (format « vantrel-audit » attendu)");
    const ValeurJson* version = d.Membre("format_version");
    // A version that is missing, not an integer or simply different is refused alike, older ones
    // included.
    if (!version || version->Entier() != kVersionFormatAudit)
        return "format_version : seule la version " + std::to_string(kVersionFormatAudit) + " est lue";

    Lecteur l;
    RapportAudit r;
    // The parts are read in this order up to the first failure, and the report is returned only if
    // all six pass. Members that none of them asks for are ignored.
    if (lireLancement(l, d, r.lancement) && lireIdentite(l, d, r.identite) && lireVerifications(l, d, r.verifications)
        && lireCarte(l, d, r.carte) && lireTemps(l, d, r.temps) && lireEchanges(l, d, r.echanges))
        return r;
    return l.erreur;
}

} // namespace vantrel::cli::audit
