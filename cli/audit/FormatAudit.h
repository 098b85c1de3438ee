#pragma once
// The audit's format: nothing per probe, the report at the end, on standard output (the terminal
// summary, or the JSON document with --json) and in the --html file, each with what changed since
// the earlier audit of --compare. No counters line: the report says it all.
#include "cli/audit/ComparaisonAudit.h"
#include "cli/audit/PlanAudit.h"
#include "cli/sorties/Sortie.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::cli::audit {

class FormatAudit final : public Format {
public:
    // `html`: the page's file, opened before the link was; `erreurs`: where a failure to write it
    // is said.
    FormatAudit(std::shared_ptr<CoursAudit> cours, bool json, std::FILE* html, std::string nomHtml,
        std::optional<RapportAudit> ancien, std::FILE* erreurs);
    ~FormatAudit() override;

    void Ecrire(std::string&, const Resultat&, std::chrono::system_clock::time_point) const override {}
    std::string Fin() const override;
    bool Compteurs() const override { return false; }
    bool Valeurs() const override { return json_; }

private:
    std::shared_ptr<CoursAudit> cours_;
    bool json_;
    std::FILE* html_;
    std::string nomHtml_;
    std::optional<RapportAudit> ancien_;
    std::FILE* erreurs_;
};

} // namespace vantrel::cli::audit
