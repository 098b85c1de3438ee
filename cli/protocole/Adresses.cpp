/*
 * Checks the form of a scan range or of a TCP host as typed, and gives back either the value or a
 * Refus with its French message. LireHoteTcp first takes the port off, then lets the characters of
 * what remains choose between ipv6, ipv4 and nomHote, which all cut their text with decouper. An
 * IPv6 address without brackets is never accepted: sansCrochets or LireHoteTcp words a refusal
 * that shows the forms to type.
 */
#include "cli/protocole/Adresses.h"

#include "modbus/text/Texte.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <vector>

namespace vantrel::cli {

namespace {

bool chiffresDecimaux(std::string_view t)
{
    return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::optional<unsigned> hexa(std::string_view t, size_t maxChiffres)
{
    // All digits are checked first, because from_chars would stop quietly at the first bad
    // character. Callers ask for 2 or 4 digits at most, so the value cannot overflow.
    if (t.empty() || t.size() > maxChiffres
        || !std::all_of(t.begin(), t.end(), [](char c) { return ValeurChiffreHexa(c) >= 0; }))
        return std::nullopt;
    unsigned valeur = 0;
    std::from_chars(t.data(), t.data() + t.size(), valeur, 16);
    return valeur;
}

// Empty fields are kept, so "1..2" gives "1", "" and "2" and the callers can refuse it; an empty
// text gives one empty field.
std::vector<std::string_view> decouper(std::string_view t, char separateur)
{
    std::vector<std::string_view> parts;
    size_t debut = 0;
    for (;;) {
        const size_t fin = t.find(separateur, debut);
        parts.push_back(t.substr(debut, fin == std::string_view::npos ? t.npos : fin - debut));
        if (fin == std::string_view::npos)
            return parts;
        debut = fin + 1;
    }
}

// Four decimal fields 0 to 255, rewritten without leading zeros so that no later parser can
// read 010 as octal.
std::optional<std::string> ipv4(std::string_view t)
{
    const auto champs = decouper(t, '.');
    if (champs.size() != 4)
        return std::nullopt;
    std::string canonique;
    for (const std::string_view champ : champs) {
        unsigned valeur = 0;
        // Three digits at most also bound the value to 999 before the conversion: "010" gives 10,
        // "256" is refused below.
        if (!chiffresDecimaux(champ) || champ.size() > 3)
            return std::nullopt;
        std::from_chars(champ.data(), champ.data() + champ.size(), valeur);
        if (valeur > 255)
            return std::nullopt;
        if (!canonique.empty())
            canonique += '.';
        canonique += std::to_string(valeur);
    }
    return canonique;
}

// Groups of 1 to 4 hex digits; the last may be a dotted IPv4 address, worth two groups.
std::optional<int> groupesIpv6(std::string_view t, bool dernierePartie)
{
    // One side of "::" may be empty and counts for no group, as the left of "::1".
    if (t.empty())
        return 0;
    const auto groupes = decouper(t, ':');
    int n = 0;
    for (size_t i = 0; i < groupes.size(); ++i) {
        if (dernierePartie && i + 1 == groupes.size() && groupes[i].find('.') != std::string_view::npos) {
            if (!ipv4(groupes[i]))
                return std::nullopt;
            n += 2;
        } else if (hexa(groupes[i], 4)) {
            ++n;
        } else {
            return std::nullopt;
        }
    }
    return n;
}

bool ipv6(std::string_view t)
{
    // The zone is checked and cut off for the count only; LireHoteTcp keeps the whole text with
    // it.
    if (const size_t pourcent = t.find('%'); pourcent != std::string_view::npos) {
        const std::string_view zone = t.substr(pourcent + 1);
        if (zone.empty() || !std::all_of(zone.begin(), zone.end(), [](char c) {
                return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '.' || c == '_'
                    || c == '-';
            }))
            return false;
        t = t.substr(0, pourcent);
    }
    const size_t double_ = t.find("::");
    if (double_ == std::string_view::npos) {
        const auto n = groupesIpv6(t, true);
        return n && *n == 8;
    }
    // Starting one character on, not two, also catches ":::".
    if (t.find("::", double_ + 1) != std::string_view::npos)
        return false;
    const auto gauche = groupesIpv6(t.substr(0, double_), false);
    const auto droite = groupesIpv6(t.substr(double_ + 2), true);
    // "::" replaces at least one group, so 4 groups on each side (8 in all) are refused.
    return gauche && droite && *gauche + *droite <= 7;
}

bool nomHote(std::string_view t)
{
    // One final dot goes before the checks; "plc.." still leaves an empty label and is refused.
    if (!t.empty() && t.back() == '.')
        t.remove_suffix(1);
    if (t.empty() || t.size() > 253)
        return false;
    for (const std::string_view label : decouper(t, '.')) {
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        // c | 0x20 turns A-Z into a-z, whatever the locale; an underscore, allowed in a zone, is
        // refused in a name.
        if (!std::all_of(label.begin(), label.end(),
                [](char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '-'; }))
            return false;
    }
    return true;
}

Refus refus(const std::string& message)
{
    return Refus{message};
}

std::string cite(std::string_view t)
{
    return "« " + std::string(t) + " »";
}

// An IPv6 address typed without brackets: its last group may have been meant as the port, so
// neither reading is guessed; the message gives both forms to type, the split one first when
// what is left is an address a link could reach (not "::").
Refus sansCrochets(std::string_view hote, uint16_t portParDefaut)
{
    const std::string debut = cite(hote) + " : une adresse IPv6 s'écrit entre crochets : ";
    const size_t deuxPoints = hote.rfind(':');
    const std::string_view adresse = hote.substr(0, deuxPoints);
    const std::string_view port = hote.substr(deuxPoints + 1);
    unsigned valeur = 0;
    // For "::1:5030" this tries "::1" with port 5030 and gives both readings; for "fe80::a" the
    // last group is not decimal, so only the general form is given.
    if (chiffresDecimaux(port) && port.size() <= 5
        && (std::from_chars(port.data(), port.data() + port.size(), valeur), valeur >= 1 && valeur <= 65535)
        && adresse != "::" && ipv6(adresse))
        return refus(debut + "[" + std::string(adresse) + "]:" + std::string(port) + " pour le port "
            + std::string(port) + ", [" + std::string(hote) + "] pour l'adresse entière (port "
            + std::to_string(portParDefaut) + ")");
    return refus(debut + "[" + std::string(hote) + "], ou [" + std::string(hote) + "]:PORT");
}

} // namespace

std::variant<PlageScan, Refus> LirePlageScan(std::string_view texte, bool tcp)
{
    const unsigned min = tcp ? 0x00 : 0x01;
    const unsigned max = tcp ? 0xFF : 0xF7;
    const Refus forme{"scan attend PREMIER-DERNIER en hexadécimal, de " + EntierEnHexa(min, 2) + " à " + EntierEnHexa(max, 2)
        + " : " + cite(texte)};
    const size_t tiret = texte.find('-');
    const auto premier = hexa(texte.substr(0, tiret), 2);
    // "11" alone gives 11 to 11. "-F7" and "01-" leave an empty half, which hexa refuses.
    const auto dernier = tiret == std::string_view::npos ? premier : hexa(texte.substr(tiret + 1), 2);
    if (!premier || !dernier || *premier < min || *premier > max || *dernier < min || *dernier > max)
        return forme;
    // Tested after the bounds, so "F7-01" is told its order is wrong, while "F8-01" on RTU is told
    // the form.
    if (*premier > *dernier)
        return Refus{"scan : le premier esclave passe le dernier : " + cite(texte)};
    return PlageScan{static_cast<uint8_t>(*premier), static_cast<uint8_t>(*dernier)};
}

std::string LigneEsclave(uint8_t unite, std::string_view ligne)
{
    return "Esclave 0x" + EntierEnHexa(unite, 2) + " : " + std::string(ligne);
}

std::string LigneEsclavesTrouves(int nombre)
{
    return "Esclaves trouvés: " + std::to_string(nombre);
}

// The brackets keep the port apart from the colons of the address.
std::string HoteTcp::Nom() const
{
    const std::string port = ":" + std::to_string(this->port);
    return forme == Forme::IPv6 ? "[" + hote + "]" + port : hote + port;
}

std::variant<HoteTcp, Refus> LireHoteTcp(std::string_view texte, std::string_view lien, uint16_t portParDefaut)
{
    const Refus forme = refus(std::string(lien) + " attend HÔTE[:PORT] ou [IPv6]:PORT : " + cite(texte));
    std::string_view hote = texte;
    std::optional<std::string_view> port;
    bool crochets = false;
    if (!texte.empty() && texte.front() == '[') {
        const size_t fermant = texte.find(']');
        if (fermant == std::string_view::npos)
            return forme;
        hote = texte.substr(1, fermant - 1);
        const std::string_view reste = texte.substr(fermant + 1);
        if (!reste.empty()) {
            if (reste.front() != ':')
                return forme;
            // "[::1]:" gives an empty port here, which is refused below instead of falling back to
            // the default.
            port = reste.substr(1);
        }
        crochets = true;
    } else if (std::count(texte.begin(), texte.end(), ':') == 1) {
        // Exactly one colon can only part a host from a port; with two or more the text stays
        // whole and is judged as IPv6 below.
        const size_t deuxPoints = texte.find(':');
        hote = texte.substr(0, deuxPoints);
        port = texte.substr(deuxPoints + 1);
    }
    if (hote.empty() || std::any_of(hote.begin(), hote.end(), [](char c) { return c == '[' || c == ']'; }))
        return forme;

    HoteTcp h;
    h.port = portParDefaut;
    if (port) {
        unsigned valeur = 0;
        // Digits and length are checked before the conversion, so valeur is at most 99999 and the
        // comparison is exact.
        if (!chiffresDecimaux(*port) || port->size() > 5
            || (std::from_chars(port->data(), port->data() + port->size(), valeur), valeur < 1 || valeur > 65535))
            return refus("port non valide " + cite(*port) + " (1 à 65535)");
        h.port = static_cast<uint16_t>(valeur);
    }
    if (crochets || hote.find(':') != std::string_view::npos) {
        if (!ipv6(hote)) {
            // "::1:99999": an address and a port, without the brackets that would tell them apart.
            const std::string_view avant = hote.substr(0, hote.rfind(':'));
            if (!crochets && avant != "::" && ipv6(avant))
                return refus(cite(hote) + " : une adresse IPv6 s'écrit entre crochets : [" + std::string(avant)
                    + "]:PORT");
            return refus(cite(hote) + " n'est pas une adresse IPv6 valide");
        }
        if (!crochets)
            return sansCrochets(hote, portParDefaut);
        h.forme = HoteTcp::Forme::IPv6;
        h.hote = std::string(hote);
        return h;
    }
    if (std::all_of(hote.begin(), hote.end(), [](char c) { return (c >= '0' && c <= '9') || c == '.'; })) {
        const auto canonique = ipv4(hote);
        if (!canonique)
            return refus(cite(hote) + " n'est pas une adresse IPv4 valide");
        h.forme = HoteTcp::Forme::IPv4;
        h.hote = *canonique;
        return h;
    }
    if (!nomHote(hote))
        return refus(cite(hote) + " n'est pas un nom d'hôte valide");
    h.forme = HoteTcp::Forme::Nom;
    h.hote = std::string(hote);
    return h;
}

} // namespace vantrel::cli
