#pragma once
// What the formats write beyond the requests of the command line, as a layer over each: the
// values of a register map by name (--map), the unit of each line when several are polled
// (--unit 01,02,05), and the log beside the output (--log). Standard C++ only.
//
// Lines: a line per value, "tension - 3.2 V [0x0020]", or "tension - sans valeur : (0x0005)
// Erreur Timeout"; a write by name that fails, "consigne - écriture : (0x0005) Erreur Timeout".
// With several units, every line behind its unit, "Esclave 0x02 : ".
// CSV: with --map, the header gains nom,unite_mesure,brut; a read by name writes a row per
// value (its address, its scaled value in valeurs, its unit of measure, its raw registers
// separated by spaces, or why it has none in erreur); other rows leave them empty, a write by
// name gives its nom.
// JSON: a read by name gives its values as an array of objects, {"name":"tension",
// "table":"holding","address":"0x0020","value":3.2,"unit":"V","raw":["0x0020"],"error":null};
// a write by name says "name" first.
#include "cli/options/Options.h"
#include "cli/sorties/Journal.h"
#include "cli/sorties/Sortie.h"

#include <cstdio>
#include <memory>
#include <string>

namespace vantrel::cli {

class FormatNomme final : public Format {
public:
    enum class Genre { Lignes, Csv, Json };
    FormatNomme(std::unique_ptr<Format> dessous, Genre genre, const OptionsCli& options);

    std::string Entete() const override;
    void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const override;
    bool Horodate() const override { return dessous_->Horodate(); }
    bool CompteursSurErreurs() const override { return dessous_->CompteursSurErreurs(); }
    bool Valeurs() const override { return dessous_->Valeurs(); }
    std::string Fin() const override { return dessous_->Fin(); }
    void Vider() override { dessous_->Vider(); }
    void Messages(std::FILE* erreurs) override { dessous_->Messages(erreurs); }
    bool EnAttente() const override { return dessous_->EnAttente(); }

private:
    void lignes(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const;
    void csv(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const;
    void json(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const;

    std::unique_ptr<Format> dessous_;
    Genre genre_;
    bool carte_;
    bool unites_;
};

// The output's format, and beside it the same records in the log's (JSON Lines, or CSV with
// --csv) handed to `journal`; what the log has to say goes to `erreurs`, once.
class FormatJournal final : public Format {
public:
    FormatJournal(std::unique_ptr<Format> sortie, std::unique_ptr<Format> journal, std::shared_ptr<Journal> fichier,
        std::FILE* erreurs);

    std::string Entete() const override { return sortie_->Entete(); }
    void Ecrire(
        std::string& texte, const Resultat& resultat, std::chrono::system_clock::time_point heure) const override;
    // The log's records carry the time.
    bool Horodate() const override { return true; }
    bool CompteursSurErreurs() const override { return sortie_->CompteursSurErreurs(); }
    bool Valeurs() const override { return sortie_->Valeurs(); }
    std::string Fin() const override { return sortie_->Fin(); }
    void Vider() override;
    void Messages(std::FILE* erreurs) override
    {
        erreurs_ = erreurs;
        sortie_->Messages(erreurs);
    }
    bool EnAttente() const override { return fichier_->EnAttente() || sortie_->EnAttente(); }

private:
    void dire() const;

    std::unique_ptr<Format> sortie_;
    std::unique_ptr<Format> journal_;
    std::shared_ptr<Journal> fichier_;
    std::FILE* erreurs_;
    mutable std::string enregistrement_;
};

// The format of the log: JSON Lines, or CSV with --csv, with the map's and the units' layer.
std::unique_ptr<Format> FormatDuJournal(const OptionsCli& options);
// The output's format (FormatDe), with the map's and the units' layer when they are asked for,
// and beside it the log when there is one.
std::unique_ptr<Format> FormatDeLaCommande(
    const OptionsCli& options, std::shared_ptr<Journal> journal = nullptr, std::FILE* erreurs = stderr);

} // namespace vantrel::cli
