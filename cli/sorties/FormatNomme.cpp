/*
 * Adds names, units and slave numbers to the output formats, and copies each result to a log.
 * FormatNomme wraps another Format and steps in for results tied to a map, or when several slaves
 * are asked; otherwise it mostly hands the result down. FormatJournal sends the same result
 * through two formats, one for the output and one for the log file. FormatDeLaCommande stacks
 * them, the log outermost, so that the log formats the result itself and not the output's text.
 */
#include "cli/sorties/FormatNomme.h"

#include "cli/protocole/Adresses.h"
#include "cli/protocole/Echappement.h"
#include "cli/protocole/Json.h"
#include "modbus/text/Texte.h"

#include <utility>

namespace vantrel::cli {

namespace {

// The comma comes first: this extends a row already begun, and the caller ends it.
void champ(std::string& ligne, std::string_view texte)
{
    ligne += ',';
    FormatCsv::Champ(ligne, texte);
}

// r.unite holds hex digits without their prefix, so it is put back before reading: "11" is slave
// 17.
uint8_t uniteDe(const Resultat& r)
{
    return static_cast<uint8_t>(EntierDeTexteOu("0x" + r.unite, 0));
}

} // namespace

// What is needed of the options is reduced to two flags here; the options are not kept. A single
// slave leaves unites_ false, so its lines bear no slave prefix.
FormatNomme::FormatNomme(std::unique_ptr<Format> dessous, Genre genre, const OptionsCli& options)
    : dessous_(std::move(dessous))
    , genre_(genre)
    , carte_(options.carte != nullptr)
    , unites_(options.unites.size() > 1)
{}

std::string FormatNomme::Entete() const
{
    std::string entete = dessous_->Entete();
    // The line end is taken off and put back after the new columns, which must keep the order in
    // which csv() writes its fields.
    if (genre_ == Genre::Csv && carte_ && !entete.empty() && entete.back() == '\n') {
        entete.pop_back();
        entete += ",nom,unite_mesure,brut\n";
    }
    return entete;
}

void FormatNomme::Ecrire(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const
{
    switch (genre_) {
    case Genre::Lignes:
        lignes(texte, r, heure);
        break;
    case Genre::Csv:
        csv(texte, r, heure);
        break;
    case Genre::Json:
        json(texte, r, heure);
        break;
    }
}

void FormatNomme::lignes(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const
{
    // Every line goes through here, so the slave prefix and the line end are added in one place.
    const auto ligne = [&](std::string_view l) {
        if (unites_)
            texte += LigneEsclave(uniteDe(r), l);
        else
            texte += l;
        texte += '\n';
    };
    // The map's values replace the wrapped format's lines altogether. An answer with no map values
    // goes on to the cases below.
    if (r.carte && !r.valeursCarte.empty()) {
        for (const ValeurCarte& v : r.valeursCarte)
            ligne(LigneValeurCarte(*r.carte, v));
        return;
    }
    // An entry written by name gives one line per error, and none when there is no error.
    if (r.carte && r.entreeEcrite) {
        for (const std::string& e : r.erreurs)
            ligne(TexteImprimable(r.carte->entrees[*r.entreeEcrite].nom, false) + " - écriture : " + e);
        return;
    }
    if (!unites_) {
        dessous_->Ecrire(texte, r, heure);
        return;
    }
    // The wrapped format writes to a string of its own, so that its text can be cut and each line
    // given the slave prefix, without touching what texte already holds.
    std::string siennes;
    dessous_->Ecrire(siennes, r, heure);
    for (size_t debut = 0; debut < siennes.size();) {
        const size_t fin = siennes.find('\n', debut);
        // A last line without its line end is still a line: "a\nb" gives two, both ended by ligne.
        const size_t bout = fin == std::string::npos ? siennes.size() : fin;
        ligne(std::string_view(siennes).substr(debut, bout - debut));
        debut = bout + 1;
    }
}

void FormatNomme::csv(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const
{
    // Without a map the columns stay those of the plain CSV, even with several slaves.
    if (!carte_) {
        dessous_->Ecrire(texte, r, heure);
        return;
    }
    if (r.carte && !r.valeursCarte.empty()) {
        // One copy for all the rows: each entry's row sets its own address, value or error.
        Resultat rang = r;
        // The registers are those of the whole read, not of one entry; each row has its own in the
        // brut column.
        rang.registres.clear();
        for (const ValeurCarte& v : r.valeursCarte) {
            const EntreeCarte& e = r.carte->entrees[v.entree];
            rang.adresse = "0x" + EntierEnHexa(e.adresse, 4);
            rang.valeurs.clear();
            rang.erreurs.clear();
            // A row carries either a value or an error, and the entry's other columns are filled
            // in both cases.
            if (v.texte)
                rang.valeurs.push_back({e.adresse, *v.texte, v.json});
            else
                rang.erreurs.push_back(v.erreur);
            FormatCsv::Ligne(texte, rang, heure);
            std::string brut;
            // Registers are joined by spaces, so that they stay one field.
            for (const std::string& b : v.brut)
                brut += (brut.empty() ? "" : " ") + b;
            champ(texte, e.nom);
            champ(texte, TexteImprimable(e.unite, false));
            champ(texte, brut);
            texte += '\n';
        }
        return;
    }
    // Calls FormatCsv::Ligne rather than the wrapped format because the row must stay open for
    // more fields. Rows without map values still get all three: a name, perhaps empty, then two
    // empty fields for the unit and the raw registers, or they would not line up with the header.
    FormatCsv::Ligne(texte, r, heure);
    champ(texte, r.carte && r.entreeEcrite ? std::string_view(r.carte->entrees[*r.entreeEcrite].nom) : std::string_view());
    texte += ",,\n";
}

void FormatNomme::json(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const
{
    if (r.carte && !r.valeursCarte.empty()) {
        // The values as one array, where a read's values stand.
        Resultat avecValeurs = r;
        // identification carries the array, already written as JSON, down to the wrapped format.
        // This is done on a copy, as r belongs to the caller.
        avecValeurs.identification = "[";
        for (const ValeurCarte& v : r.valeursCarte) {
            if (avecValeurs.identification.size() > 1)
                avecValeurs.identification += ',';
            avecValeurs.identification += JsonValeurCarte(*r.carte, v);
        }
        avecValeurs.identification += ']';
        dessous_->Ecrire(texte, avecValeurs, heure);
        return;
    }
    if (r.carte && r.entreeEcrite) {
        // Written apart because texte may already hold earlier records, and the test on the first
        // character must look at this one. {"a":1} becomes {"name":"x","a":1}; text that does not
        // start with a brace passes unchanged.
        std::string ligne;
        dessous_->Ecrire(ligne, r, heure);
        if (!ligne.empty() && ligne.front() == '{')
            ligne.insert(1, "\"name\":" + ChaineJson(r.carte->entrees[*r.entreeEcrite].nom) + ",");
        texte += ligne;
        return;
    }
    dessous_->Ecrire(texte, r, heure);
}

FormatJournal::FormatJournal(
    std::unique_ptr<Format> sortie, std::unique_ptr<Format> journal, std::shared_ptr<Journal> fichier, std::FILE* erreurs)
    : sortie_(std::move(sortie))
    , journal_(std::move(journal))
    , fichier_(std::move(fichier))
    , erreurs_(erreurs)
{}

void FormatJournal::Ecrire(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const
{
    sortie_->Ecrire(texte, r, heure);
    // The buffer is a member, kept from one record to the next, so calls on one object must not
    // overlap, though the method is const.
    enregistrement_.clear();
    journal_->Ecrire(enregistrement_, r, heure);
    // A result the log's format has nothing to say about does not touch the file.
    if (enregistrement_.empty())
        return;
    // The file gets the steady clock, which changes to the system time do not move; heure is for
    // the record's text.
    fichier_->Ecrire(enregistrement_, std::chrono::steady_clock::now());
    dire();
}

void FormatJournal::Vider()
{
    sortie_->Vider();
    fichier_->Vider();
    // Comes after the flushes, so that a message they raise is shown at once.
    dire();
}

void FormatJournal::dire() const
{
    // Takes messages until there are none, as one write may leave several.
    while (const std::optional<std::string> message = fichier_->Message()) {
        std::fprintf(erreurs_, "vantrel-cli: %s\n", LigneSure(*message).c_str());
        std::fflush(erreurs_);
    }
}

// The log is CSV when the output is, and JSON in every other case, plain lines included. It is
// wrapped in FormatNomme even without a map, which then changes nothing in the records.
std::unique_ptr<Format> FormatDuJournal(const OptionsCli& options)
{
    if (options.csv)
        return std::make_unique<FormatNomme>(std::make_unique<FormatCsv>(), FormatNomme::Genre::Csv, options);
    return std::make_unique<FormatNomme>(
        std::make_unique<FormatJson>(options.nomLien(), options.tramageTcp()), FormatNomme::Genre::Json, options);
}

std::unique_ptr<Format> FormatDeLaCommande(const OptionsCli& options, std::shared_ptr<Journal> journal, std::FILE* erreurs)
{
    std::unique_ptr<Format> format = FormatDe(options);
    // watch's table names its rows itself: nothing of the map's goes to the output.
    if ((options.carte || options.unites.size() > 1) && !options.veille) {
        // CSV wins if both are asked for. The genre has to match what FormatDe built, since
        // FormatNomme edits that format's text.
        const FormatNomme::Genre genre = options.csv ? FormatNomme::Genre::Csv
            : options.json                           ? FormatNomme::Genre::Json
                                                     : FormatNomme::Genre::Lignes;
        format = std::make_unique<FormatNomme>(std::move(format), genre, options);
    }
    // Outside the test above, so watch is logged too, with the map's names in its records though
    // its table is not wrapped.
    if (journal)
        format = std::make_unique<FormatJournal>(std::move(format), FormatDuJournal(options), journal, erreurs);
    return format;
}

} // namespace vantrel::cli
