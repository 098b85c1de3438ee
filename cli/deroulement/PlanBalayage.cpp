#include "cli/deroulement/PlanBalayage.h"

#include "cli/protocole/Adresses.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli {

PlanBalayage::PlanBalayage(std::unique_ptr<Plan> tours)
    : tours_(std::move(tours))
{}

std::optional<Resultat> PlanBalayage::Voir(const Demande& demande, Resultat r)
{
    const bool echo = r.issue == Issue::EchoLocalAbsent || r.issue == Issue::EchoLocalDifferent;
    if (!r.Repondu() && !echo)
        return std::nullopt;
    if (r.Repondu())
        trouves_.set(static_cast<std::size_t>(StrToIntDef("0x" + demande.unite, 0) & 0xFF));
    return tours_->Voir(demande, std::move(r));
}

std::string PlanBalayage::LigneFin() const
{
    return LigneEsclavesTrouves(EsclavesTrouves());
}

} // namespace vantrel::cli
