/*
 * Gives the serial ports report its read-only access to files, links and directories, under a root
 * that an environment variable can move. Racine adds that prefix to a system path and Systeme
 * takes it off again; the free functions work on the full paths. Failures come back as an empty
 * optional, or an empty list for a directory, without a reason.
 */
#include "cli/ports/Arborescence.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel::cli::ports {

std::string Racine::operator()(std::string_view chemin) const
{
    // Plain joining, so `chemin` must start with a slash: under /tmp/r, "dev" would give
    // /tmp/rdev.
    return prefixe + std::string(chemin);
}

std::optional<std::string> Racine::Systeme(std::string_view fichier) const
{
    if (prefixe.empty())
        return std::string(fichier);
    // The prefix itself may be reached through a link (/tmp): compare canonical forms.
    const std::string base = Canonique(prefixe).value_or(prefixe);
    // Only the prefix was made canonical, so `fichier` must already be canonical to match.
    if (fichier.size() < base.size() || fichier.compare(0, base.size(), base) != 0)
        return std::nullopt;
    std::string reste(fichier.substr(base.size()));
    if (reste.empty())
        return std::string("/");
    // The match must end on a path boundary: with base /tmp/r, the file /tmp/root/dev leaves
    // "oot/dev" and is outside the root.
    if (reste.front() != '/')
        return std::nullopt;
    return reste;
}

Racine RacineSysteme()
{
    const char* dossier = std::getenv(kVariableRacine);
    if (!dossier || !*dossier)
        return {};
    std::string prefixe = dossier;
    // Trailing slashes go so that joining "/dev" does not double them; "/" itself ends as the
    // empty prefix, the real system.
    while (prefixe.size() > 1 && prefixe.back() == '/')
        prefixe.pop_back();
    return {prefixe == "/" ? std::string() : prefixe};
}

std::optional<std::string> LireLigne(const std::string& fichier, std::size_t max)
{
    // Never blocks: a fifo or a device under a fake root must not hang the report.
    const int fd = ::open(fichier.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::string texte(max, '\0');
    std::size_t lus = 0;
    bool echec = false;
    // A read may return less than asked, so it goes on until a newline, the end, an error or `max`
    // bytes; a longer line is cut.
    while (lus < max) {
        const ssize_t n = ::read(fd, texte.data() + lus, max - lus);
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing to read now, which is an empty file for a report.
        echec = n < 0 && errno != EAGAIN;
        if (n <= 0)
            break;
        const auto debut = lus;
        lus += static_cast<std::size_t>(n);
        // The unread part of the buffer is all NULs, so a newline found lies within the bytes
        // read; npos fails the comparison.
        if (texte.find('\n', debut) < lus)
            break;
    }
    ::close(fd);
    if (echec)
        return std::nullopt;
    texte.resize(lus);
    if (const std::size_t fin = texte.find('\n'); fin != std::string::npos)
        texte.resize(fin);
    while (!texte.empty() && (texte.back() == ' ' || texte.back() == '\t' || texte.back() == '\r'))
        texte.pop_back();
    return texte;
}

// Unsigned decimal only: "-1" and "16 x" give nothing, as does an empty file.
std::optional<long> LireEntier(const std::string& fichier)
{
    const auto ligne = LireLigne(fichier, 64);
    if (!ligne || ligne->empty())
        return std::nullopt;
    std::size_t debut = ligne->find_first_not_of(' ');
    if (debut == std::string::npos)
        return std::nullopt;
    long valeur = 0;
    for (std::size_t i = debut; i < ligne->size(); ++i) {
        const char c = (*ligne)[i];
        // Tested before multiplying, so valeur * 10 + 9 cannot overflow; the last few values up to
        // LONG_MAX are refused too.
        if (c < '0' || c > '9' || valeur > (LONG_MAX - 9) / 10)
            return std::nullopt;
        valeur = valeur * 10 + (c - '0');
    }
    return valeur;
}

std::optional<std::string> LireLien(const std::string& fichier)
{
    char cible[PATH_MAX];
    const ssize_t n = ::readlink(fichier.c_str(), cible, sizeof cible);
    // readlink cuts silently and adds no terminator: a full buffer may be a truncated target, so
    // it is refused.
    if (n < 0 || static_cast<std::size_t>(n) >= sizeof cible)
        return std::nullopt;
    return std::string(cible, static_cast<std::size_t>(n));
}

std::vector<std::string> Lister(const std::string& dossier)
{
    std::vector<std::string> noms;
    const std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dossier.c_str()), ::closedir);
    if (!d)
        return noms;
    while (const dirent* e = ::readdir(d.get())) {
        const std::string_view nom = e->d_name;
        if (nom != "." && nom != "..")
            noms.emplace_back(nom);
    }
    // readdir promises no order; sorting keeps the result stable from one run to the next.
    std::sort(noms.begin(), noms.end());
    return noms;
}

std::optional<std::string> Canonique(const std::string& fichier)
{
    // Given a null buffer, realpath allocates the result with malloc, hence free as the deleter.
    const std::unique_ptr<char, void (*)(void*)> c(::realpath(fichier.c_str(), nullptr), std::free);
    if (!c)
        return std::nullopt;
    return std::string(c.get());
}

std::string NomDeBase(std::string_view chemin)
{
    // "/dev/ttyS0/" gives "ttyS0"; "/" alone gives an empty name.
    while (chemin.size() > 1 && chemin.back() == '/')
        chemin.remove_suffix(1);
    const std::size_t barre = chemin.rfind('/');
    return std::string(barre == std::string_view::npos ? chemin : chemin.substr(barre + 1));
}

std::string Parent(std::string_view chemin)
{
    // Trailing slashes are not removed here, unlike in NomDeBase: "/dev/" gives "/dev", while
    // "/dev" gives "/".
    const std::size_t barre = chemin.rfind('/');
    if (barre == std::string_view::npos)
        return ".";
    return barre == 0 ? std::string("/") : std::string(chemin.substr(0, barre));
}

} // namespace vantrel::cli::ports
