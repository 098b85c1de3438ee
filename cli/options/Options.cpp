/*
 * Turns the words of the command line into an OptionsCli, or into an ErreurUsage carrying the
 * message to show, and builds the text of --help. LireOptions gives the words to a Lecteur, whose
 * lire() first reads the options wherever they stand and sets the other words aside in their
 * order. The words set aside are then read as link, link argument and requests, and the rules
 * between options come after the link is known. That order matters: the link decides which options
 * are allowed, and --type and --order, even typed last, decide how a request's data is encoded.
 * The names of the options read are kept beside the result, so that later checks can tell a typed
 * value from a default. The tables of words serve the parser and its messages alike.
 */
#include "cli/options/Options.h"

#include "cli/protocole/Echappement.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace vantrel::cli {

namespace {

using namespace std::string_literals;

// Used for hexadecimal digits, which are sent in capitals: "00ff" becomes "00FF".
std::string majuscules(std::string texte)
{
    // The lambda takes an unsigned char because toupper is undefined for negative values other
    // than EOF, which bytes of UTF-8 text above 0x7F would be where char is signed.
    std::transform(
        texte.begin(), texte.end(), texte.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return texte;
}

// Lets --parity be typed in any case; the table's words are in lower case.
std::string minuscules(std::string texte)
{
    std::transform(
        texte.begin(), texte.end(), texte.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texte;
}

// A whole decimal number within [min, max]; digits only, no sign, no blank.
template <class T> std::optional<T> entier(std::string_view texte, T min, T max)
{
    // An empty text would pass all_of, so it is refused on its own.
    if (texte.empty() || !std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Read in 64 bits whatever T is, so that a number too big for T is still seen whole and
    // refused by the range test, not wrapped. 4294967296 for a uint32_t is read exactly, then
    // found above max.
    uint64_t valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // A number past 64 bits gives an error code here, and the end pointer must be the end of the
    // text for the whole word to count.
    if (erreur != std::errc{} || fin != texte.data() + texte.size())
        return std::nullopt;
    // Both bounds are compared as unsigned, so min must not be negative: -1 would turn into the
    // largest 64-bit value and refuse every number.
    if (valeur < static_cast<uint64_t>(min) || valeur > static_cast<uint64_t>(max))
        return std::nullopt;
    // The cast loses nothing, since the value is already known to lie between two values of T.
    return static_cast<T>(valeur);
}

// Seconds as digits with at most one decimal point ("2", "0.5").
std::optional<double> secondes(std::string_view texte)
{
    // Refuses the empty text, ".5", "5." and "1.2.3", and anything that strtod would otherwise
    // take, such as a sign, an exponent, "inf" or leading blanks.
    if (texte.empty() || texte.front() == '.' || texte.back() == '.' || std::count(texte.begin(), texte.end(), '.') > 1
        || !std::all_of(texte.begin(), texte.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return std::nullopt;
    // strtod needs a terminated string, which a string_view does not promise, hence the copy. The
    // upper bound tested next keeps the milliseconds in 31 bits: 2000000 s are 2000000000 ms,
    // under 2147483647. Zero, typed "0" or "0.0", is refused too.
    const double valeur = std::strtod(std::string(texte).c_str(), nullptr);
    // The run's own timer counts milliseconds in 31 bits: up to 24 days.
    if (!(valeur > 0) || valeur > 2'000'000)
        return std::nullopt;
    return valeur;
}

// --parity's words; each may be given by its first letter.
struct Parite {
    std::string_view mot;
    ComSettings::Parity parite;
};
// The five first letters differ, which is what makes the one-letter form unambiguous. A new word
// starting with a letter already used would be hidden behind the earlier entry, as the search
// stops at the first match.
constexpr Parite parites[] = {{"none", ComSettings::Parity::None}, {"even", ComSettings::Parity::Even},
    {"odd", ComSettings::Parity::Odd}, {"mark", ComSettings::Parity::Mark}, {"space", ComSettings::Parity::Space}};

struct BitsStop {
    std::string_view mot;
    ComSettings::StopBits bits;
};
// Compared as text, not as numbers: "1.5" matches, "2.0" and "01" do not.
constexpr BitsStop bitsStop[] = {
    {"1", ComSettings::StopBits::One}, {"1.5", ComSettings::StopBits::OneAndHalf}, {"2", ComSettings::StopBits::Two}};

// The link words, what follows each as --help and the messages name it, and its default port.
struct MotLien {
    std::string_view mot;
    std::string_view argument;
    OptionsCli::Lien lien;
    // 0 for rtu, which has no port: lien() returns for a serial device before it uses this field.
    uint16_t port;
};
// The order here is the order in which the messages list the links, and the last entry is the one
// that follows " ou ".
constexpr MotLien motsLiens[]
    = {{"tcp", "HÔTE[:PORT]", OptionsCli::Lien::Tcp, 502}, {"rtu", "PÉRIPHÉRIQUE", OptionsCli::Lien::Rtu, 0},
        {"rtutcp", "HÔTE[:PORT]", OptionsCli::Lien::RtuTcp, 502}, {"tls", "HÔTE[:PORT]", OptionsCli::Lien::Tls, 802}};

// Null when the word is not a link. The match is exact and case counts, so "TCP" is not found. The
// pointer is into the constant table and stays valid for the whole run.
const MotLien* motLien(std::string_view mot)
{
    const auto l
        = std::find_if(std::begin(motsLiens), std::end(motsLiens), [&](const MotLien& m) { return m.mot == mot; });
    return l == std::end(motsLiens) ? nullptr : l;
}

// "tcp HÔTE[:PORT], rtu PÉRIPHÉRIQUE, ... ou tls HÔTE[:PORT]"
std::string listeLiens()
{
    // Separators go before a word, not after it, so a single entry gets none. With four links, i =
    // 1 and i = 2 are preceded by ", " and i = 3, for which i + 1 is no longer below 4, by " ou ".
    std::string liste;
    for (size_t i = 0; i < std::size(motsLiens); ++i) {
        if (i > 0)
            liste += i + 1 < std::size(motsLiens) ? ", " : " ou ";
        liste += std::string(motsLiens[i].mot) + " " + std::string(motsLiens[i].argument);
    }
    return liste;
}

// "read-holding, read-input, ... ou read-device-id"
std::string listeRequetes()
{
    // Made from the table that FonctionDuMot's callers also describe requests with, so a word
    // added there shows up in the messages without a change here.
    const auto& table = TableFonctions();
    std::string liste;
    for (size_t i = 0; i < table.size(); ++i) {
        if (i > 0)
            liste += i + 1 < table.size() ? ", " : " ou ";
        liste += table[i].mot;
    }
    return liste;
}

// Characters, not bytes, of UTF-8 text: what a terminal's column counts.
size_t largeur(std::string_view texte)
{
    // A UTF-8 continuation byte has the form 10xxxxxx, so masking with 0xC0 gives 0x80 for it and
    // for no other byte. Counting the rest counts one byte per character: "HÔTE" is 5 bytes, of
    // which Ô's second is skipped, which gives 4.
    return static_cast<size_t>(std::count_if(
        texte.begin(), texte.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The lines of --help's list of requests: the words and their arguments, then from one column
// on the command's label and its note.
std::string aideRequetes()
{
    // Counted in characters from the start of the line, the two leading blanks included.
    constexpr size_t kColonneLibelle = 36;
    std::string aide;
    const auto ajouter
        = [&](std::string_view mot, std::string_view arguments, std::string_view libelle, std::string_view note) {
              std::string ligne = "  " + std::string(mot);
              if (!arguments.empty())
                  ligne += " " + std::string(arguments);
              ligne.append(std::max<size_t>(kColonneLibelle, largeur(ligne) + 2) - largeur(ligne), ' ');
              ligne += libelle;
              if (!note.empty())
                  ligne += " " + std::string(note);
              aide += ligne + "\n";
          };
    for (const LigneFonction& f : TableFonctions())
        ajouter(f.mot, f.argumentsAide, f.libelle, f.note);
    return aide;
}

// The form's texts for a request: what a user would type in the window's fields. The
// quantity to write (16 and 23) is not typed here: it is what the data holds, four digits a
// register, so that only data of whole registers passes the window's check.
ChampsTrame champs(Commande commande, const std::vector<std::string>& a)
{
    // Fields that a command does not use keep their default. The caller must give as many
    // arguments as the command's case reads: a[0] is read for every command, and 23 reads up to
    // a[3].
    ChampsTrame c;
    c.commande = std::string(LibelleCommande(commande));
    c.adresse = majuscules(a[0]);
    // Whole registers only, as the division drops the rest: "11112222" gives 2, but "111122", six
    // digits, gives 1, which no longer agrees with the data. Empty data gives 0.
    const auto registresDe = [](const std::string& data) { return std::to_string(data.size() / 4); };
    switch (commande) {
    case Commande::Lecture03:
    case Commande::Lecture04:
        c.longueur = a[1];
        break;
    case Commande::Ecriture06:
        c.data = majuscules(a[1]);
        break;
    case Commande::Ecriture16:
        c.data = majuscules(a[1]);
        // Taken from c.data, so the field must be filled first.
        c.longueur = registresDe(c.data);
        break;
    case Commande::LectureEcriture23:
        // The arguments of 23 come as read address, read length, write address, data. "0000 2 0030
        // 11112222" gives longueur "2", adresseEcriture "0030" and longueurEcriture "2".
        c.longueur = a[1];
        c.adresseEcriture = majuscules(a[2]);
        c.data = majuscules(a[3]);
        c.longueurEcriture = registresDe(c.data);
        break;
    // Named rather than covered by a default, so that a compiler that warns about unhandled
    // enumerators can point here when a command is added.
    case Commande::Aucune:
        break;
    }
    return c;
}

// Reads one command line, once: the lists and the result fill up as lire() goes, so a second call
// on the same object would start from the remains of the first. Its helpers report a problem by
// returning an ErreurUsage, or by setting one through a reference, and lire() stops at the first
// it receives.
class Lecteur {
public:
    // Starts at 1 because argv[0] is the program's name. The words are copied, so the object does
    // not depend on argv afterwards.
    Lecteur(int argc, const char* const* argv)
    {
        for (int i = 1; i < argc; ++i)
            mots_.emplace_back(argv[i]);
    }

    // Runs in two stages: a loop over the words that reads the options, then the checks and the
    // requests in a fixed order. lien() must come before the checks that compare options with the
    // link, and requetes() before combinaisons(), which looks at the scan that requetes() may have
    // found.
    std::variant<OptionsCli, ErreurUsage> lire()
    {
        std::vector<std::string> positionnels;
        bool optionsSerie = false;
        for (size_t i = 0; i < mots_.size(); ++i) {
            const std::string& mot = mots_[i];
            // Help ends the reading at once, so what follows it is not checked, while a fault in
            // an earlier word is reported first. A "-h" that an option has just taken as its value
            // does not get here.
            if (mot == "-h" || mot == "--help") {
                o_.aide = true;
                return o_;
            }
            // "scan -- REQUÊTE...": the separator is a word of the command line, not an option.
            if (mot.rfind("--", 0) != 0 || mot == "--") {
                // Only two dashes make an option, so a word with one dash is kept as an argument.
                // That lets a typed negative value through: in "write-single 0020 -5 --type i16",
                // "-5" is the data.
                positionnels.push_back(mot);
                continue;
            }
            std::string nom = mot;
            std::optional<std::string> valeur;
            // Cut at the first "=", so the value may hold others. "--trace=" gives an empty value,
            // which is not the same as no value: the tests below look at whether the optional is
            // set.
            if (const size_t egal = mot.find('='); egal != std::string::npos) {
                nom = mot.substr(0, egal);
                valeur = mot.substr(egal + 1);
            }
            // Recorded before the name is known to be valid and whichever branch handles it, so
            // that ports() can refuse any option but its own.
            options_.push_back(nom);
            if (nom == "--csv" || nom == "--json") {
                if (valeur)
                    return erreur(nom + " ne prend pas de valeur");
                (nom == "--csv" ? o_.csv : o_.json) = true;
                continue;
            }
            // The second function is called only if the first does not know the name. Both return
            // true for an option of theirs even when it is faulty, so e has to be looked at before
            // going on. They may move i past a value they took from the next word.
            if (std::optional<ErreurUsage> e; optionFil(nom, valeur, i, e) || optionLigne(nom, valeur, i, e)) {
                if (e)
                    return *e;
                continue;
            }
            static const std::string_view avecValeur[] = {"--unit", "--timeout", "--cycle", "--count", "--duration",
                "--baud", "--data-bits", "--parity", "--stop-bits", "--type", "--order", "--in-flight"};
            // Tested before a value is looked for, so that an unknown name at the end of the line
            // is called unknown rather than said to lack a value.
            if (std::find(std::begin(avecValeur), std::end(avecValeur), nom) == std::end(avecValeur))
                return erreur("option inconnue " + Citer(nom));
            if (!valeur) {
                if (i + 1 >= mots_.size())
                    return erreur(nom + " attend une valeur");
                // Moving i skips the value in the loop, which would otherwise read it again as an
                // option or a request word. The next word is taken whatever it looks like. An
                // option given twice keeps its last value.
                valeur = mots_[++i];
            }
            if (auto e = option(nom, *valeur))
                return *e;
            donnees_.push_back(nom);
            // Stays true once one of the serial options has been seen. The check has to wait for
            // the link, since "--baud 9600 tcp ..." gives the option first.
            optionsSerie
                = optionsSerie || nom == "--baud" || nom == "--data-bits" || nom == "--parity" || nom == "--stop-bits";
        }

        if (positionnels.empty())
            return erreur("indiquez la liaison : " + listeLiens());
        // Handled before lien(), for which "ports" would be an unknown link.
        if (positionnels[0] == "ports")
            return ports(positionnels);
        if (auto e = lien(positionnels))
            return *e;
        if (optionsSerie && o_.lien != OptionsCli::Lien::Rtu)
            return erreur("--baud, --data-bits, --parity et --stop-bits ne valent que pour une liaison rtu");
        // From here on the order also decides which message a line with several faults gets.
        if (auto e = optionsFilSelonLien())
            return *e;
        if (auto e = optionsLigneSelonLien())
            return *e;
        if (auto e = requetes(positionnels))
            return *e;
        if (auto e = combinaisons())
            return *e;
        return o_;
    }

private:
    // Puts the program's name before the message, so callers give only the text.
    static ErreurUsage erreur(const std::string& message) { return {"vantrel-cli: " + message}; }

    // Tells whether the user typed the option. The field in o_ cannot say so, as it has a value
    // even when the option is absent. Only options that went through option() are in this list.
    bool donnee(std::string_view nom) const
    {
        return std::find(donnees_.begin(), donnees_.end(), nom) != donnees_.end();
    }

    // Handles an option whose value is already known, and returns nothing when it was accepted.
    // The name must be one that lire() lists as taking a value: one that neither this chain nor
    // formats() knows would be accepted without effect.
    std::optional<ErreurUsage> option(const std::string& nom, const std::string& valeur)
    {
        if (nom == "--unit") {
            // Put in capitals but not checked at this point.
            o_.unite = majuscules(valeur);
        } else if (nom == "--timeout") {
            // 0 is accepted, unlike for --cycle and --count: it means to wait without a limit.
            const auto v = entier<uint32_t>(valeur, 0, std::numeric_limits<uint32_t>::max());
            if (!v)
                return erreur("--timeout attend des millisecondes, de 0 à 4294967295 : " + Citer(valeur));
            o_.timeoutMs = *v;
        } else if (nom == "--cycle") {
            const auto v = entier<uint32_t>(valeur, 1, std::numeric_limits<uint32_t>::max());
            if (!v)
                return erreur("--cycle attend des millisecondes, de 1 à 4294967295 : " + Citer(valeur));
            o_.cycleMs = *v;
        } else if (nom == "--count") {
            // Held in 64 bits but bounded to 32, as the message states.
            const auto v = entier<uint64_t>(valeur, 1, std::numeric_limits<uint32_t>::max());
            if (!v)
                return erreur("--count attend un nombre de tours, de 1 à 4294967295 : " + Citer(valeur));
            o_.tours = *v;
        } else if (nom == "--duration") {
            const auto v = secondes(valeur);
            if (!v)
                return erreur(
                    "--duration attend des secondes, plus de 0 et au plus 2000000 (2, 0.5) : " + Citer(valeur));
            o_.dureeS = *v;
        } else if (nom == "--baud") {
            const auto v = entier<int32_t>(valeur, 1, std::numeric_limits<int32_t>::max());
            if (!v)
                return erreur("--baud attend une vitesse en bauds : " + Citer(valeur));
            o_.serie.baudRate = *v;
        } else if (nom == "--data-bits") {
            const auto v = entier<int>(valeur, 5, 8);
            if (!v)
                return erreur("--data-bits attend 5, 6, 7 ou 8 : " + Citer(valeur));
            o_.serie.dataBits = *v;
        } else if (nom == "--parity") {
            const std::string v = minuscules(valeur);
            // The whole word or its first letter, nothing in between: "E" and "even" match, "ev"
            // does not.
            const auto parite = std::find_if(std::begin(parites), std::end(parites),
                [&](const Parite& q) { return v == q.mot || v == q.mot.substr(0, 1); });
            if (parite == std::end(parites))
                return erreur("--parity attend none, even, odd, mark ou space : " + Citer(valeur));
            o_.serie.parity = parite->parite;
        } else if (nom == "--stop-bits") {
            const auto bits = std::find_if(
                std::begin(bitsStop), std::end(bitsStop), [&](const BitsStop& q) { return valeur == q.mot; });
            if (bits == std::end(bitsStop))
                return erreur("--stop-bits attend 1, 1.5 ou 2 : " + Citer(valeur));
            o_.serie.stopBits = bits->bits;
        } else {
            // The names left over are those of formats(), which keeps the same convention for its
            // result.
            return formats(nom, valeur);
        }
        return std::nullopt;
    }

    // --type, --order, --in-flight.
    std::optional<ErreurUsage> formats(const std::string& nom, const std::string& valeur)
    {
        if (nom == "--type") {
            // The result is either the value or a Refus whose message is passed on as it is, with
            // only the program's name added.
            const auto lu = LireType(valeur);
            if (const auto* refus = std::get_if<Refus>(&lu))
                return erreur(refus->message);
            o_.type = std::get<TypeValeur>(lu);
        } else if (nom == "--order") {
            const auto lu = LireOrdre(valeur);
            if (const auto* refus = std::get_if<Refus>(&lu))
                return erreur(refus->message);
            o_.ordre = std::get<Ordre>(lu);
        } else if (nom == "--in-flight") {
            // The upper bound is the three transactions that the Modbus/TCP page keeps in flight.
            const auto v = entier<int>(valeur, 1, 3);
            if (!v)
                return erreur("--in-flight attend 1, 2 ou 3 : " + Citer(valeur));
            o_.enVol = *v;
        }
        return std::nullopt;
    }

    // Reads the link from the first two words set aside. The list must not be empty, which lire()
    // has checked. After it, o_.lien is set, on which the later checks and scan() rely.
    std::optional<ErreurUsage> lien(const std::vector<std::string>& p)
    {
        const MotLien* l = motLien(p[0]);
        if (!l)
            return erreur("la liaison est " + listeLiens() + ", pas " + Citer(p[0]));
        // rtu has a message of its own because it takes a device, not a host. In the other message
        // p[0] can stand unquoted, since it has just matched a word of the table.
        if (p.size() < 2)
            return erreur(l->lien == OptionsCli::Lien::Rtu
                    ? "rtu attend un périphérique série"
                    : p[0] + " attend HÔTE[:PORT] : un nom, une adresse IPv4 ou [IPv6]");
        o_.lien = l->lien;
        // The device's name goes into the serial settings next to the baud rate and the others,
        // and no address is set.
        if (l->lien == OptionsCli::Lien::Rtu) {
            o_.serie.port = p[1];
            return std::nullopt;
        }
        // Gets the link's own default port from the table, 502 for tcp and rtutcp and 802 for tls,
        // along with its word.
        const auto hote = LireHoteTcp(p[1], l->mot, l->port);
        if (const auto* refus = std::get_if<Refus>(&hote))
            return erreur(refus->message);
        o_.adresse = std::get<HoteTcp>(hote).hote;
        o_.port = std::get<HoteTcp>(hote).port;
        return std::nullopt;
    }

    // Reads the requests that follow the link and its argument, each one a word and a number of
    // arguments fixed by the function table. Needs o_.type and o_.ordre in their final state,
    // which holds because the loop over the options is finished.
    std::optional<ErreurUsage> requetes(const std::vector<std::string>& p)
    {
        // Words 0 and 1 are the link and its argument, already read by lien().
        size_t i = 2;
        if (i < p.size() && p[i] == "scan") {
            auto e = scan(p, i);
            // The list is empty before the scan, so a request in it now is the default one that
            // scan() added, and nothing is left to read. Otherwise i stands on the first request
            // after "--" and the loop below reads it like any other.
            if (e || o_.requetes.size() > 0)
                return e;
        }
        if (i >= p.size())
            return erreur("aucune requête : " + listeRequetes());
        while (i < p.size()) {
            const LigneFonction* f = FonctionDuMot(p[i]);
            if (!f)
                return erreur("requête inconnue " + Citer(p[i]) + " : " + listeRequetes());
            const std::vector<std::string_view>& attendus = f->arguments;
            // i is below p.size(), so the subtraction cannot go under 0. For "read-holding 0010"
            // as the last two words, 1 word is left for the 2 expected, and the message lists the
            // names of both.
            if (p.size() - i - 1 < attendus.size()) {
                std::string noms;
                for (const auto& a : attendus)
                    noms += " " + std::string(a);
                return erreur(p[i] + " attend" + noms);
            }
            // The casts give the signed offsets that iterators work with. The range has exactly
            // the expected number of words, so the next request starts right after it.
            std::vector<std::string> arguments(
                p.begin() + static_cast<long>(i) + 1, p.begin() + static_cast<long>(i + 1 + attendus.size()));
            RequeteCli requete;
            requete.mot = p[i];
            // The words as the messages quote them: escaped, as a device's text is.
            requete.texte = TexteImprimable(p[i], false);
            for (const std::string& a : arguments)
                requete.texte += " " + TexteImprimable(a, false);
            // A function with a command of the window goes through the window's fields; the others
            // are built straight from the arguments. requete.texte must be complete by now because
            // valeursTypees() passes it on to the encoder.
            if (f->coeur)
                requete.champs = champs(*f->coeur, valeursTypees(*f->coeur, requete, arguments));
            else
                requete.etendue = FaireRequeteEtendue(static_cast<FonctionCli>(f->code), arguments);
            o_.requetes.push_back(std::move(requete));
            // Past the word and its arguments. In "write-single 0020 1234 read-holding 0020 1"
            // after a link, i goes from 2 to 5, then to 8, the end.
            i += 1 + attendus.size();
        }
        return std::nullopt;
    }

    // "scan [PREMIER-DERNIER] [-- REQUÊTE...]": the range, then the requests after "--", which
    // `i` is left on; without them, read-holding 0000 1.
    std::optional<ErreurUsage> scan(const std::vector<std::string>& p, size_t& i)
    {
        // Depends on the link, as the range is read differently for TCP framing; lien() has set
        // it.
        const bool tcp = o_.tramageTcp();
        ++i;
        // Set even when no range is typed: that the optional holds a value is what combinaisons()
        // takes as the sign of a scan.
        o_.scan = PlageScan{};
        if (i < p.size() && p[i] != "--") {
            const auto plage = LirePlageScan(p[i], tcp);
            if (const auto* refus = std::get_if<Refus>(&plage))
                return erreur(refus->message);
            o_.scan = std::get<PlageScan>(plage);
            ++i;
        }
        // After the optional range only "--" may follow, so "scan 01-10 read-holding 0000 1" is
        // refused at "read-holding" and not taken for a second range.
        if (i < p.size() && p[i] != "--")
            return erreur("scan attend PREMIER-DERNIER puis, après --, les requêtes : " + Citer(p[i]));
        // There is a "--": i is moved past it, and at least one word must follow, since a bare
        // "scan --" would otherwise look like a scan with no requests.
        if (i < p.size()) {
            ++i;
            if (i >= p.size())
                return erreur("scan -- attend une requête au moins : " + listeRequetes());
            return std::nullopt;
        }
        // Filled by hand with what requetes() would make of "read-holding 0000 1". A read carries
        // no data, so --type has nothing to encode here.
        RequeteCli defaut;
        defaut.mot = "read-holding";
        defaut.texte = "read-holding 0000 1";
        defaut.champs = champs(Commande::Lecture03, {"0000", "1"});
        o_.requetes.push_back(std::move(defaut));
        return std::nullopt;
    }

    // DATA of 06, 16 and 23 typed by --type, as the registers' hex digits the window's checks
    // then see; a value the type refuses is kept in the request's refusal, and DATA left empty.
    std::vector<std::string> valeursTypees(
        Commande commande, RequeteCli& requete, std::vector<std::string> arguments) const
    {
        // The place of DATA among the arguments. 0 can mean that there is none because the first
        // argument is the address.
        size_t data = 0;
        if (commande == Commande::Ecriture06 || commande == Commande::Ecriture16)
            data = 1;
        else if (commande == Commande::LectureEcriture23)
            data = 3;
        // Hexadecimal data already has the form the fields want, and a command without data has
        // nothing to convert.
        if (data == 0 || o_.type == TypeValeur::Hexa)
            return arguments;
        // The last argument is true for 06 alone, which writes a single register.
        auto encodees
            = EncoderValeurs(requete.texte, arguments[data], o_.type, o_.ordre, commande == Commande::Ecriture06);
        // A refusal does not end the reading of the command line: it travels with the request.
        // With DATA emptied, champs() then computes a quantity of 0 for 16 and 23.
        if (const auto* refus = std::get_if<Refus>(&encodees)) {
            requete.refus = refus->message;
            arguments[data].clear();
        } else {
            arguments[data] = std::get<std::string>(encodees);
        }
        return arguments;
    }

    // Options that do not go together, or not with this link.
    std::optional<ErreurUsage> combinaisons()
    {
        if (o_.csv && o_.json)
            return erreur("--csv et --json s'excluent : une seule forme de sortie");
        // Looks at whether the option was typed, not at enVol: an RTU line without --in-flight
        // must pass whatever the default is.
        if (donnee("--in-flight") && !o_.tramageTcp())
            return erreur("--in-flight ne vaut que pour une liaison tcp ou tls : en RTU, une requête attend à la fois");
        // These options are refused when typed, even with a value equal to the default.
        if (o_.scan) {
            for (const char* nom : {"--unit", "--cycle", "--count", "--duration"}) {
                if (donnee(nom))
                    return erreur(std::string("scan ne prend pas ") + nom + " : il interroge chaque esclave une fois");
            }
            // A unit that is there answers within milliseconds; 247 silent ones at 1 s each would
            // take four minutes.
            if (!donnee("--timeout"))
                o_.timeoutMs = kTimeoutScanMs;
        }
        return std::nullopt;
    }

    // --- The options of the other wires: tls, --echo, --trace, --pcap. ---

    // One of them, its value from the next word where it has one: false when `nom` is none of
    // them; else true, with `e` set when it cannot be read.
    bool optionFil(const std::string& nom, std::optional<std::string> valeur, size_t& i, std::optional<ErreurUsage>& e)
    {
        // The flag is set even when a value makes the option faulty; that has no effect, as lire()
        // returns the error before using the result.
        if (nom == "--insecure" || nom == "--echo") {
            if (valeur)
                e = erreur(nom + " ne prend pas de valeur");
            (nom == "--echo" ? o_.echo : o_.tls.sansVerification) = true;
            lus_.push_back(nom);
            return true;
        }
        // The only option here whose value may be missing. Its next word is taken only if it
        // cannot be something else, so "--trace read-holding 0010 2" keeps the request whole.
        if (nom == "--trace") {
            // The next word is the file unless the command line goes on without one.
            if (!valeur && i + 1 < mots_.size() && !suiteDeLaLigne(mots_[i + 1]))
                valeur = mots_[++i];
            // Also reached when the next word is empty, since an empty word is not one that
            // continues the line.
            if (valeur && valeur->empty())
                e = erreur("--trace= attend un fichier ; --trace seul écrit sur la sortie d'erreur");
            // Three states: not set for no trace, set but empty for a trace without a file, set
            // with a name for a trace to that file.
            o_.trace = valeur.value_or("");
            return true;
        }
        // Each name is paired with the field it fills, so one piece of code reads all five. The
        // pointers lead into o_ and are used only during this call.
        const std::pair<std::string_view, std::string*> fichiers[]
            = {{"--ca", &o_.tls.autorites}, {"--server-name", &o_.tls.nomServeur}, {"--cert", &o_.tls.certificat},
                {"--key", &o_.tls.cle}, {"--pcap", &o_.pcap}};
        const auto f
            = std::find_if(std::begin(fichiers), std::end(fichiers), [&](const auto& c) { return c.first == nom; });
        if (f == std::end(fichiers))
            return false;
        // Unlike --trace, these need a value, so the next word is taken even if it starts with a
        // dash.
        if (!valeur && i + 1 < mots_.size())
            valeur = mots_[++i];
        if (!valeur || valeur->empty()) {
            e = erreur(nom + " attend une valeur");
            return true;
        }
        *f->second = *valeur;
        // --pcap goes with every link, so it is left out of the list that is checked against the
        // link.
        if (nom != "--pcap")
            lus_.push_back(nom);
        return true;
    }

    // A word that cannot be --trace's file: an option, a link, a request word or scan.
    static bool suiteDeLaLigne(const std::string& mot)
    {
        // A dash at the start covers options, "--" and "-h" at once. A file that bears one of
        // these names, such as "tcp", has to be given as --trace=tcp.
        return mot.rfind('-', 0) == 0 || motLien(mot) || mot == "scan" || mot == "ports" || FonctionDuMot(mot);
    }

    // The options that belong to one kind of link, once the link is known.
    std::optional<ErreurUsage> optionsFilSelonLien()
    {
        // lus_ holds names from optionFil() and optionLigne() alike; each of the two checks asks
        // only for its own.
        const auto lu = [&](std::string_view nom) { return std::find(lus_.begin(), lus_.end(), nom) != lus_.end(); };
        const bool tls = lu("--ca") || lu("--server-name") || lu("--cert") || lu("--key") || lu("--insecure");
        if (tls && o_.lien != OptionsCli::Lien::Tls)
            return erreur("--ca, --server-name, --cert, --key et --insecure ne valent que pour une liaison tls");
        // --cert and --key remain allowed with --insecure: they present the client, while
        // --insecure drops the check of the server.
        if (o_.tls.sansVerification && (lu("--ca") || lu("--server-name")))
            return erreur("--insecure ne vérifie pas le serveur : --ca et --server-name n'ont pas de sens avec lui");
        if (o_.echo && o_.lien != OptionsCli::Lien::Rtu && o_.lien != OptionsCli::Lien::RtuTcp)
            return erreur("--echo ne vaut que pour une liaison rtu ou rtutcp");
        // The test for an empty name is needed: a plain --trace without --pcap leaves both names
        // empty, and comparing them alone would refuse it.
        if (o_.trace && !o_.trace->empty() && *o_.trace == o_.pcap)
            return erreur("--trace et --pcap ne peuvent pas écrire dans le même fichier " + Citer(o_.pcap));
        return std::nullopt;
    }

    // --- The serial line's direction: --rs485, --rts and their delays. ---

    // One of them, its value from the next word where it has one: false when `nom` is none of
    // them; else true, with `e` set when it cannot be read.
    bool optionLigne(
        const std::string& nom, std::optional<std::string> valeur, size_t& i, std::optional<ErreurUsage>& e)
    {
        using Mode = OptionsCli::Direction::Mode;
        if (nom == "--rs485" || nom == "--rts") {
            if (valeur)
                e = erreur(nom + " ne prend pas de valeur");
            // Mode::Adaptateur means that neither option has been read yet. "--rs485 --rts" finds
            // Noyau where it wants Rts and is refused, in either order, while the same option
            // given twice passes.
            const Mode mode = nom == "--rs485" ? Mode::Noyau : Mode::Rts;
            if (o_.direction.mode != Mode::Adaptateur && o_.direction.mode != mode)
                e = erreur("--rs485 et --rts s'excluent : la direction de l'adaptateur est commandée par le noyau "
                           "ou par vantrel-cli, pas les deux");
            o_.direction.mode = mode;
            lus_.push_back(nom);
            return true;
        }
        // Tested before the next word is touched, so that i does not move for an option that
        // belongs to someone else.
        if (nom != "--rs485-delays" && nom != "--rts-delays")
            return false;
        if (!valeur && i + 1 < mots_.size())
            valeur = mots_[++i];
        // No value and a value without a comma both give npos, and so end in the same message
        // below.
        const size_t virgule = valeur ? valeur->find(',') : std::string::npos;
        const auto delai = [&](std::string_view texte) { return entier<uint32_t>(texte, 0, kDelaiDirectionMaxMs); };
        // Both halves go through entier(). "0,2" gives 0 and 2; ",5" fails on an empty first half;
        // "1,2,3" is cut at the first comma and fails on "2,3". The views point into valeur, which
        // does not change while they are in use.
        const auto avant
            = virgule == std::string::npos ? std::nullopt : delai(std::string_view(*valeur).substr(0, virgule));
        const auto apres
            = virgule == std::string::npos ? std::nullopt : delai(std::string_view(*valeur).substr(virgule + 1));
        if (!avant || !apres) {
            e = erreur(nom + " attend AVANT,APRÈS en millisecondes, chacun de 0 à "
                + std::to_string(kDelaiDirectionMaxMs) + " (0,2) : « " + valeur.value_or("") + " »");
            return true;
        }
        // Stored only once both halves are good, so the pair is not left half set.
        o_.direction.avantMs = *avant;
        o_.direction.apresMs = *apres;
        lus_.push_back(nom);
        return true;
    }

    // --rs485 and --rts with a serial line, each delays option with its own mode.
    std::optional<ErreurUsage> optionsLigneSelonLien()
    {
        const auto lu = [&](std::string_view nom) { return std::find(lus_.begin(), lus_.end(), nom) != lus_.end(); };
        // The delays count as well, so that on another link the user is told of the link first and
        // not of a missing --rs485 or --rts.
        const bool direction = lu("--rs485") || lu("--rts") || lu("--rs485-delays") || lu("--rts-delays");
        if (direction && o_.lien != OptionsCli::Lien::Rtu)
            return erreur("--rs485, --rts et leurs délais ne valent que pour une liaison rtu");
        if (lu("--rs485-delays") && lu("--rts-delays"))
            return erreur("--rs485-delays et --rts-delays s'excluent, comme --rs485 et --rts");
        // Each delays option needs its own mode: "--rts --rs485-delays 0,2" is refused here. The
        // pair may come in any order on the line, since these checks look at names already
        // gathered.
        if (lu("--rs485-delays") && !lu("--rs485"))
            return erreur("--rs485-delays va avec --rs485 : les délais du mode RS-485 du noyau");
        if (lu("--rts-delays") && !lu("--rts"))
            return erreur("--rts-delays va avec --rts : les délais autour de RTS commandé par vantrel-cli");
        return std::nullopt;
    }

    // "ports [PÉRIPHÉRIQUE...]": no link, no request, no option but --json.
    std::variant<OptionsCli, ErreurUsage> ports(const std::vector<std::string>& p)
    {
        // Goes through the names of all the options read, including those that were accepted by
        // the loop without regard to the link.
        for (const std::string& nom : options_) {
            if (nom != "--json")
                return erreur("ports ne prend que --json : « " + nom + " »");
        }
        o_.ports = true;
        // Skips the word "ports" itself. The list may stay empty, which asks for the serial ports
        // of the machine.
        o_.peripheriques.assign(p.begin() + 1, p.end());
        for (const std::string& chemin : o_.peripheriques) {
            // lire() keeps "--" among the ordinary words for scan, so it can turn up here, where
            // it names no device.
            if (chemin.empty() || chemin == "--")
                return erreur("ports attend des périphériques : « " + chemin + " »");
        }
        return o_;
    }

    // The names of the options given, in order.
    std::vector<std::string> options_;
    // The link-bound options read.
    std::vector<std::string> lus_;

    // The command line without the program's name; the loop walks it by index because an option
    // may take the word after it.
    std::vector<std::string> mots_;
    // The options given, by name.
    std::vector<std::string> donnees_;
    // The result being built. It starts with the defaults of OptionsCli, and an option that is not
    // given leaves its field alone.
    OptionsCli o_;
};

} // namespace

// The link's name as text: the device for rtu, host and port for the others. "localhost" and 502
// give "localhost:502", while "::1" gives "[::1]:502", where the brackets keep the address apart
// from the port.
std::string OptionsCli::nomLien() const
{
    if (lien == Lien::Rtu)
        return serie.port;
    // Only an IPv6 address holds a colon; it is named in brackets, as it is written.
    return (adresse.find(':') != std::string::npos ? "[" + adresse + "]" : adresse) + ":" + std::to_string(port);
}

// Makes a new Lecteur for each call, as its state serves for one reading only. The result owns its
// strings' contents apart from argv, whose words were copied.
std::variant<OptionsCli, ErreurUsage> LireOptions(int argc, const char* const* argv)
{
    return Lecteur(argc, argv).lire();
}

// The help is one text in four pieces. The list of requests comes from the function table, and the
// broadcast pause and the scan's timeout from their constants, so those follow the code. The other
// defaults and limits, such as 9600 bauds, port 502 or delays from 0 to 1000, are typed in the
// text and have to be changed by hand along with the code.
std::string TexteAide()
{
    // Raw literals: backslashes such as those in \xNN are printed as they stand, and line breaks
    // and blanks count. The text starts right after the opening parenthesis to avoid an empty
    // first line, and a closing parenthesis directly followed by a double quote would end the
    // literal early.
    return R"(Usage : vantrel-cli [OPTIONS] tcp HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] rtu PÉRIPHÉRIQUE REQUÊTE...
        vantrel-cli [OPTIONS] rtutcp HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] tls HÔTE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] LIAISON scan [PREMIER-DERNIER] [-- REQUÊTE...]
        vantrel-cli ports [--json] [PÉRIPHÉRIQUE...]

Envoie des requêtes Modbus à un esclave comme les pages « Modbus » (série, RTU) et
« Modbus/TCP » de Vantrel, et écrit ce qu'elles montrent : mêmes trames, mêmes contrôles des
champs, mêmes lignes de résultat et d'erreur, même ligne de compteurs.

Liaison :
  tcp HÔTE[:PORT]     client Modbus/TCP ; HÔTE est un nom (résolu par le système), une adresse
                      IPv4 ou une adresse IPv6 entre crochets ([::1]:502) ; port 502 par défaut
  rtu PÉRIPHÉRIQUE    Modbus RTU sur une ligne série (/dev/ttyUSB0, /dev/pts/3...) ; les octets
                      déjà en attente à l'ouverture sont ignorés, et une ligne le dit
  --baud N            vitesse en bauds (9600)
  --data-bits N       bits de données : 5, 6, 7 ou 8 (8)
  --parity P          parité : none, even, odd, mark ou space (none)
  --stop-bits N       bits de stop : 1, 1.5 ou 2 (1)
  --rs485             (rtu) le mode RS-485 du noyau : le pilote lève RTS pendant l'émission de
                      chaque trame et le baisse après, pour un adaptateur dont la direction suit
                      RTS. Un pilote qui ne l'a pas est dit, rien n'est envoyé, et la sortie vaut
                      2 ; le réglage d'avant revient à la fin
  --rs485-delays A,B  les délais du noyau avant la trame et après, en ms, de 0 à 1000 (0,0) ; le
                      pilote peut les borner, et une ligne dit alors ce qu'il a retenu
  --rts               (rtu) vantrel-cli lève RTS avant chaque requête et le baisse une fois la
                      trame partie (tcdrain), pour un adaptateur sans direction automatique dont
                      le pilote n'a pas de mode RS-485 ; la réponse est lue comme d'habitude. Un
                      port dont RTS ne se commande pas (un pseudo-terminal) est dit, rien n'est
                      envoyé, et la sortie vaut 2
  --rts-delays A,B    l'attente entre RTS levé et le premier octet, et entre tcdrain et RTS
                      baissé, en ms, de 0 à 1000 (0,0) : un adaptateur USB émet encore ses
                      derniers octets un moment après tcdrain
  rtutcp HÔTE[:PORT]  trames RTU (CRC compris) sur une connexion TCP, comme les porte une
                      passerelle série-Ethernet ; HÔTE comme en tcp, port 502 par défaut ; une
                      requête attend sa réponse à la fois, décodée comme sur la ligne série
  tls HÔTE[:PORT]     Modbus/TCP dans TLS 1.2 ou plus (Modbus/TCP Security) ; HÔTE comme en
                      tcp, port 802 par défaut ; jusqu'à trois requêtes en vol, comme en tcp.
                      Une poignée de main ou une vérification qui échoue n'envoie rien et sort
                      avec 2, sur une ligne qui dit pourquoi.
  --ca FICHIER        les autorités (PEM) auxquelles la chaîne du serveur doit mener ; sans
                      --ca, celles du système
  --server-name NOM   le nom que le certificat du serveur doit porter ; sans lui, l'hôte tapé :
                      son nom, ou son adresse (une entrée d'adresse IP). Comparé au certificat
                      seulement : NOM n'est jamais résolu
  --cert FICHIER      le certificat du client (PEM), qu'exigent les serveurs Modbus/TCP
  --key FICHIER       Security, et sa clé privée (PEM, en clair)
  --insecure          aucune vérification du serveur ; une ligne d'avertissement le rappelle
                      sur la sortie d'erreur à chaque démarrage
  --echo              (rtu, rtutcp) un adaptateur RS-485 deux fils renvoie chaque requête
                      avant la réponse : cet écho, s'il revient d'abord et à l'identique, est
                      retiré avant le décodage. Absent ou différent, c'est une erreur comptée,
                      « Écho local absent » ou « Écho local différent », et l'échange finit à
                      son délai de réponse, comme un timeout (tout de suite avec --timeout 0).
Plus bas, « RTU » vaut pour rtu et rtutcp, « Modbus/TCP » pour tcp et tls.

Ce qui passe sur le fil :
  --trace [FICHIER]   une ligne par trame envoyée (>>) et par lecture reçue (<<), au moment
                      où elles passent, puis une par issue d'échange (==), sur la sortie
                      d'erreur ou dans FICHIER, jamais sur la sortie (--csv et --json y restent
                      entiers) ; l'heure en UTC à la microseconde, les octets en hexadécimal
                      (en tls, les octets Modbus, pas le chiffré) :
    2026-12-16T10:42:07.123456Z >> 00 01 00 00 00 06 01 03 00 10 00 03
    2026-12-16T10:42:07.123513Z << 00 01 00 00 00 09 01 03 06 00 10 00 11 00 12
    2026-12-16T10:42:07.123514Z == 0x0001 répondue 57 µs
                      ou, après == et le numéro de l'échange, sa ligne d'erreur. Sur un
                      adaptateur USB qui en a un, la première ligne dit son latency_timer :
    2026-12-16T10:42:07.120001Z -- latency_timer 16 ms
                      Le mot qui suit --trace est son fichier, sauf s'il commence par « - »
                      ou s'il est une liaison, une requête ou scan (« --trace read-holding »
                      écrit sur la sortie d'erreur) ; --trace=FICHIER ne laisse aucun doute.
  --pcap FICHIER      une capture (pcap, microsecondes de la même horloge que la trace) de
                      chaque trame envoyée et reçue, pour Wireshark et tshark :
                      tcp, tls : chaque trame dans des en-têtes Ethernet, IPv4 (ou IPv6) et
                      TCP synthétiques entre les vraies adresses et ports (en tls, le clair
                      comme déchiffré) ; sans option sur le port 502, sinon
                      « tshark -o mbtcp.tcp.port:PORT » (« -d tcp.port==PORT,mbtcp » décode
                      aussi, mais ne distingue plus question et réponse) ;
                      rtu, rtutcp : une trame par paquet, d'un type de lien (252, « exported
                      PDU ») qui nomme le décodeur Modbus RTU : aucune option.

Requêtes, une ou plusieurs, adresses et données en hexadécimal et longueurs en décimal comme
dans les champs de la fenêtre :
)" + aideRequetes()
        + R"(
Options :
  --unit HH       adresse esclave (RTU) ou identifiant d'unité (TCP), deux chiffres hexa (01) ;
                  en RTU, 00 diffuse les écritures (voir Diffusion)
  --timeout MS    délai de réponse en millisecondes (1000 ; 200 pour un scan) ; 0 : attendre
                  sans limite ; la connexion TCP attend autant, et au moins 5 s
  --cycle MS      un tour toutes les MS millisecondes (1 ms possible)
  --count N       N tours au plus
  --duration S    des tours pendant S secondes au plus (2, 0.5) ; avec --count, la première
                  limite atteinte arrête
  --in-flight N   en Modbus/TCP, requêtes attendues à la fois : 1, 2 ou 3 (3) ; avec 1, une
                  requête ne part qu'une fois la précédente répondue ou en timeout
  --type T        valeurs des registres : hex, u16, i16, u32, i32, f32, u64, i64, f64 ou ascii
                  (hex : les registres tels quels)
  --order O       place des octets d'une valeur sur le fil : ABCD, CDAB, BADC ou DCBA (ABCD)
  --csv           une ligne CSV par réponse au lieu des lignes de la fenêtre
  --json          un objet JSON par ligne pour chaque réponse, exception ou timeout
  -h, --help      cette aide

Tours. Un tour envoie chaque requête une fois, dans l'ordre de la ligne de commande. Sans
--cycle, --count ni --duration, un seul tour. En RTU, une requête attend sa réponse à la fois.
En Modbus/TCP, au plus trois (--in-flight), reconnues à leur identifiant de transaction comme
les trames n°1 à n°3 de la page Modbus/TCP : les trois premières partent ensemble, en une
écriture, et chaque réponse (ou timeout) libère une place que prend la requête suivante, s'il le
faut celle du tour suivant.
  --cycle MS      un tour commence toutes les MS millisecondes, le premier dès que la
                  liaison est ouverte. Un tour ne prend jamais la place d'une requête encore
                  attendue : si le précédent n'est pas fini à l'échéance, le suivant part dès
                  qu'il l'est, et la ligne des compteurs dit combien de tours sont partis en
                  retard. Sans --count ni --duration : jusqu'à Ctrl-C.
  sans --cycle    --count et --duration enchaînent les tours sans pause : chaque place libérée
                  repart aussitôt (trois requêtes en vol en Modbus/TCP). Le programme s'y
                  déclare tâche de fond (SCHED_BATCH) : une réponse ne l'éveille pas aux dépens
                  d'un esclave qui travaille sur le même processeur.
Après --count tours ou --duration secondes, aucun tour ne commence plus : celui qui est en
cours va au bout et ses réponses sont attendues. Ctrl-C : plus rien ne part, les réponses
attendues sont attendues ; un second Ctrl-C arrête tout, SIGTERM aussi d'emblée. Chaque requête
encore attendue écrit alors « (0x0005) Requête interrompue » (en RTU, « Requête interrompue »),
comptée comme une erreur, avant la ligne des compteurs.

Contrôles. Les champs passent les contrôles de la fenêtre avant que la liaison ne s'ouvre ; les
messages de ses boîtes s'écrivent sur la sortie d'erreur, après une ligne qui nomme la requête.
En Modbus/TCP, les requêtes prennent les numéros de trame par groupes de trois : la quatrième
est la trame n°1 du groupe suivant. Les chiffres hexa sont envoyés en majuscules.

Bits et identification. read-coils et read-discrete écrivent une ligne par bit,
« (0x0010) - 1 » ; write-coil envoie FF00 (1) ou 0000 (0) ; write-coils prend 1 à 1968 bits
dans l'ordre des adresses (write-coils 0100 10110 : 0x0100 à 1, 0x0101 à 0...).
read-device-id écrit une ligne par objet, « VendorName: Vantrel », « ProductCode: ... »,
« MajorMinorRevision: ... », puis les autres par leur numéro (« Objet 0x80: ... »), et
redemande tant que l'esclave annonce une suite.

Valeurs typées. Avec --type, une lecture de registres (read-holding, read-input, read-write)
écrit une ligne par valeur, à l'adresse de son premier registre : « (0x0010) - 3.1415927 ».
u32, i32 et f32 prennent deux registres, u64, i64 et f64 quatre ; une longueur qui ne fait pas
des valeurs entières est refusée avant tout envoi. Un réel s'écrit au plus court qui se relit à
l'identique (nan, inf, -inf tels quels). ascii écrit une ligne, « (0x0010) - "Vantrel" », deux
caractères par registre, l'octet de poids fort d'abord, le texte comme le dit « Textes ».
--order dit où se trouvent les octets d'une valeur sur le fil, A le plus significatif : ABCD
(l'ordre de Modbus), CDAB (registres inversés), BADC (octets de chaque registre échangés), DCBA
(les deux) ; sur quatre registres, les mêmes échanges. En 16 bits et en ascii, seul l'échange
des octets compte. En écriture, DATA de write-single, write-multiple et read-write est alors une
liste de valeurs séparées par des virgules (write-multiple 0010 3.5,-1.25 --type f32), en
décimal ou en 0x hexadécimal pour les entiers ; ascii prend le texte lui-même. Une valeur hors
des limites du type, ou write-single d'un type de plus de 16 bits, est refusée avant tout envoi.

Diffusion. En RTU, --unit 00 diffuse : les écritures partent vers tous les esclaves et comptent
comme questions, mais aucune réponse n'est attendue ni aucun timeout compté ; la ligne reste
ensuite muette )"
        + std::to_string(kDelaiDiffusionMs)
        + R"( ms, le temps qu'un esclave exécute l'écriture, avant la requête suivante.
Avec --echo, l'écho de la diffusion est attendu d'abord (au plus le délai de réponse ; absent ou
différent, c'est l'erreur de l'écho) et le silence court de son retour, quand la trame a quitté
la ligne. Une lecture avec --unit 00 en RTU est refusée avant tout envoi. En Modbus/TCP, 00 est
un identifiant d'unité comme un autre.

Scan. « scan [PREMIER-DERNIER] » à la place des requêtes interroge les esclaves de la plage
l'un après l'autre (hexadécimal, 01-F7 par défaut ; en Modbus/TCP de 00 à FF) avec
read-holding 0000 1, ou avec les requêtes données après « scan -- », et un délai de réponse de
)" + std::to_string(kTimeoutScanMs)
        + R"( ms sauf --timeout. Chaque esclave qui répond, quoi qu'il réponde, donne les lignes de
ses réponses précédées de « Esclave 0x11 : » ; un esclave muet ne donne rien. Avec --echo, un
écho absent ou différent est la faute de la ligne, pas de l'esclave : sa ligne est donnée
(« Esclave 0x05 : Écho local absent ») et l'esclave n'est pas compté. La dernière ligne
dit « Esclaves trouvés: N ». Une réponse tardive n'est jamais prise pour celle de l'esclave
suivant : elle porte son adresse en RTU, son identifiant de transaction en Modbus/TCP.

Sortie. Chaque réponse de lecture écrit une ligne par registre, « (0x0010) - 0x0010 » ; chaque
erreur, la ligne de « Dernières erreurs: » (« 0x0002 (0x02) Illegal Data Address »,
« (0x0005) Erreur Timeout », « Erreur CRC »...) ; une écriture réussie n'écrit rien. À la fin,
« Questions: N     Erreurs: M », puis la latence de l'envoi à la réponse (médiane p50 et p99).
Avec --csv : l'en-tête heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur puis
une ligne par réponse et par timeout : l'unité en deux chiffres hexa, la fonction en décimal
comme en JSON (3), les valeurs (typées) séparées par des espaces.
Avec --json : un objet par ligne pour chaque réponse, exception ou timeout : time (UTC,
RFC 3339, microsecondes), link, unit, transaction (null en RTU), function, request, address,
values (des nombres, 0 ou 1 pour les bits, des chaînes pour hex et ascii, un objet pour
read-device-id, null pour une écriture ou une erreur), latency_us et error (null ou la ligne
d'erreur). Un entier au-delà de ±2^53 (u64, i64) s'y écrit en chaîne de ses chiffres, qu'un
lecteur en virgule flottante (jq 1.6) arrondirait sinon. --csv et --json s'excluent ; avec l'un
ou l'autre, la ligne des compteurs (et celle d'un scan) passe sur la sortie d'erreur.

Textes. Un texte venu d'un esclave (ascii, read-device-id) n'atteint jamais le terminal tel
quel. Dans les lignes et en CSV : l'ASCII imprimable tel quel, la barre oblique inverse doublée
(\\) ; l'UTF-8 valide tel quel si la locale (LC_ALL, LC_CTYPE, LANG) est en UTF-8 ; tout autre
octet en \xNN : les caractères de contrôle (C0, DEL, C1), les contrôles bidirectionnels
(U+202A à U+202E, U+2066 à U+2069, U+200E, U+200F, U+061C), les octets qui ne sont pas de
l'UTF-8, et hors UTF-8 tout octet au-delà de l'ASCII. En JSON : les contrôles en \uXXXX
(\u001B, \u202E), l'UTF-8 tel quel ou, hors UTF-8, en \uXXXX, et un octet qui n'est pas de
l'UTF-8 en \uDCNN (NN l'octet, comme le lit le « surrogateescape » de Python ; jq y lit U+FFFD).
Ce que vous tapez est cité de même dans les messages.

Ports série. « vantrel-cli ports » examine les ports série de la machine (ttyS avec une UART,
ttyUSB, ttyACM), ou ceux qu'on lui donne (un lien /dev/serial/by-id/... compris) : le pilote,
l'adaptateur USB (fabricant:produit, ses textes, son numéro de série), latency_timer et
low_latency, le droit de l'ouvrir (sinon le groupe à rejoindre), les programmes qui le tiennent
et le fichier de verrou LCK.. qui le réserve. Un latency_timer au-dessus de 2 ms retarde chaque
réponse d'autant : la fin dit comment le mettre à 1 ms. Chaque port que l'on peut ouvrir l'est
un instant, pour ce que seul son pilote dit. --json donne le tout en un document JSON.
  vantrel-cli ports
  vantrel-cli ports --json /dev/ttyUSB0 /dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0

Code de sortie : 0 si chaque requête a reçu sa réponse, sans exception, erreur CRC ni timeout ;
1 sinon, ou si la liaison se perd, ou si la trace ou la capture ne s'écrit plus ; 2 pour une
ligne de commande fautive, des champs que les contrôles refusent, une trace ou une capture dont
le fichier ne peut être créé ou écrit (vu avant tout envoi), ou une liaison qui ne s'ouvre pas
(poignée de main TLS comprise).
Un scan sort avec 0 si un esclave au moins a répondu, 1 sinon. « ports » sort avec 0 une fois
le rapport écrit, même sans port trouvé, et 2 pour une ligne de commande fautive.

Exemples, avec le simulateur (le registre n y vaut n, la bobine n vaut 1 si n est multiple de 3,
l'adresse FF02 répond l'exception 02, FF00 ne répond jamais) :
  vantrel-slave --tcp 5020 &
  vantrel-cli tcp 127.0.0.1:5020 read-holding 0010 10
  vantrel-cli tcp 127.0.0.1:5020 write-single 0020 1234 read-holding 0020 1
  vantrel-cli tcp 127.0.0.1:5020 read-holding FF02 1
  vantrel-cli tcp 127.0.0.1:5020 --cycle 1 --duration 2 read-holding 0000 10 read-input 0000 10 read-holding 0010 10
  vantrel-cli tcp 127.0.0.1:5020 --csv --count 100 read-write 0000 2 0030 11112222
  vantrel-cli tcp localhost:5020 read-coils 0000 8 read-discrete 0000 4 read-device-id
  vantrel-cli tcp 127.0.0.1:5020 write-coils 0100 10110 write-coil 0105 1 read-coils 0100 6
  vantrel-cli tcp 127.0.0.1:5020 --type f32 --order CDAB write-multiple 0200 3.1415927,-2.5 read-holding 0200 4
  vantrel-cli tcp 127.0.0.1:5020 --type ascii write-multiple 0300 Vantrel read-holding 0300 4
  vantrel-cli tcp 127.0.0.1:5020 --json --type i32 read-holding 0010 4 read-device-id
  vantrel-cli tcp 127.0.0.1:5020 --in-flight 1 --count 10 read-holding 0000 1 read-input 0000 1
  vantrel-cli tcp 127.0.0.1:5020 scan 01-10
En RTU, sur une ligne série simulée :
  socat pty,raw,echo=0,link=/tmp/slave-tty pty,raw,echo=0,link=/tmp/vantrel-tty &
  vantrel-slave --rtu /tmp/slave-tty &
  vantrel-cli rtu /tmp/vantrel-tty --baud 9600 read-input 0000 4
  vantrel-cli rtu /tmp/vantrel-tty --unit 00 write-single 0020 0007
  vantrel-cli rtu /tmp/vantrel-tty scan 01-05
En RTU sur TCP, socat tenant lieu de passerelle série-Ethernet (une connexion) :
  socat pty,raw,echo=0,link=/tmp/slave-rtu tcp-listen:5021,bind=127.0.0.1,reuseaddr &
  vantrel-slave --rtu /tmp/slave-rtu &
  vantrel-cli rtutcp 127.0.0.1:5021 read-holding 0010 2 read-holding FF02 1
En Modbus/TCP Security, socat en serveur TLS devant le simulateur, avec un certificat fait
pour l'essai qui sert d'autorité, de certificat du serveur et de certificat du client :
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout /tmp/essai.key -out /tmp/essai.pem
  socat openssl-listen:8020,bind=127.0.0.1,reuseaddr,fork,cert=/tmp/essai.pem,key=/tmp/essai.key,cafile=/tmp/essai.pem tcp:127.0.0.1:5020 &
  vantrel-cli tls 127.0.0.1:8020 --ca /tmp/essai.pem --cert /tmp/essai.pem --key /tmp/essai.key read-holding 0010 2
  vantrel-cli tls 127.0.0.1:8020 --insecure --cert /tmp/essai.pem --key /tmp/essai.key read-holding 0010 2
La trace, et des captures que tshark lit :
  vantrel-cli tcp 127.0.0.1:5020 --trace --pcap /tmp/essai-tcp.pcap write-single 0020 0001 read-holding FF02 1
  tshark -r /tmp/essai-tcp.pcap -o mbtcp.tcp.port:5020
  vantrel-cli rtu /tmp/vantrel-tty --trace /tmp/essai.trace --pcap /tmp/essai-rtu.pcap read-input 0000 4
  tshark -r /tmp/essai-rtu.pcap
)";
}

} // namespace vantrel::cli
