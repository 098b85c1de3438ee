/*
 * Turns the command line into an OptionsCli or a usage message, and composes the help text.
 * Lecteur makes one pass that applies the options and sets the other words aside, then reads those
 * by position: the link, its target, then the requests. One table of request words drives the
 * parsing, the error messages and the help, so the three agree. Values are checked here for form
 * and range, while the fields of a request are only put into the shape the form expects. The first
 * error found ends the reading.
 */
#include "cli/Options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace vantrel::cli {

namespace {

using namespace std::string_literals;

// The lambda takes an unsigned char because toupper is undefined for the negative values that
// bytes of accented UTF-8 text can have as char.
std::string majuscules(std::string texte)
{
    std::transform(
        texte.begin(), texte.end(), texte.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return texte;
}

std::string minuscules(std::string texte)
{
    std::transform(
        texte.begin(), texte.end(), texte.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texte;
}

// A whole decimal number within [min, max]; digits only, no sign, no blank.
template <class T> std::optional<T> entier(std::string_view texte, T min, T max)
{
    // The digits are checked first because from_chars would stop at the first other character:
    // "12a" would give 12. Leading zeros pass, so "007" is 7.
    if (texte.empty() || !std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    uint64_t valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // Catches a number too long for 64 bits, which consists of digits and so passed the first
    // test.
    if (erreur != std::errc{} || fin != texte.data() + texte.size())
        return std::nullopt;
    // Compared in 64 bits before narrowing, so 70000 is refused for a uint16_t rather than wrapped
    // to 4464. `min` must not be negative, or its conversion would make it huge.
    if (valeur < static_cast<uint64_t>(min) || valeur > static_cast<uint64_t>(max))
        return std::nullopt;
    return static_cast<T>(valeur);
}

// Seconds as digits with at most one decimal point ("2", "0.5").
std::optional<double> secondes(std::string_view texte)
{
    // Refuses ".5", "2." and "1.2.3", and also the signs, exponents, "inf" and "nan" that strtod
    // would take. "0.0" passes here and is stopped by the test on the value.
    if (texte.empty() || texte.front() == '.' || texte.back() == '.' || std::count(texte.begin(), texte.end(), '.') > 1
        || !std::all_of(texte.begin(), texte.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return std::nullopt;
    // Copied into a string because strtod needs a terminating zero, which a view does not promise.
    // The upper limit of 2,000,000 s is 2,000,000,000 ms, just under the 2,147,483,647 that 31
    // bits hold.
    const double valeur = std::strtod(std::string(texte).c_str(), nullptr);
    // The run's own timer counts milliseconds in 31 bits: up to 24 days.
    if (!(valeur > 0) || valeur > 2'000'000)
        return std::nullopt;
    return valeur;
}

// A dotted IPv4 address of four decimal fields 0 to 255: never a name, which would need a
// lookup.
bool adresseIPv4(std::string_view texte)
{
    // Counts fields rather than dots. "10.0.0.1." ends with an empty fifth field, which entier
    // refuses, and "10.0.1" passes every field but gives a count of 3.
    int champs = 0;
    size_t debut = 0;
    for (;;) {
        const size_t point = texte.find('.', debut);
        const std::string_view champ
            = texte.substr(debut, point == std::string_view::npos ? texte.npos : point - debut);
        // The length test stops fields such as "0001", which the range alone would accept; "256"
        // has a good length and fails on the range.
        if (champ.size() > 3 || !entier<int>(champ, 0, 255))
            return false;
        ++champs;
        if (point == std::string_view::npos)
            break;
        debut = point + 1;
    }
    return champs == 4;
}

// --parity's words; each may be given by its first letter.
struct Parite {
    std::string_view mot;
    ComSettings::Parity parite;
};
// The five initials differ, so one letter designates one parity. A new word has to keep that true,
// or the first match in the table would win.
constexpr Parite parites[] = {{"none", ComSettings::Parity::None}, {"even", ComSettings::Parity::Even},
    {"odd", ComSettings::Parity::Odd}, {"mark", ComSettings::Parity::Mark}, {"space", ComSettings::Parity::Space}};

struct BitsStop {
    std::string_view mot;
    ComSettings::StopBits bits;
};
// Compared as text, not as a number: "2.0" is refused although it equals 2.
constexpr BitsStop bitsStop[] = {
    {"1", ComSettings::StopBits::One}, {"1.5", ComSettings::StopBits::OneAndHalf}, {"2", ComSettings::StopBits::Two}};

// A request word of the command line: its arguments as the messages name them and as --help
// abbreviates them, the core's command it sends (whose label the catalogue gives), and what
// --help says after that label.
struct Requete {
    std::string_view mot;
    // Their number decides how many words the request takes, and their order is the one in which
    // champs reads them.
    std::vector<std::string_view> arguments;
    std::string_view argumentsAide;
    Commande commande;
    std::string_view noteAide;
};

const std::vector<Requete>& requetesConnues()
{
    // Built at the first call and never changed, so the references and iterators callers hold stay
    // valid.
    static const std::vector<Requete> requetes{
        {"read-holding", {"ADRESSE", "LONGUEUR"}, "ADR LONG", Commande::Lecture03, ""},
        {"read-input", {"ADRESSE", "LONGUEUR"}, "ADR LONG", Commande::Lecture04, ""},
        {"write-single", {"ADRESSE", "DATA"}, "ADR DATA", Commande::Ecriture06, "(DATA : 4 chiffres)"},
        {"write-multiple", {"ADRESSE", "DATA"}, "ADR DATA", Commande::Ecriture16, "(4 chiffres par registre)"},
        {"read-write", {"ADRESSE", "LONGUEUR", "ADRESSE_ÉCRITURE", "DATA"}, "ADR LONG ADR_ÉCR DATA",
            Commande::LectureEcriture23, ""},
    };
    return requetes;
}

// "read-holding, read-input, ... ou read-write"
std::string listeRequetes()
{
    const auto& requetes = requetesConnues();
    std::string liste;
    for (size_t i = 0; i < requetes.size(); ++i) {
        // With five words, the separators before the second, third and fourth are commas and the
        // one before the fifth is " ou ".
        if (i > 0)
            liste += i + 1 < requetes.size() ? ", " : " ou ";
        liste += requetes[i].mot;
    }
    return liste;
}

// Characters, not bytes, of UTF-8 text: what a terminal's column counts.
size_t largeur(std::string_view texte)
{
    // Skips the continuation bytes, those of the form 10xxxxxx: "É" takes two bytes and counts for
    // one.
    return static_cast<size_t>(std::count_if(
        texte.begin(), texte.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The lines of --help's list of requests: the words and their arguments, then from one column
// on the command's label and its note.
std::string aideRequetes()
{
    constexpr size_t kColonneLibelle = 36;
    std::string aide;
    for (const Requete& r : requetesConnues()) {
        std::string ligne = "  " + std::string(r.mot) + " " + std::string(r.argumentsAide);
        // Pads to column 36, or by two blanks if the text is already too long. "  read-holding ADR
        // LONG" is 23 wide and gets 13 blanks; "  read-write ADR LONG ADR_ÉCR DATA" is 34 wide and
        // gets 2. Counting bytes would shift the line that holds an accent.
        ligne.append(std::max<size_t>(kColonneLibelle, largeur(ligne) + 2) - largeur(ligne), ' ');
        ligne += LibelleCommande(r.commande);
        if (!r.noteAide.empty())
            ligne += " " + std::string(r.noteAide);
        aide += ligne + "\n";
    }
    return aide;
}

// The form's texts for a request: what a user would type in the window's fields. The
// quantity to write (16 and 23) is not typed here: it is what the data holds, four digits a
// register, so that only data of whole registers passes the window's check.
ChampsTrame champs(Commande commande, const std::vector<std::string>& a)
{
    ChampsTrame c;
    c.commande = std::string(LibelleCommande(commande));
    // The indexes into `a` rely on the caller having collected as many words as the table lists
    // for this command.
    c.adresse = majuscules(a[0]);
    // "11112222" gives "2". The division rounds down, so "111122" gives "1", a length that does
    // not match its data.
    const auto registresDe = [](const std::string& data) { return std::to_string(data.size() / 4); };
    switch (commande) {
    case Commande::Lecture03:
    case Commande::Lecture04:
        c.longueur = a[1];
        break;
    case Commande::Ecriture06:
        // One register is implied, so no length is filled in for this command.
        c.data = majuscules(a[1]);
        break;
    case Commande::Ecriture16:
        c.data = majuscules(a[1]);
        c.longueur = registresDe(c.data);
        break;
    case Commande::LectureEcriture23:
        c.longueur = a[1];
        c.adresseEcriture = majuscules(a[2]);
        c.data = majuscules(a[3]);
        c.longueurEcriture = registresDe(c.data);
        break;
    // No entry of the table carries this value; the case is there so that the switch names it.
    case Commande::Aucune:
        break;
    }
    return c;
}

// Reads one command line, filling o_ as it goes, so an object serves for a single call of lire.
// The helpers return an error, or nothing when all went well, and lire passes the first error on.
class Lecteur {
public:
    Lecteur(int argc, const char* const* argv)
    {
        // Starts at 1 because argv[0] is the program's name.
        for (int i = 1; i < argc; ++i)
            mots_.emplace_back(argv[i]);
    }

    std::variant<OptionsCli, ErreurUsage> lire()
    {
        std::vector<std::string> positionnels;
        // Only remembered during the pass: options may come before the link, so whether they suit
        // it is known once the link has been read.
        bool optionsSerie = false;
        for (size_t i = 0; i < mots_.size(); ++i) {
            const std::string& mot = mots_[i];
            // Help wins over whatever follows it and over a missing link, but a faulty option
            // placed before it is reported first.
            if (mot == "-h" || mot == "--help") {
                o_.aide = true;
                return o_;
            }
            // A word with a single dash, such as "-x", counts as positional and is judged as a
            // link, a target or a request.
            if (mot.rfind("--", 0) != 0) {
                positionnels.push_back(mot);
                continue;
            }
            std::string nom = mot;
            std::optional<std::string> valeur;
            // Split at the first '=', so a value may itself contain one. "--timeout=" gives a
            // value that is present but empty, which the option's own check then refuses instead
            // of taking the next word.
            if (const size_t egal = mot.find('='); egal != std::string::npos) {
                nom = mot.substr(0, egal);
                valeur = mot.substr(egal + 1);
            }
            if (nom == "--csv") {
                if (valeur)
                    return erreur("--csv ne prend pas de valeur");
                o_.csv = true;
                continue;
            }
            // Must agree with the branches of option: a name listed here without a branch there
            // would be accepted and its value dropped.
            static const std::string_view avecValeur[] = {"--unit", "--timeout", "--cycle", "--count", "--duration",
                "--baud", "--data-bits", "--parity", "--stop-bits"};
            // Checked before the value is sought, so an unknown option at the end of the line is
            // called unknown rather than short of a value.
            if (std::find(std::begin(avecValeur), std::end(avecValeur), nom) == std::end(avecValeur))
                return erreur("option inconnue « " + nom + " »");
            if (!valeur) {
                if (i + 1 >= mots_.size())
                    return erreur(nom + " attend une valeur");
                // Takes the next word whatever it looks like: in "--timeout --csv", "--csv"
                // becomes the value and is refused as a number. Moving i also keeps the value out
                // of the positional words.
                valeur = mots_[++i];
            }
            if (auto e = option(nom, *valeur))
                return *e;
            optionsSerie
                = optionsSerie || nom == "--baud" || nom == "--data-bits" || nom == "--parity" || nom == "--stop-bits";
        }

        if (positionnels.empty())
            return erreur("indiquez la liaison : tcp ADRESSE[:PORT] ou rtu PÉRIPHÉRIQUE");
        // The link is read before the requests, so a wrong first word is reported as a bad link
        // even if the requests are faulty too.
        if (auto e = lien(positionnels))
            return *e;
        if (optionsSerie && o_.lien == OptionsCli::Lien::Tcp)
            return erreur("--baud, --data-bits, --parity et --stop-bits ne valent que pour une liaison rtu");
        if (auto e = requetes(positionnels))
            return *e;
        return o_;
    }

private:
    static ErreurUsage erreur(const std::string& message) { return {"vantrel-cli: " + message}; }

    // Applies one option at once, so when an option is repeated the last value stays.
    std::optional<ErreurUsage> option(const std::string& nom, const std::string& valeur)
    {
        if (nom == "--unit") {
            // Put in capitals but not checked here, unlike the numeric options.
            o_.unite = majuscules(valeur);
        } else if (nom == "--timeout") {
            // Zero is accepted, since it means waiting without limit, whereas --cycle and --count
            // start at 1.
            const auto v = entier<uint32_t>(valeur, 0, std::numeric_limits<uint32_t>::max());
            if (!v)
                return erreur("--timeout attend des millisecondes, de 0 à 4294967295 : « " + valeur + " »");
            o_.timeoutMs = *v;
        } else if (nom == "--cycle") {
            const auto v = entier<uint32_t>(valeur, 1, std::numeric_limits<uint32_t>::max());
            if (!v)
                return erreur("--cycle attend des millisecondes, de 1 à 4294967295 : « " + valeur + " »");
            o_.cycleMs = *v;
        } else if (nom == "--count") {
            const auto v = entier<uint64_t>(valeur, 1, std::numeric_limits<uint32_t>::max());
            if (!v)
                return erreur("--count attend un nombre de tours, de 1 à 4294967295 : « " + valeur + " »");
            o_.tours = *v;
        } else if (nom == "--duration") {
            const auto v = secondes(valeur);
            if (!v)
                return erreur(
                    "--duration attend des secondes, plus de 0 et au plus 2000000 (2, 0.5) : « " + valeur + " »");
            o_.dureeS = *v;
        } else if (nom == "--baud") {
            const auto v = entier<int32_t>(valeur, 1, std::numeric_limits<int32_t>::max());
            if (!v)
                return erreur("--baud attend une vitesse en bauds : « " + valeur + " »");
            o_.serie.baudRate = *v;
        } else if (nom == "--data-bits") {
            const auto v = entier<int>(valeur, 5, 8);
            if (!v)
                return erreur("--data-bits attend 5, 6, 7 ou 8 : « " + valeur + " »");
            o_.serie.dataBits = *v;
        } else if (nom == "--parity") {
            // Lowered first, so "Even", "EVEN" and "E" all match. Only the whole word or its
            // initial does: "ev" is refused.
            const std::string v = minuscules(valeur);
            const auto parite = std::find_if(std::begin(parites), std::end(parites),
                [&](const Parite& q) { return v == q.mot || v == q.mot.substr(0, 1); });
            if (parite == std::end(parites))
                return erreur("--parity attend none, even, odd, mark ou space : « " + valeur + " »");
            o_.serie.parity = parite->parite;
        } else if (nom == "--stop-bits") {
            const auto bits = std::find_if(
                std::begin(bitsStop), std::end(bitsStop), [&](const BitsStop& q) { return valeur == q.mot; });
            if (bits == std::end(bitsStop))
                return erreur("--stop-bits attend 1, 1.5 ou 2 : « " + valeur + " »");
            o_.serie.stopBits = bits->bits;
        }
        // Also reached for a name that no branch knows, which is why lire filters the names
        // beforehand.
        return std::nullopt;
    }

    std::optional<ErreurUsage> lien(const std::vector<std::string>& p)
    {
        // Reading p[0] needs at least one word, which lire has made sure of.
        if (p[0] != "tcp" && p[0] != "rtu")
            return erreur("la liaison est tcp ADRESSE[:PORT] ou rtu PÉRIPHÉRIQUE, pas « " + p[0] + " »");
        if (p.size() < 2)
            return erreur(
                p[0] == "tcp" ? "tcp attend une adresse IPv4, avec ou sans :PORT" : "rtu attend un périphérique série");
        // The path is taken as given; whether it is a usable line shows only when it is opened.
        if (p[0] == "rtu") {
            o_.lien = OptionsCli::Lien::Rtu;
            o_.serie.port = p[1];
            return std::nullopt;
        }
        o_.lien = OptionsCli::Lien::Tcp;
        std::string adresse = p[1];
        if (const size_t deuxPoints = adresse.find(':'); deuxPoints != std::string::npos) {
            const std::string port = adresse.substr(deuxPoints + 1);
            adresse.resize(deuxPoints);
            const auto v = entier<uint16_t>(port, 1, 65535);
            if (!v)
                return erreur("port non valide « " + port + " » (1 à 65535)");
            o_.port = *v;
        }
        if (!adresseIPv4(adresse))
            return erreur("« " + adresse + " » n'est pas une adresse IPv4 numérique (aucun nom n'est résolu)");
        o_.adresse = adresse;
        return std::nullopt;
    }

    std::optional<ErreurUsage> requetes(const std::vector<std::string>& p)
    {
        // The first two words are the link and its target, which lien has already found present.
        size_t i = 2;
        if (i >= p.size())
            return erreur("aucune requête : " + listeRequetes());
        while (i < p.size()) {
            const auto& connues = requetesConnues();
            const auto r
                = std::find_if(connues.begin(), connues.end(), [&](const Requete& q) { return q.mot == p[i]; });
            if (r == connues.end())
                return erreur("requête inconnue « " + p[i] + " » : " + listeRequetes());
            // Counts the words left after the request's own; the loop's condition keeps the
            // subtraction from going below zero. Only their number matters: in "read-holding 0010
            // read-input 0000 4", "read-input" is taken as the length and the error then falls on
            // "0000", as an unknown request.
            if (p.size() - i - 1 < r->arguments.size()) {
                std::string attendus;
                for (const auto& a : r->arguments)
                    attendus += " " + std::string(a);
                return erreur(std::string(r->mot) + " attend" + attendus);
            }
            // Keeps the words as typed, for messages and traces, while champs puts the hex digits
            // in capitals.
            std::string texte(r->mot);
            std::vector<std::string> arguments;
            for (size_t j = 0; j < r->arguments.size(); ++j) {
                arguments.push_back(p[i + 1 + j]);
                texte += " " + arguments.back();
            }
            o_.requetes.push_back({texte, champs(r->commande, arguments)});
            // Skips the word and its arguments: after "read-holding 0010 10" at index 2, the next
            // request is sought at 5.
            i += 1 + r->arguments.size();
        }
        return std::nullopt;
    }

    std::vector<std::string> mots_;
    OptionsCli o_;
};

} // namespace

std::string OptionsCli::nomLien() const
{
    return lien == Lien::Tcp ? adresse + ":" + std::to_string(port) : serie.port;
}

std::variant<OptionsCli, ErreurUsage> LireOptions(int argc, const char* const* argv)
{
    // Each call gets its own Lecteur, so nothing carries over from one command line to the next.
    return Lecteur(argc, argv).lire();
}

std::string TexteAide()
{
    // Two raw strings surround the request list, which comes from the table and follows it by
    // itself. The options, their ranges and the defaults in parentheses are plain text: a change
    // to option or to the defaults of OptionsCli has to be repeated here.
    return R"(Usage : vantrel-cli [OPTIONS] tcp ADRESSE[:PORT] REQUÊTE...
        vantrel-cli [OPTIONS] rtu PÉRIPHÉRIQUE REQUÊTE...

Envoie des requêtes Modbus à un esclave comme les pages « Modbus » (série, RTU) et
« Modbus/TCP » de Vantrel, et écrit ce qu'elles montrent : mêmes trames, mêmes contrôles des
champs, mêmes lignes de résultat et d'erreur, même ligne de compteurs.

Liaison :
  tcp ADRESSE[:PORT]  client Modbus/TCP ; adresse IPv4 numérique (aucun nom n'est résolu),
                      port 502 par défaut
  rtu PÉRIPHÉRIQUE    Modbus RTU sur une ligne série (/dev/ttyUSB0, /dev/pts/3...)
  --baud N            vitesse en bauds (9600)
  --data-bits N       bits de données : 5, 6, 7 ou 8 (8)
  --parity P          parité : none, even, odd, mark ou space (none)
  --stop-bits N       bits de stop : 1, 1.5 ou 2 (1)

Requêtes, une ou plusieurs, adresses et données en hexadécimal et longueurs en décimal comme
dans les champs de la fenêtre :
)" + aideRequetes()
        + R"(
Options :
  --unit HH       adresse esclave (RTU) ou identifiant d'unité (TCP), deux chiffres hexa (01)
  --timeout MS    délai de réponse en millisecondes (1000) ; 0 : attendre sans limite ; la
                  connexion TCP attend autant, et au moins 5 s
  --cycle MS      un tour toutes les MS millisecondes (1 ms possible)
  --count N       N tours au plus
  --duration S    des tours pendant S secondes au plus (2, 0.5) ; avec --count, la première
                  limite atteinte arrête
  --csv           une ligne CSV par réponse au lieu des lignes de la fenêtre
  -h, --help      cette aide

Tours. Un tour envoie chaque requête une fois, dans l'ordre de la ligne de commande. Sans
--cycle, --count ni --duration, un seul tour. En RTU, une requête attend sa réponse à la fois.
En Modbus/TCP, au plus trois, reconnues à leur identifiant de transaction comme les trames
n°1 à n°3 de la page Modbus/TCP : les trois premières partent ensemble, en une écriture, et
chaque réponse (ou timeout) libère une place que prend la requête suivante, s'il le faut
celle du tour suivant.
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
attendues sont attendues ; un second Ctrl-C arrête tout.

Contrôles. Les champs passent les contrôles de la fenêtre avant que la liaison ne s'ouvre ; les
messages de ses boîtes s'écrivent sur la sortie d'erreur, après une ligne qui nomme la requête.
En Modbus/TCP, les requêtes prennent les numéros de trame par groupes de trois : la quatrième
est la trame n°1 du groupe suivant. Les chiffres hexa sont envoyés en majuscules.

Sortie. Chaque réponse de lecture écrit une ligne par registre, « (0x0010) - 0x0010 » ; chaque
erreur, la ligne de « Dernières erreurs: » (« 0x0002 (0x02) Illegal Data Address »,
« (0x0005) Erreur Timeout », « Erreur CRC »...) ; une écriture réussie n'écrit rien. À la fin,
« Questions: N     Erreurs: M », puis la latence de l'envoi à la réponse (médiane p50 et p99).
Avec --csv : l'en-tête heure,transaction,fonction,adresse,valeurs,latence_us,erreur puis une
ligne par réponse et par timeout ; la ligne des compteurs passe alors sur la sortie d'erreur.

Code de sortie : 0 si chaque requête a reçu sa réponse, sans exception, erreur CRC ni timeout ;
1 sinon, ou si la liaison se perd ; 2 pour une ligne de commande fautive, des champs que les
contrôles refusent ou une liaison qui ne s'ouvre pas.

Exemples, avec le simulateur (vantrel-slave --tcp 5020 ; le registre n y vaut n, l'adresse
FF02 répond l'exception 02, FF00 ne répond jamais) :
  vantrel-cli tcp 127.0.0.1:5020 read-holding 0010 10
  vantrel-cli tcp 127.0.0.1:5020 write-single 0020 1234 read-holding 0020 1
  vantrel-cli tcp 127.0.0.1:5020 read-holding FF02 1
  vantrel-cli tcp 127.0.0.1:5020 --cycle 1 --duration 2 read-holding 0000 10 read-input 0000 10 read-holding 0010 10
  vantrel-cli tcp 127.0.0.1:5020 --csv --count 100 read-write 0000 2 0030 11112222
En RTU, sur une ligne série simulée :
  socat pty,raw,echo=0,link=/tmp/slave-tty pty,raw,echo=0,link=/tmp/vantrel-tty &
  vantrel-slave --rtu /tmp/slave-tty &
  vantrel-cli rtu /tmp/vantrel-tty --baud 9600 read-input 0000 4
)";
}

} // namespace vantrel::cli
