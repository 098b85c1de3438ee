// The functions section: each public function code once, the writes inside the scratch ranges
// only (with the value already there), and two unassigned codes. User-defined codes (65 to 72,
// 100 to 110) are never sent, nor Diagnostics 01 and 04 or a clearing of counters.
#include "cli/audit/Auditeur.h"

#include "cli/audit/Juges.h"
#include "cli/audit/RequetesAudit.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::audit {

namespace {

const Section F = Section::Fonctions;
const std::string kAttenduFonction = "une réponse normale, ou l'exception 01, 02 ou 03";
// Two codes no public function has: 09 and 0x29 (41).
constexpr uint8_t kNonAttribues[] = {0x09, 0x29};

bool ecrit(uint8_t f)
{
    return f == 0x05 || f == 0x06 || f == 0x0F || f == 0x10 || f == 0x15 || f == 0x16 || f == 0x17;
}

bool surBobines(uint8_t f)
{
    return f == 0x05 || f == 0x0F;
}

} // namespace

Tache<> Auditeur::sectionFonctions()
{
    sectionCourante_ = F;
    for (const uint8_t f : kFonctionsAuditees) {
        const std::string id = "function." + NumeroFonction(f);
        std::string pdu;
        if (ecrit(f)) {
            const std::optional<Plage>& travail = surBobines(f) ? reglages_.bobinesTravail : reglages_.registresTravail;
            if (!travail) {
                omettre(id, F, "une écriture dans les " + std::string(surBobines(f) ? "bobines" : "registres")
                        + " de travail",
                    std::string("aucune plage de travail (") + (surBobines(f) ? "--scratch-coils" : "--scratch-registers")
                        + ")");
                continue;
            }
            if (!co_await sauvegarder()) {
                omettre(id, F, "une écriture dans la plage de travail", "la plage de travail ne se lit pas en entier");
                continue;
            }
            const uint16_t a = travail->premier;
            switch (f) {
            case 0x05:
                pdu = PduEcritureBobine(a, bobineSauvee(a) ? 0xFF00 : 0x0000);
                break;
            case 0x06:
                pdu = PduEcritureRegistre(a, registreSauve(a));
                break;
            case 0x0F:
                pdu = PduEcritureBobines(a, {bobineSauvee(a)});
                break;
            case 0x10:
                pdu = PduEcritureRegistres(a, {registreSauve(a)});
                break;
            case 0x15:
                // A record of reference type 0, which no device may write: 03 is due, or 01.
                pdu = PduEcritureFichierRefusee();
                break;
            case 0x16:
                // AND FFFF, OR 0000: the register keeps its value.
                registreSauve(a);
                pdu = PduMasque(a, 0xFFFF, 0x0000);
                break;
            case 0x17:
                pdu = PduLectureEcriture(a, 1, a, 1, 2, {registreSauve(a)});
                break;
            default:
                break;
            }
        } else {
            switch (f) {
            case 0x01:
            case 0x02:
            case 0x03:
            case 0x04:
                pdu = PduLecture(f, 0x0000, 1);
                break;
            case 0x08:
                pdu = PduDiagnostic(0x0000, Octets({0xA5, 0x5A}));
                break;
            case 0x14:
                pdu = PduLectureFichier(1, 0, 1);
                break;
            case 0x18:
                pdu = PduFifo(0x0000);
                break;
            case 0x2B:
                pdu = PduIdentification(0x01, 0x00);
                break;
            default:
                // 07, 11, 12, 17: the function code alone.
                pdu = std::string(1, static_cast<char>(f));
                break;
            }
        }
        const ReponseSonde r = co_await demander(pdu);
        const Jugement j = JugerFonction(r);
        if (j.verdict == Verdict::Reussi)
            supportees_.insert(f);
        else if (j.verdict == Verdict::NonPrisEnCharge)
            refusees_.insert(f);
        noter(id, F, j.verdict, kAttenduFonction, j.constate, &r);
    }

    // Unassigned codes: exception 01 for both.
    std::string vu;
    std::optional<ReponseSonde> faute;
    ReponseSonde derniere;
    for (const uint8_t f : kNonAttribues) {
        std::string pdu(1, static_cast<char>(f));
        pdu += std::string(4, '\0');
        const ReponseSonde r = co_await demander(pdu);
        derniere = r;
        if (!r.EstException(0x01) && !faute) {
            faute = r;
            vu = TexteReponse(r) + " pour 0x" + EntierEnHexa(f, 2);
        }
    }
    noter("function.unassigned", F, faute ? Verdict::Echoue : Verdict::Reussi, "l'exception 01 pour 0x09 et 0x29",
        faute ? vu : "l'exception 01 pour les deux", faute ? &*faute : &derniere);
}

} // namespace vantrel::cli::audit
