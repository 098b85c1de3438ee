// The limits section: quantities of 0 and one past the maximum refused with exception 03 (the
// quantity is checked before the address, so any address will do), the maximum read whole where a
// range holds it, a byte count at odds with the quantity, a coil value other than 0000 and FF00.
// Writes go to the scratch ranges only, with the values already there, and only where the range
// is as large as what a device that does not check would write.
#include "cli/audit/Auditeur.h"

#include "cli/audit/Juges.h"
#include "cli/audit/RequetesAudit.h"

#include <algorithm>

namespace vantrel::cli::audit {

namespace {

const Section L = Section::Limites;
constexpr std::array<const char*, 3> kCas = {".zero", ".max", ".over"};

const std::array<EcritureRefusee, 4> kEcrituresRefusees = {{
    {"limits.15.over", "l'exception 03 pour 1969 bobines écrites", 0x0F, true, kBitsEcritsMax + 1u,
        EcritureRefusee::Cas::BobinesEnTrop},
    {"limits.16.over", "l'exception 03 pour 124 registres écrits", 0x10, false, kRegistresEcritsMax + 1u,
        EcritureRefusee::Cas::RegistresEnTrop},
    {"limits.16.byte-count", "l'exception 03 pour 1 registre et 4 octets", 0x10, false, 2,
        EcritureRefusee::Cas::NombreOctets},
    {"limits.05.value", "l'exception 03 pour la valeur 1234", 0x05, true, 1, EcritureRefusee::Cas::ValeurBobine},
}};

// The first of a table's readable ranges that holds `n` addresses, if any.
const Plage* tenant(const std::vector<Plage>* plages, uint32_t n)
{
    if (!plages)
        return nullptr;
    const auto g = std::find_if(plages->begin(), plages->end(), [&](const Plage& x) { return x.Nombre() >= n; });
    return g == plages->end() ? nullptr : &*g;
}

std::string articles(uint8_t fonction, uint32_t n)
{
    return std::to_string(n) + (LitDesBits(fonction) ? " bits" : " registres");
}

} // namespace

Tache<> Auditeur::sectionLimites()
{
    sectionCourante_ = L;
    co_await connaitrePlages();
    for (const uint8_t f : kLectures) {
        const std::string n = "limits." + NumeroFonction(f);
        const uint16_t q = QuantiteMax(f);
        if (refusees_.count(f) > 0) {
            for (const char* k : kCas)
                omettre(n + k, L, "les limites de quantité", "code fonction non pris en charge");
            continue;
        }
        ReponseSonde r = co_await demander(PduLecture(f, 0x0000, 0));
        Jugement j = JugerException(r, 0x03);
        noter(n + ".zero", L, j.verdict, "l'exception 03 pour une quantité 0", j.constate, &r);

        const Plage* grande = tenant(plages(f), q);
        const std::string attenduMax = articles(f, q) + " lus d'un coup";
        if (!grande) {
            omettre(n + ".max", L, attenduMax, "aucune plage lisible de " + articles(f, q));
        } else {
            r = co_await demander(PduLecture(f, grande->premier, q));
            const bool entiere = LectureEntiere(f, q, r);
            noter(n + ".max", L, entiere ? Verdict::Reussi : Verdict::Echoue, attenduMax,
                entiere ? articles(f, q) + " depuis " + TexteAdresse(grande->premier) : TexteReponse(r), &r);
        }

        r = co_await demander(PduLecture(f, 0x0000, static_cast<uint16_t>(q + 1)));
        j = JugerException(r, 0x03);
        noter(n + ".over", L, j.verdict, "l'exception 03 pour " + articles(f, q + 1u), j.constate, &r);
    }

    // 23, read and write sides: a write, so the scratch registers.
    const std::optional<Plage>& registres = reglages_.registresTravail;
    const std::optional<Plage>& bobines = reglages_.bobinesTravail;
    bool sauve = false;
    if (registres || bobines)
        sauve = co_await sauvegarder();
    const bool registresLus = registres && sauve;
    const bool bobinesLues = bobines && sauve;
    const auto sansTravail = [&](bool surBobines) {
        const std::optional<Plage>& t = surBobines ? bobines : registres;
        if (!t)
            return std::string("aucune plage de travail (") + (surBobines ? "--scratch-coils" : "--scratch-registers") + ")";
        return std::string("la plage de travail ne se lit pas en entier");
    };
    const auto valeurs = [&](uint16_t debut, uint16_t nombre) {
        std::vector<uint16_t> v;
        for (uint16_t i = 0; i < nombre; ++i)
            v.push_back(registreSauve(static_cast<uint16_t>(debut + i)));
        return v;
    };
    if (refusees_.count(0x17) > 0) {
        for (const char* k : kCas)
            omettre(std::string("limits.23") + k, L, "les limites de quantité de 23", "code fonction non pris en charge");
    } else if (!registresLus) {
        for (const char* k : kCas)
            omettre(std::string("limits.23") + k, L, "les limites de quantité de 23", sansTravail(false));
    } else {
        const uint16_t w = registres->premier;
        const uint16_t lu = adresseLisible(0x03).value_or(0x0000);
        // Quantity 0 read, then 0 written: 03 for both.
        ReponseSonde a = co_await demander(PduLectureEcriture(lu, 0, w, 1, 2, valeurs(w, 1)));
        ReponseSonde b = co_await demander(PduLectureEcriture(lu, 1, w, 0, 0, {}));
        const bool zero = a.EstException(0x03) && b.EstException(0x03);
        noter("limits.23.zero", L, zero ? Verdict::Reussi : Verdict::Echoue,
            "l'exception 03 pour 0 registre lu, et pour 0 écrit",
            zero ? "l'exception 03 pour les deux"
                 : (a.EstException(0x03) ? TexteReponse(b) + " pour 0 écrit" : TexteReponse(a) + " pour 0 lu"),
            a.EstException(0x03) ? &b : &a);

        // The maximum: 125 read where a range holds them, 121 written where the scratch range does.
        const Plage* grande = tenant(plages(0x03), kLecture23Max);
        std::string vu;
        bool essaye = false;
        bool bon = true;
        std::optional<ReponseSonde> montre;
        if (grande) {
            essaye = true;
            const ReponseSonde r = co_await demander(PduLectureEcriture(grande->premier, kLecture23Max, w, 1, 2, valeurs(w, 1)));
            montre = r;
            const bool entiere = r.Normale() && r.pdu.size() >= 2 + 2u * kLecture23Max;
            bon = entiere;
            vu = entiere ? "125 registres lus" : TexteReponse(r) + " pour 125 lus";
        }
        if (registres->Nombre() >= kEcriture23Max) {
            essaye = true;
            const ReponseSonde r = co_await demander(
                PduLectureEcriture(lu, 1, w, kEcriture23Max, 2 * kEcriture23Max, valeurs(w, kEcriture23Max)));
            if (bon)
                montre = r;
            const bool entiere = r.Normale();
            bon = bon && entiere;
            vu += std::string(vu.empty() ? "" : ", ") + (entiere ? "121 registres écrits" : TexteReponse(r) + " pour 121 écrits");
        } else {
            vu += std::string(vu.empty() ? "" : ", ") + "l'écriture de 121 omise (plage de travail plus petite)";
        }
        if (!essaye)
            omettre("limits.23.max", L, "125 registres lus, 121 écrits", "aucune plage lisible de 125 registres, une plage de travail de moins de 121");
        else
            noter("limits.23.max", L, bon ? Verdict::Reussi : Verdict::Echoue, "125 registres lus, 121 écrits", vu,
                montre ? &*montre : nullptr);

        // One past: 126 read; 122 written where the scratch range holds what a device that does
        // not check would write.
        a = co_await demander(PduLectureEcriture(lu, kLecture23Max + 1, w, 1, 2, valeurs(w, 1)));
        bool over = a.EstException(0x03);
        std::string vuOver = over ? "l'exception 03 pour 126 lus" : TexteReponse(a) + " pour 126 lus";
        const ReponseSonde* montreOver = &a;
        if (registres->Nombre() >= kEcriture23Max + 1u) {
            // The byte count of 121, which the PDU holds: the quantity is what is refused.
            b = co_await demander(PduLectureEcriture(
                lu, 1, w, kEcriture23Max + 1, 2 * kEcriture23Max, valeurs(w, kEcriture23Max)));
            if (over && !b.EstException(0x03))
                montreOver = &b;
            over = over && b.EstException(0x03);
            vuOver += ", " + (b.EstException(0x03) ? std::string("l'exception 03 pour 122 écrits") : TexteReponse(b) + " pour 122 écrits");
        }
        noter("limits.23.over", L, over ? Verdict::Reussi : Verdict::Echoue,
            "l'exception 03 pour 126 registres lus, et pour 122 écrits", vuOver, montreOver);
    }

    // 15 and 16 past their maximum, 16 with a byte count at odds, 05 with another value: each
    // where the scratch range holds what a device that does not check would write.
    for (const EcritureRefusee& c : kEcrituresRefusees) {
        const std::optional<Plage>& t = c.bobines ? bobines : registres;
        std::string raison;
        if (refusees_.count(c.fonction) > 0)
            raison = "code fonction non pris en charge";
        else if (!(c.bobines ? bobinesLues : registresLus))
            raison = sansTravail(c.bobines);
        else if (t->Nombre() < c.besoin)
            raison = "la plage de travail tient moins de " + std::to_string(c.besoin) + (c.bobines ? " bobines" : " registres");
        if (!raison.empty()) {
            omettre(c.id, L, c.attendu, raison);
            continue;
        }
        const ReponseSonde r = co_await demander(pduRefusee(c, t->premier));
        const Jugement j = JugerException(r, 0x03);
        noter(c.id, L, j.verdict, c.attendu, j.constate, &r);
    }
}

std::string Auditeur::pduRefusee(const EcritureRefusee& c, uint16_t w)
{
    const auto valeurs = [&](uint16_t nombre) {
        std::vector<uint16_t> v;
        for (uint16_t i = 0; i < nombre; ++i)
            v.push_back(registreSauve(static_cast<uint16_t>(w + i)));
        return v;
    };
    switch (c.cas) {
    case EcritureRefusee::Cas::BobinesEnTrop: {
        std::vector<bool> bits;
        for (uint16_t i = 0; i <= kBitsEcritsMax; ++i)
            bits.push_back(bobineSauvee(static_cast<uint16_t>(w + i)));
        return PduEcritureBobines(w, bits);
    }
    case EcritureRefusee::Cas::RegistresEnTrop:
        // The byte count of 123, which the PDU holds: the quantity is what is refused.
        return PduEcritureRegistres(w, kRegistresEcritsMax + 1, 2 * kRegistresEcritsMax, valeurs(kRegistresEcritsMax));
    case EcritureRefusee::Cas::NombreOctets:
        return PduEcritureRegistres(w, 1, 4, valeurs(2));
    case EcritureRefusee::Cas::ValeurBobine:
        bobineSauvee(w);
        return PduEcritureBobine(w, 0x1234);
    }
    return {};
}

} // namespace vantrel::cli::audit
