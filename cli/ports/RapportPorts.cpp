/*
 * Turns the records of the inventory into the French report or the JSON document; it opens no file
 * and depends on the records alone. Both writers share lent, commandeLatence, regleUdev and
 * pilotesLents for the latency_timer advice, and ConseilAcces for a refused access. TexteRapport
 * passes device, driver and command names through sur, while JsonRapport gives the raw strings to
 * ObjetJson.
 */
#include "cli/ports/RapportPorts.h"

#include "cli/protocole/Echappement.h"
#include "cli/protocole/Json.h"

#include <algorithm>

namespace vantrel::cli::ports {

namespace {

std::string sur(std::string_view texte)
{
    return TexteImprimable(texte, false);
}

// A port without a latency_timer is not slow, and neither is one at exactly 2 ms; 16 ms is.
bool lent(const PortSerie& p)
{
    return p.latencyTimerMs && *p.latencyTimerMs > kLatenceMaxConseilleeMs;
}

// The sysfs file an FTDI-style adapter's latency_timer is set through, by its usb-serial name.
std::string fichierLatence(const PortSerie& p)
{
    return "/sys/bus/usb-serial/devices/" + p.nom + "/latency_timer";
}

// tee runs as root and writes the file itself; with "sudo echo 1 > file" the redirection would be
// done by the user's own shell, without those rights.
std::string commandeLatence(const PortSerie& p)
{
    return "echo 1 | sudo tee " + sur(fichierLatence(p));
}

// In udev rules == compares and = assigns, so the last term is the one that writes 1 to the
// attribute of each adapter plugged in with this driver.
std::string regleUdev(const std::string& pilote)
{
    return "ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVERS==\"" + sur(pilote) + "\", ATTR{latency_timer}=\"1\"";
}

// "/dev/serial/by-id/usb-… -> /dev/ttyUSB0  ftdi_sio  0403:6001 FTDI FT232R USB UART  série A50285BI"
std::string entete(const PortSerie& p)
{
    std::string ligne = sur(p.chemin);
    // A path that is already the device's own name is written once; the arrow shows where a link
    // leads.
    if (p.peripherique != p.chemin)
        ligne += " -> " + sur(p.peripherique);
    if (!p.absence.empty())
        return ligne + "  " + p.absence;
    if (p.pilote)
        ligne += "  " + sur(*p.pilote);
    if (p.uart)
        ligne += "  UART " + sur(*p.uart);
    if (p.sansUart)
        ligne += "  aucune UART : le pilote n'a pas trouvé de matériel derrière ce port";
    if (p.usb) {
        ligne += "  " + sur(p.usb->idVendeur) + ":" + sur(p.usb->idProduit);
        for (const auto* texte : {&p.usb->fabricant, &p.usb->produit}) {
            if (*texte && !(*texte)->empty())
                ligne += " " + sur(**texte);
        }
        if (p.usb->numeroSerie && !p.usb->numeroSerie->empty())
            ligne += "  série " + sur(*p.usb->numeroSerie);
    }
    return ligne;
}

std::string texteAcces(const AccesPort& a)
{
    if (a.permis)
        return "lecture et écriture";
    // ConseilAcces gives nothing only when permis is true, which has just returned; another empty
    // case there would make this dereference invalid.
    return "refusé (" + *ConseilAcces(a) + ")";
}

std::string texteOccupants(const PortSerie& p)
{
    // The order is from the most certain answer to the least: named processes, then a port refused
    // as busy, then processes that could not be read. "personne" is said only when none of the
    // three holds.
    if (!p.occupants.empty()) {
        std::string texte;
        for (const Occupant& o : p.occupants)
            texte += (texte.empty() ? "" : ", ") + std::to_string(o.pid) + " " + sur(o.commande);
        return texte;
    }
    if (p.exclusif)
        return "un autre programme, qui l'a ouvert en exclusivité";
    if (p.occupantsIncomplets)
        return "aucun des processus lisibles (ceux d'autres utilisateurs ne se lisent pas sans droits)";
    return "personne";
}

std::string texteVerrou(const Verrou& v)
{
    std::string texte = sur(v.fichier);
    if (!v.pid)
        return texte + " (sans pid lisible)";
    texte += " (pid " + std::to_string(*v.pid);
    return texte + (v.vivant ? ")" : ", périmé : ce processus n'existe plus)");
}

// The drivers of the slow adapters, once each, in order.
std::vector<std::string> pilotesLents(const std::vector<PortSerie>& ports)
{
    std::vector<std::string> pilotes;
    for (const PortSerie& p : ports) {
        // A slow port without a known driver adds nothing here, so the result can be empty while
        // some port is slow.
        if (lent(p) && p.pilote && std::find(pilotes.begin(), pilotes.end(), *p.pilote) == pilotes.end())
            pilotes.push_back(*p.pilote);
    }
    return pilotes;
}

// Membre takes text that is already JSON, so the words go in without quotes.
std::string booleen(bool v)
{
    return v ? "true" : "false";
}

} // namespace

std::optional<std::string> ConseilAcces(const AccesPort& a)
{
    if (a.permis)
        return std::nullopt;
    // This case goes first: the user is already in the group, so usermod would change nothing and
    // only a new session helps.
    if (a.membreHorsSession)
        return "groupe " + sur(a.groupe) + ", où vous êtes inscrit depuis votre dernière connexion : se reconnecter";
    if (a.groupeOuvre)
        return "groupe " + sur(a.groupe) + " : sudo usermod -aG " + sur(a.groupe) + " $USER, puis se reconnecter";
    return "mode " + a.mode + ", propriétaire " + sur(a.proprietaire) + ", groupe " + sur(a.groupe)
        + " : aucun groupe ne l'ouvre ; une règle udev peut le donner au groupe dialout, GROUP=\"dialout\", "
          "MODE=\"0660\"";
}

std::string TexteRapport(const std::vector<PortSerie>& ports, bool listeDuSysteme)
{
    if (ports.empty())
        return listeDuSysteme ? "Aucun port série trouvé (ttyS avec une UART, ttyUSB, ttyACM).\n" : "";
    std::string texte;
    for (const PortSerie& p : ports) {
        if (!texte.empty())
            texte += '\n';
        texte += entete(p) + '\n';
        // An absent path has only its heading line: who uses it or may open it has no meaning
        // there.
        if (!p.absence.empty())
            continue;
        if (p.latencyTimerMs) {
            texte += "  latency_timer " + std::to_string(*p.latencyTimerMs) + " ms";
            texte += lent(p) ? " (conseil : 1 ms, voir ci-dessous)\n" : "\n";
        }
        if (p.lowLatency)
            texte += std::string("  low_latency ") + (*p.lowLatency ? "oui" : "non") + '\n';
        if (p.acces)
            texte += "  accès : " + texteAcces(*p.acces) + '\n';
        texte += "  utilisé par : " + texteOccupants(p) + '\n';
        if (p.verrou)
            texte += "  verrou : " + texteVerrou(*p.verrou) + '\n';
    }
    const std::vector<std::string> pilotes = pilotesLents(ports);
    if (std::none_of(ports.begin(), ports.end(), lent))
        return texte;
    texte += "\nlatency_timer : l'adaptateur USB garde les octets reçus jusqu'à ce délai avant de les remettre,\n"
             "ce qui retarde chaque réponse d'autant. À 1 ms, jusqu'au débranchement :\n";
    for (const PortSerie& p : ports) {
        if (lent(p))
            texte += "  " + commandeLatence(p) + '\n';
    }
    texte += "et à chaque branchement, une règle udev (/etc/udev/rules.d/99-latency-timer.rules) :\n";
    for (const std::string& pilote : pilotes)
        texte += "  " + regleUdev(pilote) + '\n';
    // Slow adapters whose drivers are unknown still get a rule, with ftdi_sio as the driver to
    // match.
    if (pilotes.empty())
        texte += "  " + regleUdev("ftdi_sio") + '\n';
    texte += "puis : sudo udevadm control --reload-rules, et rebrancher l'adaptateur.\n";
    return texte;
}

std::string JsonRapport(const std::vector<PortSerie>& ports)
{
    std::string liste;
    for (const PortSerie& p : ports) {
        ObjetJson o;
        o.Chaine("path", p.chemin).Chaine("device", p.peripherique).Chaine("name", p.nom);
        o.ChaineOuNul("error", p.absence.empty() ? std::nullopt : std::optional<std::string>(p.absence));
        o.ChaineOuNul("driver", p.pilote).ChaineOuNul("uart", p.uart).Membre("uart_absent", booleen(p.sansUart));
        if (p.usb) {
            ObjetJson usb;
            usb.Chaine("vendor_id", p.usb->idVendeur).Chaine("product_id", p.usb->idProduit);
            usb.ChaineOuNul("manufacturer", p.usb->fabricant).ChaineOuNul("product", p.usb->produit);
            usb.ChaineOuNul("serial", p.usb->numeroSerie);
            o.Membre("usb", usb.Texte());
        } else {
            // A part that is missing is written as null, not left out, so each port object has the
            // same keys.
            o.Membre("usb", "null");
        }
        o.Membre("latency_timer_ms", p.latencyTimerMs ? std::to_string(*p.latencyTimerMs) : "null");
        o.Membre("low_latency", p.lowLatency ? booleen(*p.lowLatency) : "null");
        if (p.acces) {
            ObjetJson a;
            a.Membre("read_write", booleen(p.acces->permis)).Chaine("owner", p.acces->proprietaire);
            a.Chaine("group", p.acces->groupe).Chaine("mode", p.acces->mode);
            a.ChaineOuNul("advice", ConseilAcces(*p.acces));
            o.Membre("access", a.Texte());
        } else {
            o.Membre("access", "null");
        }
        std::string occupants;
        for (const Occupant& u : p.occupants) {
            ObjetJson j;
            j.Membre("pid", std::to_string(u.pid)).Chaine("command", u.commande);
            occupants += (occupants.empty() ? "" : ",") + j.Texte();
        }
        // An empty list does not prove the port free: read it with in_use_unknown and exclusive,
        // written next.
        o.Membre("in_use_by", "[" + occupants + "]");
        o.Membre("in_use_unknown", booleen(p.occupantsIncomplets)).Membre("exclusive", booleen(p.exclusif));
        if (p.verrou) {
            ObjetJson v;
            v.Chaine("file", p.verrou->fichier);
            v.Membre("pid", p.verrou->pid ? std::to_string(*p.verrou->pid) : "null");
            // False also when no pid could be read, since nothing then tells whether the owner is
            // alive.
            v.Membre("stale", booleen(p.verrou->pid && !p.verrou->vivant));
            o.Membre("lock", v.Texte());
        } else {
            o.Membre("lock", "null");
        }
        liste += (liste.empty() ? "" : ",") + o.Texte();
    }
    std::string conseils;
    for (const PortSerie& p : ports) {
        if (lent(p))
            conseils += (conseils.empty() ? "" : ",") + ChaineJson(commandeLatence(p));
    }
    // The comma needs no test: a driver is listed only for a slow port, and each slow port has put
    // its command in conseils above.
    for (const std::string& pilote : pilotesLents(ports))
        conseils += "," + ChaineJson(regleUdev(pilote));
    return "{\"ports\":[" + liste + "],\"latency_timer_advice\":[" + conseils + "]}\n";
}

} // namespace vantrel::cli::ports
