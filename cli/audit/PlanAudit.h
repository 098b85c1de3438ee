#pragma once
// The audit on the engine: a plan whose requests are the Auditeur's probes, one at a time, paced
// by --pause (the session keeps an RTU line's 3.5 characters of silence besides), and which lives
// through the loss of the link; and the state it shares with the audit's format: the report, the
// run's start, the exchanges measured for the 9600-baud estimate. Its progress goes to standard
// error when that is a terminal.
#include "cli/audit/Auditeur.h"
#include "cli/deroulement/Plan.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::cli::audit {

// What the plan and the format share.
class CoursAudit {
public:
    CoursAudit(ReglagesAudit reglages, const Tramage& tramage);

    Auditeur& Audit() { return auditeur_; }
    const Auditeur& Audit() const { return auditeur_; }
    const ReglagesAudit& Reglages() const { return reglages_; }
    // The report as it stands now: the run's duration up to now, the exchanges measured.
    RapportAudit Rapport() const;
    int64_t DureeUs() const;

    void Debut();
    bool Demarre() const { return demarre_; }
    // A probe goes out: the pause kept since the last one ended goes to that one.
    void Envoi();
    // Its answer: measured for the estimate.
    void Recu(const Sonde& sonde, const RecuSonde& recu);
    // Why the procedure stopped short, if it did (an error of ours).
    std::string erreur;

private:
    ReglagesAudit reglages_;
    Auditeur auditeur_;
    bool demarre_ = false;
    std::chrono::system_clock::time_point debut_{};
    std::chrono::steady_clock::time_point debutMonotone_{};
    std::chrono::steady_clock::time_point finPrecedente_{};
    std::vector<EchangeMesure> echanges_;
};

class PlanAudit final : public Plan {
public:
    // `progression`: where the progress line goes (a terminal), or null.
    PlanAudit(std::shared_ptr<CoursAudit> cours, std::FILE* progression);

    std::optional<Demande> Suivante() override;
    std::optional<Resultat> Voir(const Demande& demande, Resultat resultat) override;
    void Liberee(const Demande& demande) override;
    bool Termine() const override;
    void Interrompre() override;
    std::optional<int> Statut() const override;
    bool Sondes() const override { return true; }
    bool SurvitPerte() const override { return true; }
    std::string LigneInterruption() const override;
    std::optional<std::chrono::steady_clock::time_point> Reveil() const override;

private:
    void progression(bool finale);

    std::shared_ptr<CoursAudit> cours_;
    std::FILE* progression_;
    std::optional<Sonde> enVol_;
    std::string unite_;
    std::chrono::steady_clock::time_point prochain_{};
    std::chrono::steady_clock::time_point dessin_{};
    bool ligneDessinee_ = false;
};

} // namespace vantrel::cli::audit
