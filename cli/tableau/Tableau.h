#pragma once
// What the live table of `watch` shows, standard C++ and no terminal: one row per value (its
// name, its text, the smallest and greatest, how often it changed and when last, its last
// error), the counters at the foot and a title. The run updates it at its own pace, as often as
// every millisecond; a view reads it at most ten times a second. An update that changes nothing
// costs a comparison, one that changes a value a copy of its text: the view escapes and lays
// out only what it draws.
//
// Texts are kept as they came (a device's bytes, the user's names): the views escape them.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::tableau {

using Horloge = std::chrono::steady_clock;

enum class EtatLiaison { Ouverture, Ouverte, Perdue, Reconnexion, Fermee };

// The foot: the run's own counters, which it resets itself when told (Evenement::Reinitialiser),
// and gives again with Pied.
struct Compteurs {
    uint64_t questions = 0;
    uint64_t erreurs = 0;
    std::optional<uint64_t> p50Us;
    std::optional<uint64_t> p99Us;
    EtatLiaison liaison = EtatLiaison::Ouverture;

    bool operator==(const Compteurs&) const = default;
};

struct Ligne {
    std::string nom;
    bool aValeur = false;
    std::string valeur;
    // The value as a number, when it is one.
    std::optional<double> nombre;
    // The texts of the smallest and greatest numbers the value took, as the value showed them.
    std::optional<double> nombreMin;
    std::optional<double> nombreMax;
    std::string min;
    std::string max;
    // Changes from one text to another: the first value is none.
    uint64_t changements = 0;
    std::optional<Horloge::time_point> dernierChangement;
    std::string erreur;
    // The table's version when the value last took a new text (its first included), when it
    // last changed (its first not), when the error last changed: what a view compares with
    // the version it last drew.
    uint64_t versionValeur = 0;
    uint64_t versionChangement = 0;
    uint64_t versionErreur = 0;
};

class Tableau {
public:
    // A new row, at the end; its index.
    std::size_t Ajouter(std::string nom);

    // The row's value as text; `nombre` when it is a number (NaN is none), for the minimum and
    // maximum. The same text again changes nothing.
    void Valeur(std::size_t ligne, std::string_view texte, std::optional<double> nombre, Horloge::time_point quand);
    // The row's last error; an empty text clears it.
    void Erreur(std::size_t ligne, std::string_view texte);
    void Pied(const Compteurs& compteurs);
    void Titre(std::string_view titre);

    // The statistics start again: the rows' from their current value (minimum and maximum,
    // changes, the time of the last change and the last error), and the foot's counters and
    // latencies from nothing, so that a drawing before the run gives its own shows no old
    // figures. The link's state stays.
    void Reinitialiser();

    const std::vector<Ligne>& Lignes() const { return lignes_; }
    const Compteurs& Pied() const { return pied_; }
    const std::string& Titre() const { return titre_; }
    // Goes up with every change a view would show.
    uint64_t Version() const { return version_; }

private:
    std::vector<Ligne> lignes_;
    Compteurs pied_;
    std::string titre_;
    uint64_t version_ = 0;
};

} // namespace vantrel::cli::tableau
