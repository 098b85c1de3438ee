/*
 * Turns the command line into an OptionsCli, or into an ErreurUsage that holds the message to
 * show. The reader first walks the words once, storing option values and setting the other words
 * aside in order. Only then does it read these as a link followed by requests, an audit or a scan,
 * or as ports or listen. Options may therefore stand anywhere, and whatever depends on another
 * option, on the link or on the number base waits for the second stage. The first problem met ends
 * the reading.
 */
#include "cli/options/Options.h"
#include "cli/options/MotsOptions.h"
#include "cli/options/RequetesNommees.h"

#include "cli/protocole/Echappement.h"
#include "cli/protocole/References.h"
#include "cli/protocole/FonctionsDiagnostic.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <map>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace vantrel::cli {

namespace {

using namespace std::string_literals;
using namespace mots;

// Works on its own copy, so the caller's text stays as typed. The lambda takes an unsigned char
// because std::toupper is undefined for negative values, which the bytes of accented letters are
// where char is signed.
std::string majuscules(std::string texte)
{
    std::transform(
        texte.begin(), texte.end(), texte.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return texte;
}

// Same passage through unsigned char as in majuscules, for the same reason.
std::string minuscules(std::string texte)
{
    std::transform(
        texte.begin(), texte.end(), texte.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return texte;
}

// A whole decimal number within [min, max]; digits only, no sign, no blank.
template <class T> std::optional<T> entier(std::string_view texte, T min, T max)
{
    // The empty text is refused apart, since all_of holds on an empty range and would let it
    // through.
    if (texte.empty() || !std::all_of(texte.begin(), texte.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parsed in 64 bits whatever T is, so that a value too large for T is still read exactly and
    // then refused by the range: 4294967296 against a 32-bit maximum is seen as such and does not
    // wrap to 0. Beyond 64 bits, from_chars reports the overflow itself.
    uint64_t valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    if (erreur != std::errc{} || fin != texte.data() + texte.size())
        return std::nullopt;
    // Both bounds are converted to unsigned, so min must not be negative: a negative one would
    // become a huge number and refuse nearly everything.
    if (valeur < static_cast<uint64_t>(min) || valeur > static_cast<uint64_t>(max))
        return std::nullopt;
    // Cannot lose anything: the value is already known to lie between two values of T.
    return static_cast<T>(valeur);
}

// Seconds as digits with at most one decimal point ("2", "0.5").
std::optional<double> secondes(std::string_view texte)
{
    // A point needs a digit on both sides: "0.5" passes, while ".5", "5." and "1.2.3" do not.
    // Signs and exponents fall to the character test.
    if (texte.empty() || texte.front() == '.' || texte.back() == '.' || std::count(texte.begin(), texte.end(), '.') > 1
        || !std::all_of(texte.begin(), texte.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
        return std::nullopt;
    // The copy into a string gives strtod the terminating zero that a string_view does not
    // promise.
    const double valeur = std::strtod(std::string(texte).c_str(), nullptr);
    // The run's own timer counts milliseconds in 31 bits: up to 24 days.
    if (!(valeur > 0) || valeur > 2'000'000)
        return std::nullopt;
    // Zero has been refused in all its spellings, "0" as "0.0". The upper bound itself is
    // accepted: 2000000 s make 2000000000 ms, under the 2147483647 that 31 bits hold.
    return valeur;
}

// The form's texts for a request: what a user would type in the window's fields. The
// quantity to write (16 and 23) is not typed here: it is what the data holds, four digits a
// register, so that only data of whole registers passes the window's check.
ChampsTrame champs(Commande commande, const std::vector<std::string>& a)
{
    // The caller must supply the words the command needs, as nothing is checked here: the address
    // first, then one more word for 03, 04, 06 and 16, or three more for 23.
    ChampsTrame c;
    c.commande = std::string(LibelleCommande(commande));
    c.adresse = majuscules(a[0]);
    // Whole division: "0001000A" has eight digits and gives 2, while six digits give 1 and leave
    // two digits that the quantity does not account for.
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
        c.longueur = registresDe(c.data);
        break;
    case Commande::LectureEcriture23:
        // Words of 23, in order: address to read, quantity to read, address to write, data. The
        // last quantity is again derived from the data.
        c.longueur = a[1];
        c.adresseEcriture = majuscules(a[2]);
        c.data = majuscules(a[3]);
        c.longueurEcriture = registresDe(c.data);
        break;
    case Commande::Aucune:
        break;
    }
    return c;
}

// Good for one reading: lire() adds to the lists and to the options below without ever clearing
// them, so a second call on the same object would pile up on the first.
class Lecteur {
public:
    Lecteur(int argc, const char* const* argv)
    {
        // Starts at 1 to skip the program's name. Each word is copied, so nothing kept here points
        // into argv.
        for (int i = 1; i < argc; ++i)
            mots_.emplace_back(argv[i]);
    }

    // The order of the steps matters. After the loop the link is settled first, then the options
    // tied to a kind of link, then units and map, then the requests that use them all, and last
    // the combinations, which look at the requests obtained.
    std::variant<OptionsCli, ErreurUsage> lire()
    {
        std::vector<std::string> positionnels;
        // Remembers that one of the three character settings was given. It can be judged only once
        // the link is known, since the link may stand after them.
        bool optionsSerie = false;
        for (size_t i = 0; i < mots_.size(); ++i) {
            const std::string& mot = mots_[i];
            // Help wins over whatever follows it, which is not even read; a mistake in an earlier
            // word is still reported first. A "-h" placed where an option expects its value is
            // taken as that value and does not come here.
            if (mot == "-h" || mot == "--help") {
                o_.aide = true;
                return o_;
            }
            if (mot == "--version") {
                o_.version = true;
                return o_;
            }
            // "scan -- REQUÊTE...": the separator is a word of the command line, not an option.
            if (mot.rfind("--", 0) != 0 || mot == "--") {
                // Kept in the order typed, since the second stage reads these words by position. A
                // word with a single dash, such as "-x", lands here too.
                positionnels.push_back(mot);
                continue;
            }
            std::string nom = mot;
            std::optional<std::string> valeur;
            // Cut at the first equals sign, so "--log=a=b" gives the name --log and the value
            // "a=b". "--log=" gives an empty value, which is not the same as no value: the next
            // word is then left alone.
            if (const size_t egal = mot.find('='); egal != std::string::npos) {
                nom = mot.substr(0, egal);
                valeur = mot.substr(egal + 1);
            }
            // Noted for every option before it is recognised, and without its value. ports, listen
            // and audit compare this list with what they accept or refuse.
            options_.push_back(nom);
            if (nom == "--csv" || nom == "--json") {
                if (valeur)
                    return erreur(nom + " ne prend pas de valeur");
                (nom == "--csv" ? o_.csv : o_.json) = true;
                continue;
            }
            if (nom == "--decimal" || nom == "--all") {
                if (valeur)
                    return erreur(nom + " ne prend pas de valeur");
                (nom == "--decimal" ? o_.decimal : tout_) = true;
                continue;
            }
            if (nom == "--reconnect") {
                if (valeur)
                    return erreur(nom + " ne prend pas de valeur");
                o_.reconnexion = true;
                continue;
            }
            // Each of the three answers true when the name is its own, and the || then stops
            // before the next one. They receive i by reference because they may consume the
            // following word as a value. An error comes back in e along with true.
            if (std::optional<ErreurUsage> e;
                optionFil(nom, valeur, i, e) || optionLigne(nom, valeur, i, e) || optionAudit(nom, valeur, i, e)) {
                if (e)
                    return *e;
                continue;
            }
            // Must agree with the branches of option() and formats(): a name listed here without a
            // branch there would be accepted with its value and have no effect.
            static const std::string_view avecValeur[] = {"--unit", "--timeout", "--cycle", "--count", "--duration",
                "--baud", "--data-bits", "--parity", "--stop-bits", "--type", "--order", "--in-flight", "--map", "--log",
                "--log-rotation", "--silence"};
            // Tested before the value is fetched, so that an unknown option is reported as such
            // and not as lacking a value.
            if (std::find(std::begin(avecValeur), std::end(avecValeur), nom) == std::end(avecValeur))
                return erreur("option inconnue " + Citer(nom));
            if (!valeur) {
                if (i + 1 >= mots_.size())
                    return erreur(nom + " attend une valeur");
                // The next word is taken whatever it looks like, a leading dash included. Moving i
                // keeps the loop from reading it a second time.
                valeur = mots_[++i];
            }
            // An option given twice is read twice, and the later value replaces the earlier one.
            if (auto e = option(nom, *valeur))
                return *e;
            donnees_.push_back(nom);
            optionsSerie = optionsSerie || nom == "--data-bits" || nom == "--parity" || nom == "--stop-bits";
        }

        // From here on all the options are known, and the words left are read by position: [0] is
        // the link or one of the two commands that have none.
        if (positionnels.empty())
            return erreur("indiquez la liaison : " + listeLiens());
        // ports and listen return on their own, before the checks that suppose a link with a host
        // or a device and requests after it.
        if (positionnels[0] == "ports")
            return ports(positionnels);
        if (positionnels[0] == "listen")
            return ecoute(positionnels);
        // Sets o_.lien, which the checks below depend on; none of them may move above this call.
        if (auto e = lien(positionnels))
            return *e;
        if (optionsSerie && !o_.ligneSerie())
            return erreur("--data-bits, --parity et --stop-bits ne valent que pour une liaison rtu ou ascii");
        // rtutcp: the speed of the gateway's line, for the times RTU keeps to.
        o_.baudDonne = donnee("--baud");
        if (o_.baudDonne && o_.tramageTcp())
            return erreur("--baud ne vaut que pour une liaison rtu, rtutcp, ascii ou asciitcp");
        // A truthy silenceMs means the option was given, since formats() refuses 0.
        if (o_.silenceMs && o_.tramageTcp())
            return erreur("--silence ne vaut que pour une liaison rtu ou rtutcp : en Modbus/TCP, la longueur MBAP "
                          "dit où finit la réponse");
        if (o_.silenceMs && (o_.lien == OptionsCli::Lien::Ascii || o_.lien == OptionsCli::Lien::AsciiTcp))
            return erreur("--silence ne vaut que pour une liaison rtu ou rtutcp : en Modbus ASCII, CR LF dit où finit "
                          "la réponse");
        if (auto e = optionsFilSelonLien())
            return *e;
        if (auto e = optionsLigneSelonLien())
            return *e;
        // Before the audit, which refuses a list of units, and before the requests, whose names
        // are looked up in the map.
        if (auto e = unitesEtCarte())
            return *e;
        // audit is recognised only as the word right after the link and its address. It has its
        // own rules on options, so it leaves before requetes() and combinaisons().
        if (positionnels.size() > 2 && positionnels[2] == "audit")
            return audit(positionnels);
        // Reached only without an audit. The first such option in the order typed is the one
        // named.
        if (!audit_.empty())
            return erreur(audit_.front() + " ne vaut que pour audit");
        if (auto e = requetes(positionnels))
            return *e;
        // Last, because it asks whether a scan or a watch was requested and whether requests came
        // from the map, which requetes() has just settled.
        if (auto e = combinaisons())
            return *e;
        return o_;
    }

private:
    static ErreurUsage erreur(const std::string& message) { return {"vantrel-cli: " + message}; }

    // Knows only the options that go through option(). Flags such as --csv, and the names taken by
    // optionFil, optionLigne or optionAudit, are never in this list; look for them in options_,
    // lus_ or audit_.
    bool donnee(std::string_view nom) const
    {
        return std::find(donnees_.begin(), donnees_.end(), nom) != donnees_.end();
    }

    // Reads one value into its field and checks what can be checked without the link or the other
    // options. What it accepts may still be refused in the second stage.
    std::optional<ErreurUsage> option(const std::string& nom, const std::string& valeur)
    {
        if (nom == "--unit") {
            // Read once --decimal is known, wherever it stands.
            uniteTexte_ = valeur;
        } else if (nom == "--map" || nom == "--log" || nom == "--log-rotation") {
            if (valeur.empty())
                return erreur(nom + " attend une valeur");
            (nom == "--map" ? o_.fichierCarte : nom == "--log" ? o_.journal : o_.rotation) = valeur;
        } else if (nom == "--timeout") {
            // Zero is accepted here, though not by an audit, which checks for it on its own.
            const auto v = entier<uint32_t>(valeur, 0, std::numeric_limits<uint32_t>::max());
            if (!v)
                return erreur("--timeout attend des millisecondes, de 0 à 4294967295 : " + Citer(valeur));
            o_.timeoutMs = *v;
        } else if (nom == "--cycle") {
            // Zero is refused, which lets combinaisons() take a zero or unset cycle as one that
            // was not given.
            const auto v = entier<uint32_t>(valeur, 1, std::numeric_limits<uint32_t>::max());
            if (!v)
                return erreur("--cycle attend des millisecondes, de 1 à 4294967295 : " + Citer(valeur));
            o_.cycleMs = *v;
        } else if (nom == "--count") {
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
            // Case does not count, and the first letter is enough: "E" becomes "e", which matches
            // "even". This rests on the words of the table having distinct initials, as none,
            // even, odd, mark and space do.
            const std::string v = minuscules(valeur);
            const auto parite = std::find_if(std::begin(parites), std::end(parites),
                [&](const Parite& q) { return v == q.mot || v == q.mot.substr(0, 1); });
            if (parite == std::end(parites))
                return erreur("--parity attend none, even, odd, mark ou space : " + Citer(valeur));
            o_.serie.parity = parite->parite;
        } else if (nom == "--stop-bits") {
            // Compared as text and not as a number, so the value must be spelled as in the table.
            const auto bits = std::find_if(
                std::begin(bitsStop), std::end(bitsStop), [&](const BitsStop& q) { return valeur == q.mot; });
            if (bits == std::end(bitsStop))
                return erreur("--stop-bits attend 1, 1.5 ou 2 : " + Citer(valeur));
            o_.serie.stopBits = bits->bits;
        } else {
            // Hands over the names it does not know. formats() does not object to a name it does
            // not know either, so the list in lire() is what keeps unknown options out.
            return formats(nom, valeur);
        }
        return std::nullopt;
    }

    // --type, --order, --in-flight, --silence.
    std::optional<ErreurUsage> formats(const std::string& nom, const std::string& valeur)
    {
        if (nom == "--type") {
            const auto lu = LireType(valeur);
            if (const auto* refus = std::get_if<Refus>(&lu))
                return erreur(refus->message);
            // Only stored. Values are encoded when the requests are built, after the whole line
            // has been read, so --type and --order may follow the data they apply to.
            o_.type = std::get<TypeValeur>(lu);
        } else if (nom == "--order") {
            const auto lu = LireOrdre(valeur);
            if (const auto* refus = std::get_if<Refus>(&lu))
                return erreur(refus->message);
            o_.ordre = std::get<Ordre>(lu);
        } else if (nom == "--silence") {
            const auto v = entier<uint32_t>(valeur, 1, kSilenceMaxMs);
            if (!v)
                return erreur("--silence attend des millisecondes, de 1 à " + std::to_string(kSilenceMaxMs) + " : "
                    + Citer(valeur));
            o_.silenceMs = *v;
        } else if (nom == "--in-flight") {
            const auto v = entier<int>(valeur, 1, 3);
            if (!v)
                return erreur("--in-flight attend 1, 2 ou 3 : " + Citer(valeur));
            o_.enVol = *v;
        }
        return std::nullopt;
    }

    // Needs at least one word, which lire() has made sure of. Fills either the serial port or the
    // host and port, and opens nothing.
    std::optional<ErreurUsage> lien(const std::vector<std::string>& p)
    {
        const MotLien* l = motLien(p[0]);
        if (!l)
            return erreur("la liaison est " + listeLiens() + ", pas " + Citer(p[0]));
        // Set before the next test, because ligneSerie() chooses between the two messages and
        // between the two ways to read p[1].
        o_.lien = l->lien;
        if (p.size() < 2)
            return erreur(o_.ligneSerie() ? p[0] + " attend un périphérique série"
                                          : p[0] + " attend HÔTE[:PORT] : un nom, une adresse IPv4 ou [IPv6]");
        if (o_.ligneSerie()) {
            o_.serie.port = p[1];
            return std::nullopt;
        }
        const auto hote = LireHoteTcp(p[1], l->mot, l->port);
        if (const auto* refus = std::get_if<Refus>(&hote))
            return erreur(refus->message);
        o_.adresse = std::get<HoteTcp>(hote).hote;
        o_.port = std::get<HoteTcp>(hote).port;
        return std::nullopt;
    }

    // Walks the words after the link and its address: an optional watch or scan, then requests
    // until the words run out. Throughout, i stands on the next word not yet used, and the helpers
    // that take it by reference move it.
    std::optional<ErreurUsage> requetes(const std::vector<std::string>& p)
    {
        size_t i = 2;
        if (i < p.size() && p[i] == "watch") {
            o_.veille = true;
            ++i;
            // May consume words and add requests, so both i and o_.requetes have to be looked at
            // again afterwards.
            if (auto e = nomsDeLaVeille(p, i))
                return e;
            if (i >= p.size() && o_.requetes.empty())
                return erreur("watch attend des requêtes de lecture : " + listeLectures()
                    + " ; ou, avec --map FICHIER, les noms de la carte (toute la carte sans eux)");
        }
        // After watch, scan has no special meaning and is left to the loop below like another
        // request word.
        if (i < p.size() && p[i] == "scan" && !o_.veille) {
            auto e = scan(p, i);
            // A scan without "--" has added its default request, and the reading is over. After
            // "--" there is no request yet and i is on the first one, so the loop below goes on to
            // read them.
            if (e || o_.requetes.size() > 0)
                return e;
        }
        if (i >= p.size() && o_.requetes.empty())
            return erreur("aucune requête : " + listeRequetes());
        while (i < p.size()) {
            // Refused before translation, so that no name is looked up for a write that watch
            // cannot make.
            if (o_.veille && p[i] == "write")
                return erreur("watch ne fait que lire : write écrirait à chaque tour ; écrivez par une commande à "
                              "part, et regardez avec read");
            if (p[i] == "read" || p[i] == "write") {
                // Stays true once set: combinaisonsNommees() only asks whether there was a read at
                // all for --all to apply to.
                lu_ = lu_ || p[i] == "read";
                // Must move i past the words of this request, because the continue below goes back
                // to the loop without advancing it. One typed request may give several translated
                // ones, each added in turn.
                auto traduites = TraduireRequeteNommee(o_, p, i, tout_);
                if (const auto* refus = std::get_if<std::string>(&traduites))
                    return erreur(*refus);
                for (RequeteTraduite& t : std::get<std::vector<RequeteTraduite>>(traduites))
                    ajouter(std::move(t));
                continue;
            }
            const LigneFonction* f = FonctionDuMot(p[i]);
            if (!f)
                return erreur("requête inconnue " + Citer(p[i]) + " : " + listeRequetes());
            // A first refusal, by function. The one further down looks at the finished request,
            // since some functions count as reads and yet change the slave with certain arguments.
            if (o_.veille && !f->lecture)
                return erreur("watch ne fait que lire : " + p[i] + " écrirait à chaque tour ; écrivez par une "
                    + "commande à part, et regardez avec " + listeLectures());
            const std::vector<std::string_view>& attendus = f->arguments;
            // Words left after the request word. With 6 words and i at 3, two are left: enough for
            // a function that needs an address and a quantity. The subtraction cannot wrap, as i
            // is below p.size().
            if (p.size() - i - 1 < attendus.size()) {
                std::string noms;
                for (const auto& a : attendus)
                    noms += " " + std::string(a);
                return erreur(p[i] + " attend" + noms);
            }
            // Copies of the words, so that rewriting them leaves p intact for the messages and for
            // the requests that follow.
            std::vector<std::string> arguments(
                p.begin() + static_cast<long>(i) + 1, p.begin() + static_cast<long>(i + 1 + attendus.size()));
            // An optional last argument: the next word, unless it is the next request.
            if (const size_t suivant = i + 1 + attendus.size();
                !f->facultatif.empty() && suivant < p.size() && !FonctionDuMot(p[suivant]))
                arguments.push_back(p[suivant]);
            RequeteCli requete;
            requete.mot = p[i];
            // The words as the messages quote them: escaped, as a device's text is.
            requete.texte = TexteImprimable(p[i], false);
            for (const std::string& a : arguments)
                requete.texte += " " + TexteImprimable(a, false);
            // Comes after requete.texte is complete: the text keeps the words as typed, while the
            // arguments may be rewritten for sending.
            NormaliserArguments(o_, *f, requete.texte, arguments, requete.refusChamps);
            // A request takes one of two forms: the functions with a coeur fill the window's
            // fields and go through its checks, and the others become an extended request. Only
            // the first pass through valeursTypees(); the others are given the type and the order
            // directly.
            if (f->coeur)
                requete.champs = champs(*f->coeur, valeursTypees(*f->coeur, requete, arguments));
            else
                requete.etendue = FaireRequeteEtendue(static_cast<FonctionCli>(f->code), arguments, o_.type, o_.ordre);
            // Its messages quote what was typed, not the address it became.
            if (requete.etendue)
                requete.etendue->texte = requete.texte;
            if (o_.veille && requete.etendue && diagnostic::ModifieLEsclave(*requete.etendue))
                return erreur("watch ne fait que lire : " + Citer(requete.texte)
                    + " changerait l'esclave à chaque tour ; envoyez-le par une commande à part");
            o_.requetes.push_back(std::move(requete));
            // One for the request word, plus the words taken, the optional one included. The
            // arguments must therefore still count one element per word at this point.
            i += 1 + arguments.size();
        }
        return std::nullopt;
    }

    // watch with --map: the names up to the first request word, read as `read NOM...` reads
    // them; none: every entry that can be read, as `read --all`.
    std::optional<ErreurUsage> nomsDeLaVeille(const std::vector<std::string>& p, size_t& i)
    {
        // Without a map there are no names to read, and what follows watch is left to requetes()
        // as ordinary requests.
        if (!o_.carte)
            return std::nullopt;
        // The word read is put in front because the translation expects a request word at the
        // index it is given.
        std::vector<std::string> noms{"read"};
        // Leaves i on the first request word, or at the end. In "watch A B read-holding 0000 1", A
        // and B are taken as names and read-holding stays for the loop of requetes().
        while (i < p.size() && p[i] != "read" && p[i] != "write" && !FonctionDuMot(p[i]))
            noms.push_back(p[i++]);
        // No name, but a request follows: watch shows that request alone and the map is not added
        // whole.
        if (noms.size() == 1 && i < p.size())
            return std::nullopt;
        // These names count as a read, so that --all is accepted with watch as it is with read.
        lu_ = true;
        size_t debut = 0;
        // Uses its own index into noms, since i has already passed the names. With no name at all,
        // size 1 means the word read alone, which asks for the whole map.
        auto traduites = TraduireRequeteNommee(o_, noms, debut, tout_ || noms.size() == 1);
        if (const auto* refus = std::get_if<std::string>(&traduites))
            return erreur(*refus);
        for (RequeteTraduite& t : std::get<std::vector<RequeteTraduite>>(traduites))
            ajouter(std::move(t));
        return std::nullopt;
    }

    // A request of `read` or `write`, its words already those of its request word.
    void ajouter(RequeteTraduite t)
    {
        // Used below without a test: the translation must name a request word that FonctionDuMot
        // knows.
        const LigneFonction* f = FonctionDuMot(t.mot);
        RequeteCli requete;
        requete.mot = t.mot;
        // Filled before the fields, because valeursTypees() quotes the request's text if a value
        // is refused.
        requete.texte = std::move(t.texte);
        requete.refusChamps = std::move(t.refusChamps);
        requete.lectureCarte = std::move(t.lectureCarte);
        requete.ecritureCarte = std::move(t.ecritureCarte);
        // --type and --order apply only where the translation marked the data as typed by the
        // user; otherwise the arguments are taken as they come.
        if (f->coeur)
            requete.champs = champs(*f->coeur, t.typee ? valeursTypees(*f->coeur, requete, t.arguments) : t.arguments);
        else
            requete.etendue = FaireRequeteEtendue(static_cast<FonctionCli>(f->code), t.arguments);
        if (requete.etendue)
            requete.etendue->texte = requete.texte;
        o_.requetes.push_back(std::move(requete));
    }

    // --unit and --map, read in the base --decimal says.
    std::optional<ErreurUsage> unitesEtCarte()
    {
        // The list must hold at least one unit, as front() is read without a test.
        if (uniteTexte_) {
            const auto lues = LireUnites(*uniteTexte_, o_.base());
            if (const auto* refus = std::get_if<Refus>(&lues))
                return erreur("--unit : " + refus->message);
            const auto& unites = std::get<std::vector<uint8_t>>(lues);
            // Kept as two hexadecimal digits whatever base was typed: with --decimal, unit 17
            // becomes "11".
            o_.unite = EntierEnHexa(unites.front(), 2);
            // The list is filled only for several units, and then repeats the first one. Elsewhere
            // a non-empty o_.unites therefore means more than one unit.
            if (unites.size() > 1) {
                for (uint8_t u : unites)
                    o_.unites.push_back(EntierEnHexa(u, 2));
            }
        }
        if (o_.fichierCarte.empty())
            return std::nullopt;
        auto lue = LireFichierCarte(o_.fichierCarte, o_.base());
        if (const auto* erreurs = std::get_if<ErreursCarte>(&lue)) {
            // All the map's errors are shown at once, one per line. The first gets the program's
            // name from erreur(), so the separator adds it only in front of the following ones.
            std::string message;
            for (const std::string& m : erreurs->messages)
                message += (message.empty() ? "" : "\nvantrel-cli: ") + m;
            return erreur("--map : " + message);
        }
        // Shared and constant: the options are copied when returned, and the copies then refer to
        // one map that none of them can change.
        o_.carte = std::make_shared<const Carte>(std::move(std::get<Carte>(lue)));
        return std::nullopt;
    }

    // "scan [PREMIER-DERNIER] [-- REQUÊTE...]": the range, then the requests after "--", which
    // `i` is left on; without them, read-holding 0000 1.
    std::optional<ErreurUsage> scan(const std::vector<std::string>& p, size_t& i)
    {
        // The kind of framing is passed on because the limits of the range are judged according to
        // it.
        const bool tcp = o_.tramageTcp();
        ++i;
        // Marks the run as a scan even when no range is typed; a range, if there is one, then
        // replaces this default.
        o_.scan = PlageScan{};
        if (i < p.size() && p[i] != "--") {
            const auto plage = LirePlageScan(p[i], tcp);
            if (const auto* refus = std::get_if<Refus>(&plage))
                return erreur(refus->message);
            o_.scan = std::get<PlageScan>(plage);
            ++i;
        }
        // At most one range is accepted before the separator, so a second word, or a request typed
        // without "--", is refused here.
        if (i < p.size() && p[i] != "--")
            return erreur("scan attend PREMIER-DERNIER puis, après --, les requêtes : " + Citer(p[i]));
        if (i < p.size()) {
            // Steps over the separator. Returning without a request tells requetes() to read the
            // rest.
            ++i;
            if (i >= p.size())
                return erreur("scan -- attend une requête au moins : " + listeRequetes());
            return std::nullopt;
        }
        // Built directly and not through the request loop, so --type and --order have no part in
        // it.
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
        // Index of DATA among the arguments. 0 can stand for "no data", since the first argument
        // is the address for these commands.
        size_t data = 0;
        if (commande == Commande::Ecriture06 || commande == Commande::Ecriture16)
            data = 1;
        else if (commande == Commande::LectureEcriture23)
            data = 3;
        // Hexadecimal data is already in the form the fields expect and goes through untouched.
        if (data == 0 || o_.type == TypeValeur::Hexa)
            return arguments;
        // The last argument tells the encoder when the function is 06, which writes a single
        // register, unlike 16 and 23.
        auto encodees
            = EncoderValeurs(requete.texte, arguments[data], o_.type, o_.ordre, commande == Commande::Ecriture06);
        if (const auto* refus = std::get_if<Refus>(&encodees)) {
            // Kept in the request and not returned as a usage error, so the reading goes on with
            // the requests that follow.
            requete.refus = refus->message;
            arguments[data].clear();
        } else {
            // champs() then counts the registers from these digits, so the encoded values also set
            // the quantity for 16 and 23.
            arguments[data] = std::get<std::string>(encodees);
        }
        return arguments;
    }

    // Options that do not go together, or not with this link.
    std::optional<ErreurUsage> combinaisons()
    {
        if (o_.csv && o_.json)
            return erreur("--csv et --json s'excluent : une seule forme de sortie");
        if (o_.veille) {
            if (o_.csv || o_.json)
                return erreur(std::string(o_.csv ? "--csv" : "--json")
                    + " ne va pas avec watch, qui montre un tableau : sans watch, les lectures en cycle "
                      "donnent une sortie qu'un programme lit");
            // Only when no cycle was given: a typed one is at least 1 and is kept.
            if (!o_.cycleMs)
                o_.cycleMs = kCycleVeilleMs;
        }
        if (auto e = combinaisonsNommees())
            return e;
        // Asks whether the option was typed and not what it is worth, so --in-flight 1 is refused
        // on a serial line as 2 would be.
        if (donnee("--in-flight") && !o_.tramageTcp())
            return erreur("--in-flight ne vaut que pour une liaison tcp, tls ou udp : en RTU et en ASCII, une "
                          "requête attend à la fois");
        // Here too the test is on what was typed: a --timeout given by the user is kept, even if
        // it equals the usual one, and only its absence lets the shorter delay of a scan apply.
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

    // --map, --all, --unit's list, --log and its rotation.
    std::optional<ErreurUsage> combinaisonsNommees()
    {
        // Checked in this order so that --all without a map gets the message that names what is
        // lacking. The next test covers a map used only for writing.
        if (tout_ && !o_.carte)
            return erreur("--all va avec --map et read : read --all lit toute la carte");
        if (tout_ && !lu_)
            return erreur("--all va avec read : read --all lit toute la carte");
        // These two members are filled by ajouter() alone, from what the translation found in the
        // map; requests given by address leave them empty.
        const bool parNom = std::any_of(o_.requetes.begin(), o_.requetes.end(),
            [](const RequeteCli& r) { return r.lectureCarte || r.ecritureCarte; });
        if (parNom && (donnee("--type") || donnee("--order")))
            return erreur("--type et --order ne valent pas pour les noms de la carte : chaque entrée dit son type et "
                          "son ordre (colonnes type et ordre)");
        // The units are stored as two hexadecimal digits, hence the comparison with "00" whatever
        // base was typed. Only a list is concerned: a single unit leaves o_.unites empty.
        if (!o_.unites.empty() && !o_.tramageTcp()
            && std::find(o_.unites.begin(), o_.unites.end(), "00") != o_.unites.end())
            return erreur("--unit : 00 est la diffusion en RTU, que n'attend aucune réponse : pas dans une liste "
                          "d'unités");
        if (!o_.rotation.empty() && o_.journal.empty())
            return erreur("--log-rotation va avec --log FICHIER");
        return std::nullopt;
    }

    // --- The options of the other wires: tls, --echo, --trace, --pcap. ---

    // One of them, its value from the next word where it has one: false when `nom` is none of
    // them; else true, with `e` set when it cannot be read.
    bool optionFil(const std::string& nom, std::optional<std::string> valeur, size_t& i, std::optional<ErreurUsage>& e)
    {
        // The flag is set even when a value was wrongly given. This has no effect, as lire()
        // returns the error and drops the options.
        if (nom == "--insecure" || nom == "--echo") {
            if (valeur)
                e = erreur(nom + " ne prend pas de valeur");
            (nom == "--echo" ? o_.echo : o_.tls.sansVerification) = true;
            // Noted so that optionsFilSelonLien() can judge it once the link is known.
            lus_.push_back(nom);
            return true;
        }
        if (nom == "--trace") {
            // The next word is the file unless the command line goes on without one.
            if (!valeur && i + 1 < mots_.size() && !suiteDeLaLigne(mots_[i + 1]))
                valeur = mots_[++i];
            // Only "--trace=" brings an empty value here, or an empty next word; --trace alone
            // leaves valeur unset.
            if (valeur && valeur->empty())
                e = erreur("--trace= attend un fichier ; --trace seul écrit sur la sortie d'erreur");
            // Three states: unset when there is no trace, empty for the error output, otherwise
            // the file.
            o_.trace = valeur.value_or("");
            return true;
        }
        // Ties each name to the field it fills. The pointers aim into this object's options, so
        // the table cannot be static like the lists of names elsewhere.
        const std::pair<std::string_view, std::string*> fichiers[]
            = {{"--ca", &o_.tls.autorites}, {"--server-name", &o_.tls.nomServeur}, {"--cert", &o_.tls.certificat},
                {"--key", &o_.tls.cle}, {"--pcap", &o_.pcap}};
        const auto f
            = std::find_if(std::begin(fichiers), std::end(fichiers), [&](const auto& c) { return c.first == nom; });
        if (f == std::end(fichiers))
            return false;
        // When the line ends here, valeur stays unset and gets the same message as an empty value.
        if (!valeur && i + 1 < mots_.size())
            valeur = mots_[++i];
        if (!valeur || valeur->empty()) {
            e = erreur(nom + " attend une valeur");
            return true;
        }
        *f->second = *valeur;
        // --pcap is not tied to tls like the others; optionsFilSelonLien() looks at o_.pcap
        // itself.
        if (nom != "--pcap")
            lus_.push_back(nom);
        return true;
    }

    // A word that cannot be --trace's file: an option, a link, a request word or scan.
    static bool suiteDeLaLigne(const std::string& mot)
    {
        // A new command word must be added here, or --trace placed before it would take it for its
        // file. A file that bears one of these names can still be given as "--trace=read". A host
        // or a device is not recognised, so after "tcp --trace" the host would be taken as the
        // file.
        return mot.rfind('-', 0) == 0 || motLien(mot) || mot == "scan" || mot == "watch" || mot == "ports"
            || mot == "listen" || mot == "read" || mot == "write" || mot == "audit" || FonctionDuMot(mot);
    }

    // The options that belong to one kind of link, once the link is known.
    std::optional<ErreurUsage> optionsFilSelonLien()
    {
        // Searches the options noted by optionFil() and optionLigne(), which donnee() does not
        // know.
        const auto lu = [&](std::string_view nom) { return std::find(lus_.begin(), lus_.end(), nom) != lus_.end(); };
        const bool tls = lu("--ca") || lu("--server-name") || lu("--cert") || lu("--key") || lu("--insecure");
        if (tls && o_.lien != OptionsCli::Lien::Tls)
            return erreur("--ca, --server-name, --cert, --key et --insecure ne valent que pour une liaison tls");
        // The client's --cert and --key remain allowed with --insecure, as they do not serve to
        // verify the server.
        if (o_.tls.sansVerification && (lu("--ca") || lu("--server-name")))
            return erreur("--insecure ne vérifie pas le serveur : --ca et --server-name n'ont pas de sens avec lui");
        if (o_.echo && o_.tramageTcp())
            return erreur("--echo ne vaut que pour une liaison rtu, rtutcp, ascii ou asciitcp");
        if (!o_.pcap.empty() && o_.tramageAscii())
            return erreur("--pcap ne vaut pas pour une liaison " + std::string(o_.lien == OptionsCli::Lien::Ascii ? "ascii" : "asciitcp")
                + " : le Wireshark de Debian n'a pas de décodeur Modbus ASCII, aucune capture n'est écrite "
                  "(--trace donne les caractères du fil)");
        // The two names are compared as typed. An empty trace means the error output and so cannot
        // clash with a file.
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
            const Mode mode = nom == "--rs485" ? Mode::Noyau : Mode::Rts;
            // Adaptateur stands for "nothing chosen yet". Repeating the same option is harmless,
            // while the other one finds a mode already set and is refused.
            if (o_.direction.mode != Mode::Adaptateur && o_.direction.mode != mode)
                e = erreur("--rs485 et --rts s'excluent : la direction de l'adaptateur est commandée par le noyau "
                           "ou par vantrel-cli, pas les deux");
            o_.direction.mode = mode;
            lus_.push_back(nom);
            return true;
        }
        if (nom != "--rs485-delays" && nom != "--rts-delays")
            return false;
        // Both delays come as one word, such as "0,2", so a single following word is consumed.
        if (!valeur && i + 1 < mots_.size())
            valeur = mots_[++i];
        // A missing value and a value without a comma both give npos. The two halves are then not
        // cut out, which also keeps an unset valeur from being read.
        const size_t virgule = valeur ? valeur->find(',') : std::string::npos;
        // Each half must be a whole number: "0,2" gives 0 and 2. "5," fails on its empty second
        // half, and "1,2,3" on "2,3", which is not all digits.
        const auto delai = [&](std::string_view texte) { return entier<uint32_t>(texte, 0, kDelaiDirectionMaxMs); };
        const auto avant
            = virgule == std::string::npos ? std::nullopt : delai(std::string_view(*valeur).substr(0, virgule));
        const auto apres
            = virgule == std::string::npos ? std::nullopt : delai(std::string_view(*valeur).substr(virgule + 1));
        if (!avant || !apres) {
            e = erreur(nom + " attend AVANT,APRÈS en millisecondes, chacun de 0 à "
                + std::to_string(kDelaiDirectionMaxMs) + " (0,2) : « " + valeur.value_or("") + " »");
            return true;
        }
        // Both delays options write to these same two fields, so which one was given is known only
        // from lus_.
        o_.direction.avantMs = *avant;
        o_.direction.apresMs = *apres;
        lus_.push_back(nom);
        return true;
    }

    // --rs485 and --rts with a serial line, each delays option with its own mode.
    std::optional<ErreurUsage> optionsLigneSelonLien()
    {
        const auto lu = [&](std::string_view nom) { return std::find(lus_.begin(), lus_.end(), nom) != lus_.end(); };
        const bool direction = lu("--rs485") || lu("--rts") || lu("--rs485-delays") || lu("--rts-delays");
        if (direction && !o_.ligneSerie())
            return erreur("--rs485, --rts et leurs délais ne valent que pour une liaison rtu ou ascii");
        // The exclusion comes first, so that giving both delays options is reported as such and
        // not as one of them lacking its mode.
        if (lu("--rs485-delays") && lu("--rts-delays"))
            return erreur("--rs485-delays et --rts-delays s'excluent, comme --rs485 et --rts");
        if (lu("--rs485-delays") && !lu("--rs485"))
            return erreur("--rs485-delays va avec --rs485 : les délais du mode RS-485 du noyau");
        if (lu("--rts-delays") && !lu("--rts"))
            return erreur("--rts-delays va avec --rts : les délais autour de RTS commandé par vantrel-cli");
        return std::nullopt;
    }

    // --- The audit's options. ---

    // One of them, its value from the next word where it has one: false when `nom` is none of
    // them; else true, with `e` set when it cannot be read.
    bool optionAudit(
        const std::string& nom, std::optional<std::string> valeur, size_t& i, std::optional<ErreurUsage>& e)
    {
        static const std::string_view noms[] = {"--sections", "--scratch-registers", "--scratch-coils", "--robustness",
            "--samples", "--pause", "--html", "--compare", "--absent-unit", "--recover"};
        if (std::find(std::begin(noms), std::end(noms), nom) == std::end(noms))
            return false;
        // Noted even if the value proves wrong. Without an audit on the line, lire() uses this
        // list to refuse the option.
        audit_.push_back(nom);
        // Filled apart from o_: the result receives these values only if audit() succeeds.
        OptionsAudit& a = optionsAudit_;
        if (nom == "--robustness") {
            if (valeur)
                e = erreur(nom + " ne prend pas de valeur");
            a.robustesse = true;
            return true;
        }
        if (!valeur) {
            if (i + 1 >= mots_.size()) {
                e = erreur(nom + " attend une valeur");
                return true;
            }
            valeur = mots_[++i];
        }
        const std::string& v = *valeur;
        if (nom == "--sections") {
            // Stored as typed, with no check of the names at this stage.
            a.sections = v;
        } else if (nom == "--scratch-registers" || nom == "--scratch-coils" || nom == "--absent-unit") {
            // Read once --decimal is known, wherever it stands.
            textesAudit_[nom] = v;
        } else if (nom == "--samples") {
            const auto n = entier<uint32_t>(v, 1, 100000);
            if (!n)
                e = erreur("--samples attend un nombre d'échantillons, de 1 à 100000 : " + Citer(v));
            else
                a.echantillons = *n;
        } else if (nom == "--pause") {
            const auto n = entier<uint32_t>(v, 0, 60000);
            if (!n)
                e = erreur("--pause attend des millisecondes, de 0 à 60000 : " + Citer(v));
            else
                a.pauseMs = *n;
        } else if (nom == "--recover") {
            const auto n = entier<uint32_t>(v, 0, 86400);
            if (!n)
                e = erreur("--recover attend des secondes, de 0 à 86400 : " + Citer(v));
            else
                a.recouvrementS = *n;
        } else if (v.empty()) {
            // Of the names listed above, only --html and --compare get this far. A new name
            // without its own branch would end up in the file to compare.
            e = erreur(nom + " attend un fichier");
        } else {
            (nom == "--html" ? a.html : a.comparer) = v;
        }
        return true;
    }

    // "LIAISON audit": nothing after it, and none of the options that make rounds of requests.
    std::variant<OptionsCli, ErreurUsage> audit(const std::vector<std::string>& p)
    {
        // p[2] is the word audit itself, so a fourth word is one too many.
        if (p.size() > 3)
            return erreur("audit ne prend pas de requête : " + Citer(p[3]));
        for (const char* nom : {"--csv", "--cycle", "--count", "--duration", "--in-flight", "--type", "--order", "--map",
                 "--all", "--log", "--log-rotation", "--reconnect"}) {
            // Searches options_ and not donnees_, because flags such as --csv, --all and
            // --reconnect are absent from the latter.
            if (std::find(options_.begin(), options_.end(), nom) != options_.end())
                return erreur(std::string("audit ne prend pas ") + nom
                    + (std::string_view(nom) == "--reconnect" ? " : il se reconnecte lui-même quand l'esclave ferme la connexion"
                                                                : " : il choisit lui-même ses requêtes"));
        }
        // The list is non-empty only if --unit was typed, so uniteTexte_ holds a value here.
        if (!o_.unites.empty())
            return erreur("audit examine une seule unité : --unit " + Citer(*uniteTexte_));
        // Its silences are waits of the response timeout: one that never ends would end none.
        if (o_.timeoutMs == 0)
            return erreur("audit attend un délai de réponse d'une milliseconde au moins : --timeout 0");
        // Done here and not in optionAudit(), which may run before --decimal has been seen. A map
        // keeps one text per option, so a repeated option counts once, with its last value.
        for (const auto& [nom, texte] : textesAudit_) {
            if (nom == "--absent-unit") {
                const auto u = LireUnite(texte, o_.base());
                if (const auto* refus = std::get_if<Refus>(&u))
                    return erreur("--absent-unit : " + refus->message);
                optionsAudit_.uniteAbsente = std::get<uint8_t>(u);
                continue;
            }
            const bool registres = nom == "--scratch-registers";
            // Without a dash, substr(0, npos) is the whole text and the last address equals the
            // first: "0010" is the range from 0010 to 0010. "0010-001F" is cut into its two ends.
            const size_t tiret = texte.find('-');
            const Table table = registres ? Table::Maintien : Table::Bobines;
            const auto premier = LireAdresse(texte.substr(0, tiret), table, o_.base());
            const auto dernier
                = tiret == std::string::npos ? premier : LireAdresse(texte.substr(tiret + 1), table, o_.base());
            if (const auto* refus = std::get_if<Refus>(&premier))
                return erreur(nom + " : " + refus->message);
            if (const auto* refus = std::get_if<Refus>(&dernier))
                return erreur(nom + " : " + refus->message);
            // Both refusals have been ruled out above; std::get would throw on a refused address.
            if (std::get<uint16_t>(premier) > std::get<uint16_t>(dernier))
                return erreur(nom + " attend PREMIER-DERNIER, le premier au plus le dernier : " + Citer(texte));
            (registres ? optionsAudit_.registresTravail : optionsAudit_.bobinesTravail)
                = std::make_pair(std::get<uint16_t>(premier), std::get<uint16_t>(dernier));
        }
        // o_.unite holds hexadecimal digits, hence the "0x" before it is compared as a number.
        // With --decimal, --unit 17 is stored as "11" and read back as 17, so --absent-unit 17 is
        // refused.
        if (optionsAudit_.uniteAbsente && optionsAudit_.uniteAbsente == static_cast<uint8_t>(EntierDeTexteOu("0x" + o_.unite, -1)))
            return erreur("--absent-unit nomme l'unité auditée (--unit " + o_.unite + ")");
        // Two empty names are not a clash: they mean that neither file was asked for.
        if (!optionsAudit_.html.empty() && optionsAudit_.html == optionsAudit_.comparer)
            return erreur("--html écrirait sur l'audit que --compare lit : " + Citer(optionsAudit_.html));
        // The presence of o_.audit is what distinguishes this run from one that sends requests.
        o_.audit = optionsAudit_;
        return o_;
    }

    // "ports [PÉRIPHÉRIQUE...]": no link, no request, no option but --json.
    std::variant<OptionsCli, ErreurUsage> ports(const std::vector<std::string>& p)
    {
        // Since options_ holds each option of the line, placing one before or after the word ports
        // makes no difference.
        for (const std::string& nom : options_) {
            if (nom != "--json")
                return erreur("ports ne prend que --json : « " + nom + " »");
        }
        o_.ports = true;
        // Skips the word ports itself. An empty list is valid and means no device was named.
        o_.peripheriques.assign(p.begin() + 1, p.end());
        for (const std::string& chemin : o_.peripheriques) {
            // The first stage keeps "--" among the ordinary words, so it has to be turned away
            // here.
            if (chemin.empty() || chemin == "--")
                return erreur("ports attend des périphériques : « " + chemin + " »");
        }
        return o_;
    }

    // "listen rtu|ascii PÉRIPHÉRIQUE": the line's settings, the response timeout, --duration and
    // the outputs; nothing that sends, nothing of another link.
    std::variant<OptionsCli, ErreurUsage> ecoute(const std::vector<std::string>& p)
    {
        static const std::string_view permises[] = {"--baud", "--data-bits", "--parity", "--stop-bits", "--timeout",
            "--duration", "--json", "--trace", "--pcap"};
        for (const std::string& nom : options_) {
            // A list of what is permitted and not of what is refused, so a new option is refused
            // by listen until it is added above.
            if (std::find(std::begin(permises), std::end(permises), nom) == std::end(permises))
                return erreur("listen écoute sans rien envoyer et ne prend pas " + Citer(nom)
                    + " : ses options sont --baud, --data-bits, --parity, --stop-bits, --timeout, --duration, "
                      "--json, --trace et --pcap");
        }
        // Expects exactly three words: listen, the framing and the device. The size is tested
        // first, as p[1] may not exist.
        if (p.size() < 3 || (p[1] != "rtu" && p[1] != "ascii"))
            return erreur("listen attend rtu ou ascii, puis un périphérique série (listen rtu /dev/ttyUSB0)");
        if (p.size() > 3)
            return erreur("listen n'envoie aucune requête : " + Citer(p[3]) + " est de trop");
        if (p[2].empty())
            return erreur("listen attend un périphérique série : « »");
        // Rtu for both framings: the choice of ASCII is carried by o_.ecoute. That is why the
        // capture test below looks there and not at the link.
        o_.lien = OptionsCli::Lien::Rtu;
        o_.serie.port = p[2];
        o_.ecoute = OptionsCli::Ecoute{p[1] == "ascii"};
        if (o_.ecoute->ascii && !o_.pcap.empty())
            return erreur("--pcap : Wireshark n'a pas de décodeur pour Modbus ASCII ; listen ascii n'écrit pas de "
                          "capture (--trace en garde chaque octet)");
        // TLS options and --echo have already been refused by the list above, so what this call
        // can still catch is --trace and --pcap naming the same file.
        if (auto e = optionsFilSelonLien())
            return *e;
        return o_;
    }

    // The names of the options given, in order.
    std::vector<std::string> options_;
    // --unit as typed; --all; a read by name or reference was given.
    std::optional<std::string> uniteTexte_;
    bool tout_ = false;
    bool lu_ = false;
    // The link-bound options read.
    std::vector<std::string> lus_;
    // The audit's options given, by name, and what they say.
    std::vector<std::string> audit_;
    // Copied into o_.audit at the end of audit(), once the checks have passed.
    OptionsAudit optionsAudit_;
    // Their addresses and unit as typed: read once --decimal is known.
    std::map<std::string, std::string> textesAudit_;

    // Not modified after the constructor: lire() holds references to its elements while it reads.
    std::vector<std::string> mots_;
    // The options given, by name.
    std::vector<std::string> donnees_;
    // The result being built. Until lire() returns it, it may hold values that a later check
    // refuses.
    OptionsCli o_;
};

} // namespace

std::string OptionsCli::nomLien() const
{
    // A serial line is named by its device alone; a network link by host and port, such as
    // "plc:502". The brackets keep the colons of an IPv6 address apart from the one before the
    // port.
    if (ligneSerie())
        return serie.port;
    // Only an IPv6 address holds a colon; it is named in brackets, as it is written.
    return (adresse.find(':') != std::string::npos ? "[" + adresse + "]" : adresse) + ":" + std::to_string(port);
}

std::variant<OptionsCli, ErreurUsage> LireOptions(int argc, const char* const* argv)
{
    // A fresh reader for each call, so nothing remains from one command line to the next. The
    // result holds its own copies and does not depend on argv afterwards.
    return Lecteur(argc, argv).lire();
}

} // namespace vantrel::cli
