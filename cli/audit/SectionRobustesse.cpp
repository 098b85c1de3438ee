// The robustness section, with --robustness only and last: malformed frames (an MBAP length of
// zero, too short, too long, another protocol, bytes that are no Modbus, a PDU shorter than its
// fields, a serial frame with a silence inside) must get silence or an exception, two ADUs in one
// segment and one ADU over two must be answered; after each probe a known-good read must still
// be answered (after a reconnection when the device closed the connection). A device that stops
// answering is waited for, up to --recover; one gone for good leaves the probes after it skipped.
#include "cli/audit/Auditeur.h"

#include "cli/audit/RequetesAudit.h"
#include "modbus/frame/Positions.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <array>

namespace vantrel::cli::audit {

namespace {

const Section R = Section::Robustesse;
// Between the two pieces of a split ADU, and inside a serial frame: far more than the 3.5
// characters that end an RTU frame at 9600 baud, more than a USB adapter holds bytes back.
constexpr uint32_t kPauseMorceauxMs = 50;
constexpr uint32_t kPauseAsciiMs = 1500;
// A malformed frame is given this long at least: a device that holds a piece of a frame drops it
// after a while, which a short response timeout would not wait for.
constexpr uint32_t kAttenteMalformeeMs = 1000;

void longueurMbap(std::string& trame, uint16_t longueur)
{
    trame[mbap::Longueur] = static_cast<char>(longueur >> 8);
    trame[mbap::Longueur + 1] = static_cast<char>(longueur & 0xFF);
}

} // namespace

Tache<> Auditeur::sectionRobustesse()
{
    sectionCourante_ = R;
    struct Essai {
        std::string id;
        std::string attendu;
        bool mbap;   // Modbus/TCP only
        bool serie;  // serial framing only
    };
    const std::string malforme = "le silence ou une exception, puis une réponse à une lecture connue";
    const std::string repondu = "une réponse, puis une réponse à une lecture connue";
    const std::array<Essai, 9> essais = {{
        {"robust.tcp.length-zero", malforme, true, false},
        {"robust.tcp.length-short", malforme, true, false},
        {"robust.tcp.length-long", malforme, true, false},
        {"robust.tcp.protocol-id", malforme, true, false},
        {"robust.tcp.two-in-one", "deux réponses, puis une réponse à une lecture connue", true, false},
        {"robust.tcp.split", repondu, true, false},
        {"robust.tcp.garbage", malforme, true, false},
        {"robust.pdu.truncated", "l'exception 03 ou le silence, puis une réponse à une lecture connue", false, false},
        {"robust.serial.gap", "le silence pour une trame coupée d'un silence, puis une réponse à une lecture connue",
            false, true},
    }};
    if (!reglages_.robustesse) {
        for (const Essai& e : essais)
            omettre(e.id, R, e.attendu, "sans --robustness");
        co_return;
    }
    const uint8_t unite = rapport_.lancement.unite;
    co_await trouverTemoin();
    bool travailLu = false;
    if (reglages_.registresTravail)
        travailLu = co_await sauvegarder();
    const std::string temoin = temoin_.value_or(PduLecture(0x03, 0x0000, 1));
    std::string parti;
    for (const Essai& e : essais) {
        if (e.mbap && !reglages_.mbap) {
            omettre(e.id, R, e.attendu, "sur Modbus/TCP seulement");
            continue;
        }
        if (e.serie && reglages_.mbap) {
            omettre(e.id, R, e.attendu, "sur une ligne série seulement");
            continue;
        }
        if (reglages_.datagrammes && (e.id == "robust.tcp.two-in-one" || e.id == "robust.tcp.split")) {
            omettre(e.id, R, e.attendu, "sur Modbus/TCP seulement : un datagramme porte une ADU entière");
            continue;
        }
        if (!parti.empty()) {
            omettre(e.id, R, e.attendu, "l'esclave ne répond plus depuis " + parti);
            continue;
        }
        if (liaisonFermee_)
            co_await reconnecter();
        const std::string bonne = Trame(tramage_, unite, transactionSuivante(), temoin);
        Sonde s;
        s.attente = Sonde::Attente::Silence;
        s.delaiMs = std::max(reglages_.timeoutMs, kAttenteMalformeeMs);
        std::size_t reponsesAttendues = 0;
        if (e.id == "robust.tcp.length-zero") {
            std::string t = bonne.substr(0, mbap::Unite);
            longueurMbap(t, 0);
            s.morceaux = {{t, 0}};
        } else if (e.id == "robust.tcp.length-short") {
            std::string t = bonne;
            longueurMbap(t, 3);
            s.morceaux = {{t, 0}};
        } else if (e.id == "robust.tcp.length-long") {
            std::string t = bonne;
            longueurMbap(t, 0x00FE);
            s.morceaux = {{t, 0}};
        } else if (e.id == "robust.tcp.protocol-id") {
            std::string t = bonne;
            t[mbap::Protocole + 1] = 0x01;
            s.morceaux = {{t, 0}};
        } else if (e.id == "robust.tcp.two-in-one") {
            s.morceaux = {{bonne + Trame(tramage_, unite, transactionSuivante(), temoin), 0}};
            s.attente = Sonde::Attente::Nombre;
            s.trames = reponsesAttendues = 2;
        } else if (e.id == "robust.tcp.split") {
            s.morceaux = {{bonne.substr(0, 5), 0}, {bonne.substr(5), kPauseMorceauxMs}};
            s.attente = Sonde::Attente::Premiere;
            reponsesAttendues = 1;
        } else if (e.id == "robust.tcp.garbage") {
            s.morceaux = {{Octets({0xDE, 0xAD, 0xBE, 0xEF, 0x47, 0x45, 0x54, 0x20, 0x2F, 0x20, 0x48, 0x54, 0x54, 0x50,
                               0x0D, 0x0A}),
                0}};
        } else if (e.id == "robust.pdu.truncated") {
            // 16 for two registers and four bytes, two of them there, at a scratch register (a
            // device that does not check may write); without one, a read cut before its quantity's
            // last byte.
            std::string court = Octets({0x03, 0x00, 0x00, 0x00});
            if (travailLu) {
                const uint16_t a = reglages_.registresTravail->premier;
                court = std::string(1, '\x10');
                AjouterMot(court, a);
                AjouterMot(court, 2);
                court += '\x04';
                AjouterMot(court, registreSauve(a));
            }
            s.morceaux = {{Trame(tramage_, unite, transactionSuivante(), court), 0}};
        } else {
            // Modbus ASCII lets a frame's characters come up to a second apart: the silence is longer.
            const std::size_t moitie = bonne.size() / 2;
            s.morceaux = {{bonne.substr(0, moitie), 0},
                {bonne.substr(moitie), reglages_.ascii ? kPauseAsciiMs : kPauseMorceauxMs}};
        }
        std::string envoye = s.Octets();
        const RecuSonde recu = co_await sonder(std::move(s));
        ReponseSonde montre = LireReponse(tramage_, static_cast<uint8_t>(temoin[0]), envoye, recu);
        // What came for the probe itself.
        std::string faute;
        std::string vu;
        std::size_t normales = 0;
        std::size_t exceptions = 0;
        for (const TrameRecue& t : recu.trames) {
            const std::string pdu = PduDe(tramage_, t.octets);
            if (!pdu.empty() && (static_cast<uint8_t>(pdu[0]) & 0x80) && pdu.size() == 2)
                ++exceptions;
            else
                ++normales;
        }
        if (reponsesAttendues > 0) {
            if (normales == 0)
                faute = recu.perdue ? "la connexion fermée sans réponse" : "aucune réponse";
            else if (normales < reponsesAttendues)
                faute = std::to_string(normales) + (normales > 1 ? " réponses" : " réponse") + " sur "
                    + std::to_string(reponsesAttendues);
            else
                vu = reponsesAttendues > 1 ? "les deux réponses" : "la réponse";
        } else if (normales > 0) {
            faute = "une réponse normale à une trame mal formée";
        } else {
            vu = exceptions > 0 ? "une exception" : recu.perdue ? "la connexion fermée" : "le silence";
        }
        const Vivacite v = co_await verifierVie();
        if (!v.vivant) {
            parti = e.id;
            faute += std::string(faute.empty() ? "" : " ; ") + v.texte;
        } else if (!VieSaine(v)) {
            faute += std::string(faute.empty() ? "" : " ; ") + v.texte;
        } else {
            vu += " ; " + v.texte;
        }
        noter(e.id, R, faute.empty() ? Verdict::Reussi : Verdict::Echoue, e.attendu, faute.empty() ? vu : faute, &montre);
    }
}

} // namespace vantrel::cli::audit
