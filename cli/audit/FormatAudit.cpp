/*
 * Holds the shared audit state until the end of the run, then takes one report from it and derives
 * every output from that. Problems go to the error stream and do not stop the report from being
 * returned. The page file is written here and closed by the destructor.
 */
#include "cli/audit/FormatAudit.h"

#include "cli/audit/JsonAudit.h"
#include "cli/audit/PageAudit.h"
#include "cli/audit/ResumeAudit.h"

#include <cerrno>
#include <cstring>

namespace vantrel::cli::audit {

FormatAudit::FormatAudit(std::shared_ptr<CoursAudit> cours, bool json, std::FILE* html, std::string nomHtml,
    std::optional<RapportAudit> ancien, std::FILE* erreurs)
    : cours_(std::move(cours))
    , json_(json)
    , html_(html)
    , nomHtml_(std::move(nomHtml))
    , ancien_(std::move(ancien))
    , erreurs_(erreurs)
{}

FormatAudit::~FormatAudit()
{
    if (html_)
        std::fclose(html_);
}

std::string FormatAudit::Fin() const
{
    const RapportAudit rapport = cours_->Rapport();
    std::optional<Comparaison> comparaison;
    if (ancien_)
        comparaison = Comparer(*ancien_, rapport);
    // A null pointer tells the page and the summary that no earlier audit was given.
    const Comparaison* c = comparaison ? &*comparaison : nullptr;
    if (!cours_->erreur.empty())
        std::fprintf(erreurs_, "vantrel-cli: audit arrêté : %s\n", cours_->erreur.c_str());
    if (cours_->Audit().JamaisRepondu() && !cours_->Audit().Interrompu())
        std::fprintf(erreurs_, "vantrel-cli: audit impossible : l'esclave n'a répondu à aucune requête\n");
    if (const auto restes = cours_->Audit().NonRetablies(); !restes.empty()) {
        std::string liste;
        for (const std::string& r : restes)
            liste += (liste.empty() ? "" : ", ") + r;
        std::fprintf(erreurs_, "vantrel-cli: audit : valeur d'avant l'audit non rétablie : %s\n", liste.c_str());
    }
    if (html_) {
        const std::string page = PageAudit(rapport, c);
        // Flushing here brings buffered write errors out while they can still be reported; the
        // result of fclose is not looked at.
        if (std::fwrite(page.data(), 1, page.size(), html_) != page.size() || std::fflush(html_) != 0)
            std::fprintf(erreurs_, "vantrel-cli: impossible d'écrire %s : %s\n", nomHtml_.c_str(), std::strerror(errno));
    }
    // The comparison goes to the summary alone; JsonAudit takes just the report.
    return json_ ? JsonAudit(rapport) : ResumeAudit(rapport, c);
}

} // namespace vantrel::cli::audit
