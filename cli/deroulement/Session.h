#pragma once
// One run of vantrel-cli in Qt's event loop: it wires the pieces and says when the run ends.
//   Liaison        the link: opened, lost, read, and the core's send steps over it
//   DelaisReponse  the response timers, deadlines behind one Qt timer
//   Cadence, Tempo which request goes out when, and the clocks that pace it
//   Tramage        the send steps and decoders for the link's framing: the core's, and the
//                  CLI's own requests beside them
//   Attribution    each announced outcome to its request: latency, place freed, output
//   Sortie         what is written, in the format the command line asks for
//   Ecoute         the tap on the wire: --trace, --pcap, --echo
#include "cli/deroulement/Attribution.h"
#include "cli/deroulement/Cadence.h"
#include "cli/deroulement/DelaisReponse.h"
#include "cli/deroulement/Ecoute.h"
#include "cli/liens/FabriqueLiaison.h"
#include "cli/liens/Liaison.h"
#include "cli/options/Options.h"
#include "cli/sorties/Sortie.h"
#include "cli/deroulement/Tempo.h"
#include "cli/deroulement/Tramage.h"
#include "modbus/session/Etat.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QTimer>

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
    // The requests have passed the window's validation.
    Session(const OptionsCli& options, std::FILE* sortie, std::FILE* erreurs);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Opens the link, runs the rounds in the running QCoreApplication's event loop and
    // returns the exit status: 0 when every request was answered without an error, 1
    // otherwise, 2 when the link does not open.
    int Executer();

    // Ctrl-C. First call: nothing more goes out, the requests in flight are awaited (said when
    // there are some). Second call: the run ends at once.
    void Interrompre();
    // SIGTERM: the run ends at once, as at a second Ctrl-C. Either way each request still awaited
    // gets its line ("(0x0005) Requête interrompue"), counted as an error, before the counters.
    void Arreter();

private:
    // Dialogs, for the guard: on the error output.
    void MessageBox(const std::string& text) override;
    void ShowError(const std::string& text) override;

    void emettre();
    void lire();
    // Where send steps hand their frames: the tap on the wire when there is one, else the link.
    Emetteur& emetteur();
    // The unit the requests go to: --unit, or in a scan the unit of the round under way.
    const std::string& unite();
    void timeout(int k);
    // RTU: the bytes that came while no request awaits its answer, said and dropped; true when
    // there were some.
    bool horsEchange();
    // A serial line: the next request waits until the line has been quiet this long after the
    // last byte heard; false when it has.
    bool ligneAgitee();
    // Entry 1's response timeout, with this line in place of the timeout's when it is given (an
    // echo missing or wrong); a broadcast awaiting its echo is given up.
    void timeoutPremiere(std::string_view ligne);
    void perdue();
    // After every event: the places freed refilled, the output flushed soon, the end.
    void apres();
    void fin();
    // At the end, each request still awaited ends with its line, counted as its timeout is.
    void interrompreEnVol();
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
    ErreursSures erreursSures_;
    std::FILE* erreurs_;
    Guard garde_;
    Etat etat_;
    Sortie sortie_;
    // The lines gathered wait at most this long before they are written.
    QTimer vidage_;
    DelaisReponse delais_;
    std::unique_ptr<Liaison> liaison_;
    Tramage tramage_;
    Cadence cadence_;
    Tempo tempo_;
    Attribution attribution_;
    std::string unite_;
    ByteTap prise_;
    // A serial line: 3.5 characters at its speed (1.75 ms above 19200 baud); zero elsewhere.
    std::chrono::microseconds silence_{0};
    std::chrono::steady_clock::time_point dernierOctet_{};
    // Since when a request has waited for the line to fall silent.
    std::optional<std::chrono::steady_clock::time_point> agiteeDepuis_;
    bool ligneOccupeeDite_ = false;
    QTimer calme_;

    bool perdu_ = false;
    bool interrompu_ = false;
    bool fini_ = false;
    bool ecritureEchouee_ = false;
    // A broadcast awaits its echo (--echo) before its turnaround.
    bool diffusionEcho_ = false;
    int statut_ = 0;
};

} // namespace vantrel::cli
