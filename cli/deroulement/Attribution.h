#pragma once
// The view of a run over the core (VueModbus): each outcome the core announces, for the request
// in flight in its place (Vol), made into a Result: the request's fields, the unit it went to,
// the latency of its answer, its values typed as the command line asks, the outcome as data
// (Issue, exception code, the unit that answered). It also judges the answers the core does not
// read (the function codes only vantrel-cli sends), from their frame, and tells what the decoders
// let go. It sends nothing: the session does, once the event is over. Each outcome is traced
// under "vantrel.cli" (debug, off unless QT_LOGGING_RULES turns it on).
#include "cli/deroulement/Vol.h"
#include "cli/options/Options.h"
#include "cli/protocole/Tramage.h"
#include "cli/sorties/Sortie.h"
#include "link/RequestSender.h"
#include "modbus/session/VueModbus.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli {

class Attribution final : public VueModbus {
public:
    // `etat`: errors of vantrel-cli's own are counted there. `valeurs`: the output writes the
    // values read; `horodate`: it writes the time each result came.
    Attribution(const OptionsCli& options, Etat& etat, Vols& vols, const Tramage& tramage, const ResponseTimers& timers,
        bool valeurs, bool horodate);

    // A read is about to be decoded: the instant the answers it holds came.
    void Lecture();

    // Each outcome of the request in place k, as it is announced; its place is freed by the
    // receiver when the result says its exchange is over.
    std::function<void(int k, Resultat&& resultat)> SurResultat;
    // Each outcome as it is attributed, for the trace of the wire (may be empty).
    std::function<void(const IssueEchange&, const Resultat&)> SurIssue;
    // Bytes the decoders let go.
    std::function<void(const Ignores&)> SurIgnores;

    // The announcement carries the lines written for its exchange; the memos and the counters
    // edit have nothing to show (the counters line is written once, at the end).
    void AfficherRegistres(Page, const std::vector<std::string>&) override {}
    void AjouterErreur(Page, const std::string&) override {}
    void AfficherCompteurs(Page, const std::string&) override {}
    void AnnoncerIssue(const IssueEchange& issue) override;
    bool JugerTrame(const TrameAJuger& trame) override;
    void Ignorer(const Ignores& ignores) override;
    // The request in place k awaited no answer (08 / 04) and its turnaround is over: its outcome,
    // SansReponseAttendue, as any other.
    void SansReponse(int k);

private:
    using Horloge = std::chrono::steady_clock;

    // What the output says of each request of the command line: "0x03", "0x0010", 3; for a read
    // of registers, the address of its first one.
    struct Description {
        std::string fonction;
        std::string adresse;
        int code = 0;
        bool registres = false;
        uint32_t premierRegistre = 0;
    };
    // What an answer the view judged carries beyond the core's announcement.
    struct Detail {
        std::vector<ValeurLue> valeurs;
        std::optional<Identification> identification;
        std::optional<std::string> pdu;
        std::string valeursJson;
    };

    // The time a result is written with, when the output format wants one: the read that
    // brought an answer, or now for a timeout.
    std::chrono::system_clock::time_point heure(bool reponse) const;
    // The trace line of an outcome, with the request of the command line it ended, if any.
    std::string trace(const IssueEchange& issue, const Vol& vol, std::optional<uint64_t> latenceUs) const;
    // The result lines and values of an outcome.
    void contenu(const IssueEchange& issue, const Vol& vol, Resultat& resultat);
    // A read of the map: what its answer gave, for the map's decoding.
    void donneesCarte(const IssueEchange& issue, Resultat& resultat);
    // A Modbus/TCP answer from another unit than the one asked: an error of vantrel-cli's own.
    void uniteEtrangere(const IssueEchange& issue, Resultat& resultat);

    const OptionsCli& options_;
    Etat& etat_;
    Vols& vols_;
    const Tramage& tramage_;
    ResponseTimers timers_;
    // The values are made (for the output or for --log); the lines are (for the output).
    bool valeurs_;
    bool lignes_;
    bool horodate_;
    std::vector<Description> descriptions_;
    Horloge::time_point instantLecture_;
    std::chrono::system_clock::time_point heureLecture_;
    std::optional<Detail> detail_;
};

} // namespace vantrel::cli
