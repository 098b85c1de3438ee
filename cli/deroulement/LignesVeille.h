#pragma once
// The rows of watch's live table and what each outcome puts in them. Standard C++ only.
//
// Each value a read of the command line gives is a row, in the order of the requests, named by
// its table and address as the run writes addresses: "HR 0x0010" (holding register), "IR"
// (input register), "CO" (coil), "DI" (discrete input). A read of N registers gives N rows, or
// with --type a row per value at the address of its first register (ascii: one for the read);
// a read of bits a row per bit; read-device-id a row per object, by its name (VendorName,
// ProductCode, MajorMinorRevision first, the others as they come). A value two requests read
// shares one row. An outcome that says an error puts its line in the error cell of every row of
// its request, with the time of day it came: the last error of the row, until the statistics
// are reset.
//
// A register map's entries will be rows of their own, named and with their units: a source of
// rows per request, beside these.
#include "cli/options/Options.h"
#include "cli/protocole/References.h"
#include "cli/sorties/Sortie.h"
#include "cli/tableau/Tableau.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::cli {

class LignesVeille {
public:
    // The rows of `requetes`, added to `table`, which outlives this.
    LignesVeille(const std::vector<RequeteCli>& requetes, TypeValeur type, tableau::Tableau& table);

    // An outcome of one of the requests (Resultat::rang): its values into their rows, its error
    // lines into the error cells of its rows. `quand`: the run's clock, for the time since a
    // change; `heure`: the time of day an error is shown with.
    void Resultat(const cli::Resultat& resultat, tableau::Horloge::time_point quand,
        std::chrono::system_clock::time_point heure);

    // "HR 0x0010": a row's name.
    static std::string Nom(Table table, uint32_t adresse);
    // A value's text as a number, for its row's minimum and maximum: 0x002A, -2, 3.5, nan, 1;
    // none for a text ("\"Vantrel\"").
    static std::optional<double> Nombre(std::string_view texte);

private:
    struct Requete {
        // What its values are: registers or bits of a table, or a device's identification.
        std::optional<Table> table;
        // Its rows, in order; an identification's grow as objects come.
        std::vector<std::size_t> lignes;
    };

    // The row of that name; a new one at the end when there is none, given to `requete`.
    std::size_t ligne(const std::string& nom, Requete& requete);

    tableau::Tableau& table_;
    std::vector<Requete> requetes_;
    std::unordered_map<std::string, std::size_t> parNom_;
};

} // namespace vantrel::cli
