// The framing section: what every answer's header says (Modbus/TCP: the transaction identifier,
// including 0000 and FFFF, protocol 0, the MBAP length, the unit, also 00 and FF), counted over
// the whole audit so far, then reads whose byte count must agree with their quantity and writes
// whose echo must be exact.
#include "cli/audit/Auditeur.h"

#include "cli/audit/Juges.h"
#include "cli/audit/RequetesAudit.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::audit {

namespace {

const Section T = Section::Tramage;
constexpr std::array<const char*, 3> kIdsMbapSeuls = {"tcp.transaction-id", "tcp.protocol-id", "tcp.length"};
constexpr std::array<uint16_t, 2> kTransactionsExtremes = {0x0000, 0xFFFF};
constexpr std::array<uint8_t, 2> kUnitesExtremes = {0x00, 0xFF};

std::string liste(const std::vector<std::string>& fautes)
{
    std::string texte;
    for (const std::string& f : fautes)
        texte += (texte.empty() ? "" : ", ") + f;
    return texte;
}

} // namespace

Tache<> Auditeur::sectionTramage()
{
    sectionCourante_ = T;
    co_await connaitrePlages();
    co_await trouverTemoin();
    const std::string temoin = temoin_.value_or(PduLecture(0x03, 0x0000, 1));
    // The identifiers at the ends of their range (Modbus/TCP), the units 00 and FF (a broadcast
    // and a reserved address on a serial line, never asked there).
    std::optional<ReponseSonde> montre;
    std::string autres;
    if (reglages_.mbap) {
        for (const uint16_t t : kTransactionsExtremes) {
            const ReponseSonde r = co_await demander(temoin, {.transaction = t});
            if (!montre && r.Repondu())
                montre = r;
        }
        for (const uint8_t u : kUnitesExtremes) {
            const ReponseSonde r = co_await demander(temoin, {.unite = u});
            autres += std::string(autres.empty() ? " ; " : ", ") + EntierEnHexa(u, 2)
                + (r.Repondu() ? " répond" : " sans réponse");
        }
    }
    const uint64_t n = vue_.reponses;
    const auto juger = [&](const std::string& id, int i, const std::vector<std::string>& fautes,
                           const std::string& attendu, const std::string& juste) {
        const ReponseSonde* r = vue_.premiereFautive[i] ? &*vue_.premiereFautive[i] : (montre ? &*montre : nullptr);
        if (n == 0)
            noter(id, T, Verdict::NonConcluant, attendu, "aucune réponse", r);
        else if (fautes.empty())
            noter(id, T, Verdict::Reussi, attendu, juste + " (" + std::to_string(n) + " réponses)", r);
        else
            noter(id, T, Verdict::Echoue, attendu, liste(fautes), r);
    };
    if (reglages_.mbap) {
        juger("tcp.transaction-id", 0, vue_.transactions, "l'identifiant de chaque requête, 0000 et FFFF compris",
            "toujours le sien");
        juger("tcp.protocol-id", 1, vue_.protocoles, "l'identifiant de protocole 0", "toujours 0");
        juger("tcp.length", 2, vue_.longueurs, "la longueur MBAP des octets qui la suivent", "toujours juste");
        juger("tcp.unit-id", 3, vue_.unites, "l'identifiant d'unité de la requête, 00 et FF compris",
            "toujours le sien" + autres);
    } else {
        for (const char* id : kIdsMbapSeuls)
            omettre(id, T, "l'en-tête MBAP de chaque réponse", "sur Modbus/TCP seulement");
        juger("tcp.unit-id", 3, vue_.unites, "l'adresse d'esclave de la requête dans chaque réponse", "toujours la sienne");
    }

    // Byte counts: reads inside the ranges found, of quantities that fill a byte and overflow one.
    std::string vu;
    std::optional<ReponseSonde> faute;
    montre.reset();
    int lectures = 0;
    for (const uint8_t f : kLectures) {
        const std::vector<Plage>* p = plages(f);
        if (!p || p->empty())
            continue;
        const Plage& plage = p->front();
        const uint32_t place = plage.Nombre();
        for (const uint16_t q : std::array<uint16_t, 2>{1, static_cast<uint16_t>(LitDesBits(f) ? 9 : 3)}) {
            if (q > place)
                continue;
            const ReponseSonde r = co_await demander(PduLecture(f, plage.premier, q));
            ++lectures;
            const Jugement j = JugerNombreOctets(f, q, r);
            if (!montre)
                montre = r;
            if (j.verdict != Verdict::Reussi && !faute) {
                faute = r;
                vu = j.constate + " (0x" + EntierEnHexa(f, 2) + ")";
            }
        }
    }
    if (lectures == 0)
        omettre("pdu.byte-count", T, "un nombre d'octets qui suit la quantité", "aucune adresse lisible");
    else
        noter("pdu.byte-count", T, faute ? Verdict::Echoue : Verdict::Reussi, "un nombre d'octets qui suit la quantité",
            faute ? vu : "toujours juste (" + std::to_string(lectures) + " lectures)", faute ? &*faute : &*montre);

    // Writes' echoes, in the scratch ranges, with the values already there.
    const std::optional<Plage>& registres = reglages_.registresTravail;
    const std::optional<Plage>& bobines = reglages_.bobinesTravail;
    bool sauve = false;
    if (registres || bobines)
        sauve = co_await sauvegarder();
    if (!sauve) {
        omettre("pdu.write-echo", T, "l'écho exact de 05, 06, 15, 16 et 22",
            !registres && !bobines ? "aucune plage de travail (--scratch-registers, --scratch-coils)"
                                   : "la plage de travail ne se lit pas en entier");
        co_return;
    }
    std::vector<std::string> pdus;
    if (bobines) {
        const uint16_t a = bobines->premier;
        if (refusees_.count(0x05) == 0)
            pdus.push_back(PduEcritureBobine(a, bobineSauvee(a) ? 0xFF00 : 0x0000));
        if (refusees_.count(0x0F) == 0) {
            std::vector<bool> bits{bobineSauvee(a)};
            if (bobines->dernier > a)
                bits.push_back(bobineSauvee(static_cast<uint16_t>(a + 1)));
            pdus.push_back(PduEcritureBobines(a, bits));
        }
    }
    if (registres) {
        const uint16_t a = registres->premier;
        if (refusees_.count(0x06) == 0)
            pdus.push_back(PduEcritureRegistre(a, registreSauve(a)));
        if (refusees_.count(0x10) == 0) {
            std::vector<uint16_t> v{registreSauve(a)};
            if (registres->dernier > a)
                v.push_back(registreSauve(static_cast<uint16_t>(a + 1)));
            pdus.push_back(PduEcritureRegistres(a, v));
        }
        if (refusees_.count(0x16) == 0) {
            registreSauve(a);
            pdus.push_back(PduMasque(a, 0xFFFF, 0x0000));
        }
    }
    faute.reset();
    montre.reset();
    std::string codes;
    for (const std::string& pdu : pdus) {
        const ReponseSonde r = co_await demander(pdu);
        const Jugement j = JugerEcho(pdu, r);
        if (!montre)
            montre = r;
        codes += (codes.empty() ? "" : ", ") + EntierEnHexa(static_cast<uint8_t>(pdu[0]), 2);
        if (j.verdict != Verdict::Reussi && !faute) {
            faute = r;
            vu = j.constate + " (0x" + EntierEnHexa(static_cast<uint8_t>(pdu[0]), 2) + ")";
        }
    }
    if (pdus.empty())
        omettre("pdu.write-echo", T, "l'écho exact de 05, 06, 15, 16 et 22", "aucun code d'écriture pris en charge");
    else
        noter("pdu.write-echo", T, faute ? Verdict::Echoue : Verdict::Reussi, "l'écho exact de 05, 06, 15, 16 et 22",
            faute ? vu : "l'écho exact de " + codes, faute ? &*faute : &*montre);
}

} // namespace vantrel::cli::audit
