// The map section: the readable ranges of each table over the whole 0000-FFFF space, then a read
// that straddles the end of one and a read past FFFF.
//
// A read of a block tells only whether all of it is readable, so empty space cannot be ruled out
// wholesale: the search looks where ranges start on real devices, at 0000, every multiple of
// 0x1000 and FFFF, and past the end of each range found at the next multiple of 0x100 (ranges
// come in clusters). A range that starts elsewhere in empty space is not found. From a readable
// address it reads the largest blocks the function allows until one fails, then finds the first
// address that is not readable by halving the failed block at its roundest address, trying that
// address alone each time the block up to it read: a range that ends at a round address costs
// two probes at its end, as the ideal does. The failed block's own first address is tried alone
// first only when nothing in the block is rounder. Each range's edges are then read alone: a
// register readable in a block and not alone, or the reverse, fails the map. A read of one
// address is sent once: the halving's last step, when it is one, is the edge's read alone.
#include "cli/audit/Auditeur.h"

#include "cli/audit/Juges.h"
#include "cli/audit/RequetesAudit.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <map>
#include <set>

namespace vantrel::cli::audit {

namespace {

const Section M = Section::Carte;
constexpr uint32_t kEspace = 0x10000;
constexpr std::array<const char*, 3> kSuffixes = {"", ".straddle", ".end"};
// A table whose search takes more than this is left where it is: no map has that many edges.
constexpr std::size_t kRequetesMax = 4096;

// How round an address is, as the ends of a device's ranges are: its trailing zero bits, or its
// trailing decimal zeros counted as bits (a range of 100 registers is as common as one of 64).
double rondeur(uint32_t a)
{
    if (a == 0)
        return 32;
    int bits = 0;
    while ((a >> bits & 1u) == 0)
        ++bits;
    int zeros = 0;
    for (uint32_t d = a; d % 10 == 0; d /= 10)
        ++zeros;
    return std::max<double>(bits, zeros * 3.32);
}

// The roundest address in (bas, haut), the lowest of the roundest; bas + 1 < haut.
uint32_t laPlusRonde(uint32_t bas, uint32_t haut)
{
    uint32_t meilleure = bas + 1;
    // The roundest by bits is a multiple of a power of two, by decimal zeros of a power of ten:
    // the first multiple of each above `bas` is the only one to look at.
    for (uint32_t pas = 1; pas <= 0x10000; pas *= 2) {
        const uint32_t m = (bas / pas + 1) * pas;
        if (m < haut && rondeur(m) > rondeur(meilleure))
            meilleure = m;
    }
    for (uint32_t pas = 10; pas <= 100000; pas *= 10) {
        const uint32_t m = (bas / pas + 1) * pas;
        if (m < haut && (rondeur(m) > rondeur(meilleure) || (rondeur(m) == rondeur(meilleure) && m < meilleure)))
            meilleure = m;
    }
    return meilleure;
}

std::string unites(uint8_t fonction, uint64_t n)
{
    const char* nom = fonction == 0x01 ? "bobine" : fonction == 0x02 ? "entrée" : "registre";
    return std::to_string(n) + " " + nom + (n > 1 ? "s" : "");
}

} // namespace

Tache<bool> Auditeur::lisible(uint8_t fonction, uint16_t adresse, uint16_t quantite)
{
    // A block of one address is a read of it alone, however the search came to it.
    if (quantite == 1) {
        if (const auto s = seules_.find(adresse); s != seules_.end())
            co_return s->second;
    }
    ++requetesCarte_;
    const ReponseSonde r = co_await demander(PduLecture(fonction, adresse, quantite));
    if (r.Repondu())
        reponduCarte_ = true;
    const bool l = LectureEntiere(fonction, quantite, r);
    if (quantite == 1)
        seules_[adresse] = l;
    co_return l;
}

Tache<bool> Auditeur::seule(uint8_t fonction, uint32_t adresse)
{
    co_return co_await lisible(fonction, static_cast<uint16_t>(adresse), 1);
}

// The first address of the range that holds `c` and `c - 1`, both readable; `bas`: no address
// below it is in that range.
Tache<uint32_t> Auditeur::debutPlage(uint8_t fonction, uint32_t c, uint32_t bas)
{
    const uint32_t q = QuantiteMax(fonction);
    // [haut, c] reads.
    uint32_t haut = c - 1;
    while (haut > bas && requetesCarte_ < kRequetesMax) {
        uint32_t l = haut - bas > q ? haut - q : bas;
        if (co_await lisible(fonction, static_cast<uint16_t>(l), static_cast<uint16_t>(haut - l))) {
            haut = l;
            continue;
        }
        // The first readable address is in (l, haut]: [l, haut) holds one that does not read.
        while (haut - l > 1 && requetesCarte_ < kRequetesMax) {
            const uint32_t m = laPlusRonde(l, haut);
            if (co_await lisible(fonction, static_cast<uint16_t>(m), static_cast<uint16_t>(haut - m))) {
                haut = m;
                if (!co_await seule(fonction, m - 1))
                    co_return m;
                haut = m - 1;
            } else {
                l = m;
            }
        }
        co_return haut;
    }
    co_return haut;
}

// The first address past `debut` that does not read (0x10000 when all do).
Tache<uint32_t> Auditeur::finPlage(uint8_t fonction, uint32_t debut)
{
    const uint32_t q = QuantiteMax(fonction);
    uint32_t r = debut;
    while (r < kEspace && requetesCarte_ < kRequetesMax) {
        const uint32_t n = std::min(q, kEspace - r);
        if (co_await lisible(fonction, static_cast<uint16_t>(r), static_cast<uint16_t>(n))) {
            r += n;
            continue;
        }
        // [r, h) holds an address that does not read: the first one is found. A range ends at
        // the block's first address as often as anywhere as round in it: that address alone
        // first, unless one inside the block is rounder (after blocks of 125 from 0, 250 is not
        // worth a read before 256), or it was read alone already.
        uint32_t h = r + n;
        if (h - r == 1 || seules_.count(r) > 0 || rondeur(r) >= rondeur(laPlusRonde(r, h))) {
            if (!co_await seule(fonction, r))
                co_return r;
            ++r;
        }
        while (h - r > 1 && requetesCarte_ < kRequetesMax) {
            const uint32_t m = laPlusRonde(r, h);
            if (co_await lisible(fonction, static_cast<uint16_t>(r), static_cast<uint16_t>(m - r))) {
                if (!co_await seule(fonction, m))
                    co_return m;
                r = m + 1;
            } else {
                h = m;
            }
        }
        co_return r;
    }
    co_return r;
}

Tache<std::vector<Plage>> Auditeur::explorer(uint8_t fonction)
{
    std::vector<Plage> trouvees;
    incoherence_.clear();
    seules_.clear();
    requetesCarte_ = 0;
    const auto dedans = [&](uint32_t a) {
        return std::any_of(
            trouvees.begin(), trouvees.end(), [&](const Plage& p) { return a >= p.premier && a <= p.dernier; });
    };
    // Where ranges start on real devices: 0000, every multiple of 0x1000, and the space's last
    // address, for a range that ends there.
    std::set<uint32_t> candidates{kEspace - 1};
    for (uint32_t a = 0; a < kEspace; a += 0x1000)
        candidates.insert(a);
    while (!candidates.empty() && requetesCarte_ < kRequetesMax) {
        const uint32_t c = *candidates.begin();
        candidates.erase(candidates.begin());
        if (dedans(c))
            continue;
        const bool lue = co_await seule(fonction, c);
        if (!lue)
            continue;
        uint32_t debut = c;
        bool avantLue = false;
        if (c > 0 && !dedans(c - 1))
            avantLue = co_await seule(fonction, c - 1);
        if (avantLue) {
            // No address below the last one known not to read, nor below a range found, is in it.
            uint32_t bas = 0;
            for (const auto& [a, l] : seules_) {
                if (a < c && !l)
                    bas = std::max(bas, a + 1);
            }
            for (const Plage& p : trouvees) {
                if (p.dernier < c)
                    bas = std::max<uint32_t>(bas, p.dernier + 1u);
            }
            debut = co_await debutPlage(fonction, c, bas);
        }
        const uint32_t fin = co_await finPlage(fonction, debut);
        if (fin <= debut)
            continue;
        const Plage p{static_cast<uint16_t>(debut), static_cast<uint16_t>(fin - 1)};
        trouvees.push_back(p);
        std::sort(trouvees.begin(), trouvees.end(), [](const Plage& a, const Plage& b) { return a.premier < b.premier; });
        // Its edges alone: its first and last addresses read, those around them do not.
        const bool premiere = co_await seule(fonction, p.premier);
        const bool derniere = co_await seule(fonction, p.dernier);
        if ((!premiere || !derniere) && incoherence_.empty())
            incoherence_ = TexteAdresse(premiere ? p.dernier : p.premier) + " se lit dans un bloc mais pas seule";
        if (fin < kEspace) {
            const bool apres = co_await seule(fonction, fin);
            if (apres && incoherence_.empty())
                incoherence_ = TexteAdresse(static_cast<uint16_t>(fin)) + " se lit seule mais pas dans un bloc";
            // Ranges come in clusters: the next one may start at the next multiple of 0x100, unless
            // this one ended where the next multiple of 0x1000 is looked at anyway.
            const uint32_t suivante = ((fin >> 8) + 1) << 8;
            if (suivante < kEspace && fin % 0x1000 != 0)
                candidates.insert(suivante);
        }
    }
    if (requetesCarte_ >= kRequetesMax)
        incomplete_ = true;
    co_return trouvees;
}

Tache<> Auditeur::sectionCarte()
{
    sectionCourante_ = M;
    for (const uint8_t f : kLectures) {
        const std::string n = NumeroFonction(f);
        const std::string table(NomTable(f));
        if (refusees_.count(f) > 0) {
            for (const char* suffixe : kSuffixes)
                omettre("map." + n + suffixe, M, "les plages lisibles des " + table, "code fonction non pris en charge");
            continue;
        }
        incomplete_ = false;
        reponduCarte_ = false;
        const std::vector<Plage> trouvees = co_await explorer(f);
        carte_[f] = trouvees;
        rapport_.carte.push_back({f, trouvees});
        uint64_t total = 0;
        for (const Plage& p : trouvees)
            total += p.Nombre();
        const std::string vu = trouvees.empty() ? "aucune adresse lisible"
                                                : std::to_string(trouvees.size())
                + (trouvees.size() > 1 ? " plages, " : " plage, ") + unites(f, total);
        const std::string attendu = "les plages lisibles des " + table + ", chaque adresse lue seule comme en bloc";
        if (!reponduCarte_)
            noter("map." + n, M, Verdict::NonConcluant, attendu, "aucune réponse aux lectures");
        else if (!incoherence_.empty())
            noter("map." + n, M, Verdict::Echoue, attendu, vu + " ; " + incoherence_);
        else if (incomplete_)
            noter("map." + n, M, Verdict::NonConcluant, attendu,
                vu + " ; recherche arrêtée après " + std::to_string(requetesCarte_) + " requêtes");
        else
            noter("map." + n, M, Verdict::Reussi, attendu, vu);

        // A read that starts on the last address of a range and runs one past it.
        const auto bord = std::find_if(trouvees.begin(), trouvees.end(), [](const Plage& p) { return p.dernier < 0xFFFF; });
        if (bord == trouvees.end()) {
            omettre("map." + n + ".straddle", M, "l'exception 02 pour une lecture qui déborde d'une plage",
                "aucune plage ne finit avant FFFF");
        } else {
            const uint16_t a = bord->dernier;
            const std::string attendu = "l'exception 02 pour " + TextePlage({a, static_cast<uint16_t>(a + 1)})
                + ", jamais une partie des données";
            const ReponseSonde r = co_await demander(PduLecture(f, a, 2));
            Jugement j = JugerException(r, 0x02);
            if (r.Normale() && r.pdu.size() < 2 + OctetsDonnees(f, 2))
                j.constate = "une réponse normale avec une partie des données (" + std::to_string(r.pdu.size() - 2)
                    + " octets)";
            noter("map." + n + ".straddle", M, j.verdict, attendu, j.constate, &r);
        }

        const ReponseSonde r = co_await demander(PduLecture(f, 0xFFFF, 2));
        const Jugement j = JugerException(r, 0x02);
        noter("map." + n + ".end", M, j.verdict, "l'exception 02 pour une lecture qui passe FFFF", j.constate, &r);
    }
}

} // namespace vantrel::cli::audit
