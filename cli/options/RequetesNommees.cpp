/*
 * Translates `read` and `write` requests into function request words, and puts the arguments of
 * any request word into the form later checks expect. TraduireRequeteNommee gathers the words up
 * to the next request, then hands them to one of four readers: by PLC reference or by map name,
 * each for reading or writing. NormaliserArguments works separately, rewriting one word's
 * arguments in place. The two refuse differently: the first gives back a message and no request,
 * while the second notes the message and goes on, so that several bad fields are told together.
 */
#include "cli/options/RequetesNommees.h"

#include "cli/protocole/Echappement.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <cctype>

namespace vantrel::cli {

namespace {

// The table an address of a function code reaches: where the PLC notation's digit must agree.
Table TableDuCode(uint8_t code)
{
    // The default takes in every code not listed, those without an address included. A function
    // that reaches coils or inputs needs its own case, or its references would be read against the
    // holding registers.
    switch (code) {
    case 0x01:
    case 0x05:
    case 0x0F:
        return Table::Bobines;
    case 0x02:
        return Table::Discretes;
    case 0x04:
        return Table::Entrees;
    default:
        return Table::Maintien;
    }
}

// Compared byte for byte, accent included, with the argument names in LigneFonction: an address
// field under another name would pass through NormaliserArguments as typed.
bool champAdresse(std::string_view nom)
{
    return nom == "ADRESSE" || nom == "ADRESSE_ÉCRITURE";
}

// A word that starts another request: the request words, read and write.
bool motDeRequete(const std::string& mot)
{
    // This is also where suite stops, so a map entry named like a request word cannot be asked for
    // by `read`: its name would start the next request.
    return mot == "read" || mot == "write" || FonctionDuMot(mot);
}

std::string texteDe(const std::vector<std::string>& mots)
{
    std::string texte;
    for (const std::string& m : mots) {
        if (!texte.empty())
            texte += ' ';
        texte += TexteImprimable(m, false);
    }
    return texte;
}

// An empty text is refused explicitly, since all_of is true on nothing. The unsigned char
// parameter matters: isxdigit is undefined on the negative values a plain char can take for
// accented bytes.
bool hexa(std::string_view t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// One register of `write REF VALEUR...` without --type: 1 to 4 hex digits with or without 0x,
// or with --decimal 0 to 65535 (0x stays hex); four hex digits, or why not.
std::variant<std::string, Refus> registre(std::string_view requete, std::string_view valeur, Base base)
{
    std::string_view chiffres = valeur;
    // Something must follow the x: a bare "0x" is not taken as a prefix, and in hex it then fails
    // the digit check on its x.
    const bool prefixe = chiffres.size() > 2 && chiffres[0] == '0' && (chiffres[1] == 'x' || chiffres[1] == 'X');
    if (base == Base::Decimale && !prefixe)
        return DataDecimale(requete, valeur, true);
    if (prefixe)
        chiffres.remove_prefix(2);
    // The length is counted after the prefix is gone: 0x001F passes with four digits, 0001F is
    // refused with five. The padding below relies on this limit, as 4 minus a larger size would
    // wrap around.
    if (!hexa(chiffres) || chiffres.size() > 4)
        return Refus{"(" + std::string(requete) + ") " + Citer(valeur)
            + " n'est pas un registre : 1 à 4 chiffres hexa, avec ou sans 0x (1F, 0x001F)"
            + (base == Base::Hexa ? " ; en décimal avec --decimal" : "")};
    // Padded on the left and upper-cased: 1f gives "00" then "1F", so "001F".
    std::string v(4 - chiffres.size(), '0');
    for (char c : chiffres)
        v += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return v;
}

// The words after `read` or `write` up to the next request: i is left on it.
std::vector<std::string> suite(const std::vector<std::string>& p, std::size_t& i)
{
    // The caller has already stepped past `read` or `write`; otherwise the loop would stop at once
    // on that word. At the end of the command line, i equals p.size().
    std::vector<std::string> mots;
    while (i < p.size() && !motDeRequete(p[i]))
        mots.push_back(p[i++]);
    return mots;
}

std::variant<std::vector<RequeteTraduite>, std::string> lireReference(const std::vector<std::string>& mots)
{
    const std::string texte = texteDe(mots);
    // Exactly three words, so one `read` carries one reference. The count in mots[2] is handed on
    // unread, as typed.
    if (mots.size() != 3)
        return "read attend REF LONG, la référence en notation automate et le nombre de registres ou de bits "
               "(read 40001 2) : « "
            + texte + " »";
    const auto lue = LireReferenceAutomate(mots[1]);
    if (const auto* refus = std::get_if<Refus>(&lue))
        return refus->message;
    const Reference ref = std::get<Reference>(lue);
    RequeteTraduite r;
    r.texte = texte;
    r.mot = std::string(MotLecture(ref.table));
    r.arguments = {EntierEnHexa(ref.adresse, 4), mots[2]};
    return std::vector<RequeteTraduite>{std::move(r)};
}

// Builds a single request from one reference and all its values, by one of three paths: coils as a
// string of bits, registers under --type as text still to be encoded, other registers as hex
// digits. The first bad value refuses the whole request.
std::variant<std::vector<RequeteTraduite>, std::string> ecrireReference(
    const OptionsCli& o, const std::vector<std::string>& mots)
{
    const std::string texte = texteDe(mots);
    if (mots.size() < 3)
        return "write attend REF VALEUR..., la référence en notation automate puis les valeurs "
               "(write 40017 1234, write 00001 1) : « "
            + texte + " »";
    const auto lue = LireReferenceAutomate(mots[1]);
    if (const auto* refus = std::get_if<Refus>(&lue))
        return refus->message;
    const Reference ref = std::get<Reference>(lue);
    const std::vector<std::string> valeurs(mots.begin() + 2, mots.end());
    RequeteTraduite r;
    r.texte = texte;
    const std::string adresse = EntierEnHexa(ref.adresse, 4);
    // Must come before the branches below, which treat whatever is not a coil as a register to
    // write. The `registre` flag only picks the French gender in the message.
    if (!TableInscriptible(ref.table)) {
        const bool registre = ref.table == Table::Entrees;
        return Citer(mots[1]) + (registre ? " est un " : " est une ") + std::string(LibelleTable(ref.table))
            + (registre ? " : il" : " : elle") + " se lit seulement (read " + TexteImprimable(mots[1], false)
            + " LONG)";
    }
    if (ref.table == Table::Bobines) {
        // One character per coil in the order typed: 1 0 1 becomes "101" and goes out as
        // write-coils, a lone 1 as write-coil. --type plays no part for coils.
        std::string bits;
        for (const std::string& v : valeurs) {
            if (v != "0" && v != "1")
                return "(" + texte + ") " + Citer(v) + " : une bobine vaut 0 ou 1";
            bits += v;
        }
        r.mot = bits.size() == 1 ? "write-coil" : "write-coils";
        r.arguments = {adresse, bits};
        return std::vector<RequeteTraduite>{std::move(r)};
    }
    // Nothing is encoded here: `typee` tells the parser that DATA still holds values, not hex. Two
    // numbers 1.5 2 travel as "1.5,2", while the words of a text get their spaces back.
    if (o.type != TypeValeur::Hexa) {
        // The values as --type encodes them: separated by commas, a text as it is.
        std::string data;
        for (const std::string& v : valeurs) {
            if (!data.empty())
                data += o.type == TypeValeur::Ascii ? " " : ",";
            data += v;
        }
        // write-single carries one register, so a lone value of a type that takes two already
        // needs write-multiple. A text goes as write-multiple however short it is.
        const bool une = valeurs.size() == 1 && RegistresParValeur(o.type) == 1 && o.type != TypeValeur::Ascii;
        r.mot = une ? "write-single" : "write-multiple";
        r.arguments = {adresse, data};
        r.typee = true;
        return std::vector<RequeteTraduite>{std::move(r)};
    }
    std::string data;
    for (const std::string& v : valeurs) {
        // Four digits per value keep the register boundaries once joined: in hex, 1F 2 gives
        // "001F" and "0002", so DATA is "001F0002" under write-multiple.
        auto lu = registre(texte, v, o.base());
        if (const auto* refus = std::get_if<Refus>(&lu))
            return refus->message;
        data += std::get<std::string>(lu);
    }
    r.mot = valeurs.size() == 1 ? "write-single" : "write-multiple";
    r.arguments = {adresse, data};
    return std::vector<RequeteTraduite>{std::move(r)};
}

std::variant<std::vector<RequeteTraduite>, std::string> lireNoms(
    const OptionsCli& o, const std::vector<std::string>& noms, bool tout)
{
    // Dereferenced without a test: TraduireRequeteNommee has checked that a map is loaded before
    // calling this or ecrireNoms.
    const Carte& carte = *o.carte;
    std::vector<std::size_t> entrees;
    // No names can only mean --all here, because the caller refuses a bare `read` without it. That
    // is why `tout` is looked at only when names are present.
    if (noms.empty()) {
        entrees = ToutesLesLectures(carte);
        if (entrees.empty())
            return "read --all : la carte n'a aucune entrée qui se lise";
    } else {
        if (tout)
            return "read --all lit toute la carte : pas de noms avec lui (" + texteDe(noms) + ")";
        auto choisies = ChoisirLectures(carte, noms);
        if (const auto* refus = std::get_if<Refus>(&choisies))
            return refus->message;
        entrees = std::get<std::vector<std::size_t>>(choisies);
    }
    std::vector<RequeteTraduite> requetes;
    // One request per group, not per name: entries read together share a request, whose text is
    // rebuilt from their names so that messages tell which ones it concerns.
    for (const LectureCarte& l : GrouperLectures(carte, entrees)) {
        RequeteTraduite r;
        r.texte = "read";
        for (std::size_t e : l.entrees)
            r.texte += " " + TexteImprimable(carte.entrees[e].nom, false);
        r.mot = std::string(MotLecture(l.table));
        // The two arguments use different bases: the address is in hex, the count in decimal, so
        // 17 registers are written "17" and not "11".
        r.arguments = {EntierEnHexa(l.adresse, 4), std::to_string(l.nombre)};
        r.lectureCarte = l;
        requetes.push_back(std::move(r));
    }
    return requetes;
}

std::variant<std::vector<RequeteTraduite>, std::string> ecrireNoms(
    const OptionsCli& o, const std::vector<std::string>& affectations)
{
    std::vector<RequeteTraduite> requetes;
    // Each assignment becomes its own request, in the order typed and without grouping. A refusal
    // drops the requests already built, so a bad third value means the first two are not returned
    // either.
    for (const std::string& a : affectations) {
        auto encodee = EncoderEcriture(*o.carte, a);
        if (const auto* refus = std::get_if<Refus>(&encodee))
            return refus->message;
        const EcritureCarte& e = std::get<EcritureCarte>(encodee);
        RequeteTraduite r;
        r.texte = "write " + TexteImprimable(a, false);
        r.mot = std::string(e.mot);
        r.arguments = {EntierEnHexa(e.adresse, 4), e.donnees};
        r.ecritureCarte = e;
        requetes.push_back(std::move(r));
    }
    return requetes;
}

} // namespace

std::variant<std::vector<RequeteTraduite>, std::string> TraduireRequeteNommee(
    const OptionsCli& options, const std::vector<std::string>& p, std::size_t& i, bool tout)
{
    // p[i] must be `read` or `write`: any other word would be handled as a write. It is tested
    // before the next line moves i.
    const bool lecture = p[i] == "read";
    std::vector<std::string> mots{p[i++]};
    const std::vector<std::string> reste = suite(p, i);
    mots.insert(mots.end(), reste.begin(), reste.end());
    const auto chiffre = [](const std::string& m) { return !m.empty() && m[0] >= '0' && m[0] <= '9'; };
    // A name starts with a letter or _, a PLC reference with its table's digit.
    if (!reste.empty() && chiffre(reste[0]))
        return lecture ? lireReference(mots) : ecrireReference(options, mots);
    // Tested after the PLC references, which need no map and are taken first even when one is
    // loaded. From here on the words can only be names.
    if (!options.carte) {
        if (lecture && reste.empty() && tout)
            return std::string("read --all lit toute la carte : --map FICHIER la donne");
        return lecture ? "read attend REF LONG en notation automate (read 40001 2), ou avec --map FICHIER les noms "
                         "de la carte : « "
                + texteDe(mots) + " »"
                       : "write attend REF VALEUR... en notation automate (write 40017 1234), ou avec --map FICHIER "
                         "NOM=VALEUR : « "
                + texteDe(mots) + " »";
    }
    if (lecture) {
        // Keeps the rule lireNoms counts on: an empty list of names reaches it only with --all.
        if (reste.empty() && !tout)
            return std::string("read attend les noms de la carte (read tension courant), --all pour toutes ses "
                               "entrées, ou REF LONG en notation automate (read 40001 2)");
        return lireNoms(options, reste, tout);
    }
    if (reste.empty())
        return std::string("write attend NOM=VALEUR... (write consigne=3.5), ou REF VALEUR... en notation automate "
                           "(write 40017 1234)");
    return ecrireNoms(options, reste);
}

void NormaliserArguments(const OptionsCli& options, const LigneFonction& fonction, std::string_view texte,
    std::vector<std::string>& arguments, std::vector<std::string>& refusChamps)
{
    const Table table = TableDuCode(fonction.code);
    // Arguments are matched to their names by position, up to the shorter list: missing or surplus
    // ones are neither touched nor reported here.
    for (std::size_t a = 0; a < arguments.size() && a < fonction.arguments.size(); ++a) {
        if (champAdresse(fonction.arguments[a])) {
            const auto lue = LireAdresse(arguments[a], table, options.base());
            if (const auto* refus = std::get_if<Refus>(&lue)) {
                // The message is what makes the request fail, since ValiderRequetes counts each
                // refusChamps entry as a failure; 0000 alone could pass the checks.
                refusChamps.push_back(refus->message);
                arguments[a] = "0000";
            } else {
                arguments[a] = EntierEnHexa(std::get<uint16_t>(lue), 4);
            }
        } else if (fonction.arguments[a] == "ET" || fonction.arguments[a] == "OU") {
            // mask-write's masks: a register's value, as write REF takes one.
            const auto lue = registre(texte, arguments[a], options.base());
            // No test on --decimal is needed as for DATA below, because registre handles both
            // bases: F2 gives "00F2" in hex.
            if (const auto* refus = std::get_if<Refus>(&lue)) {
                refusChamps.push_back(refus->message);
                arguments[a] = "0000";
            } else {
                arguments[a] = std::get<std::string>(lue);
            }
        } else if (fonction.arguments[a] == "DATA" && fonction.coeur && options.decimal
            && options.type == TypeValeur::Hexa) {
            // Reached only for decimal DATA without --type; otherwise DATA stays as typed. The
            // last argument is true for 06, which writes one register, just as registre passes it.
            const auto lue = DataDecimale(texte, arguments[a], fonction.code == 0x06);
            if (const auto* refus = std::get_if<Refus>(&lue)) {
                refusChamps.push_back(refus->message);
                arguments[a] = "0000";
            } else {
                arguments[a] = std::get<std::string>(lue);
            }
        }
    }
}

} // namespace vantrel::cli
