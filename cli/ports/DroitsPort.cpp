/*
 * Works out whether an identity may read and write a port, and gathers what explains a refusal.
 * JugerAcces compares the file's owner, group and mode with the Identite, using GroupeDe and
 * NomUtilisateur to turn numbers into names. Both ask the system's user database on the real root
 * and parse the text files under any other root.
 */
#include "cli/ports/DroitsPort.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace vantrel::cli::ports {

namespace {

// Empty fields are kept, so positions stay true: "dialout:x:20:" gives four fields, the last one
// empty. An empty line gives one empty field.
std::vector<std::string> champs(const std::string& ligne, char separateur)
{
    std::vector<std::string> c;
    std::size_t debut = 0;
    for (;;) {
        const std::size_t fin = ligne.find(separateur, debut);
        c.push_back(ligne.substr(debut, fin == std::string::npos ? std::string::npos : fin - debut));
        if (fin == std::string::npos)
            return c;
        debut = fin + 1;
    }
}

// The line of a colon-separated file (group, passwd) whose third field is `numero`.
std::optional<std::vector<std::string>> ligneDe(const std::string& fichier, unsigned long numero)
{
    std::ifstream f(fichier);
    for (std::string ligne; std::getline(f, ligne);) {
        auto c = champs(ligne, ':');
        if (c.size() >= 3 && c[2] == std::to_string(numero))
            return c;
    }
    return std::nullopt;
}

std::string octal(mode_t mode)
{
    // The mask drops the file type: a character device's 020660 becomes "0660".
    char texte[8];
    std::snprintf(texte, sizeof texte, "%04o", static_cast<unsigned>(mode & 07777));
    return texte;
}

} // namespace

Identite Identite::DuProcessus()
{
    Identite qui;
    qui.uid = ::geteuid();
    qui.gid = ::getegid();
    // A size of 0 asks only for the count, which then sizes the list for the second call.
    const int n = ::getgroups(0, nullptr);
    if (n > 0) {
        qui.groupes.resize(static_cast<std::size_t>(n));
        const int lus = ::getgroups(n, qui.groupes.data());
        // A failed second call returns -1, which must not become a huge size; the list ends up
        // empty.
        qui.groupes.resize(static_cast<std::size_t>(std::max(lus, 0)));
    }
    // The empty Racine means the machine's own user database, as the uid comes from the real
    // process.
    qui.nom = NomUtilisateur({}, qui.uid).value_or("");
    qui.pid = ::getpid();
    qui.processus = true;
    return qui;
}

std::optional<Groupe> GroupeDe(const Racine& racine, gid_t gid)
{
    if (racine.Reelle()) {
        std::vector<char> tampon(16384);
        group g{};
        group* trouve = nullptr;
        if (::getgrgid_r(gid, &g, tampon.data(), tampon.size(), &trouve) != 0 || !trouve)
            return std::nullopt;
        // The strings found by getgrgid_r point into the buffer, so they are copied before it goes
        // away.
        Groupe groupe{gid, g.gr_name, {}};
        for (char** m = g.gr_mem; m && *m; ++m)
            groupe.membres.emplace_back(*m);
        return groupe;
    }
    const auto c = ligneDe(racine("/etc/group"), gid);
    if (!c)
        return std::nullopt;
    Groupe groupe{gid, (*c)[0], {}};
    // Splitting an empty member list would yield one member with an empty name.
    if (c->size() >= 4 && !(*c)[3].empty())
        groupe.membres = champs((*c)[3], ',');
    return groupe;
}

std::optional<std::string> NomUtilisateur(const Racine& racine, uid_t uid)
{
    if (racine.Reelle()) {
        std::vector<char> tampon(16384);
        passwd p{};
        passwd* trouve = nullptr;
        if (::getpwuid_r(uid, &p, tampon.data(), tampon.size(), &trouve) != 0 || !trouve)
            return std::nullopt;
        return std::string(p.pw_name);
    }
    const auto c = ligneDe(racine("/etc/passwd"), uid);
    if (!c)
        return std::nullopt;
    return (*c)[0];
}

AccesPort JugerAcces(const Racine& racine, const std::string& fichier, const struct stat& etat, const Identite& qui)
{
    AccesPort a;
    a.mode = octal(etat.st_mode);
    a.proprietaire = NomUtilisateur(racine, etat.st_uid).value_or(std::to_string(etat.st_uid));
    const std::optional<Groupe> groupe = GroupeDe(racine, etat.st_gid);
    a.groupe = groupe ? groupe->nom : std::to_string(etat.st_gid);

    const bool dansLeGroupe
        = qui.gid == etat.st_gid || std::find(qui.groupes.begin(), qui.groupes.end(), etat.st_gid) != qui.groupes.end();
    // The kernel looks at one class only: the owner's bits, else the group's, else the others'.
    mode_t bits = etat.st_mode & 07;
    // With mode 0060, an owner who is also in the group is refused: the owner's bits are 0 and the
    // group's are not consulted.
    if (qui.uid == etat.st_uid)
        bits = (etat.st_mode >> 6) & 07;
    else if (dansLeGroupe)
        bits = (etat.st_mode >> 3) & 07;
    // Read (4) and write (2) are both needed, so a class with 4 alone is refused.
    a.permis = qui.uid == 0 || (bits & 06) == 06;
    // Can only turn a refusal into a permission, and only for the running process, since access(2)
    // answers for its caller.
    if (!a.permis && qui.processus)
        a.permis = ::access(fichier.c_str(), R_OK | W_OK) == 0;
    if (a.permis)
        return a;

    // Group 0 is left out, so a port held by root's group is not shown as one to open by joining.
    a.groupeOuvre = ((etat.st_mode >> 3) & 06) == 06 && etat.st_gid != 0;
    // Needs a name to search for, and a group the session lacks: being listed there then means the
    // membership has not reached this session.
    if (a.groupeOuvre && !dansLeGroupe && groupe && !qui.nom.empty())
        a.membreHorsSession
            = std::find(groupe->membres.begin(), groupe->membres.end(), qui.nom) != groupe->membres.end();
    return a;
}

} // namespace vantrel::cli::ports
