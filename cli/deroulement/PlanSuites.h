#pragma once
// Read Device Identification's follow-ups, over any plan: an answer that says more follows is
// kept from the output and its next request goes out at once, in the next free place, asking
// from the object the device named; the parts of one identification are written once, at its
// end, with every object and the latency from its first request. A timeout during a follow-up
// shows the objects gathered before it. The plan below sees one request from start to end.
#include "cli/deroulement/PlanDessus.h"
#include "cli/protocole/Identification.h"

#include <list>
#include <memory>

namespace vantrel::cli {

class PlanSuites final : public PlanDessus {
public:
    explicit PlanSuites(std::unique_ptr<Plan> dessous);

    std::optional<Demande> Suivante() override;
    std::optional<Resultat> Voir(const Demande& demande, Resultat resultat) override;
    void Liberee(const Demande& demande) override;
    bool Termine() const override;

private:
    // One identification over its requests.
    struct Chaine {
        Demande origine;
        // The request now in flight or about to go: the origin's, asking from a later object.
        RequeteCli requete;
        SuiteIdentification suite;
        std::chrono::steady_clock::time_point envoi{};
        bool suivanteEnAttente = false;
        bool finie = false;
    };
    Chaine* chaineDe(const Demande& demande);

    std::list<Chaine> chaines_;
};

} // namespace vantrel::cli
