/*
 * Turns each Resultat into text in the format the options ask for, and buffers it on its way to
 * the output stream. Sortie owns one Format, puts its header in the buffer at construction,
 * appends each result to it, and writes it out when it is large enough, on Vider or at
 * destruction. Terminer closes the document and then prints the closing lines, on the output or
 * the error stream as the format decides. The formats keep no state between results, so what a
 * result writes depends on that result, its time and the format's settings.
 */
#include "cli/sorties/Sortie.h"

#include "cli/protocole/Adresses.h"
#include "cli/protocole/Json.h"
#include "modbus/session/Affichage.h"
#include "modbus/text/Texte.h"

#include <ctime>
#include <utility>

namespace vantrel::cli {

namespace {

// Written out once this much has gathered: a fast cycle writes lines far faster than one
// write each.
constexpr size_t kTamponMax = 64 * 1024;

// 2026-12-16T08:42:09.123456Z
std::string heureIso(std::chrono::system_clock::time_point heure)
{
    // Seconds and fraction come from the same count, so they agree: 1500000 µs gives
    // 1970-01-01T00:00:01.500000Z, in UTC whatever the local time zone.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(heure.time_since_epoch()).count();
    const std::time_t secondes = static_cast<std::time_t>(us / 1000000);
    std::tm tm{};
    gmtime_r(&secondes, &tm);
    char texte[40];
    const size_t n = std::strftime(texte, sizeof texte, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(texte + n, sizeof texte - n, ".%06lldZ", static_cast<long long>(us % 1000000));
    return texte;
}

// Lines in one field: "a ; b".
std::string joindre(const std::vector<std::string>& lignes)
{
    std::string texte;
    for (const std::string& l : lignes) {
        if (!texte.empty())
            texte += " ; ";
        texte += l;
    }
    return texte;
}

std::string latence(std::optional<uint64_t> us)
{
    return us ? std::to_string(*us) + " µs" : std::string("-");
}

} // namespace

// Lists the outcomes without an answer; an Issue value added later counts as answered unless it is
// listed here.
bool Resultat::Repondu() const
{
    switch (issue) {
    case Issue::Timeout:
    case Issue::Remplacee:
    case Issue::Interrompue:
    case Issue::Perdue:
    case Issue::SansReponseAttendue:
    case Issue::EchoLocalAbsent:
    case Issue::EchoLocalDifferent:
        return false;
    default:
        return true;
    }
}

// Rebuilds both from the whole of `objets`, so it can be called again after objects are added
// without repeating lines.
void Resultat::ObjetsEnLignes()
{
    registres.clear();
    for (const ObjetIdentification& o : objets)
        registres.push_back(LigneObjet(o));
    identification = IdentificationJson(objets);
}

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
    return "heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur\n";
}

void FormatCsv::Ecrire(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const
{
    Ligne(texte, r, heure);
    texte += '\n';
}

void FormatCsv::Ligne(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure)
{
    // The values as the lines write them (0x002A, 3.1415927, 1); read-device-id's object lines.
    std::string valeurs;
    for (const ValeurLue& v : r.valeurs) {
        if (!valeurs.empty())
            valeurs += ' ';
        valeurs += v.texte;
    }
    // Without typed values, the raw PDU comes first if there is one, then the result lines joined
    // into one field.
    if (r.valeurs.empty())
        valeurs = r.pdu ? *r.pdu : joindre(r.registres);
    const std::string erreurs = joindre(r.erreurs);
    // The function code as JSON gives it, a number; none when the outcome has no request.
    const std::string fonction = r.fonction.empty() ? std::string() : std::to_string(r.codeFonction);
    texte += heureIso(heure);
    // The cast makes `&valeurs` a pointer to const like the others; a braced list in a range-for
    // needs one single type.
    for (const std::string* champ :
        {&r.unite, &r.transaction, &fonction, &r.adresse, static_cast<const std::string*>(&valeurs)}) {
        texte += ',';
        Champ(texte, *champ);
    }
    texte += ',';
    // A missing latency leaves the field empty but its commas stay, so the row keeps the header's
    // eight columns.
    if (r.latenceUs)
        texte += std::to_string(*r.latenceUs);
    texte += ',';
    Champ(texte, erreurs);
}

// RFC 4180: a field holding a comma, a quote or a line break is quoted, its quotes doubled.
void FormatCsv::Champ(std::string& ligne, std::string_view champ)
{
    // A field such as a "b" has its quotes doubled inside an outer pair: "a ""b""".
    if (champ.find_first_of(",\"\n\r") == std::string_view::npos) {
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

FormatJson::FormatJson(std::string lien, bool tcp)
    : lien_(std::move(lien))
    , tcp_(tcp)
{}

void FormatJson::Ecrire(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point heure) const
{
    ResultatJson j;
    j.heure = heure;
    j.lien = lien_;
    j.unite = r.unite;
    // On a link that is not TCP the transaction is left out even when the result has one.
    if (tcp_ && !r.transaction.empty())
        j.transaction = r.transaction;
    j.fonction = r.codeFonction;
    j.requete = r.mot;
    if (!r.adresse.empty())
        j.adresse = r.adresse;
    // The first source that is not empty wins: the family's own JSON, then the identification
    // objects, then the typed values. With none of them, `valeurs` stays unset.
    if (!r.valeursJson.empty())
        j.valeurs = r.valeursJson;
    else if (!r.identification.empty())
        j.valeurs = r.identification;
    else if (!r.valeurs.empty())
        j.valeurs = ValeursJson(r.valeurs);
    j.latenceUs = r.latenceUs;
    j.pdu = r.pdu;
    j.issue = MotIssue(r.issue);
    j.exception = r.exception;
    if (!r.erreurs.empty())
        j.erreur = joindre(r.erreurs);
    AjouterLigneJson(texte, j);
    texte += '\n';
}

void FormatScan::Ecrire(std::string& texte, const Resultat& r, std::chrono::system_clock::time_point) const
{
    // `unite` holds bare hex digits, so the prefix is added for them to be read as hexadecimal:
    // "11" is unit 17.
    const auto unite = static_cast<uint8_t>(EntierDeTexteOu("0x" + r.unite, 0));
    // A write answered writes no line elsewhere; here the unit it found must show.
    if (r.registres.empty() && r.erreurs.empty()) {
        texte += LigneEsclave(unite, "écriture acquittée");
        texte += '\n';
    }
    for (const std::vector<std::string>* lignes : {&r.registres, &r.erreurs}) {
        for (const std::string& ligne : *lignes) {
            texte += LigneEsclave(unite, ligne);
            texte += '\n';
        }
    }
}

// The order decides when several options are set: a scan with --csv or --json gets that format,
// not the scan's lines, and CSV comes before JSON.
std::unique_ptr<Format> FormatDe(const OptionsCli& options)
{
    if (options.csv)
        return std::make_unique<FormatCsv>();
    if (options.json)
        return std::make_unique<FormatJson>(options.nomLien(), options.tramageTcp());
    if (options.scan)
        return std::make_unique<FormatScan>();
    if (options.veille)
        return std::make_unique<FormatVeille>();
    return std::make_unique<FormatFenetre>();
}

// The header is read through format_, since `format` has been moved from by then; format_ must
// therefore stay declared before tampon_.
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
    format_->Ecrire(tampon_, r, heure);
    if (tampon_.size() >= kTamponMax)
        Vider();
}

void Sortie::Vider()
{
    // Done even when the output's own buffer is empty, because the format may hold records of its
    // own, as with a log during watch.
    format_->Vider();
    if (!tampon_.empty()) {
        std::fwrite(tampon_.data(), 1, tampon_.size(), flux_);
        tampon_.clear();
    }
    std::fflush(flux_);
}

// Meant to be called once, after the last result, as each call appends the format's ending again.
// That ending is flushed before the closing lines, so on a shared stream they come after the
// document.
void Sortie::Terminer(const std::string& compteurs, std::FILE* erreurs, const std::string& derniere)
{
    tampon_ += format_->Fin();
    Vider();
    std::FILE* flux = format_->CompteursSurErreurs() ? erreurs : flux_;
    if (format_->Compteurs()) {
        std::fprintf(flux, "%s\n", compteurs.c_str());
        // Flushed here because the line may have gone to `erreurs`, which Vider does not flush.
        std::fflush(flux);
    }
    if (derniere.empty())
        return;
    // This choice follows Valeurs, not CompteursSurErreurs: a plain scan sends its counters to the
    // error stream but keeps its count of units on the output.
    flux = format_->Valeurs() ? erreurs : flux_;
    std::fprintf(flux, "%s\n", derniere.c_str());
    std::fflush(flux);
}

// A percentile shows as "-" when no latency was counted; the late rounds are left out when
// `toursEnRetard` is empty, but shown when it is 0.
std::string Sortie::LigneCompteurs(const Etat& etat, const Latences& latences, std::optional<uint64_t> toursEnRetard)
{
    std::string ligne = TexteCompteurs(etat);
    ligne += "     Latence p50: " + latence(latences.Centile(50)) + "     p99: " + latence(latences.Centile(99));
    if (toursEnRetard)
        ligne += "     Tours en retard: " + std::to_string(*toursEnRetard);
    return ligne;
}

} // namespace vantrel::cli
