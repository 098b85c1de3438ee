// The concurrency section, on Modbus/TCP: several requests in flight on one connection, several
// connections at once (and what happens to the one too many: refused, the oldest dropped,
// accepted and never answered), and an answer that comes after its timeout, which must not break
// the next exchanges.
#include "cli/audit/Auditeur.h"

#include "cli/audit/Juges.h"
#include "cli/audit/RequetesAudit.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <map>

namespace vantrel::cli::audit {

namespace {

const Section C = Section::Concurrence;
// Below this an answer comes too soon for a timeout to fall before it.
constexpr int64_t kTardiveMinUs = 2000;
constexpr std::array<std::size_t, 4> kEnVol = {2, 3, 8, 16};
constexpr std::array<std::size_t, 3> kConnexions = {2, 4, 8};

} // namespace

// Reads the device answers, each a little different (its own address or quantity) so that its
// answer tells which it is: for the requests in flight and the connections.
std::vector<std::string> Auditeur::lecturesDistinctes(std::size_t n) const
{
    std::vector<std::string> pdus;
    uint8_t f = 0x03;
    Plage p{0, 0};
    for (const uint8_t g : {0x03, 0x04, 0x01, 0x02}) {
        const std::vector<Plage>* t = plages(g);
        if (t && !t->empty()) {
            f = g;
            p = t->front();
            break;
        }
    }
    if (!plages(f) && temoin_) {
        pdus.assign(n, *temoin_);
        return pdus;
    }
    const uint32_t place = p.Nombre();
    for (std::size_t i = 0; i < n; ++i) {
        const uint32_t q = 1 + static_cast<uint32_t>(i) % std::min<uint32_t>(place, 8);
        const uint32_t decalage = place > q ? static_cast<uint32_t>(i) % (place - q + 1) : 0;
        pdus.push_back(PduLecture(f, static_cast<uint16_t>(p.premier + decalage), static_cast<uint16_t>(q)));
    }
    return pdus;
}

Tache<> Auditeur::sectionConcurrence()
{
    sectionCourante_ = C;
    if (!reglages_.mbap || !reglages_.connexions) {
        for (const std::size_t n : kEnVol)
            omettre("concurrency.in-flight." + std::to_string(n), C, std::to_string(n) + " requêtes en vol",
                "sur Modbus/TCP seulement");
        for (const std::size_t n : kConnexions)
            omettre("concurrency.connections." + std::to_string(n), C, std::to_string(n) + " connexions",
                "sur Modbus/TCP seulement");
        omettre("concurrency.late-answer", C, "une réponse tardive", "sur Modbus/TCP seulement");
        co_return;
    }
    const uint8_t unite = rapport_.lancement.unite;

    co_await connaitrePlages();

    // N requests written at once, each with its identifier: N answers, each with its own.
    for (const std::size_t n : kEnVol) {
        const std::string id = "concurrency.in-flight." + std::to_string(n);
        const std::string attendu = std::to_string(n) + " réponses, chacune avec son identifiant";
        if (liaisonFermee_)
            co_await reconnecter();
        const std::vector<std::string> pdus = lecturesDistinctes(n);
        std::map<uint16_t, std::string> parIdentifiant;
        std::string tout;
        Sonde s;
        for (const std::string& pdu : pdus) {
            const uint16_t t = transactionSuivante();
            parIdentifiant[t] = pdu;
            const std::string trame = Trame(tramage_, unite, t, pdu);
            tout += trame;
            // A datagram each over UDP; over TCP one write, so that all are in flight before any
            // answer.
            if (reglages_.datagrammes)
                s.morceaux.push_back({trame, 0});
        }
        if (!reglages_.datagrammes)
            s.morceaux = {{tout, 0}};
        s.attente = Sonde::Attente::Nombre;
        s.trames = n;
        RecuSonde recu = co_await sonder(std::move(s));
        std::map<uint16_t, int> vus;
        std::string faute;
        bool desordre = false;
        uint16_t precedent = 0;
        for (const TrameRecue& t : recu.trames) {
            const Entete e = LireEntete(tramage_, t.octets);
            const uint16_t tid = e.transaction.value_or(0);
            if (tid < precedent)
                desordre = true;
            precedent = tid;
            const auto demande = parIdentifiant.find(tid);
            if (demande == parIdentifiant.end()) {
                if (faute.empty())
                    faute = "une réponse sous l'identifiant " + EntierEnHexa(tid, 4) + ", qu'aucune requête n'a";
                continue;
            }
            if (++vus[tid] > 1 && faute.empty())
                faute = "l'identifiant " + EntierEnHexa(tid, 4) + " reçu deux fois";
            const std::string& pdu = demande->second;
            RecuSonde une;
            une.trames = {t};
            const ReponseSonde r = LireReponse(tramage_, static_cast<uint8_t>(pdu[0]), {}, une);
            if (!LectureEntiere(static_cast<uint8_t>(pdu[0]), Mot(pdu, 3), r) && faute.empty())
                faute = TexteReponse(r) + " sous l'identifiant " + EntierEnHexa(tid, 4);
        }
        if (faute.empty() && vus.size() < n) {
            for (const auto& [t, pdu] : parIdentifiant) {
                if (vus.count(t) == 0) {
                    faute = std::to_string(vus.size()) + " réponses sur " + std::to_string(n) + " ; rien pour "
                        + EntierEnHexa(t, 4);
                    break;
                }
            }
        }
        ReponseSonde montre = LireReponse(tramage_, 0x03, tout, recu);
        montre.requete = tout;
        std::string trames;
        for (const TrameRecue& t : montre.recu.trames)
            trames += t.octets;
        montre.trame = trames;
        noter(id, C, faute.empty() ? Verdict::Reussi : Verdict::Echoue, attendu,
            faute.empty() ? std::to_string(n) + " réponses" + (desordre ? ", dans le désordre" : "") : faute, &montre);
    }

    // N connections at once, the link's and N - 1 more: each served.
    std::string prise;
    bool plusRien = false;
    for (const std::size_t n : kConnexions) {
        const std::string id = "concurrency.connections." + std::to_string(n);
        const std::string attendu = std::to_string(n) + " connexions servies à la fois";
        if (plusRien) {
            omettre(id, C, attendu, "déjà moins de connexions servies : " + prise);
            continue;
        }
        if (liaisonFermee_)
            co_await reconnecter();
        const std::vector<std::string> pdus = lecturesDistinctes(n);
        Sonde s;
        s.genre = Sonde::Genre::Connexions;
        const uint16_t t0 = transactionSuivante();
        s.morceaux = {{Trame(tramage_, unite, t0, pdus[0]), 0}};
        for (std::size_t i = 1; i < n; ++i)
            s.annexes.push_back(Trame(tramage_, unite, transactionSuivante(), pdus[i]));
        const std::string requete = s.morceaux[0].octets;
        RecuSonde recu = co_await sonder(std::move(s));
        std::size_t servies = 0;
        std::string faute;
        const ReponseSonde principale = LireReponse(tramage_, static_cast<uint8_t>(pdus[0][0]), requete, recu);
        if (LectureEntiere(static_cast<uint8_t>(pdus[0][0]), Mot(pdus[0], 3), principale))
            ++servies;
        else
            faute = recu.perdue ? "la connexion la plus ancienne (celle de la liaison) fermée par l'esclave"
                                : "la connexion de la liaison : " + TexteReponse(principale);
        for (std::size_t i = 0; i < recu.annexes.size(); ++i) {
            const RecuConnexion& c = recu.annexes[i];
            const std::string nom = "la connexion " + std::to_string(i + 2);
            RecuSonde une;
            une.trames = c.trames;
            const ReponseSonde r = LireReponse(tramage_, static_cast<uint8_t>(pdus[i + 1][0]), {}, une);
            if (LectureEntiere(static_cast<uint8_t>(pdus[i + 1][0]), Mot(pdus[i + 1], 3), r)) {
                ++servies;
                continue;
            }
            if (!faute.empty())
                continue;
            if (!c.ouverte)
                faute = nom + " refusée (" + c.erreur + ")";
            else if (c.fermeeParEsclave)
                faute = nom + " acceptée puis fermée par l'esclave";
            else
                faute = nom + " acceptée et jamais servie";
        }
        ReponseSonde montre = principale;
        if (faute.empty()) {
            noter(id, C, Verdict::Reussi, attendu, std::to_string(n) + " connexions servies", &montre);
        } else {
            prise = std::to_string(servies) + " sur " + std::to_string(n);
            noter(id, C, Verdict::Echoue, attendu,
                std::to_string(servies) + (servies > 1 ? " servies sur " : " servie sur ") + std::to_string(n) + " ; " + faute,
                &montre);
            plusRien = true;
        }
        // The link itself may have been the one dropped.
        if (recu.perdue)
            liaisonFermee_ = true;
    }
    {
        Sonde fermer;
        fermer.genre = Sonde::Genre::Connexions;
        co_await sonder(std::move(fermer));
    }

    // A request left to its timeout whose answer comes after it, then two more: each gets its own.
    const std::string idTard = "concurrency.late-answer";
    const std::string attenduTard = "la réponse de chaque requête suivante intacte après une réponse tardive";
    const Lente* lente = nullptr;
    for (const auto& [f, l] : latences_) {
        if (!lente || l.minUs > lente->minUs)
            lente = &l;
    }
    if (!lente || lente->minUs < kTardiveMinUs) {
        noter(idTard, C, Verdict::NonConcluant, attenduTard,
            lente ? "l'esclave répond toujours en moins de " + TexteDuree(kTardiveMinUs)
                    + " : aucune réponse tardive à provoquer"
                  : "aucune lecture connue");
        co_return;
    }
    const std::string pduA = lente->pdu;
    const auto delai = static_cast<uint32_t>(std::max<int64_t>(1, lente->minUs / 2 / 1000));
    const ReponseSonde a = co_await demander(pduA, {.delaiMs = delai, .observe = false});
    if (a.Repondu()) {
        noter(idTard, C, Verdict::NonConcluant, attenduTard,
            "la réponse est venue dans les " + std::to_string(delai) + " ms : rien à conclure", &a);
        co_return;
    }
    // Three reads of their own shape, so that a late answer is not taken for theirs: the first
    // at once, the others once the late answer has come.
    const std::vector<std::string> suivantes = lecturesDistinctes(4);
    std::string faute;
    std::optional<ReponseSonde> montre;
    bool tardiveVue = false;
    const auto tardive = [&](const RecuSonde& recu) {
        for (const auto* trames : {&recu.avant, &recu.trames}) {
            for (const TrameRecue& t : *trames) {
                if (PduDe(tramage_, t.octets).size() == 2 + OctetsDonnees(static_cast<uint8_t>(pduA[0]), Mot(pduA, 3)))
                    tardiveVue = true;
            }
        }
    };
    std::size_t rang = 0;
    for (std::size_t i = 1; i < suivantes.size() && rang < 3; ++i) {
        const std::string& pdu = suivantes[i];
        if (pdu == pduA)
            continue;
        ++rang;
        if (rang == 2 && !tardiveVue) {
            // Until the late answer is in: up to three times the time it takes, within the timeout.
            const auto attente = static_cast<uint32_t>(std::min<int64_t>(3 * lente->minUs / 1000 + 1, reglages_.timeoutMs));
            Sonde pause;
            pause.genre = Sonde::Genre::Pause;
            pause.delaiMs = attente;
            const RecuSonde r = co_await sonder(std::move(pause));
            tardive(r);
        }
        const uint8_t f = static_cast<uint8_t>(pdu[0]);
        const uint16_t q = Mot(pdu, 3);
        const ReponseSonde r = co_await demander(pdu, {.octetsPdu = 2 + OctetsDonnees(f, q), .observe = false});
        tardive(r.recu);
        if (!montre)
            montre = r;
        if (!LectureEntiere(f, q, r) && faute.empty()) {
            faute = std::string(rang == 1 ? "la requête d'après" : "la requête " + std::to_string(rang) + " d'après")
                + " : " + TexteReponse(r) + (tardiveVue ? " (la réponse tardive venue)" : "");
            montre = r;
        }
    }
    noter(idTard, C, faute.empty() ? Verdict::Reussi : Verdict::Echoue, attenduTard,
        faute.empty() ? std::string("les trois requêtes suivantes servies")
                + (tardiveVue ? ", la réponse tardive écartée" : ", la réponse tardive jamais venue")
                      : faute,
        montre ? &*montre : &a);
    // A device this left behind is given a new connection: the sections after judge the rest.
    if (!faute.empty())
        co_await reconnecter();
}

} // namespace vantrel::cli::audit
