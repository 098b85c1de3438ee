/*
 * Builds three complete audit reports in memory, with no device, clock or random source, so a run
 * of the tests gives the same values each time. RapportExemple writes its checks, map and identity
 * as literals, and gets its timing figures by passing generated samples to MesurerTemps. The two
 * other reports start from a fresh copy of it and overwrite a few fields: RapportExempleAncien
 * makes an earlier audit to compare with, RapportTextesHostiles puts awkward text in the free
 * strings. They find some entries by position, so the order of the objects, tables and timings in
 * RapportExemple matters to them.
 */
#include "tests/cli/audit/ExempleAudit.h"

#include <cstdint>
#include <string>

namespace vantrel::test {

using namespace cli::audit;

namespace {

// Response times with a body and a tail, the same on every run.
std::vector<int64_t> echantillons(int64_t base, int64_t etendue, uint32_t graine, std::size_t n)
{
    // The unsigned state wraps modulo 2^32, which the language defines, so a seed gives one series
    // everywhere. The shifts drop the lowest bits, which repeat after short cycles in such a
    // generator. etendue must be above zero, as it is the divisor. With base 1150 and etendue 900,
    // ordinary samples lie in 1150 to 2049, and the late ones, 1800 more, in 2950 to 3849.
    std::vector<int64_t> v;
    uint32_t x = graine;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        const int64_t a = (x >> 8) % static_cast<uint32_t>(etendue);
        x = x * 1664525u + 1013904223u;
        const int64_t b = (x >> 8) % static_cast<uint32_t>(etendue);
        // The smaller of two draws most of the time, a late one now and then.
        v.push_back(base + std::min(a, b) + ((x >> 4) % 23 == 0 ? etendue * 2 : 0));
    }
    return v;
}

// Rows that sent nothing, or whose frames are not shown, leave out the tail: the frames are then
// empty and the latency is absent, not zero. The arguments are positional and the texts share one
// type, so swapping attendu with constate, or requete with reponse, still compiles.
Verification v(std::string id, Section s, Verdict verdict, std::string attendu, std::string constate,
    std::string requete = {}, std::string reponse = {}, std::optional<int64_t> latence = std::nullopt)
{
    return {std::move(id), s, verdict, std::move(attendu), std::move(constate), std::move(requete), std::move(reponse),
        latence};
}

// Takes integers because the frames hold zero bytes, at which a string built from a plain literal
// would end. The cast lets values above 7F, such as 0xFF, fit a char that may be signed.
std::string o(std::initializer_list<int> octets)
{
    std::string s;
    for (const int b : octets)
        s += static_cast<char>(b);
    return s;
}

} // namespace

RapportAudit RapportExemple()
{
    RapportAudit r;
    Lancement& l = r.lancement;
    l.liaison = "tcp";
    l.reglages = "192.0.2.10:502, délai 1000 ms, pause 20 ms, 100 échantillons";
    l.unite = 0x01;
    // The quarter second is there to be kept: code that stored whole seconds only would lose it
    // when a report is written and read back.
    l.debut = std::chrono::system_clock::time_point(std::chrono::seconds(1772361729) + std::chrono::microseconds(250000));
    l.dureeUs = 83400000;
    l.version = "3.0";

    // Positions and identifiers part after 02: there is no object 03, so index 3 holds 04.
    // RapportExempleAncien changes the revision through index 2.
    r.identite.objets = {{0x00, "Atelier Nord"}, {0x01, "RX-200"}, {0x02, "2.4.1"}, {0x04, "Régulateur RX"}};
    r.identite.conformite = 0x82;
    // RapportTextesHostiles reaches through this with ->, so it must hold a value. Its five
    // characters are the 5 bytes that identity.server-id reports.
    r.identite.idServeur = IdServeur{"RX200", 0xFF};

    const auto I = Section::Identite;
    const auto F = Section::Fonctions;
    const auto L = Section::Limites;
    const auto M = Section::Carte;
    const auto T = Section::Tramage;
    const auto S = Section::Silence;
    const auto C = Section::Concurrence;
    const auto P = Section::Temps;
    const auto R = Section::Robustesse;
    const auto ok = Verdict::Reussi;
    const auto ko = Verdict::Echoue;
    const auto non = Verdict::NonPrisEnCharge;
    const auto nc = Verdict::NonConcluant;
    const auto omis = Verdict::Omis;

    // All nine sections and five verdicts named above occur here, some in one row only:
    // serial.foreign-unit for S, robust.tcp.length-zero for R, concurrency.late-answer for nc.
    // Removing such a row takes its case out of the report. In the frames, the MBAP length counts
    // from the unit identifier on: the first request announces 5 for 01 2B 0E 01 00. An edited
    // frame needs its length edited too.
    r.verifications = {
        v("identity.device-id.basic", I, ok, "les objets 00 à 02, « more follows » jusqu'au bout",
            "VendorName, ProductCode, MajorMinorRevision en une réponse", o({0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x2B, 0x0E, 0x01, 0x00}),
            {}, 2100),
        v("identity.device-id.regular", I, ok, "les objets 00 à 06", "les objets 00, 01, 02 et 04", {}, {}, 2300),
        v("identity.device-id.extended", I, non, "les objets 80 et suivants, ou l'exception 02",
            "aucun objet étendu (niveau de conformité 0x82)"),
        v("identity.device-id.individual", I, ok, "l'objet 04 seul", "l'objet 04 seul", {}, {}, 1900),
        v("identity.device-id.bad-object", I, ok, "l'exception 02 pour l'objet 0x7F", "l'exception 02", {}, {}, 1700),
        v("identity.server-id", I, ok, "un nombre d'octets juste et l'indicateur de marche 00 ou FF",
            "5 octets puis l'indicateur FF", {}, {}, 1600),
        v("identity.diagnostic-echo", I, ko, "08/00 renvoie ses données à l'identique", "les données 12 34 reviennent en 00 00",
            o({0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x08, 0x00, 0x00, 0x12, 0x34}),
            o({0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x08, 0x00, 0x00, 0x00, 0x00}), 1500),
        v("function.01", F, ok, "une réponse normale, ou l'exception 01, 02 ou 03", "une réponse normale", {}, {}, 1400),
        v("function.02", F, ok, "une réponse normale, ou l'exception 01, 02 ou 03", "une réponse normale", {}, {}, 1400),
        v("function.03", F, ok, "une réponse normale, ou l'exception 01, 02 ou 03", "une réponse normale", {}, {}, 1300),
        v("function.04", F, ok, "une réponse normale, ou l'exception 01, 02 ou 03", "une réponse normale", {}, {}, 1300),
        v("function.05", F, omis, "une écriture dans les bobines de travail", "aucune plage de travail (--scratch-coils)"),
        v("function.06", F, omis, "une écriture dans les registres de travail", "aucune plage de travail (--scratch-registers)"),
        v("function.07", F, ko, "une réponse normale, ou l'exception 01, 02 ou 03", "l'exception 04 (Slave Device Failure)",
            o({0x00, 0x0C, 0x00, 0x00, 0x00, 0x02, 0x01, 0x07}), o({0x00, 0x0C, 0x00, 0x00, 0x00, 0x03, 0x01, 0x87, 0x04}), 1200),
        v("function.08", F, ok, "une réponse normale, ou l'exception 01, 02 ou 03", "une réponse normale", {}, {}, 1200),
        v("function.11", F, non, "une réponse normale, ou l'exception 01, 02 ou 03", "l'exception 01", {}, {}, 1100),
        v("function.12", F, non, "une réponse normale, ou l'exception 01, 02 ou 03", "l'exception 01", {}, {}, 1100),
        v("function.15", F, omis, "une écriture dans les bobines de travail", "aucune plage de travail (--scratch-coils)"),
        v("function.16", F, omis, "une écriture dans les registres de travail", "aucune plage de travail (--scratch-registers)"),
        v("function.17", F, ok, "une réponse normale, ou l'exception 01, 02 ou 03", "une réponse normale", {}, {}, 1200),
        v("function.20", F, non, "une réponse normale, ou l'exception 01, 02 ou 03", "l'exception 01", {}, {}, 1000),
        v("function.21", F, non, "une réponse normale, ou l'exception 01, 02 ou 03", "l'exception 01", {}, {}, 1000),
        v("function.22", F, omis, "une écriture dans les registres de travail", "aucune plage de travail (--scratch-registers)"),
        v("function.23", F, ok, "une réponse normale, ou l'exception 01, 02 ou 03", "l'exception 02", {}, {}, 1300),
        v("function.24", F, non, "une réponse normale, ou l'exception 01, 02 ou 03", "l'exception 01", {}, {}, 1000),
        v("function.43", F, ok, "une réponse normale, ou l'exception 01, 02 ou 03", "une réponse normale", {}, {}, 2100),
        v("function.unassigned", F, ok, "l'exception 01 pour 0x09 et 0x29", "l'exception 01 pour les deux", {}, {}, 1000),
        v("limits.03.zero", L, ok, "l'exception 03 pour une quantité 0", "l'exception 03", {}, {}, 1100),
        v("limits.03.max", L, ok, "125 registres lus d'un coup", "125 registres", {}, {}, 3900),
        v("limits.03.over", L, ko, "l'exception 03 pour 126 registres", "une réponse de 252 octets de données",
            o({0x00, 0x21, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x7E}), o({0x00, 0x21, 0x00, 0x00, 0x00, 0xFF, 0x01, 0x03, 0xFC}),
            4000),
        v("limits.04.zero", L, ok, "l'exception 03 pour une quantité 0", "l'exception 03", {}, {}, 1100),
        v("limits.16.over", L, omis, "l'exception 03 pour 124 registres écrits", "aucune plage de travail (--scratch-registers)"),
        v("map.01", M, ok, "les plages lisibles des bobines", "1 plage, 256 bobines"),
        v("map.03", M, ok, "les plages lisibles des registres de maintien", "4 plages, 1124 registres"),
        v("map.03.straddle", M, ok, "l'exception 02 pour 0060-0067", "l'exception 02", {}, {}, 1200),
        v("map.03.end", M, ko, "l'exception 02 pour une lecture qui passe FFFF", "4 registres, dont 2 au-delà de FFFF",
            o({0x00, 0x31, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0xFF, 0xFE, 0x00, 0x04}),
            o({0x00, 0x31, 0x00, 0x00, 0x00, 0x0B, 0x01, 0x03, 0x08, 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00}), 1300),
        v("tcp.transaction-id", T, ok, "l'identifiant de chaque requête, 0000 et FFFF compris", "toujours le même", {}, {}, 1200),
        v("tcp.protocol-id", T, ok, "l'identifiant de protocole 0", "0", {}, {}, 1200),
        v("tcp.length", T, ok, "la longueur MBAP des octets qui suivent", "toujours juste", {}, {}, 1200),
        v("tcp.unit-id", T, ok, "l'identifiant d'unité de la requête", "toujours le même", {}, {}, 1200),
        v("pdu.byte-count", T, ok, "un nombre d'octets qui suit la quantité", "toujours juste", {}, {}, 1200),
        v("serial.foreign-unit", S, omis, "le silence pour une unité absente", "sur une ligne série seulement"),
        v("concurrency.in-flight.2", C, ok, "2 réponses, chacune avec son identifiant", "2 réponses", {}, {}, 2600),
        v("concurrency.in-flight.8", C, ok, "8 réponses, chacune avec son identifiant", "8 réponses", {}, {}, 9100),
        v("concurrency.connections.4", C, ok, "4 connexions servies", "4 connexions servies", {}, {}, 5200),
        v("concurrency.late-answer", C, nc, "la réponse suivante intacte après une réponse tardive",
            "l'esclave n'a jamais répondu en retard : rien à conclure"),
        v("timing.01", P, ok, "100 échantillons", "p99 3,01 ms"),
        v("timing.03", P, ok, "100 échantillons", "p99 3,05 ms"),
        v("robust.tcp.length-zero", R, omis, "le silence ou une exception, puis une lecture", "sans --robustness"),
    };

    // Both ends of a range are included: 0000 to 0063 is 100 registers. RapportExempleAncien
    // replaces the ranges of function 03 through index 2.
    r.carte = {
        {0x01, {{0x0000, 0x00FF}}},
        {0x02, {{0x0000, 0x003F}}},
        {0x03, {{0x0000, 0x0063}, {0x0100, 0x01FF}, {0x1000, 0x10FF}, {0xF000, 0xF2BF}}},
        {0x04, {{0x0000, 0x0031}, {0x0200, 0x020F}}},
    };

    // Each table has its own seed, so the four series differ by more than their base. Index 2 must
    // stay function 03, which RapportExempleAncien times again.
    r.temps = {
        MesurerTemps(0x01, echantillons(1150, 900, 1, 100)),
        MesurerTemps(0x02, echantillons(1100, 850, 2, 100)),
        MesurerTemps(0x03, echantillons(1200, 950, 3, 100)),
        MesurerTemps(0x04, echantillons(1180, 900, 4, 100)),
    };

    // The exchanges the estimate counts: the checks', the map's probes and the timing samples.
    for (int i = 0; i < 640; ++i) {
        // Sizes leave out the address and the checksum. Every ninth exchange gets the 2 bytes of
        // an exception; the others get 2 bytes plus two per register, for 1 to 125 registers, so 4
        // to 252. For i = 9 that is 2 bytes after 1433 µs, for i = 10 it is 24 bytes after 1470
        // µs.
        EchangeMesure x;
        x.octetsRequete = 5;
        x.octetsReponse = i % 9 == 0 ? 2 : 2 + 2 * (1 + i % 125);
        x.attenteUs = 1100 + (i * 37) % 900;
        x.pauseUs = 20000;
        r.echanges.push_back(x);
    }
    // One request without an answer: the size is absent rather than zero, and the wait is the full
    // 1000 ms timeout given in the settings.
    r.echanges.push_back({5, std::nullopt, 1000000, 20000});
    return r;
}

// Against RapportExemple, a comparison has an identity object, a verdict, a range and the timings
// of one table to look at; the rest is equal.
RapportAudit RapportExempleAncien()
{
    RapportAudit r = RapportExemple();
    // Exactly 31 days before the other report's start, less its quarter second.
    r.lancement.debut = std::chrono::system_clock::time_point(std::chrono::seconds(1769683329));
    r.lancement.version = "2.9";
    r.identite.objets[2].valeur = "2.3.0";
    for (Verification& v : r.verifications) {
        // Found by identifier, so rows may be added or moved; if the identifier were renamed,
        // nothing would change and the two reports would agree on this check.
        if (v.id == "function.07") {
            v.verdict = Verdict::Reussi;
            v.constate = "l'exception 01";
            // The copied frames show exception 04, which would contradict the new finding of
            // exception 01.
            v.requete.clear();
            v.reponse.clear();
        }
    }
    // The third range reaches 11FF instead of 10FF, so 1100 to 11FF is what the later audit no
    // longer reads.
    r.carte[2].plages = {{0x0000, 0x0063}, {0x0100, 0x01FF}, {0x1000, 0x11FF}, {0xF000, 0xF2BF}};
    // The same seed as in RapportExemple puts the late samples at the same places, since that test
    // does not depend on etendue. They lie in 1900 to 2399 here and in 3100 to 4049 there, so the
    // later audit is slower in its tail.
    r.temps[2] = MesurerTemps(0x03, echantillons(900, 500, 3, 100));
    return r;
}

// Mixes markup, both kinds of quotes, control characters and bytes that are not valid UTF-8 with
// well-formed multibyte characters. The doubled backslash makes \x41 four plain characters, which
// must not come out as an A. No zero byte occurs, so the string is built whole from the literal.
const std::string kTexteHostile = "<script>alert(1)</script> & \"q\" 'a' \x1b[2J\x07 \xff\xfe \xc3( \xe2\x80\xae"
                                  "gauche \xc2\x85 fin\n\\x41 \xef\xbf\xbe \xf0\x9f\x98\x80";

// Identifiers, sections, verdicts and frames stay as they were, except the first check's
// identifier, so the report keeps its shape while its texts change.
RapportAudit RapportTextesHostiles()
{
    RapportAudit r = RapportExemple();
    r.lancement.liaison = "tcp" + kTexteHostile;
    r.lancement.reglages = kTexteHostile;
    r.lancement.version = kTexteHostile;
    for (cli::ObjetIdentification& o : r.identite.objets)
        o.valeur = kTexteHostile;
    r.identite.idServeur->octets = kTexteHostile;
    for (Verification& v : r.verifications) {
        // Appended here, so ordinary accented text and the awkward bytes meet in one string; the
        // finding below is replaced outright.
        v.attendu += kTexteHostile;
        v.constate = kTexteHostile;
    }
    r.verifications.front().id = kTexteHostile;
    return r;
}

} // namespace vantrel::test
