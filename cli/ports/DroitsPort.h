#pragma once
// Whether a user may open a port for reading and writing, and if not, what to do about it: the
// group that owns it to join (dialout, uucp), a new login when the user joined it since, or a
// udev rule when no group may open it.
#include "cli/ports/Arborescence.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

namespace vantrel::cli::ports {

// Who asks: a process's user and groups, as the kernel weighs them on open.
struct Identite {
    uid_t uid = 0;
    gid_t gid = 0;
    // The groups of this session (getgroups), the primary one aside.
    std::vector<gid_t> groupes;
    // The login name, as the group file lists members.
    std::string nom;
    // The process itself, left out of a port's users; 0: none.
    pid_t pid = 0;
    // This process: a refusal by the mode bits is checked again with access(2), which knows
    // access lists (a seat's uaccess).
    bool processus = false;

    static Identite DuProcessus();
};

// A group as the group file has it.
struct Groupe {
    gid_t gid = 0;
    std::string nom;
    std::vector<std::string> membres;
};

// The group of that number: the system's (NSS) on the machine's root, else <root>/etc/group.
std::optional<Groupe> GroupeDe(const Racine& racine, gid_t gid);
// The user's name of that number, likewise from <root>/etc/passwd.
std::optional<std::string> NomUtilisateur(const Racine& racine, uid_t uid);

struct AccesPort {
    bool permis = false;
    // The owner, the group (their names, or numbers) and the permission bits ("0660").
    std::string proprietaire;
    std::string groupe;
    std::string mode;
    // Refused: the group may read and write it, so joining it is the way.
    bool groupeOuvre = false;
    // Refused: the group file lists the user in that group, but this session does not have it
    // yet (added since the last login).
    bool membreHorsSession = false;
};

// What the user may do with a file of that status, by its owner, group and mode as the kernel
// checks them (root may always).
AccesPort JugerAcces(const Racine& racine, const std::string& fichier, const struct stat& etat, const Identite& qui);

} // namespace vantrel::cli::ports
