#pragma once
// Where the system's files are read (/sys, /dev, /proc, /etc, the lock folders), and the few
// ways they are read: a short file, a link, a folder's names, a path made canonical. Everything
// goes through a Racine, so that a test points it at a fake tree in a temporary folder.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::ports {

// The variable of the environment that moves the root, for tests.
inline constexpr const char* kVariableRacine = "VANTREL_RACINE_SYSTEME";

// A prefix before every absolute path of the system: empty for the machine's own files.
struct Racine {
    std::string prefixe;

    // The file behind a path as the system names it ("/sys/class/tty").
    std::string operator()(std::string_view chemin) const;
    // The machine's own files: processes, users and groups are asked of the system itself.
    bool Reelle() const { return prefixe.empty(); }
    // The path as the system names it, from a file under the root; nullopt when it lies outside.
    std::optional<std::string> Systeme(std::string_view fichier) const;
};

// The machine's root, or the folder VANTREL_RACINE_SYSTEME names.
Racine RacineSysteme();

// The file's first line without its line break and trailing blanks, at most `max` bytes read;
// nullopt when it cannot be read.
std::optional<std::string> LireLigne(const std::string& fichier, std::size_t max = 4096);
// A whole decimal number on the file's first line.
std::optional<long> LireEntier(const std::string& fichier);
// What a symbolic link holds, as it is written.
std::optional<std::string> LireLien(const std::string& fichier);
// The names in a folder, but "." and "..", sorted; empty when it cannot be read.
std::vector<std::string> Lister(const std::string& dossier);
// The path with every link followed and "." and ".." gone; nullopt when it does not exist.
std::optional<std::string> Canonique(const std::string& fichier);
// The last part of a path: "ttyUSB0" of "/dev/ttyUSB0".
std::string NomDeBase(std::string_view chemin);
// The path without its last part: "/dev" of "/dev/ttyUSB0".
std::string Parent(std::string_view chemin);

} // namespace vantrel::cli::ports
