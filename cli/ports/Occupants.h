#pragma once
// Who holds a port: the processes with it open (from /proc/*/fd, where they can be read) and
// the lock files of the programs that take one (LCK..ttyUSB0 under /var/lock or /run/lock).
#include "cli/ports/Arborescence.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vantrel::cli::ports {

struct Occupant {
    pid_t pid = 0;
    // Its command name (/proc/PID/comm), as the kernel keeps it: up to 15 bytes, any byte.
    std::string commande;

    bool operator==(const Occupant&) const = default;
};

// One pass over the processes, kept for every port of a report.
class TableProcessus {
public:
    // Every process's open files but those of `sauf` (0: none).
    static TableProcessus Lire(const Racine& racine, pid_t sauf);

    // The processes that have this device open (as /proc names it: "/dev/ttyUSB0"), by pid.
    std::vector<Occupant> Occupants(const std::string& peripherique) const;
    // Some processes' files could not be read (another user's, without privileges): a port
    // may be in use by one of them.
    bool Incomplet() const { return incomplet_; }

private:
    std::map<std::string, std::vector<Occupant>> parFichier_;
    bool incomplet_ = false;
};

// A lock file of the serial programs' convention: its pid, written as text (HDB: ten columns
// and a line break) or, in the oldest form, as four binary bytes.
struct Verrou {
    std::string fichier;
    std::optional<pid_t> pid;
    // The pid names a process that is there; false for a lock left by a program that died.
    bool vivant = false;
};

// The lock of a port by its name ("ttyUSB0"), in the first of /var/lock and /run/lock that has one.
std::optional<Verrou> LireVerrou(const Racine& racine, const std::string& nom);

} // namespace vantrel::cli::ports
