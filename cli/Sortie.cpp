/*
 * Turns results into text through a Format and gathers that text in one buffer that reaches the
 * stream in large writes. The buffer starts with the format's header, so a CSV run without results
 * still writes it. It drains when it reaches the size limit, on Vider, in Terminer and on
 * destruction. The stream is borrowed: it is flushed here but not closed, so it must outlive the
 * Sortie.
 */
#include "cli/Sortie.h"

#include "modbus/session/Affichage.h"

#include <ctime>
#include <utility>

namespace vantrel::cli {

namespace {

// Written out once this much has gathered: a fast cycle writes lines far faster than one
// write each.
constexpr size_t kTamponMax = 64 * 1024;

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
void champCsv(std::string& ligne, const std::string& champ)
{
    if (champ.find_first_of(",\"\n\r") == std::string::npos) {
        ligne += champ;
        return;
    }
    ligne += '"';
    for (char c : champ) {
        if (c == '"')
            ligne += '"';
        ligne += c;
    }
    ligne += '"';
}

// 2026-12-16T08:42:09.123456Z
std::string heureIso(std::chrono::system_clock::time_point heure)
{
    // strftime has no fraction of a second, so the microseconds are split off and appended as six
    // digits: 1500000 µs after the epoch gives 1970-01-01T00:00:01.500000Z.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(heure.time_since_epoch()).count();
    const std::time_t secondes = static_cast<std::time_t>(us / 1000000);
    std::tm tm{};
    gmtime_r(&secondes, &tm);
    char texte[40];
    const size_t n = std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%S", &tm);
    // n leaves out strftime's terminating null, so the fraction overwrites it and continues the
    // same string.
    std::snprintf(texte + n, sizeof texte - n, ".%06lldZ", static_cast<long long>(us % 1000000));
    return texte;
}

// A missing centile shows as "-", so it cannot be read as a latency of 0.
std::string latence(std::optional<uint64_t> us)
{
    return us ? std::to_string(*us) + " µs" : std::string("-");
}

} // namespace

void FormatFenetre::Ecrire(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point) const
{
    for (const std::string& ligne : r.registres) {
        texte += ligne;
        texte += '\n';
    }
    for (const std::string& ligne : r.erreurs) {
        texte += ligne;
        texte += '\n';
    }
}

std::string FormatCsv::Entete() const
{
    return "heure,transaction,fonction,adresse,valeurs,latence_us,erreur\n";
}

void FormatCsv::Ecrire(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const
{
    texte += Ligne(r, heure);
    texte += '\n';
}

std::string FormatCsv::Ligne(const Resultat& r, std::chrono::system_clock::time_point heure)
{
    // The values are the register characters of the result lines: what follows ") - ".
    std::string valeurs;
    for (const std::string& ligne : r.registres) {
        // The marker is 4 characters long: "(0x0010) - 0x002A" has it at 7, and the value starts
        // at 11. A line without the marker is kept whole.
        const size_t tiret = ligne.find(") - ");
        if (!valeurs.empty())
            valeurs += ' ';
        valeurs += tiret == std::string::npos ? ligne : ligne.substr(tiret + 4);
    }
    // Several errors share the last field, so a result stays one record.
    std::string erreurs;
    for (const std::string& e : r.erreurs) {
        if (!erreurs.empty())
            erreurs += " ; ";
        erreurs += e;
    }
    std::string ligne = heureIso(heure);
    // The cast gives the list one pointer type: valeurs is not const, unlike the fields of r, and
    // mixed types would not compile.
    for (const std::string* champ :
        {&r.transaction, &r.fonction, &r.adresse, static_cast<const std::string*>(&valeurs)}) {
        ligne += ',';
        champCsv(ligne, *champ);
    }
    // Both commas are written even without a latency, so a timeout keeps the header's seven
    // columns.
    ligne += ',';
    if (r.latenceUs)
        ligne += std::to_string(*r.latenceUs);
    ligne += ',';
    champCsv(ligne, erreurs);
    return ligne;
}

std::unique_ptr<Format> FormatDe(const OptionsCli& options)
{
    if (options.csv)
        return std::make_unique<FormatCsv>();
    return std::make_unique<FormatFenetre>();
}

// format_ is declared before tampon_, so it already owns the format when the header is read; the
// parameter is null by then. The format must not be null.
Sortie::Sortie(std::FILE* flux, std::unique_ptr<Format> format)
    : flux_(flux)
    , format_(std::move(format))
    , tampon_(format_->Entete())
{}

Sortie::~Sortie()
{
    Vider();
}

void Sortie::Ecrire(const Resultat& r, std::chrono::system_clock::time_point heure)
{
    // The size is checked after the append, so the buffer can pass the limit by one result, and a
    // result is not split between two drains.
    format_->Ecrire(tampon_, r, heure);
    if (tampon_.size() >= kTamponMax)
        Vider();
}

void Sortie::Vider()
{
    if (!tampon_.empty()) {
        std::fwrite(tampon_.data(), 1, tampon_.size(), flux_);
        tampon_.clear();
    }
    std::fflush(flux_);
}

void Sortie::Terminer(const std::string& compteurs, std::FILE* erreurs)
{
    // What has gathered must go out first: when both share flux_, the counters line would
    // otherwise precede the last results.
    Vider();
    std::FILE* flux = format_->CompteursSurErreurs() ? erreurs : flux_;
    std::fprintf(flux, "%s\n", compteurs.c_str());
    std::fflush(flux);
}

std::string Sortie::LigneCompteurs(const Etat& etat, const Latences& latences, std::optional<uint64_t> toursEnRetard)
{
    std::string ligne = TexteCompteurs(etat);
    ligne += "     Latence p50: " + latence(latences.Centile(50)) + "     p99: " + latence(latences.Centile(99));
    if (toursEnRetard)
        ligne += "     Tours en retard: " + std::to_string(*toursEnRetard);
    return ligne;
}

} // namespace vantrel::cli
