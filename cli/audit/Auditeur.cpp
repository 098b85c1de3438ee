#include "cli/audit/Auditeur.h"

#include "cli/audit/Juges.h"
#include "cli/audit/RequetesAudit.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli::audit {

namespace {

const char* const kIdsIdentite[] = {"identity.device-id.basic", "identity.device-id.regular",
    "identity.device-id.extended", "identity.device-id.individual", "identity.device-id.bad-object",
    "identity.server-id", "identity.diagnostic-echo"};
const char* const kIdsTramage[]
    = {"tcp.transaction-id", "tcp.protocol-id", "tcp.length", "tcp.unit-id", "pdu.byte-count", "pdu.write-echo"};
const char* const kIdsSilence[] = {"serial.broadcast", "serial.foreign-unit", "serial.bad-crc", "serial.truncated"};
const char* const kIdsRobustesse[] = {"robust.tcp.length-zero", "robust.tcp.length-short", "robust.tcp.length-long",
    "robust.tcp.protocol-id", "robust.tcp.two-in-one", "robust.tcp.split", "robust.tcp.garbage",
    "robust.pdu.truncated", "robust.serial.gap"};

} // namespace

// The first addresses a section that reads tries without the map: eight, else one.
constexpr std::array<uint16_t, 2> kEssaisPlage = {8, 1};

std::string NumeroFonction(uint8_t fonction)
{
    return (fonction < 10 ? "0" : "") + std::to_string(fonction);
}

std::vector<std::pair<std::string, Section>> Auditeur::Prevues(const ReglagesAudit& r)
{
    std::vector<std::pair<std::string, Section>> p;
    const auto lance = [&](Section s) { return r.sections.count(s) > 0; };
    const auto ajouter = [&](std::string id, Section s) { p.emplace_back(std::move(id), s); };
    if (lance(Section::Identite)) {
        for (const char* id : kIdsIdentite)
            ajouter(id, Section::Identite);
    }
    if (lance(Section::Fonctions)) {
        for (const uint8_t f : kFonctionsAuditees)
            ajouter("function." + NumeroFonction(f), Section::Fonctions);
        ajouter("function.unassigned", Section::Fonctions);
    }
    if (lance(Section::Carte)) {
        for (const char* n : {"01", "02", "03", "04"}) {
            ajouter(std::string("map.") + n, Section::Carte);
            ajouter(std::string("map.") + n + ".straddle", Section::Carte);
            ajouter(std::string("map.") + n + ".end", Section::Carte);
        }
    }
    if (lance(Section::Limites)) {
        for (const char* n : {"01", "02", "03", "04", "23"}) {
            for (const char* k : {".zero", ".max", ".over"})
                ajouter(std::string("limits.") + n + k, Section::Limites);
        }
        for (const char* id : {"limits.15.over", "limits.16.over", "limits.16.byte-count", "limits.05.value"})
            ajouter(id, Section::Limites);
    }
    if (lance(Section::Tramage)) {
        for (const char* id : kIdsTramage)
            ajouter(id, Section::Tramage);
    }
    if (lance(Section::Silence)) {
        for (const char* id : kIdsSilence)
            ajouter(id, Section::Silence);
    }
    if (lance(Section::Concurrence)) {
        for (const int n : {2, 3, 8, 16})
            ajouter("concurrency.in-flight." + std::to_string(n), Section::Concurrence);
        for (const int n : {2, 4, 8})
            ajouter("concurrency.connections." + std::to_string(n), Section::Concurrence);
        ajouter("concurrency.late-answer", Section::Concurrence);
    }
    if (lance(Section::Temps)) {
        for (const char* n : {"01", "02", "03", "04"})
            ajouter(std::string("timing.") + n, Section::Temps);
        ajouter("timing.turnaround", Section::Temps);
        ajouter("timing.serial.gaps", Section::Temps);
    }
    if (lance(Section::Robustesse)) {
        for (const char* id : kIdsRobustesse)
            ajouter(id, Section::Robustesse);
    }
    return p;
}

Auditeur::Auditeur(ReglagesAudit reglages, const Tramage& tramage)
    : reglages_(std::move(reglages))
    , tramage_(tramage)
    , tache_(deroulement())
{
    rapport_.lancement = reglages_.lancement;
    prevues_ = Prevues(reglages_);
}

Auditeur::~Auditeur() = default;

void Auditeur::Demarrer()
{
    tache_.Demarrer();
    tache_.Verifier();
}

const Sonde* Auditeur::Prochaine() const
{
    return enAttente_ && !tache_.Finie() ? &*enAttente_ : nullptr;
}

void Auditeur::Recevoir(RecuSonde recu)
{
    if (!reprise_.Attend())
        return;
    enAttente_.reset();
    recu_ = std::move(recu);
    reprise_.Reprendre();
    tache_.Verifier();
}

bool Auditeur::Finie() const
{
    return tache_.Finie();
}

void Auditeur::Interrompre(bool sondeEnVol)
{
    if (interrompu_)
        return;
    interrompu_ = true;
    rapport_.lancement.interrompu = true;
    if (!sondeEnVol && enAttente_ && !restauration_) {
        RecuSonde rien;
        rien.interrompue = true;
        Recevoir(std::move(rien));
    }
}

Avancement Auditeur::Progression() const
{
    return {sectionCourante_, rapport_.verifications.size(), std::max(prevues_.size(), rapport_.verifications.size())};
}

std::vector<std::string> Auditeur::NonRetablies() const
{
    std::vector<std::string> adresses;
    for (const uint16_t a : registresTouches_)
        adresses.push_back("registre " + TexteAdresse(a));
    for (const uint16_t a : bobinesTouchees_)
        adresses.push_back("bobine " + TexteAdresse(a));
    return adresses;
}

uint16_t Auditeur::transactionSuivante()
{
    // 0000 and FFFF only where a check asks for them.
    ++transaction_;
    if (transaction_ == 0 || transaction_ == 0xFFFF)
        transaction_ = 1;
    return transaction_;
}

Tache<RecuSonde> Auditeur::sonder(Sonde sonde)
{
    if (interrompu_ && !restauration_)
        throw Interruption{};
    enAttente_ = std::move(sonde);
    co_await Suspension{reprise_};
    RecuSonde r = std::move(*recu_);
    recu_.reset();
    if (!r.trames.empty() || !r.avant.empty())
        unReponse_ = true;
    for (const RecuConnexion& c : r.annexes)
        unReponse_ = unReponse_ || !c.trames.empty();
    if (r.perdue)
        liaisonFermee_ = true;
    if ((r.interrompue || interrompu_) && !restauration_)
        throw Interruption{};
    co_return r;
}

Tache<ReponseSonde> Auditeur::demander(std::string pdu, OptionsDemande o, bool reconnecterSiFermee)
{
    if (liaisonFermee_ && reconnecterSiFermee)
        co_await reconnecter();
    const uint8_t unite = o.unite.value_or(rapport_.lancement.unite);
    const uint16_t transaction = o.transaction.value_or(transactionSuivante());
    Sonde s;
    s.morceaux = {{Trame(tramage_, unite, transaction, pdu), 0}};
    s.attente = o.attente;
    s.delaiMs = o.delaiMs;
    if (o.octetsPdu) {
        s.attente = Sonde::Attente::Forme;
        s.fonction = static_cast<uint8_t>(pdu[0]);
        s.octetsPdu = *o.octetsPdu;
    }
    std::string requete = s.morceaux[0].octets;
    RecuSonde recu = co_await sonder(std::move(s));
    const uint8_t fonction = static_cast<uint8_t>(pdu[0]);
    ReponseSonde r = LireReponse(tramage_, fonction, std::move(requete), std::move(recu), o.octetsPdu);
    if (o.observe && r.Repondu())
        observer(r, unite, transaction);
    if (r.Normale() && fonction >= 0x01 && fonction <= 0x04) {
        Lente& l = latences_[fonction];
        if (r.latenceUs < l.minUs) {
            l.minUs = r.latenceUs;
            l.pdu = pdu;
        }
        if (!temoin_ && r.pdu.size() == 2 + OctetsDonnees(fonction, Mot(pdu, 3)))
            temoin_ = pdu;
    }
    co_return r;
}

Tache<bool> Auditeur::reconnecter()
{
    Sonde s;
    s.genre = Sonde::Genre::Reconnexion;
    const RecuSonde r = co_await sonder(std::move(s));
    liaisonFermee_ = !r.reconnectee;
    co_return r.reconnectee;
}

Tache<> Auditeur::attendre(uint32_t ms)
{
    Sonde s;
    s.genre = Sonde::Genre::Pause;
    s.delaiMs = ms;
    co_await sonder(std::move(s));
}

void Auditeur::noter(
    std::string id, Section section, Verdict verdict, std::string attendu, std::string constate, const ReponseSonde* r)
{
    sectionCourante_ = section;
    Verification v;
    v.id = std::move(id);
    v.section = section;
    v.verdict = verdict;
    v.attendu = std::move(attendu);
    v.constate = std::move(constate);
    if (r) {
        v.requete = r->requete;
        v.reponse = r->trame;
        if (r->Repondu())
            v.latenceUs = r->latenceUs;
    }
    rapport_.verifications.push_back(std::move(v));
}

void Auditeur::omettre(std::string id, Section section, std::string attendu, std::string raison)
{
    noter(std::move(id), section, Verdict::Omis, std::move(attendu), std::move(raison));
}

void Auditeur::observer(const ReponseSonde& r, uint8_t unite, uint16_t transaction)
{
    ++vue_.reponses;
    const Entete& e = r.entete;
    const auto faute = [&](std::vector<std::string>& liste, int i, std::string texte) {
        if (liste.size() < 3)
            liste.push_back(std::move(texte));
        else if (liste.size() == 3)
            liste.push_back("…");
        if (!vue_.premiereFautive[i])
            vue_.premiereFautive[i] = r;
    };
    if (e.transaction && *e.transaction != transaction)
        faute(vue_.transactions, 0,
            EntierEnHexa(*e.transaction, 4) + " pour " + EntierEnHexa(transaction, 4));
    if (e.protocole && *e.protocole != 0)
        faute(vue_.protocoles, 1, EntierEnHexa(*e.protocole, 4));
    if (!e.longueurJuste && e.longueur)
        faute(vue_.longueurs, 2,
            std::to_string(*e.longueur) + " pour " + std::to_string(r.trame.size() >= 6 ? r.trame.size() - 6 : 0)
                + " octets");
    if (e.unite >= 0 && e.unite != unite)
        faute(vue_.unites, 3, EntierEnHexa(static_cast<unsigned>(e.unite), 2) + " pour " + EntierEnHexa(unite, 2));
}

bool Auditeur::supportee(uint8_t fonction) const
{
    return supportees_.count(fonction) > 0;
}

const std::vector<Plage>* Auditeur::plages(uint8_t fonction) const
{
    const auto p = carte_.find(fonction);
    return p == carte_.end() ? nullptr : &p->second;
}

std::optional<uint16_t> Auditeur::adresseLisible(uint8_t fonction) const
{
    const std::vector<Plage>* p = plages(fonction);
    if (!p || p->empty())
        return std::nullopt;
    return p->front().premier;
}

Tache<bool> Auditeur::trouverTemoin()
{
    if (temoin_)
        co_return true;
    // A read of each table's first address, then what every device that serves them answers.
    std::vector<std::string> essais;
    for (const uint8_t f : kLectures) {
        if (const auto a = adresseLisible(f))
            essais.push_back(PduLecture(f, *a, 1));
    }
    for (const uint8_t f : kLectures)
        essais.push_back(PduLecture(f, 0x0000, 1));
    essais.push_back(PduIdentification(0x01, 0x00));
    essais.push_back(PduDiagnostic(0x0000, std::string("\x12\x34", 2)));
    for (const std::string& pdu : essais) {
        const ReponseSonde r = co_await demander(pdu);
        if (r.Normale()) {
            temoin_ = pdu;
            co_return true;
        }
    }
    co_return false;
}

Tache<> Auditeur::connaitrePlages()
{
    for (const uint8_t f : kLectures) {
        if (carte_.count(f) > 0 || refusees_.count(f) > 0)
            continue;
        std::vector<Plage>& p = carte_[f];
        for (const uint16_t q : kEssaisPlage) {
            const ReponseSonde r = co_await demander(PduLecture(f, 0x0000, q));
            if (LectureEntiere(f, q, r)) {
                p.push_back({0x0000, static_cast<uint16_t>(q - 1)});
                break;
            }
        }
    }
}

Tache<Vivacite> Auditeur::verifierVie()
{
    Vivacite v;
    if (!temoin_) {
        v.texte = "aucune lecture connue pour vérifier que l'esclave répond encore";
        co_return v;
    }
    ReponseSonde r = co_await demander(*temoin_, {.observe = false}, false);
    if (r.Normale()) {
        v.vivant = v.memeConnexion = true;
        v.texte = "répond encore à une lecture connue";
        co_return v;
    }
    const bool fermee = liaisonFermee_ || r.genre == ReponseSonde::Genre::Perdue;
    v.fermeeParEsclave = fermee;
    const auto debut = std::chrono::steady_clock::now();
    const auto absent = [&] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - debut).count();
    };
    if (co_await reconnecter()) {
        r = co_await demander(*temoin_, {.observe = false}, false);
        if (r.Normale()) {
            v.vivant = v.reconnecte = true;
            v.texte = fermee ? "a fermé la connexion ; répond après une reconnexion"
                             : "ne répondait plus sur sa connexion ; répond après une reconnexion";
            co_return v;
        }
    }
    // Gone: waited for, up to --recover.
    const auto limite = debut + std::chrono::seconds(reglages_.recouvrementS);
    while (std::chrono::steady_clock::now() < limite) {
        const auto reste = std::chrono::ceil<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
        co_await attendre(static_cast<uint32_t>(std::clamp<int64_t>(reste.count(), 1, 1000)));
        if (liaisonFermee_ || !reglages_.mbap) {
            if (!co_await reconnecter())
                continue;
        }
        r = co_await demander(*temoin_, {.observe = false}, false);
        if (r.Normale()) {
            v.vivant = v.reconnecte = true;
            v.absentUs = absent();
            v.texte = "n'a plus répondu pendant " + TexteDuree(v.absentUs);
            co_return v;
        }
    }
    v.absentUs = absent();
    v.texte = "ne répond plus depuis " + TexteDuree(v.absentUs) + " (--recover " + std::to_string(reglages_.recouvrementS)
        + ")";
    co_return v;
}

Tache<bool> Auditeur::sauvegarder()
{
    if (sauvegardeFaite_)
        co_return sauvegardeBonne_;
    sauvegardeFaite_ = true;
    sauvegardeBonne_ = true;
    if (reglages_.registresTravail) {
        const Plage p = *reglages_.registresTravail;
        const bool lue = co_await sauverPlage(0x03, p);
        sauvegardeBonne_ = sauvegardeBonne_ && lue;
    }
    if (reglages_.bobinesTravail) {
        const Plage p = *reglages_.bobinesTravail;
        const bool lue = co_await sauverPlage(0x01, p);
        sauvegardeBonne_ = sauvegardeBonne_ && lue;
    }
    co_return sauvegardeBonne_;
}

Tache<bool> Auditeur::sauverPlage(uint8_t fonction, Plage p)
{
    const uint16_t pas = fonction == 0x03 ? kRegistresLusMax : kBitsLusMax;
    for (uint32_t a = p.premier; a <= p.dernier; a += pas) {
        const auto n = static_cast<uint16_t>(std::min<uint32_t>(pas, p.dernier - a + 1));
        const ReponseSonde r = co_await demander(PduLecture(fonction, static_cast<uint16_t>(a), n));
        if (!r.Normale() || r.pdu.size() < 2 + OctetsDonnees(fonction, n))
            co_return false;
        for (uint16_t i = 0; i < n; ++i) {
            const auto adresse = static_cast<uint16_t>(a + i);
            if (fonction == 0x03)
                registresSauves_[adresse] = Mot(r.pdu, 2 + 2 * i);
            else
                bobinesSauvees_[adresse] = (static_cast<uint8_t>(r.pdu[2 + i / 8]) >> (i % 8)) & 1;
        }
    }
    co_return true;
}

uint16_t Auditeur::registreSauve(uint16_t adresse)
{
    registresTouches_.insert(adresse);
    return registresSauves_[adresse];
}

bool Auditeur::bobineSauvee(uint16_t adresse)
{
    bobinesTouchees_.insert(adresse);
    return bobinesSauvees_[adresse];
}

Tache<> Auditeur::retablir()
{
    // Each address written, back to its value, with a single write where the device has one.
    const std::set<uint16_t> registres = registresTouches_;
    for (const uint16_t a : registres) {
        const uint16_t v = registresSauves_[a];
        const std::string pdu = supportee(0x06) || !supportee(0x10) ? PduEcritureRegistre(a, v)
                                                                     : PduEcritureRegistres(a, {v});
        const ReponseSonde r = co_await demander(pdu, {.observe = false});
        if (r.Normale())
            registresTouches_.erase(a);
    }
    const std::set<uint16_t> bobines = bobinesTouchees_;
    for (const uint16_t a : bobines) {
        const bool v = bobinesSauvees_[a];
        const std::string pdu = supportee(0x05) || !supportee(0x0F) ? PduEcritureBobine(a, v ? 0xFF00 : 0x0000)
                                                                     : PduEcritureBobines(a, {v});
        const ReponseSonde r = co_await demander(pdu, {.observe = false});
        if (r.Normale())
            bobinesTouchees_.erase(a);
    }
}

Tache<> Auditeur::deroulement()
{
    bool coupe = false;
    try {
        if (lance(Section::Identite))
            co_await sectionIdentite();
        if (lance(Section::Fonctions))
            co_await sectionFonctions();
        // A device that answered none of these is not there: the rest would only wait for it.
        const bool absent = !unReponse_ && !rapport_.verifications.empty();
        // The map before the limits: a maximal read needs a range that holds it.
        if (!absent && lance(Section::Carte))
            co_await sectionCarte();
        if (!absent && lance(Section::Limites))
            co_await sectionLimites();
        if (!absent && lance(Section::Tramage))
            co_await sectionTramage();
        if (!absent && lance(Section::Silence))
            co_await sectionSilence();
        if (!absent && lance(Section::Concurrence))
            co_await sectionConcurrence();
        if (!absent && lance(Section::Temps))
            co_await sectionTemps();
        // Last: a device they hang spoils nothing else.
        if (!absent && lance(Section::Robustesse))
            co_await sectionRobustesse();
    } catch (const Interruption&) {
        coupe = true;
    }
    if (coupe)
        rapport_.lancement.interrompu = true;
    restauration_ = true;
    co_await retablir();
}

} // namespace vantrel::cli::audit
