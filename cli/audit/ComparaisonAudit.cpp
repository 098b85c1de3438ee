/*
 * Compares two audit reports part by part, and keeps just the differences, each part matched by
 * its own key: object id, check id or function code. Map ranges are first put in a merged form,
 * then subtracted in both directions to find what appeared and what went. Timing percentiles are
 * compared by an integer threshold, and TexteEcart words such a move for display. Neither report
 * is modified.
 */
#include "cli/audit/ComparaisonAudit.h"

#include <algorithm>
#include <cstdlib>

namespace vantrel::cli::audit {

namespace {

// The ranges sorted and merged, so that two lists of the same addresses compare equal.
std::vector<Plage> fusionnees(std::vector<Plage> plages)
{
    // Once sorted by first address, a range can touch only the last one merged, so a single pass
    // is enough.
    std::sort(plages.begin(), plages.end(), [](const Plage& a, const Plage& b) { return a.premier < b.premier; });
    std::vector<Plage> r;
    for (const Plage& p : plages) {
        // Touching ranges merge as well as overlapping ones: 0-9 and 10-19 give 0-19. The sum is
        // made in 32 bits so that 65535 + 1 does not wrap to 0. The maximum keeps 0-20 whole when
        // 5-10 follows.
        if (!r.empty() && uint32_t{p.premier} <= uint32_t{r.back().dernier} + 1)
            r.back().dernier = std::max(r.back().dernier, p.dernier);
        else
            r.push_back(p);
    }
    return r;
}

// The addresses of `a` that are in no range of `b`, as ranges; both merged.
std::vector<Plage> moins(const std::vector<Plage>& a, const std::vector<Plage>& b)
{
    std::vector<Plage> r;
    // Both lists ascend, so k never has to go back. For a = 0-99 and b = 10-19, 50-120, the pieces
    // pushed are 0-9 and 20-49; debut then becomes 121, past the end, and nothing remains.
    std::size_t k = 0;
    for (const Plage& p : a) {
        uint32_t debut = p.premier;
        const uint32_t fin = p.dernier;
        while (k < b.size() && b[k].dernier < debut)
            ++k;
        // j starts from k without moving it, because one range of b can cover parts of several
        // ranges of a.
        for (std::size_t j = k; j < b.size() && b[j].premier <= fin && debut <= fin; ++j) {
            if (b[j].premier > debut)
                r.push_back({static_cast<uint16_t>(debut), static_cast<uint16_t>(b[j].premier - 1)});
            // In 32 bits, a range ending at 65535 moves debut to 65536, beyond any possible fin,
            // so the tail is not pushed.
            debut = uint32_t{b[j].dernier} + 1;
        }
        if (debut <= fin)
            r.push_back({static_cast<uint16_t>(debut), static_cast<uint16_t>(fin)});
    }
    return r;
}

// |apres - avant| > 20 % of avant, in integers: no rounding decides it.
bool bouge(int64_t avant, int64_t apres)
{
    const int64_t ecart = apres > avant ? apres - avant : avant - apres;
    // The limit itself does not count: from 1000, 1200 gives 20000 > 20000, false, while 1201 is a
    // move. From 0, any increase is one.
    return ecart * 100 > avant * kEcartTempsPourcent;
}

const ObjetIdentification* objet(const Identite& identite, uint8_t id)
{
    for (const ObjetIdentification& o : identite.objets) {
        if (o.id == id)
            return &o;
    }
    return nullptr;
}

} // namespace

Comparaison Comparer(const RapportAudit& ancien, const RapportAudit& nouveau)
{
    Comparaison c;
    c.ancien = ancien.lancement;

    // Ids from both reports are gathered without duplicates and sorted, so the changes come out in
    // id order whichever report had the object.
    std::vector<uint8_t> ids;
    for (const auto* identite : {&ancien.identite, &nouveau.identite}) {
        for (const ObjetIdentification& o : identite->objets) {
            if (std::find(ids.begin(), ids.end(), o.id) == ids.end())
                ids.push_back(o.id);
        }
    }
    std::sort(ids.begin(), ids.end());
    for (const uint8_t id : ids) {
        const ObjetIdentification* a = objet(ancien.identite, id);
        const ObjetIdentification* n = objet(nouveau.identite, id);
        if (a && n && a->valeur == n->valeur)
            continue;
        ObjetChange o;
        o.id = id;
        if (a)
            o.avant = a->valeur;
        if (n)
            o.apres = n->valeur;
        c.identite.push_back(std::move(o));
    }

    // The return type is spelled out because the two returns, a pointer and nullptr, would not
    // deduce to the same type.
    const auto trouver = [](const std::vector<Verification>& liste, const std::string& id) -> const Verification* {
        for (const Verification& v : liste) {
            if (v.id == id)
                return &v;
        }
        return nullptr;
    };
    for (const Verification& n : nouveau.verifications) {
        const Verification* a = trouver(ancien.verifications, n.id);
        if (a && a->verdict == n.verdict)
            continue;
        c.verdicts.push_back({n.id, n.section, a ? std::optional(a->verdict) : std::nullopt, n.verdict});
    }
    for (const Verification& a : ancien.verifications) {
        if (!trouver(nouveau.verifications, a.id))
            c.verdicts.push_back({a.id, a.section, a.verdict, std::nullopt});
    }

    // A table present in one report alone finds no partner and yields nothing.
    for (const TableCarte& n : nouveau.carte) {
        for (const TableCarte& a : ancien.carte) {
            if (a.fonction != n.fonction)
                continue;
            const std::vector<Plage> avant = fusionnees(a.plages);
            const std::vector<Plage> apres = fusionnees(n.plages);
            CarteChange changement{n.fonction, moins(apres, avant), moins(avant, apres)};
            if (!changement.apparues.empty() || !changement.disparues.empty())
                c.carte.push_back(std::move(changement));
            break;
        }
    }

    for (const TempsFonction& n : nouveau.temps) {
        for (const TempsFonction& a : ancien.temps) {
            // Without samples on both sides, the percentiles measure nothing and are not compared.
            if (a.fonction != n.fonction || a.echantillons == 0 || n.echantillons == 0)
                continue;
            // The names point to string literals, so the string_view kept in each TempsChange
            // stays valid after this array is gone.
            const std::pair<std::string_view, int64_t TempsFonction::*> percentiles[] = {
                {"p50", &TempsFonction::p50Us}, {"p90", &TempsFonction::p90Us}, {"p99", &TempsFonction::p99Us}};
            for (const auto& [nom, champ] : percentiles) {
                if (bouge(a.*champ, n.*champ))
                    c.temps.push_back({n.fonction, nom, a.*champ, n.*champ});
            }
            break;
        }
    }
    return c;
}

std::string TexteEcart(int64_t avant, int64_t apres)
{
    if (avant == 0)
        return apres == 0 ? "0 %" : "+∞";
    const int64_t ecart = apres - avant;
    // Adding half the divisor rounds to the nearest unit: from 3 to 5, (200 + 1) / 3 gives 67. The
    // sign is put back afterwards, so rises and falls round alike.
    const int64_t pourcent = (std::llabs(ecart) * 100 + avant / 2) / avant;
    return (ecart < 0 ? "-" : "+") + std::to_string(pourcent) + " %";
}

} // namespace vantrel::cli::audit
