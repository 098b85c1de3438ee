#pragma once
// One run of vantrel-cli in Qt's event loop: it wires the pieces, sends what its plan gives into
// the free places, and says when the run ends.
//   Liaison        the link: opened, lost, read, and the core's send steps over it
//   Tramage        the link's framing: places, page, broadcasts, frames of its own requests
//   Vols           one record per request in flight, beside the core's pending entries
//   DelaisReponse  the response timers, deadlines in the records behind one Qt timer
//   Plan, Tempo    which request goes out when (handed in from outside), and the clocks
//   Attribution    each announced outcome to its request: a result, as data
//   Sortie         what is written, in the format handed in from outside
//   Ecoute         the tap on the wire: --trace, --pcap, --echo
//   EchangeSonde   a plan's probes, when it writes them (the audit), and their extra connections
//   Reprise        --reconnect: the waits between attempts, the reconnections, the time without
//                  a link
//   Veille         watch: the live table, fed from the outcomes and the counters, its keys
#include "cli/deroulement/Attribution.h"
#include "cli/deroulement/DelaisReponse.h"
#include "cli/deroulement/EchangeSonde.h"
#include "cli/deroulement/Ecoute.h"
#include "cli/deroulement/Emission.h"
#include "cli/deroulement/Plan.h"
#include "cli/deroulement/Reprise.h"
#include "cli/deroulement/Tempo.h"
#include "cli/deroulement/Veille.h"
#include "cli/deroulement/Vol.h"
#include "cli/liens/FabriqueLiaison.h"
#include "cli/liens/Liaison.h"
#include "cli/options/Options.h"
#include "cli/protocole/Tramage.h"
#include "cli/sorties/Latences.h"
#include "cli/sorties/Sortie.h"
#include "modbus/session/Etat.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <sys/types.h>

namespace vantrel::cli {

class Session final : private Dialogs {
public:
    // The requests have passed the window's validation. The plan gives the requests, the format
    // writes the results; both for the link the options name.
    Session(const OptionsCli& options, std::unique_ptr<Plan> plan, std::unique_ptr<Format> format, std::FILE* sortie,
        std::FILE* erreurs);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the link, runs the rounds in the running QCoreApplication's event loop and
    // returns the exit status: 0 when every request was answered without an error, 1
    // otherwise, 2 when the link does not open (with --reconnect: when it never opened before
    // the run ended, or cannot open).
    int Executer();

    // Ctrl-C. First call: nothing more goes out, the requests in flight are awaited (said when
    // there are some). Second call: the run ends at once.
    void Interrompre();
    // SIGTERM: the run ends at once, as at a second Ctrl-C. Either way each request still awaited
    // gets its line ("(0x0005) Requête interrompue"), counted as an error, before the counters.
    void Arreter();

    // The link as the run knows it, for watch's foot.
    tableau::EtatLiaison EtatLien() const;

private:
    // Dialogs, for the guard: on the error output.
    void MessageBox(const std::string& text) override;
    void ShowError(const std::string& text) override;

    void emettre();
    // A plan that writes probes: its next one in place 1.
    void emettreSonde();
    void finSonde(RecuSonde&& recu);
    // Sonde::Genre::Reconnexion: the link closed and opened again.
    void reconnecter();
    // The requests that take the free places now, in one send step.
    void envoyer(const std::array<std::optional<Demande>, 3>& nouvelles);
    void lire();
    // Where send steps hand their frames: the tap on the wire when there is one, else the link.
    Emetteur& emetteur();
    void timeout(int k);
    // Entry 1's response timeout, with the echo's line in place of the timeout's when one was
    // found missing or wrong; a broadcast awaiting its echo is given up.
    void timeoutPremiere();
    // The timeout's line of place k when an answer was let go while it waited; empty otherwise.
    std::string ligneTimeout(int k) const;
    // An outcome of the request in place k: to its plan, then to the output; its place freed
    // when its exchange is over.
    void resultat(int k, Resultat&& r);
    // Place k is free again; its request back to its plan.
    void liberer(int k);
    // The turnaround of place k is over: a broadcast's place is freed, a request that awaited no
    // answer by design gets its outcome.
    void finTour(int k);
    // Bytes the decoders let go: said at once, noted for the requests in flight.
    void ignorees(const Ignores& ignores);
    void note(const std::string& texte);
    // watch's q: as Ctrl-C.
    void quitter();
    // The user asks the run to end: the first time nothing more goes out, the answers awaited
    // are awaited, and that is said (`titre` in the table's title while the screen is up, else
    // `ligne` on the error output); the second time the run ends at once.
    void finDemandee(const std::string& titre, const std::string& ligne);
    // The bytes of no frame gathered since the last note, said now.
    void noterSansTrame();
    // RTU: the bytes that came while no request awaits its answer, said and dropped; true when
    // there were some.
    bool horsEchange();
    // A serial line: the next request waits until the line has been quiet this long after the
    // last byte heard; false when it has.
    bool ligneAgitee();
    // The line has been silent since the last byte for the silence that ends an answer whose
    // length its bytes do not tell (raw on RTU).
    void silenceVenue();
    // RTU: the first bytes heard after a request, before it could have left the line at its
    // speed, said once on the error output and each time in the trace.
    void verifierPrecocite();
    void perdue();
    // After every event: the places freed refilled, the output flushed soon, the end.
    void apres();
    // Nothing in flight and nothing more to send.
    bool termine() const;
    void fin();
    // At the end, each request still awaited ends with its line, counted as its timeout is.
    void interrompreEnVol();
    // Each request still awaited ends now with this outcome and line ("Requête interrompue").
    void finirEnVol(Issue issue, std::string_view ligne);
    // What the plan held back and now lets go, to the output.
    void ecrireRetenus(bool fin);

    // --reconnect. The link is open: the first time the clocks start; opened again, the run goes
    // on where it was and the capture has the new connection.
    void ouverte();
    // The link was lost: each request in flight ends as lost, then the first attempt is set.
    void reprendre();
    // The next attempt to open the link, after the wait Reprise gives, said with the time; the
    // first of a wait also says how to stop it.
    void programmerEssai(bool premier);
    // The wait is over: one attempt.
    void essayer();
    // The trace and the capture written out; a write that failed said once.
    void viderEcoute();

    // The program's own lines on the error output, through LigneSure: the text of a device, a
    // system or the user they quote never reaches the terminal raw, whoever wrote the line.
    class ErreursSures {
    public:
        explicit ErreursSures(std::FILE* suite);
        ~ErreursSures();
        ErreursSures(const ErreursSures&) = delete;
        ErreursSures& operator=(const ErreursSures&) = delete;
        std::FILE* Flux() const { return flux_ ? flux_ : suite_; }

    private:
        static ssize_t ecrire(void* cookie, const char* octets, size_t n);
        std::FILE* suite_;
        std::FILE* flux_ = nullptr;
        // The first bytes of a UTF-8 sequence the next write completes.
        std::string reste_;
    };

    OptionsCli options_;
    // Null without --trace, --pcap or --echo; why it could not be made, if so.
    std::string erreurEcoute_;
    std::unique_ptr<Ecoute> ecoute_;
    // watch: the program's own lines on the error output, held while the screen is up; null
    // otherwise. The trace does not go through it: watch refuses a trace onto the terminal.
    std::unique_ptr<MessagesRetenus> retenus_;
    ErreursSures erreursSures_;
    std::FILE* erreurs_;
    Guard garde_;
    Etat etat_;
    Sortie sortie_;
    // The lines gathered wait at most this long before they are written.
    QTimer vidage_;
    Vols vols_;
    DelaisReponse delais_;
    std::unique_ptr<Liaison> liaison_;
    const Tramage& tramage_;
    std::unique_ptr<Plan> plan_;
    Tempo tempo_;
    Attribution attribution_;
    Emission emission_;
    Latences latences_;
    // watch: the live table; null otherwise.
    std::unique_ptr<Veille> veille_;
    ByteTap prise_;
    // A serial line: 3.5 characters at its speed (1.75 ms above 19200 baud); zero elsewhere.
    std::chrono::microseconds silence_{0};
    std::chrono::steady_clock::time_point dernierOctet_{};
    // Since when a request has waited for the line to fall silent.
    std::optional<std::chrono::steady_clock::time_point> agiteeDepuis_;
    bool ligneOccupeeDite_ = false;
    QTimer calme_;
    // RTU: a character's time at the line's speed; the silence that ends an answer of no told
    // length (--silence, or from the line and its adapter once it is open), and its timer.
    double caractereUs_ = 0;
    std::chrono::microseconds silenceFin_{0};
    QTimer finSilence_;
    // RTU: answers are held against the line's speed (a serial port, or rtutcp with --baud);
    // when the last request's write began, its bytes, whether an answer has been heard since.
    bool cadencee_ = false;
    std::chrono::steady_clock::time_point debutEcriture_{};
    std::size_t octetsEcrits_ = 0;
    bool entendue_ = true;
    bool precociteDite_ = false;
    // Bytes of no frame let go since the last note of them, and when it was.
    std::size_t sansTrame_ = 0;
    std::chrono::steady_clock::time_point noteSansTrame_{};
    QTimer notes_;

    // A plan that writes probes: the probe in flight, and its extra connections.
    std::unique_ptr<ConnexionsAnnexes> annexes_;
    std::unique_ptr<EchangeSonde> sondes_;
    // The plan asked to be asked again at a time of its own.
    QTimer reveil_;
    // The link is being opened again: nothing goes out meanwhile.
    bool reconnexion_ = false;
    Reprise reprise_;
    QTimer essai_;
    // The link has opened once: the run has started.
    bool demarre_ = false;
    // Inside an attempt's opening, which may wait in an event loop of its own: the end of the
    // run waits for it to return, after interrupting it.
    bool enEssai_ = false;
    bool finApresEssai_ = false;
    // Ctrl-C or SIGTERM came while the link was being opened.
    bool ouvertureInterrompue_ = false;

    bool perdu_ = false;
    bool interrompu_ = false;
    bool fini_ = false;
    bool ecritureEchouee_ = false;
    int statut_ = 0;
};

} // namespace vantrel::cli
