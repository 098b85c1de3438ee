#pragma once
// Which request of the command line each outcome the core announces belongs to: the request
// in the place of its entry, with the transaction number it went out under, the unit it went
// to and the instant it left; the latency of its answer; when its exchange ends, its response
// timer stopped and its place freed for the pacing; its result, with its values typed as the
// command line asks, handed to the output. Each outcome is traced under "vantrel.cli" (debug,
// off unless QT_LOGGING_RULES turns it on).
#include "cli/deroulement/Cadence.h"
#include "cli/sorties/Latences.h"
#include "cli/options/Options.h"
#include "cli/sorties/Sortie.h"
#include "cli/deroulement/Tramage.h"
#include "link/RequestSender.h"
#include "modbus/session/VueModbus.h"

#include <array>
#include <bitset>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

class Attribution final : public VueCli {
public:
    // `etat`: an incomplete typed value counts as an error there.
    Attribution(const OptionsCli& options, Etat& etat, Cadence& cadence, const ResponseTimers& timers, Sortie& sortie);

    // The requests a send step has just handed to the link, by place (Cadence::Remplir), to `unite`.
    void Envoyees(const std::array<int, 3>& places, const Etat& etat, const std::string& unite);
    // A read is about to be decoded: the instant the answers it holds came.
    void Lecture();
    const Latences& LatencesDesReponses() const { return latences_; }
    // A scan: the units that gave an answer, whatever it was.
    int EsclavesTrouves() const { return static_cast<int>(trouves_.count()); }

    // Each outcome as it is attributed, for the trace of the wire (may be empty).
    std::function<void(const IssueEchange&, const Resultat&)> SurIssue;

    // The announcement carries the lines written for its exchange; the memos and the counters
    // edit have nothing to show (the counters line is written once, at the end).
    void AfficherRegistres(Page, const std::vector<std::string>&) override {}
    void AjouterErreur(Page, const std::string&) override {}
    void AfficherCompteurs(Page, const std::string&) override {}
    void AnnoncerIssue(const IssueEchange& issue) override;
    void Detail(const DetailReponse& detail) override { detail_ = detail; }
    void Relance(int k, const std::string& numero) override;

private:
    using Horloge = std::chrono::steady_clock;

    // The request in flight in place k.
    struct Place {
        std::string numero;
        Horloge::time_point envoi;
        std::string unite;
    };
    // The time a result is written with, when the output format wants one: the read that
    // brought an answer, or now for a timeout.
    std::chrono::system_clock::time_point heure(bool reponse) const;
    // The trace line of an outcome, with the request of the command line it ended, if any.
    std::string trace(const IssueEchange& issue, int requete, std::optional<uint64_t> latenceUs) const;
    // The result lines and values of an outcome.
    void contenu(const IssueEchange& issue, int requete, Resultat& resultat);

    // What the output says of each request of the command line: "0x03", "0x0010", 3; for a read
    // of registers, the address of its first one.
    struct Description {
        std::string fonction;
        std::string adresse;
        int code = 0;
        bool registres = false;
        uint32_t premierRegistre = 0;
    };

    const std::vector<RequeteCli>& requetes_;
    const OptionsCli& options_;
    Etat& etat_;
    Cadence& cadence_;
    ResponseTimers timers_;
    Sortie& sortie_;
    std::vector<Description> descriptions_;
    std::array<Place, 3> places_;
    Latences latences_;
    Horloge::time_point instantLecture_;
    std::chrono::system_clock::time_point heureLecture_;
    std::optional<DetailReponse> detail_;
    std::bitset<256> trouves_;
};

} // namespace vantrel::cli
