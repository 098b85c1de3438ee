// The silence section, on a serial framing: no answer to a broadcast (which must still be carried
// out), to a unit the user says is absent, to a frame whose CRC (LRC) is wrong, to a frame cut
// short; after the last, the device must still answer.
#include "cli/audit/Auditeur.h"

#include "cli/audit/RequetesAudit.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::audit {

namespace {

const Section S = Section::Silence;
constexpr std::array<const char*, 4> kIds = {"serial.broadcast", "serial.foreign-unit", "serial.bad-crc", "serial.truncated"};

std::string vuSilence(const RecuSonde& r)
{
    return r.trames.empty() ? "le silence"
                            : std::to_string(r.trames.size()) + (r.trames.size() > 1 ? " trames" : " trame") + " en réponse";
}

} // namespace

// A frame whose check is wrong: the last LRC digit of an ASCII frame, the CRC's last byte else.
std::string AvecControleFaux(std::string trame)
{
    if (trame.size() >= 5 && trame.front() == ':') {
        char& c = trame[trame.size() - 3];
        c = c == '0' ? '1' : '0';
        return trame;
    }
    if (!trame.empty())
        trame.back() = static_cast<char>(static_cast<uint8_t>(trame.back()) ^ 0xFF);
    return trame;
}

Tache<RecuSonde> Auditeur::sonderSilence(std::string octets)
{
    Sonde s;
    s.morceaux = {{std::move(octets), 0}};
    s.attente = Sonde::Attente::Silence;
    RecuSonde r = co_await sonder(std::move(s));
    co_return r;
}

Tache<> Auditeur::sectionSilence()
{
    sectionCourante_ = S;
    if (reglages_.mbap) {
        for (const char* id : kIds)
            omettre(id, S, "le silence", "sur une ligne série seulement");
        co_return;
    }
    const uint8_t unite = rapport_.lancement.unite;
    co_await trouverTemoin();
    const std::string temoin = temoin_.value_or(PduLecture(0x03, 0x0000, 1));

    // A broadcast write: no answer, and the value is there when read back.
    const std::string attenduDiffusion = "aucune réponse à une diffusion, la valeur écrite relue";
    const std::optional<Plage>& registres = reglages_.registresTravail;
    bool sauve = false;
    if (registres)
        sauve = co_await sauvegarder();
    if (!sauve) {
        omettre("serial.broadcast", S, attenduDiffusion,
            registres ? "la plage de travail ne se lit pas en entier" : "aucune plage de travail (--scratch-registers)");
    } else {
        const uint16_t a = registres->premier;
        const uint16_t avant = registreSauve(a);
        const uint16_t nouvelle = avant ^ 0x5A5A;
        const bool unique = refusees_.count(0x06) == 0;
        const std::string pdu
            = unique ? PduEcritureRegistre(a, nouvelle) : PduEcritureRegistres(a, std::vector<uint16_t>(1, nouvelle));
        const std::string trame = Trame(tramage_, 0x00, transactionSuivante(), pdu);
        const RecuSonde r = co_await sonderSilence(trame);
        const ReponseSonde relue = co_await demander(PduLecture(0x03, a, 1));
        ReponseSonde montre = LireReponse(tramage_, static_cast<uint8_t>(pdu[0]), trame, r);
        std::string vu;
        bool bon = true;
        if (!r.trames.empty()) {
            bon = false;
            vu = vuSilence(r) + " à la diffusion";
        } else if (!relue.Normale() || relue.pdu.size() < 4) {
            bon = false;
            vu = "le silence, puis " + TexteReponse(relue) + " à la relecture";
            montre = relue;
        } else if (Mot(relue.pdu, 2) != nouvelle) {
            bon = false;
            vu = "le silence, mais " + TexteAdresse(a) + " vaut encore " + EntierEnHexa(Mot(relue.pdu, 2), 4) + " au lieu de "
                + EntierEnHexa(nouvelle, 4);
            montre = relue;
        } else {
            vu = "le silence, et " + EntierEnHexa(nouvelle, 4) + " relu en " + TexteAdresse(a);
        }
        // Back at once; the end of the audit writes it again if this fails.
        const std::string retour = unique ? PduEcritureRegistre(a, avant) : PduEcritureRegistres(a, std::vector<uint16_t>(1, avant));
        co_await demander(retour);
        noter("serial.broadcast", S, bon ? Verdict::Reussi : Verdict::Echoue, attenduDiffusion, vu, &montre);
    }

    // A unit that is not on the line.
    const std::string attenduAbsente = "le silence pour une unité absente";
    if (!reglages_.uniteAbsente) {
        omettre("serial.foreign-unit", S, attenduAbsente, "aucune unité absente désignée (--absent-unit)");
    } else {
        const std::string trame = Trame(tramage_, *reglages_.uniteAbsente, transactionSuivante(), temoin);
        const RecuSonde r = co_await sonderSilence(trame);
        const ReponseSonde montre = LireReponse(tramage_, static_cast<uint8_t>(temoin[0]), trame, r);
        noter("serial.foreign-unit", S, r.trames.empty() ? Verdict::Reussi : Verdict::Echoue,
            "le silence pour l'unité absente " + EntierEnHexa(*reglages_.uniteAbsente, 2), vuSilence(r), &montre);
    }

    // A frame whose CRC (LRC) is wrong.
    {
        const std::string trame = AvecControleFaux(Trame(tramage_, unite, transactionSuivante(), temoin));
        const RecuSonde r = co_await sonderSilence(trame);
        const ReponseSonde montre = LireReponse(tramage_, static_cast<uint8_t>(temoin[0]), trame, r);
        noter("serial.bad-crc", S, r.trames.empty() ? Verdict::Reussi : Verdict::Echoue,
            "le silence pour une trame au contrôle faux", vuSilence(r), &montre);
    }

    // A frame cut short, then a known-good read.
    {
        std::string trame = Trame(tramage_, unite, transactionSuivante(), temoin);
        trame.resize(trame.size() - 3);
        const RecuSonde r = co_await sonderSilence(trame);
        const ReponseSonde montre = LireReponse(tramage_, static_cast<uint8_t>(temoin[0]), trame, r);
        const Vivacite v = co_await verifierVie();
        const bool silence = r.trames.empty();
        const bool bon = silence && v.vivant && v.memeConnexion;
        noter("serial.truncated", S, bon ? Verdict::Reussi : Verdict::Echoue,
            "le silence pour une trame tronquée, puis une réponse à la requête suivante",
            vuSilence(r) + " ; " + v.texte, &montre);
    }
}

} // namespace vantrel::cli::audit
