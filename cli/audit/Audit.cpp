/*
 * Supplies the audit report's vocabulary and figures: names of verdicts and sections, counts per
 * verdict, response time statistics, and French texts for durations, times and addresses. The
 * functions work from their arguments and two constant name tables, which are read by position
 * from an enum value and by search from a name. The verdict sentence and the failure test both
 * rest on Compter, so they agree on what counts as a failure.
 */
#include "cli/audit/Audit.h"

#include "cli/protocole/ChampsPdu.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <ctime>

namespace vantrel::cli::audit {

namespace {

// A value's word in the JSON document and its French names: in a sentence, in a table's title.
template <class E> struct Noms {
    E valeur;
    std::string_view nom;
    std::string_view libelle;
    std::string_view titre;
};

constexpr Noms<Verdict> kNomsVerdicts[] = {
    {Verdict::Reussi, "pass", "réussi", "réussis"},
    {Verdict::Echoue, "fail", "échoué", "échoués"},
    {Verdict::NonPrisEnCharge, "unsupported", "non pris en charge", "non pris en charge"},
    {Verdict::NonConcluant, "inconclusive", "non concluant", "non concluants"},
    {Verdict::Omis, "skipped", "omis", "omis"},
};

constexpr Noms<Section> kNomsSections[] = {
    {Section::Identite, "identity", "identité", "Identité"},
    {Section::Fonctions, "functions", "codes fonction", "Codes fonction"},
    {Section::Limites, "limits", "limites", "Limites"},
    {Section::Carte, "map", "carte", "Carte des adresses"},
    {Section::Tramage, "framing", "tramage", "Tramage"},
    {Section::Silence, "silence", "silence", "Silence"},
    {Section::Concurrence, "concurrency", "concurrence", "Concurrence"},
    {Section::Temps, "timing", "temps de réponse", "Temps de réponse"},
    {Section::Robustesse, "robustness", "robustesse", "Robustesse"},
};

// The enum value is the row index: rows must stand in enumerator order, and a new enumerator needs
// its row at the same place.
template <class E, std::size_t N> const Noms<E>& noms(const Noms<E> (&table)[N], E valeur)
{
    return table[static_cast<std::size_t>(valeur)];
}

// Only the JSON word matches, letter for letter; a French label gives nullopt.
template <class E, std::size_t N> std::optional<E> nomme(const Noms<E> (&table)[N], std::string_view nom)
{
    for (const Noms<E>& n : table) {
        if (n.nom == nom)
            return n.valeur;
    }
    return std::nullopt;
}

// The sample at or above p % of them, by nearest rank: ceil(p * n / 100), from 1.
int64_t rang(const std::vector<int64_t>& tries, unsigned p)
{
    // Needs a sorted, non-empty list. Adding 99 rounds the division up: for 10 samples, p = 90
    // gives rank 9 and p = 99 gives rank 10, the largest. The floor of 1 keeps p = 0 on the first
    // sample.
    const std::size_t n = tries.size();
    const std::size_t r = (p * n + 99) / 100;
    return tries[std::max<std::size_t>(r, 1) - 1];
}

// 1, 2 or 5 times a power of ten, the smallest at or above `brut`.
int64_t largeurRonde(int64_t brut)
{
    // Tries 1, 2, 5, 10, 20, 50 and so on: 13 gives 20. The result is at least 1, so it can serve
    // as a divisor.
    for (int64_t puissance = 1;; puissance *= 10) {
        for (const int64_t facteur : {1, 2, 5}) {
            if (facteur * puissance >= brut)
                return facteur * puissance;
        }
    }
}

constexpr int64_t kSeauxMax = 20;

// Floor division: a negative time (a clock that stepped) still falls in a bucket.
int64_t plancher(int64_t a, int64_t b)
{
    // C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -3 /
    // 10 gives -1, not 0.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::string_view NomVerdict(Verdict verdict)
{
    return noms(kNomsVerdicts, verdict).nom;
}

std::optional<Verdict> VerdictNomme(std::string_view nom)
{
    return nomme(kNomsVerdicts, nom);
}

std::string_view LibelleVerdict(Verdict verdict)
{
    return noms(kNomsVerdicts, verdict).libelle;
}

std::string_view LibelleVerdicts(Verdict verdict)
{
    return noms(kNomsVerdicts, verdict).titre;
}

std::string_view NomSection(Section section)
{
    return noms(kNomsSections, section).nom;
}

std::optional<Section> SectionNommee(std::string_view nom)
{
    return nomme(kNomsSections, nom);
}

std::string_view LibelleSection(Section section)
{
    return noms(kNomsSections, section).libelle;
}

std::string_view TitreSection(Section section)
{
    return noms(kNomsSections, section).titre;
}

TempsFonction MesurerTemps(uint8_t fonction, std::vector<int64_t> echantillons)
{
    TempsFonction t;
    t.fonction = fonction;
    t.echantillons = echantillons.size();
    // Without samples only the function and a count of 0 are set; front, back and rang need at
    // least one.
    if (echantillons.empty())
        return t;
    std::sort(echantillons.begin(), echantillons.end());
    t.minUs = echantillons.front();
    t.maxUs = echantillons.back();
    t.p50Us = rang(echantillons, 50);
    t.p90Us = rang(echantillons, 90);
    t.p99Us = rang(echantillons, 99);

    // Both ends count, so equal samples span 1 and the width is not 0. From 100 to 250 µs the span
    // is 151, a twentieth rounded up is 8, and the width becomes 10: 16 buckets from 100.
    const int64_t etendue = t.maxUs - t.minUs + 1;
    Histogramme& h = t.histogramme;
    h.largeurUs = largeurRonde((etendue + kSeauxMax - 1) / kSeauxMax);
    h.debutUs = plancher(t.minUs, h.largeurUs) * h.largeurUs;
    // Rounding the start down may push the last sample one bucket further: widen once more then.
    while ((t.maxUs - h.debutUs) / h.largeurUs + 1 > kSeauxMax) {
        // The + 1 forces the next round width. From 109 to 308 µs, width 10 starts at 100 and
        // needs 21 buckets; width 20 needs 11. The start is computed again because it must be a
        // multiple of the new width.
        h.largeurUs = largeurRonde(h.largeurUs + 1);
        h.debutUs = plancher(t.minUs, h.largeurUs) * h.largeurUs;
    }
    // Sized to end at the largest sample's bucket, and the start is at or below the smallest, so
    // each index below is in range. Buckets without samples stay at 0.
    h.comptes.assign(static_cast<std::size_t>((t.maxUs - h.debutUs) / h.largeurUs + 1), 0);
    for (const int64_t e : echantillons)
        ++h.comptes[static_cast<std::size_t>((e - h.debutUs) / h.largeurUs)];
    return t;
}

uint64_t Comptes::Total() const
{
    uint64_t total = 0;
    for (const uint64_t n : parVerdict)
        total += n;
    return total;
}

Comptes Compter(const std::vector<Verification>& verifications)
{
    Comptes c;
    for (const Verification& v : verifications)
        ++c.parVerdict[static_cast<std::size_t>(v.verdict)];
    return c;
}

Comptes Compter(const std::vector<Verification>& verifications, Section section)
{
    Comptes c;
    for (const Verification& v : verifications) {
        if (v.section == section)
            ++c.parVerdict[static_cast<std::size_t>(v.verdict)];
    }
    return c;
}

// Only a failed check fails the audit; unsupported, inconclusive and skipped ones do not.
bool AuditEchoue(const RapportAudit& rapport)
{
    return Compter(rapport.verifications)[Verdict::Echoue] > 0;
}

std::string HexaEspace(std::string_view octets)
{
    return OctetsEnHexa({reinterpret_cast<const uint8_t*>(octets.data()), octets.size()});
}

std::string TexteDuree(int64_t us)
{
    // The sign is put in front and the rest formatted as positive: -1500 gives "-1,50 ms".
    if (us < 0)
        return "-" + TexteDuree(0 - us);
    // A decimal comma, and a tenth or a hundredth rounded to the nearest.
    const auto decimal = [](int64_t valeur, int64_t unite, int chiffres, const char* suffixe) {
        int64_t echelle = 1;
        for (int i = 0; i < chiffres; ++i)
            echelle *= 10;
        const int64_t arrondi = (valeur * echelle + unite / 2) / unite;
        std::string fraction = std::to_string(arrondi % echelle);
        // Restores the zeros to_string drops: 1050 µs in ms gives 105 hundredths, whose remainder
        // 5 must become "05" for "1,05 ms".
        fraction.insert(0, static_cast<std::size_t>(chiffres) - fraction.size(), '0');
        return std::to_string(arrondi / echelle) + "," + fraction + " " + suffixe;
    };
    const auto deuxChiffres = [](int64_t n) { return (n < 10 ? "0" : "") + std::to_string(n); };
    if (us < 1000)
        return std::to_string(us) + " µs";
    // Each limit is where rounding would spill into the next form: 9994 gives "9,99 ms", while
    // 9995 would round to 10,00 and is written "10,0 ms". Likewise 999950 becomes "1,0 s" rather
    // than "1000,0 ms", and 59950000 becomes "1 min 00 s".
    if (us < 9995)
        return decimal(us, 1000, 2, "ms");
    if (us < 999950)
        return decimal(us, 1000, 1, "ms");
    if (us < 59950000)
        return decimal(us, 1000000, 1, "s");
    const int64_t secondes = (us + 500000) / 1000000;
    if (secondes < 3600)
        return std::to_string(secondes / 60) + " min " + deuxChiffres(secondes % 60) + " s";
    // Rounded to the minute before the hours are split off, so the minutes stay below 60: 7170 s
    // gives "2 h 00 min".
    const int64_t minutes = (secondes + 30) / 60;
    return std::to_string(minutes / 60) + " h " + deuxChiffres(minutes % 60) + " min";
}

std::string TexteHeure(std::chrono::system_clock::time_point heure)
{
    const std::time_t secondes = std::chrono::system_clock::to_time_t(heure);
    std::tm tm{};
    gmtime_r(&secondes, &tm);
    char texte[64];
    return std::string(texte, std::strftime(texte, sizeof texte, "%Y-%m-%d à %H:%M:%S UTC", &tm));
}

std::string TexteVerdict(const RapportAudit& rapport)
{
    const Comptes c = Compter(rapport.verifications);
    const uint64_t total = c.Total();
    // An empty report gets its own text, since "aucun échec" would suggest that checks had been
    // made.
    if (total == 0)
        return "aucune vérification faite";
    const std::string sur = " sur " + std::to_string(total);
    const uint64_t echecs = c[Verdict::Echoue];
    if (echecs == 0)
        return "aucun échec" + sur + (total > 1 ? " vérifications" : " vérification");
    // The plural follows the failures here, but the total in the sentence above: 2 of 40 gives "2
    // vérifications échouées sur 40".
    return std::to_string(echecs) + (echecs > 1 ? " vérifications échouées" : " vérification échouée") + sur;
}

std::string TexteAdresse(uint16_t adresse)
{
    return "0x" + EntierEnHexa(adresse, 4);
}

std::string TextePlage(const Plage& plage)
{
    // No 0x prefix on either end, unlike TexteAdresse.
    return EntierEnHexa(plage.premier, 4) + "-" + EntierEnHexa(plage.dernier, 4);
}

std::string_view NomTable(uint8_t fonction)
{
    // The four Modbus read functions each name the table they read; another code, even a write
    // such as 0x06, gets the default text.
    switch (fonction) {
    case 0x01:
        return "bobines";
    case 0x02:
        return "entrées TOR";
    case 0x03:
        return "registres de maintien";
    case 0x04:
        return "registres d'entrée";
    default:
        return "table inconnue";
    }
}

} // namespace vantrel::cli::audit
