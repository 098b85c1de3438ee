// The timing section: --samples reads of each read code served, their percentiles and histogram;
// on a serial line the device's turnaround (its first byte after the request's last, net of the
// time the request takes on the line) and the longest gap inside an answer against 1.5
// characters.
#include "cli/audit/Auditeur.h"

#include "cli/audit/RequetesAudit.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli::audit {

namespace {

const Section P = Section::Temps;

} // namespace

Tache<> Auditeur::sectionTemps()
{
    sectionCourante_ = P;
    co_await connaitrePlages();
    std::vector<int64_t> tours;
    int64_t ecartMax = 0;
    for (const uint8_t f : kLectures) {
        const std::string id = "timing." + NumeroFonction(f);
        const std::string attendu = std::to_string(reglages_.echantillons) + " échantillons, chacun répondu";
        if (refusees_.count(f) > 0) {
            omettre(id, P, attendu, "code fonction non pris en charge");
            continue;
        }
        const std::optional<uint16_t> a = adresseLisible(f);
        if (!a) {
            omettre(id, P, attendu, "aucune adresse lisible");
            continue;
        }
        const std::string pdu = PduLecture(f, *a, 1);
        std::vector<int64_t> echantillons;
        uint32_t manques = 0;
        std::optional<ReponseSonde> faute;
        std::optional<ReponseSonde> derniere;
        for (uint32_t i = 0; i < reglages_.echantillons; ++i) {
            ReponseSonde r = co_await demander(pdu);
            if (!r.Normale()) {
                ++manques;
                if (!faute)
                    faute = r;
                continue;
            }
            echantillons.push_back(r.latenceUs);
            ecartMax = std::max(ecartMax, r.ecartMaxUs);
            if (reglages_.ligneSerie) {
                // The request's characters go out after the write; the answer's first one is
                // heard once it has been received whole.
                const double ligne = (static_cast<double>(r.requete.size()) + 1) * reglages_.caractereUs;
                tours.push_back(std::max<int64_t>(0, r.premierUs - static_cast<int64_t>(ligne)));
            }
            derniere = std::move(r);
        }
        const TempsFonction t = MesurerTemps(f, echantillons);
        rapport_.temps.push_back(t);
        const std::string chiffres = "p50 " + TexteDuree(t.p50Us) + ", p90 " + TexteDuree(t.p90Us) + ", p99 "
            + TexteDuree(t.p99Us) + ", max " + TexteDuree(t.maxUs);
        if (manques > 0)
            noter(id, P, Verdict::Echoue, attendu,
                std::to_string(manques) + " sur " + std::to_string(reglages_.echantillons) + " sans réponse normale ("
                    + TexteReponse(*faute) + ")" + (echantillons.empty() ? "" : " ; " + chiffres),
                &*faute);
        else
            noter(id, P, Verdict::Reussi, attendu, chiffres, derniere ? &*derniere : nullptr);
    }

    const std::string attenduTour = "le temps de retournement de l'esclave, net du temps de la ligne";
    const std::string attenduEcart = "aucun silence de plus de 1,5 caractère dans une réponse";
    if (!reglages_.ligneSerie) {
        omettre("timing.turnaround", P, attenduTour, "sur une ligne série seulement");
        omettre("timing.serial.gaps", P, attenduEcart, "sur une ligne série seulement");
        co_return;
    }
    if (tours.empty()) {
        omettre("timing.turnaround", P, attenduTour, "aucune réponse mesurée");
        omettre("timing.serial.gaps", P, attenduEcart, "aucune réponse mesurée");
        co_return;
    }
    const TempsFonction t = MesurerTemps(0, tours);
    noter("timing.turnaround", P, Verdict::Reussi, attenduTour,
        "min " + TexteDuree(t.minUs) + ", p50 " + TexteDuree(t.p50Us) + ", max " + TexteDuree(t.maxUs));
    const auto limite = static_cast<int64_t>(1.5 * reglages_.caractereUs);
    const std::string ecart = "au plus " + TexteDuree(ecartMax) + " (1,5 caractère : " + TexteDuree(limite) + ")";
    if (ecartMax <= limite)
        noter("timing.serial.gaps", P, Verdict::Reussi, attenduEcart, ecart);
    else if (reglages_.latenceAdaptateurMs && *reglages_.latenceAdaptateurMs > 0
        && ecartMax <= (*reglages_.latenceAdaptateurMs + 2) * 1000)
        noter("timing.serial.gaps", P, Verdict::NonConcluant, attenduEcart,
            ecart + " ; le latency_timer de l'adaptateur (" + std::to_string(*reglages_.latenceAdaptateurMs)
                + " ms) regroupe les octets : un silence plus court ne se voit pas");
    else
        noter("timing.serial.gaps", P, Verdict::Echoue, attenduEcart, ecart);
}

} // namespace vantrel::cli::audit
