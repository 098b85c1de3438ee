#pragma once
// The rows of watch's live table and what each outcome puts in them. Standard C++ only.
//
// Each value a read of the command line gives is a row, in the order of the requests, named by
// its table and address as the run writes addresses: "HR 0x0010" (holding register), "IR"
// (input register), "CO" (coil), "DI" (discrete input). A read of N registers gives N rows, or
// with --type a row per value at the address of its first register (ascii: one for the read);
// a read of bits a row per bit; read-device-id a row per object, by its name (VendorName,
// ProductCode, MajorMinorRevision first, the others as they come); a read of no table (07, 08,
// 11, 12, 17, 20, 24) a row named by the request as typed, its answer's lines its value. A
// register map's entries
// (--map) are rows by their names, in the order of the map's file, their values scaled and
// followed by their unit ("1234.5 W"). A value two requests read shares one row. With several
// units (--unit 01,02) each unit has its rows, named behind it ("02 HR 0x0010").
//
// An outcome that says an error puts its line in the error cell of every row of its request,
// with the time of day it came: the last error of the row, until the statistics are reset; a
// map's entry that an answer left without a value says why in its own.
#include "cli/options/Options.h"
#include "cli/protocole/Carte.h"
#include "cli/protocole/References.h"
#include "cli/sorties/Sortie.h"
#include "cli/tableau/Tableau.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel::cli {

class LignesVeille {
public:
    // The rows of the options' requests, added to `table`, which outlives this.
    LignesVeille(const OptionsCli& options, tableau::Tableau& table);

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
        // What its values are: registers or bits of a table; a map's entries; a device's
        // identification; the lines of an answer that reads no table (a diagnostic, a server id,
        // a FIFO, file records), one row named by the request as typed.
        enum class Genre { Table, Carte, Identification, Lignes } genre = Genre::Table;
        Table table = Table::Maintien;
        // Its rows' names behind the unit, in order; an identification's grow as objects come.
        std::vector<std::string> noms;
    };

    // The row of that name for that unit ("" with a single unit); a new one at the end when
    // there is none, and the name given to `requete`.
    std::size_t ligne(const std::string& unite, const std::string& nom, Requete& requete);
    // An entry of the map, by its index: its name, the text of its value with its unit.
    const EntreeCarte& entree(std::size_t indice) const { return carte_->entrees[indice]; }

    tableau::Tableau& table_;
    std::shared_ptr<const Carte> carte_;
    // Several units: each row's name behind its unit.
    bool unites_ = false;
    std::vector<Requete> requetes_;
    std::unordered_map<std::string, std::size_t> parNom_;
};

} // namespace vantrel::cli
