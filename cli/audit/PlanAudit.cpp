#include "cli/audit/PlanAudit.h"

#include "cli/audit/ResumeAudit.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli::audit {

namespace {

using Horloge = std::chrono::steady_clock;

int64_t microsecondes(Horloge::duration d)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(d).count();
}

// The progress line is drawn again at most this often.
constexpr auto kDessin = std::chrono::milliseconds(200);

} // namespace

CoursAudit::CoursAudit(ReglagesAudit reglages, const Tramage& tramage)
    : reglages_(reglages)
    , auditeur_(std::move(reglages), tramage)
{}

void CoursAudit::Debut()
{
    demarre_ = true;
    debut_ = std::chrono::system_clock::now();
    debutMonotone_ = Horloge::now();
    finPrecedente_ = debutMonotone_;
    auditeur_.Rapport().lancement.debut = debut_;
    auditeur_.Demarrer();
}

void CoursAudit::Envoi()
{
    if (!echanges_.empty())
        echanges_.back().pauseUs += std::max<int64_t>(0, microsecondes(Horloge::now() - finPrecedente_));
}

void CoursAudit::Recu(const Sonde& sonde, const RecuSonde& recu)
{
    finPrecedente_ = Horloge::now();
    if (sonde.genre == Sonde::Genre::Pause) {
        if (!echanges_.empty())
            echanges_.back().pauseUs += recu.attenteUs;
        return;
    }
    if (sonde.genre == Sonde::Genre::Reconnexion || recu.envoye.empty())
        return;
    // The PDUs' bytes, whatever framing carried them.
    const std::size_t autour = reglages_.mbap ? 7 : 3;
    const auto pdu = [&](std::size_t octets, std::size_t trames) {
        return static_cast<uint32_t>(octets > autour * trames ? octets - autour * trames : 0);
    };
    EchangeMesure e;
    const std::size_t requetes = std::max<std::size_t>(1, sonde.attente == Sonde::Attente::Nombre ? sonde.trames : 1);
    // Modbus ASCII: ':', two digits a byte of the address, the PDU and the LRC, CR LF.
    e.octetsRequete = reglages_.ascii ? static_cast<uint32_t>(recu.envoye.size() > 7 * requetes ? (recu.envoye.size() - 7 * requetes) / 2 : 0)
                                      : pdu(recu.envoye.size(), requetes);
    int64_t ligne = 0;
    if (!recu.trames.empty()) {
        std::size_t octets = 0;
        for (const TrameRecue& t : recu.trames)
            octets += t.octets.size();
        e.octetsReponse = pdu(octets, recu.trames.size());
        if (reglages_.ligneSerie)
            ligne = static_cast<int64_t>(static_cast<double>(recu.envoye.size() + octets) * reglages_.caractereUs);
        e.attenteUs = std::max<int64_t>(0, recu.trames.back().dernierUs - ligne);
    } else {
        e.attenteUs = recu.attenteUs;
    }
    echanges_.push_back(e);
}

int64_t CoursAudit::DureeUs() const
{
    return demarre_ ? microsecondes(Horloge::now() - debutMonotone_) : 0;
}

RapportAudit CoursAudit::Rapport() const
{
    RapportAudit r = auditeur_.Rapport();
    r.lancement.dureeUs = DureeUs();
    r.echanges = echanges_;
    return r;
}

PlanAudit::PlanAudit(std::shared_ptr<CoursAudit> cours, std::FILE* progression)
    : cours_(std::move(cours))
    , progression_(progression)
    , unite_(EntierEnHexa(cours_->Reglages().lancement.unite, 2))
{}

std::optional<Demande> PlanAudit::Suivante()
{
    if (!cours_->Demarre()) {
        try {
            cours_->Debut();
        } catch (const std::exception& e) {
            cours_->erreur = e.what();
        }
    }
    if (enVol_ || !cours_->erreur.empty())
        return std::nullopt;
    const Sonde* s = cours_->Audit().Prochaine();
    if (!s || Horloge::now() < prochain_)
        return std::nullopt;
    enVol_ = *s;
    cours_->Envoi();
    progression(false);
    Demande d;
    d.unite = unite_;
    d.sonde = &*enVol_;
    return d;
}

std::optional<Resultat> PlanAudit::Voir(const Demande&, Resultat resultat)
{
    if (!enVol_ || !resultat.recuSonde)
        return std::nullopt;
    const Sonde sonde = std::move(*enVol_);
    RecuSonde recu = std::move(*resultat.recuSonde);
    cours_->Recu(sonde, recu);
    // Every request is followed by the pause; a wait or a reconnection is none.
    if (sonde.genre == Sonde::Genre::Octets || sonde.genre == Sonde::Genre::Connexions)
        prochain_ = Horloge::now() + std::chrono::milliseconds(cours_->Reglages().pauseMs);
    enVol_.reset();
    try {
        cours_->Audit().Recevoir(std::move(recu));
    } catch (const std::exception& e) {
        cours_->erreur = e.what();
    }
    progression(cours_->Audit().Finie());
    return std::nullopt;
}

void PlanAudit::Liberee(const Demande&) {}

bool PlanAudit::Termine() const
{
    return cours_->Demarre() && !enVol_ && (cours_->Audit().Finie() || !cours_->erreur.empty());
}

void PlanAudit::Interrompre()
{
    try {
        cours_->Audit().Interrompre(enVol_.has_value());
    } catch (const std::exception& e) {
        cours_->erreur = e.what();
    }
    // What is written back goes at once.
    prochain_ = {};
}

std::string PlanAudit::LigneInterruption() const
{
    return "interrompu : la requête en cours est attendue, les valeurs de travail remises, puis le rapport écrit ; "
           "un second Ctrl-C arrête tout";
}

std::optional<int> PlanAudit::Statut() const
{
    if (!cours_->erreur.empty())
        return 2;
    const Auditeur& a = cours_->Audit();
    if (a.JamaisRepondu() && !a.Interrompu())
        return 2;
    return AuditEchoue(a.Rapport()) ? 1 : 0;
}

std::optional<Horloge::time_point> PlanAudit::Reveil() const
{
    if (enVol_ || !cours_->Audit().Prochaine())
        return std::nullopt;
    return prochain_;
}

void PlanAudit::progression(bool finale)
{
    if (!progression_)
        return;
    const auto maintenant = Horloge::now();
    if (finale) {
        if (ligneDessinee_)
            std::fprintf(progression_, "\r%80s\r", "");
        std::fflush(progression_);
        ligneDessinee_ = false;
        return;
    }
    if (ligneDessinee_ && maintenant - dessin_ < kDessin)
        return;
    dessin_ = maintenant;
    const Avancement a = cours_->Audit().Progression();
    const int64_t duree = cours_->DureeUs();
    std::string ligne = "audit : " + std::string(LibelleSection(a.section)) + ", " + std::to_string(a.faites) + "/"
        + std::to_string(a.prevues) + " vérifications, " + TexteDuree(duree);
    if (a.faites > 0 && a.prevues > a.faites) {
        const int64_t reste = duree / static_cast<int64_t>(a.faites)
            * static_cast<int64_t>(a.prevues - a.faites);
        ligne += ", reste environ " + TexteDuree(reste);
    }
    const std::size_t colonnes = Colonnes(ligne);
    if (colonnes < 79)
        ligne.append(79 - colonnes, ' ');
    std::fprintf(progression_, "\r%s", ligne.c_str());
    std::fflush(progression_);
    ligneDessinee_ = true;
}

} // namespace vantrel::cli::audit
