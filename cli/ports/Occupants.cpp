/*
 * Finds who holds a serial port from two separate sources. TableProcessus::Lire walks /proc once
 * and turns it round into a map from device path to processes, so that Occupants is a plain lookup
 * for each port of a report. LireVerrou opens the lock file of one port at each call and checks
 * its pid against /proc. The table is a snapshot: a port opened after Lire does not show in it.
 */
#include "cli/ports/Occupants.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::cli::ports {

namespace {

std::optional<pid_t> numero(const std::string& nom)
{
    // Nine digits at most: 999999999 fits a 32-bit pid_t, so std::stol below can neither overflow
    // nor throw. Names such as "self" end here.
    if (nom.empty() || nom.size() > 9
        || !std::all_of(nom.begin(), nom.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<pid_t>(std::stol(nom));
}

} // namespace

TableProcessus TableProcessus::Lire(const Racine& racine, pid_t sauf)
{
    TableProcessus p;
    for (const std::string& nom : Lister(racine("/proc"))) {
        const auto pid = numero(nom);
        if (!pid || *pid == sauf)
            continue;
        const std::string dossier = racine("/proc/" + nom + "/fd");
        DIR* d = ::opendir(dossier.c_str());
        if (!d) {
            // A process that ended meanwhile is no loss; one we may not look into is.
            if (errno == EACCES || errno == EPERM)
                p.incomplet_ = true;
            continue;
        }
        std::vector<std::string> vus;
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] == '.')
                continue;
            const auto cible = LireLien(dossier + "/" + e->d_name);
            // Pipes and sockets ("socket:[...]") are left out, and a process with two descriptors
            // on one device is counted once.
            if (cible && cible->rfind("/dev/", 0) == 0 && std::find(vus.begin(), vus.end(), *cible) == vus.end())
                vus.push_back(*cible);
        }
        ::closedir(d);
        if (vus.empty())
            continue;
        // The process may end between the two reads; its name is then "?".
        const Occupant o{*pid, LireLigne(racine("/proc/" + nom + "/comm"), 64).value_or("?")};
        for (const std::string& f : vus)
            p.parFichier_[f].push_back(o);
    }
    for (auto& [fichier, occupants] : p.parFichier_)
        std::sort(
            occupants.begin(), occupants.end(), [](const Occupant& a, const Occupant& b) { return a.pid < b.pid; });
    return p;
}

std::vector<Occupant> TableProcessus::Occupants(const std::string& peripherique) const
{
    const auto o = parFichier_.find(peripherique);
    return o == parFichier_.end() ? std::vector<Occupant>{} : o->second;
}

std::optional<Verrou> LireVerrou(const Racine& racine, const std::string& nom)
{
    for (const char* dossier : {"/var/lock/", "/run/lock/"}) {
        const std::string fichier = std::string(dossier) + "LCK.." + nom;
        const int fd = ::open(racine(fichier).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        char octets[64];
        ssize_t n;
        do
            n = ::read(fd, octets, sizeof octets);
        while (n < 0 && errno == EINTR);
        ::close(fd);
        Verrou v{fichier, std::nullopt, false};
        if (n == 4 && !std::all_of(octets, octets + 4, [](char c) { return c == ' ' || (c >= '0' && c <= '9'); })) {
            int32_t binaire = 0;
            std::memcpy(&binaire, octets, 4);
            if (binaire > 0)
                v.pid = binaire;
        } else if (n > 0) {
            const std::string texte(octets, static_cast<std::size_t>(n));
            // Skips the padding columns: "      1234\n" gives debut 6 and fin 10, so "1234". Text
            // with no digit after the blanks leaves pid empty.
            const std::size_t debut = texte.find_first_not_of(' ');
            const std::size_t fin = texte.find_first_not_of("0123456789", debut == std::string::npos ? 0 : debut);
            if (debut != std::string::npos && fin != debut)
                v.pid = numero(texte.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut));
        }
        if (v.pid && *v.pid > 0) {
            struct stat s {};
            v.vivant = ::stat(racine("/proc/" + std::to_string(*v.pid)).c_str(), &s) == 0;
        }
        // The first file that opens ends the search, even when no pid could be read from it.
        return v;
    }
    return std::nullopt;
}

} // namespace vantrel::cli::ports
