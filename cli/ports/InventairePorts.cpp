#include "cli/ports/InventairePorts.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace vantrel::cli::ports {

namespace {

// The families of ports a listing looks for, by the kernel's names.
constexpr std::string_view kFamilles[] = {"ttyS", "ttyUSB", "ttyACM"};

bool deLaFamille(const std::string& nom, std::string_view famille)
{
    return nom.size() > famille.size() && nom.compare(0, famille.size(), famille) == 0
        && std::all_of(
            nom.begin() + static_cast<long>(famille.size()), nom.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool listable(const std::string& nom)
{
    return std::any_of(
        std::begin(kFamilles), std::end(kFamilles), [&](std::string_view f) { return deLaFamille(nom, f); });
}

// What `essai` first finds in the tty's device folder or a folder above it, within /sys.
template <typename Essai>
auto remonter(const Racine& racine, const std::string& dossier, Essai essai) -> decltype(essai(dossier))
{
    auto d = Canonique(dossier + "/device");
    if (!d)
        return std::nullopt;
    const std::string fin = Canonique(racine("/sys")).value_or(racine("/sys"));
    for (int niveau = 0; niveau < 16 && d->size() > fin.size() && d->compare(0, fin.size(), fin) == 0; ++niveau) {
        if (auto trouve = essai(*d))
            return trouve;
        *d = Parent(*d);
    }
    return std::nullopt;
}

// The driver of the tty's device: the first one from the device up that is not the serial
// core's own (since Linux 6.5 every serial_core port sits on a "serial-base" bus, its
// "port" and "ctrl" drivers, below the UART's real driver).
std::optional<std::string> piloteSysfs(const Racine& racine, const std::string& dossier)
{
    return remonter(racine, dossier, [](const std::string& d) -> std::optional<std::string> {
        const auto pilote = LireLien(d + "/driver");
        if (!pilote)
            return std::nullopt;
        const auto bus = LireLien(d + "/subsystem");
        if (bus && NomDeBase(*bus) == "serial-base")
            return std::nullopt;
        return NomDeBase(*pilote);
    });
}

// The USB device above the tty's: the first folder up with idVendor and idProduct.
std::optional<IdentiteUsb> usbSysfs(const Racine& racine, const std::string& dossier)
{
    return remonter(racine, dossier, [](const std::string& d) -> std::optional<IdentiteUsb> {
        const auto vendeur = LireLigne(d + "/idVendor", 16);
        const auto produit = LireLigne(d + "/idProduct", 16);
        if (!vendeur || !produit)
            return std::nullopt;
        return IdentiteUsb{*vendeur, *produit, LireLigne(d + "/manufacturer", 256), LireLigne(d + "/product", 256),
            LireLigne(d + "/serial", 256)};
    });
}

// /proc/tty/drivers: the tty driver of a device number, for ttys sysfs shows nothing of (a
// pseudo-terminal). "pty_slave /dev/pts 136 0-1048575 pty:slave"
std::optional<std::string> piloteTty(const Racine& racine, dev_t numero)
{
    std::ifstream f(racine("/proc/tty/drivers"));
    for (std::string ligne; std::getline(f, ligne);) {
        std::istringstream champs(ligne);
        std::string nom, prefixe, mineurs;
        unsigned majeur = 0;
        if (!(champs >> nom >> prefixe >> majeur >> mineurs) || majeur != major(numero))
            continue;
        unsigned long premier = 0, dernier = 0;
        char* fin = nullptr;
        premier = std::strtoul(mineurs.c_str(), &fin, 10);
        dernier = *fin == '-' ? std::strtoul(fin + 1, nullptr, 10) : premier;
        if (minor(numero) >= premier && minor(numero) <= dernier)
            return nom;
    }
    return std::nullopt;
}

std::optional<unsigned long> hexa(const std::optional<std::string>& texte)
{
    if (!texte || texte->empty())
        return std::nullopt;
    char* fin = nullptr;
    errno = 0;
    const unsigned long v = std::strtoul(texte->c_str(), &fin, 16);
    if (errno != 0 || *fin != '\0')
        return std::nullopt;
    return v;
}

// What only the driver tells, on the port opened a moment: TIOCGSERIAL's type and flags. A
// port another program holds exclusively refuses the open as busy.
void demanderAuPilote(PortSerie& p, const std::string& fichier, bool typeConnu)
{
    const int fd = ::open(fichier.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        p.exclusif = errno == EBUSY;
        // The 8250 driver refuses to open a port it found no UART for.
        if (errno == EIO && !typeConnu && deLaFamille(p.nom, "ttyS"))
            p.sansUart = true;
        return;
    }
    serial_struct s{};
    if (::ioctl(fd, TIOCGSERIAL, &s) == 0) {
        if (!p.lowLatency)
            p.lowLatency = (s.flags & ASYNC_LOW_LATENCY) != 0;
        if (!typeConnu && deLaFamille(p.nom, "ttyS")) {
            if (s.type == PORT_UNKNOWN)
                p.sansUart = true;
            else
                p.uart = NomUart(s.type);
        }
    }
    ::close(fd);
}

PortSerie examiner(
    const Racine& racine, const Identite& qui, const TableProcessus& processus, const std::string& chemin)
{
    PortSerie p;
    p.chemin = chemin;
    const std::string fichier = !chemin.empty() && chemin.front() == '/' ? racine(chemin) : chemin;
    const auto canonique = Canonique(fichier);
    struct stat etat {};
    if (!canonique || ::stat(canonique->c_str(), &etat) != 0) {
        p.absence = "introuvable";
        p.peripherique = chemin;
        p.nom = NomDeBase(chemin);
        return p;
    }
    p.peripherique = racine.Systeme(*canonique).value_or(*canonique);
    p.nom = NomDeBase(p.peripherique);
    // A fake tree's devices are plain files; on the machine itself, only a character device is one.
    const bool caractere = S_ISCHR(etat.st_mode);
    if (!caractere && (racine.Reelle() || S_ISDIR(etat.st_mode))) {
        p.absence = "n'est pas un périphérique";
        return p;
    }

    bool typeConnu = false;
    const auto dossier = DossierSysfs(racine, *canonique);
    if (dossier) {
        p.pilote = piloteSysfs(racine, *dossier);
        p.usb = usbSysfs(racine, *dossier);
        if (const auto ms = LireEntier(*dossier + "/device/latency_timer"))
            p.latencyTimerMs = static_cast<int>(*ms);
        // A serial_core port says its UART and its flags itself.
        if (const auto type = LireEntier(*dossier + "/type")) {
            typeConnu = true;
            if (*type == PORT_UNKNOWN)
                p.sansUart = true;
            else
                p.uart = NomUart(static_cast<int>(*type));
        }
        if (const auto drapeaux = hexa(LireLigne(*dossier + "/flags", 32)))
            p.lowLatency = (*drapeaux & ASYNC_LOW_LATENCY) != 0;
    }
    if (!p.pilote && caractere)
        p.pilote = piloteTty(racine, etat.st_rdev);
    if (!p.pilote && caractere && !dossier) {
        p.absence = "n'est pas un terminal : aucun pilote tty ne le tient";
        return p;
    }

    p.acces = JugerAcces(racine, *canonique, etat, qui);
    if (caractere && p.acces->permis && !p.sansUart && (!p.lowLatency || (!typeConnu && deLaFamille(p.nom, "ttyS"))))
        demanderAuPilote(p, *canonique, typeConnu);

    p.occupants = processus.Occupants(p.peripherique);
    p.occupantsIncomplets = p.occupants.empty() && processus.Incomplet();
    p.verrou = LireVerrou(racine, p.nom);
    return p;
}

} // namespace

std::optional<std::string> DossierSysfs(const Racine& racine, const std::string& fichier)
{
    // Only a tty's folder: /dev/null has one too.
    const auto tty = [](std::optional<std::string> d) -> std::optional<std::string> {
        const auto classe = d ? LireLien(*d + "/subsystem") : std::nullopt;
        if (classe && NomDeBase(*classe) != "tty")
            return std::nullopt;
        return d;
    };
    struct stat etat {};
    if (::stat(fichier.c_str(), &etat) == 0 && S_ISCHR(etat.st_mode)) {
        const std::string numero = std::to_string(major(etat.st_rdev)) + ":" + std::to_string(minor(etat.st_rdev));
        if (auto d = Canonique(racine("/sys/dev/char/" + numero)))
            return tty(d);
    }
    const auto canonique = Canonique(fichier);
    if (!canonique)
        return std::nullopt;
    return tty(Canonique(racine("/sys/class/tty/" + NomDeBase(*canonique))));
}

std::optional<int> LireLatencyTimer(const Racine& racine, const std::string& fichier)
{
    const auto dossier = DossierSysfs(racine, fichier);
    if (!dossier)
        return std::nullopt;
    const auto ms = LireEntier(*dossier + "/device/latency_timer");
    if (!ms || *ms > 255)
        return std::nullopt;
    return static_cast<int>(*ms);
}

std::string NomUart(int type)
{
    // include/uapi/linux/serial_core.h
    static const std::pair<int, const char*> noms[] = {{1, "8250"}, {2, "16450"}, {3, "16550"}, {4, "16550A"},
        {5, "Cirrus"}, {6, "16650"}, {7, "16650V2"}, {8, "16750"}, {9, "Startech"}, {10, "16C950"}, {11, "16654"},
        {12, "16850"}, {13, "RSA"}, {14, "NS16550A"}, {15, "XScale"}};
    for (const auto& [numero, nom] : noms) {
        if (numero == type)
            return nom;
    }
    return "type " + std::to_string(type);
}

std::vector<PortSerie> InventorierPorts(
    const Racine& racine, const Identite& qui, const std::vector<std::string>& chemins)
{
    const TableProcessus processus = TableProcessus::Lire(racine, qui.pid);
    std::vector<PortSerie> ports;
    if (!chemins.empty()) {
        for (const std::string& chemin : chemins)
            ports.push_back(examiner(racine, qui, processus, chemin));
        return ports;
    }
    std::vector<std::string> noms;
    for (const std::string& nom : Lister(racine("/sys/class/tty"))) {
        if (listable(nom))
            noms.push_back(nom);
    }
    // ttyS2 before ttyS10, the families in their order.
    const auto rang = [](const std::string& nom) {
        const auto f = std::find_if(std::begin(kFamilles), std::end(kFamilles),
            [&](std::string_view famille) { return deLaFamille(nom, famille); });
        return std::make_pair(f - std::begin(kFamilles), std::strtol(nom.c_str() + f->size(), nullptr, 10));
    };
    std::sort(noms.begin(), noms.end(), [&](const std::string& a, const std::string& b) { return rang(a) < rang(b); });
    for (const std::string& nom : noms) {
        // A ttyS without a device behind it is a placeholder of the 8250 driver.
        if (deLaFamille(nom, "ttyS") && !LireLien(racine("/sys/class/tty/" + nom + "/device")))
            continue;
        PortSerie p = examiner(racine, qui, processus, "/dev/" + nom);
        if (!p.absence.empty() || p.sansUart)
            continue;
        ports.push_back(std::move(p));
    }
    return ports;
}

} // namespace vantrel::cli::ports
