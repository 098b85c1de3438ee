#pragma once
// The audit's procedure and what it knows as it goes: the sections in turn, each check sent as
// probes and judged from what came back, the report built check by check. It sends nothing
// itself: it gives the probe it waits on (Prochaine) and goes on once its answer is handed in
// (Recevoir); a plan of the run (PlanAudit) does the sending, and tests hand answers in from a
// model of a device. Standard C++ only.
//
// The rules it keeps: nothing is written outside the scratch ranges the user named, every value
// written there is read first and written back at the end (on Ctrl-C too); Diagnostics 01 and 04
// and the counters' clearing are never sent; the robustness probes run last, each followed by a
// known-good read, and a device that stops answering is waited for.
#include "cli/audit/Audit.h"
#include "cli/audit/ReponseSonde.h"
#include "cli/audit/Tache.h"
#include "cli/protocole/Sonde.h"
#include "cli/protocole/Tramage.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel::cli::audit {

// The public function codes the functions section probes.
inline constexpr uint8_t kFonctionsAuditees[]
    = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x0B, 0x0C, 0x0F, 0x10, 0x11, 0x14, 0x15, 0x16, 0x17, 0x18, 0x2B};
// "03", "43": a function code in decimal, as the identifiers name it.
std::string NumeroFonction(uint8_t fonction);
// A frame whose check is wrong: an ASCII frame's LRC, an RTU frame's CRC.
std::string AvecControleFaux(std::string trame);

// How a probe goes out and what the link is, as the audit needs to know it.
struct ReglagesAudit {
    Lancement lancement; // link word, settings as text, unit, version
    uint32_t timeoutMs = 1000;
    uint32_t pauseMs = 20;
    // The sections to run (--sections); all by default.
    std::set<Section> sections{kSections.begin(), kSections.end()};
    std::optional<Plage> registresTravail;
    std::optional<Plage> bobinesTravail;
    bool robustesse = false;
    uint32_t echantillons = 100;
    std::optional<uint8_t> uniteAbsente;
    uint32_t recouvrementS = 30;
    // Modbus/TCP's header (tcp, tls, udp); else a serial framing (rtu, rtutcp, ascii, asciitcp).
    bool mbap = true;
    // Extra connections can be opened to the same server (tcp, tls, udp).
    bool connexions = true;
    // One ADU a datagram (udp): several requests are several datagrams, never one.
    bool datagrammes = false;
    // Modbus ASCII: a frame's characters may come a second apart.
    bool ascii = false;
    // A serial line the audit times itself (rtu, ascii): one character's time on it.
    bool ligneSerie = false;
    double caractereUs = 0;
    // A USB adapter's latency_timer, which holds its reads back.
    std::optional<int> latenceAdaptateurMs;
};

// Where the audit is: for its progress line.
struct Avancement {
    Section section = Section::Identite;
    std::size_t faites = 0;
    std::size_t prevues = 0;
};

// A liveness check: a known-good read after a probe that may have hurt the device.
struct Vivacite {
    bool vivant = false;
    // It answered on the connection it had.
    bool memeConnexion = false;
    // It answered after a reconnection; it had closed the connection itself.
    bool reconnecte = false;
    bool fermeeParEsclave = false;
    // How long it was gone, when it was.
    int64_t absentUs = 0;
    std::string texte;
};

// How one request of the audit goes out.
struct OptionsDemande {
    std::optional<uint8_t> unite = std::nullopt;
    std::optional<uint16_t> transaction = std::nullopt;
    // 0: the run's response timeout.
    uint32_t delaiMs = 0;
    Sonde::Attente attente = Sonde::Attente::Premiere;
    // Its answer is the first frame of this PDU length (or an exception), what comes before it kept.
    std::optional<std::size_t> octetsPdu = std::nullopt;
    // Counted in the framing section's view of every answer.
    bool observe = true;
};

// A write of the limits section that must be refused with exception 03, in the scratch range
// of its table, which must hold `besoin` items.
struct EcritureRefusee {
    enum class Cas { BobinesEnTrop, RegistresEnTrop, NombreOctets, ValeurBobine };
    const char* id;
    const char* attendu;
    uint8_t fonction;
    bool bobines;
    uint32_t besoin;
    Cas cas;
};

// The read codes, in the order the sections go through them.
inline constexpr std::array<uint8_t, 4> kLectures = {0x01, 0x02, 0x03, 0x04};

// Alive as a device should be: on the same connection, or at once on a new one when it closed the
// old (which Modbus/TCP lets a server do on a malformed frame).
inline bool VieSaine(const Vivacite& v)
{
    return v.vivant && (v.memeConnexion || (v.reconnecte && v.fermeeParEsclave && v.absentUs == 0));
}

class Auditeur {
public:
    Auditeur(ReglagesAudit reglages, const Tramage& tramage);
    ~Auditeur();
    Auditeur(const Auditeur&) = delete;
    Auditeur& operator=(const Auditeur&) = delete;

    // Runs the procedure to its first probe.
    void Demarrer();
    // The probe it waits on; null once it is done.
    const Sonde* Prochaine() const;
    // What came for that probe: it goes on to its next probe, or to its end.
    void Recevoir(RecuSonde recu);
    bool Finie() const;
    // Ctrl-C: once the probe in flight is back, the scratch values are written back and the
    // audit ends, its report saying it was cut short. A probe not yet sent is dropped at once.
    void Interrompre(bool sondeEnVol);
    bool Interrompu() const { return interrompu_; }

    const RapportAudit& Rapport() const { return rapport_; }
    RapportAudit& Rapport() { return rapport_; }
    Avancement Progression() const;
    // No frame at all ever came back: the audit could not run.
    bool JamaisRepondu() const { return !unReponse_; }
    // The scratch addresses written whose value could not be written back yet, "0x0100" each.
    std::vector<std::string> NonRetablies() const;

    // The checks this audit records, in the order it runs them: every one, skipped or not, of
    // each section it runs.
    static std::vector<std::pair<std::string, Section>> Prevues(const ReglagesAudit& reglages);

private:
    struct Interruption {};

    // The probe as it goes out, and the wait for what comes back.
    Tache<RecuSonde> sonder(Sonde sonde);
    // A PDU as a request: framed under the next transaction identifier (or the one given).
    Tache<ReponseSonde> demander(std::string pdu, OptionsDemande options = {}, bool reconnecterSiFermee = true);
    Tache<bool> reconnecter();
    Tache<> attendre(uint32_t ms);
    uint16_t transactionSuivante();

    void noter(std::string id, Section section, Verdict verdict, std::string attendu, std::string constate,
        const ReponseSonde* reponse = nullptr);
    void omettre(std::string id, Section section, std::string attendu, std::string raison);
    bool lance(Section section) const { return reglages_.sections.count(section) > 0; }

    Tache<> deroulement();
    Tache<> sectionIdentite();
    Tache<> sectionFonctions();
    Tache<> sectionLimites();
    // Its PDU at the scratch range's first address, every value the one already there.
    std::string pduRefusee(const EcritureRefusee& ecriture, uint16_t premiere);
    Tache<> sectionCarte();
    Tache<> sectionTramage();
    Tache<> sectionSilence();
    Tache<> sectionConcurrence();
    Tache<> sectionTemps();
    Tache<> sectionRobustesse();

    // The identification's walk of one read device id code, its objects gathered.
    struct Marche;
    Tache<Marche> marcherIdentification(uint8_t code);
    void garderIdentite(const Marche& marche);
    void refusIdentite(const std::string& id, const std::string& attendu, const ReponseSonde& r);
    Tache<> categorieIdentite(
        uint8_t code, std::string id, uint8_t niveauRequis, uint8_t dernierObjet, std::string attendu);
    Tache<> serveurEtEcho();
    // The readable ranges of one table over 0000-FFFF.
    Tache<std::vector<Plage>> explorer(uint8_t fonction);
    // Whether [adresse, adresse + quantite) reads whole in one request; alone, remembered.
    Tache<bool> lisible(uint8_t fonction, uint16_t adresse, uint16_t quantite);
    Tache<bool> seule(uint8_t fonction, uint32_t adresse);
    Tache<uint32_t> debutPlage(uint8_t fonction, uint32_t c, uint32_t bas);
    Tache<uint32_t> finPlage(uint8_t fonction, uint32_t debut);
    Tache<Vivacite> verifierVie();
    // A request the device answers normally, for the liveness checks: found when none is known.
    Tache<bool> trouverTemoin();
    // Without the map (--sections), a few addresses known to read in each table, for the sections
    // that read: from 0000, eight or one.
    Tache<> connaitrePlages();
    // A frame the device must not answer: the whole delay waited.
    Tache<RecuSonde> sonderSilence(std::string octets);
    // Reads each a little different, for requests whose answers must tell which is which.
    std::vector<std::string> lecturesDistinctes(std::size_t n) const;
    // The scratch ranges read, so that every value written there can be written back.
    Tache<bool> sauvegarder();
    Tache<bool> sauverPlage(uint8_t fonction, Plage plage);
    Tache<> retablir();
    // The value held before the audit at a scratch address; the address is then due to be written back.
    uint16_t registreSauve(uint16_t adresse);
    bool bobineSauvee(uint16_t adresse);

    // What the framing section judges of every answer: counted as the answers come.
    void observer(const ReponseSonde& r, uint8_t unite, uint16_t transaction);

    // Facts gathered for the later sections.
    bool supportee(uint8_t fonction) const;
    const std::vector<Plage>* plages(uint8_t fonction) const;
    // A readable address of a table, when the map found one.
    std::optional<uint16_t> adresseLisible(uint8_t fonction) const;

    ReglagesAudit reglages_;
    const Tramage& tramage_;
    RapportAudit rapport_;
    std::vector<std::pair<std::string, Section>> prevues_;
    Section sectionCourante_ = Section::Identite;

    Tache<> tache_;
    Reprise reprise_;
    std::optional<Sonde> enAttente_;
    std::optional<RecuSonde> recu_;
    bool interrompu_ = false;
    bool restauration_ = false;
    bool liaisonFermee_ = false;
    bool unReponse_ = false;
    bool identificationServie_ = false;
    uint16_t transaction_ = 0;

    // Function codes found supported (a normal answer or 02/03) and refused with 01.
    std::set<uint8_t> supportees_;
    std::set<uint8_t> refusees_;
    std::map<uint8_t, std::vector<Plage>> carte_;
    // The map's search of one table: what it read alone, its requests, what it found amiss.
    std::map<uint32_t, bool> seules_;
    std::size_t requetesCarte_ = 0;
    bool reponduCarte_ = false;
    bool incomplete_ = false;
    std::string incoherence_;
    // The shortest answer seen per read code, and the request it answered.
    struct Lente {
        int64_t minUs = INT64_MAX;
        std::string pdu;
    };
    std::map<uint8_t, Lente> latences_;
    // A read that answered normally: the liveness checks' request.
    std::optional<std::string> temoin_;

    // The framing section's view of every answer.
    struct Vue {
        uint64_t reponses = 0;
        std::vector<std::string> transactions; // differences found, as said
        std::vector<std::string> protocoles;
        std::vector<std::string> longueurs;
        std::vector<std::string> unites;
        std::optional<ReponseSonde> premiereFautive[4];
    };
    Vue vue_;

    // Scratch values read before the first write, and those written since.
    std::map<uint16_t, uint16_t> registresSauves_;
    std::map<uint16_t, bool> bobinesSauvees_;
    std::set<uint16_t> registresTouches_;
    std::set<uint16_t> bobinesTouchees_;
    bool sauvegardeFaite_ = false;
    bool sauvegardeBonne_ = false;
};

} // namespace vantrel::cli::audit
