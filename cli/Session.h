#pragma once
// One run of vantrel-cli in Qt's event loop: the link opened with the program's own serial
// port, client socket and timers; the requests sent through the core's send steps, the
// answers read by the core's decoders, the timeouts reported by the core; what the core writes
// goes to the output, one result per response.
#include "cli/Cadence.h"
#include "cli/Latences.h"
#include "cli/Options.h"
#include "cli/Sortie.h"
#include "modbus/exchange/Envoi.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QEventLoop>
#include <QTimer>

#include <array>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
class PreciseTimer;
class QtClientSocket;
class QtSerialLine;
} // namespace vantrel

namespace vantrel::cli {

class Session final : private VueModbus, private Emetteur, private Dialogs {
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

    // First call: nothing more goes out, the requests in flight are awaited. Second call:
    // the run ends at once.
    void Interrompre();

private:
    using Horloge = std::chrono::steady_clock;

    // A request in flight in place k.
    struct Place {
        std::string numero;
        Horloge::time_point envoi;
    };
    // What the output says of each request of the command line.
    struct Description {
        std::string fonction;
        std::string adresse;
    };

    // Emetteur: TCP requests gather in one buffer and leave in one write after the step.
    bool EnvoyerHexa(const std::string& requete) override;
    void RedemarrerTimer(int k) override;

    // VueModbus: each announcement carries the lines written for its exchange, which go out
    // then, or as one CSV line; the counters line is written once, at the end.
    void AfficherRegistres(Page, const std::vector<std::string>&) override {}
    void AjouterErreur(Page, const std::string&) override {}
    void AfficherCompteurs(Page, const std::string&) override {}
    void AnnoncerIssue(const IssueEchange& issue) override;

    // Dialogs, for the guard: on the error output.
    void MessageBox(const std::string& text) override;
    void ShowError(const std::string& text) override;

    bool ouvrirTcp();
    bool ouvrirRtu();
    void demarrer();
    void emettre();
    void envoyerTampon();
    void noterLecture();
    void lireSocket();
    void lireSerie(int count);
    void timeout(int k);
    void reveil();
    void lienPerdu(const std::string& raison);
    // After every event: the places freed, the end.
    void apres();
    void fin();

    OptionsCli options_;
    bool tcp_;
    std::vector<Description> descriptions_;
    std::FILE* flux_;
    std::FILE* erreurs_;
    Guard garde_;

    Etat etat_;
    Cadence cadence_;
    Latences latences_;
    Sortie sortie_;
    QTimer vidage_;

    std::unique_ptr<QtClientSocket> socket_;
    std::unique_ptr<QtSerialLine> port_;
    // The three response timers as deadlines behind one Qt timer: a restart, once per
    // request, only moves a deadline; the Qt timer wakes at the earliest one and finds which
    // ran out. An interval of 0 never runs out, as with the window's timers.
    std::array<std::optional<Horloge::time_point>, 3> echeances_;
    QTimer reveil_;
    std::unique_ptr<PreciseTimer> cycle_;
    QTimer duree_;

    std::array<Place, 3> places_;
    std::vector<uint8_t> envoi_;
    std::vector<uint8_t> lecture_;
    Horloge::time_point instantLecture_;
    std::chrono::system_clock::time_point heureLecture_;

    // The wait for the TCP connection, which an interruption ends.
    QEventLoop* attenteConnexion_ = nullptr;
    bool ouvert_ = false;
    bool perdu_ = false;
    bool interrompu_ = false;
    bool abandon_ = false;
    bool fini_ = false;
    int statut_ = 0;
};

} // namespace vantrel::cli
