#pragma once
// --log FICHIER: the run's records (JSON Lines, or CSV under its header) written to a file
// beside whatever the output shows, and with --log-rotation TAILLE|DURÉE a new file at that size
// or interval. Standard C++ only.
//
// The files: FICHIER first, then FICHIER.1, FICHIER.2 ... in the order they are started, each
// created (or emptied) when its turn comes and never touched again once the next one starts, so
// that a program may take the closed ones away while the run goes on. Each is complete on its
// own: a record is never cut across two files, and a CSV file starts with its header. A file
// holds at least one record, even one longer than the size; a period without records starts no
// file. With a size, a file never passes it unless its first record alone does. With an
// interval, a file's interval starts with its first record, and the first record written once it
// has run out starts the next file.
//
// A write that fails (a full disk, a file size limit, a file that cannot be created) is said once
// through Message(), and the journal stops there: the file keeps the records written whole up to
// that point, a record the failure cut is taken out again, and the run goes on without it.
#include "cli/protocole/Refus.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel::cli {

struct Rotation {
    // Bytes a file holds at most; 0: no limit.
    uint64_t octets = 0;
    // How long a file is written to; 0: no interval.
    std::chrono::seconds duree{0};
    bool operator==(const Rotation&) const = default;
};

// A size (digits and k, M or G, in units of 1024 bytes: 10k, 100M, 1G, up to 1024G) or an
// interval (digits and s, min, h or d: 15s, 30min, 1h, 1d, up to 365d).
//   "--log-rotation attend une taille (10k, 100M, 1G) ou une durée (15s, 30min, 1h, 1d) : « 100 »"
//   "--log-rotation : « 10m » se lit de deux façons : 10min pour des minutes, 10M pour des
//    mégaoctets"
//   "--log-rotation : « 0h » : au moins 1"
//   "--log-rotation : « 2000G » : au plus 1024G" (or "au plus 365d")
std::variant<Rotation, Refus> LireRotation(std::string_view texte);

class Journal {
public:
    using Instant = std::chrono::steady_clock::time_point;

    // Creates (or empties) FICHIER and writes `entete` at its top; `entete` (CSV's header line,
    // with its line break; empty for JSON Lines) starts every file. Refused when the file cannot
    // be created: "--log : « /x/y.jsonl » ne peut être créé : No such file or directory".
    static std::variant<std::unique_ptr<Journal>, Refus> Ouvrir(
        const std::string& chemin, std::string entete, Rotation rotation);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // One record (its last line break optional), the file turned first if it must be.
    void Ecrire(std::string_view enregistrement, Instant maintenant);
    // Hands what has gathered to the file (once 64 KiB have gathered, Ecrire does).
    void Vider();
    // Vider, then the file closed. The destructor does it.
    void Fermer();
    // Records have gathered that Vider would hand to the file.
    bool EnAttente() const { return !tampon_.empty(); }

    // What the caller is to say, once each: a write that failed, a file of an earlier run that
    // this one will replace.
    //   "--log : « essai.jsonl.3 » ne s'écrit plus (No space left on device) : le journal
    //    s'arrête à son dernier enregistrement entier, l'exécution continue"
    //   "--log : « essai.jsonl.1 », d'une exécution précédente, sera remplacé à la première
    //    rotation, et les suivants de même"
    std::optional<std::string> Message();
    // Records not written because of a failure.
    uint64_t Perdus() const { return perdus_; }
    // The file written to now.
    const std::string& Fichier() const { return fichier_; }
    // Files started: 1 for FICHIER alone.
    int Fichiers() const { return numero_ + 1; }

private:
    Journal(std::string chemin, std::string entete, Rotation rotation);
    bool ouvrir(const std::string& fichier);
    void tourner();
    void echec(const std::string& fichier, int numeroErreur);

    std::string chemin_;
    std::string entete_;
    Rotation rotation_;
    std::string fichier_;
    int numero_ = 0;
    std::FILE* flux_ = nullptr;
    // What has gathered, not yet handed to the file.
    std::string tampon_;
    // Bytes of the file written whole, and all it will hold once the buffer is written.
    uint64_t ecrits_ = 0;
    uint64_t taille_ = 0;
    // Records of the file written to now, and when its first came.
    uint64_t enregistrements_ = 0;
    Instant premier_{};
    // Where each piece of the buffer ends, and whether it is a record (or the header).
    std::vector<std::pair<size_t, bool>> bornes_;
    bool enEchec_ = false;
    uint64_t perdus_ = 0;
    std::vector<std::string> messages_;
};

} // namespace vantrel::cli
