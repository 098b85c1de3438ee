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

class Session final : private VueModbus, private Liaison, private Dialogs {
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

    // Liaison: TCP requests gather in one buffer and leave in one write after the step.
    bool EnvoyerHexa(const std::string& requete) override;
    void RedemarrerTimer(int k) override;

    // VueModbus: the lines go out as they come; for CSV they gather until the exchange they
    // belong to ends (its timer stopped).
    void AfficherRegistres(Page page, const std::vector<std::string>& lignes) override;
    void AjouterErreur(Page page, const std::string& ligne) override;
    // The counters line is written once, at the end.
    void AfficherCompteurs(Page, const std::string&) override {}
    void ArreterTimer(int k) override;

    // Dialogs, for the guard: on the error output.
    void MessageBox(const std::string& text) override;
    void ShowError(const std::string& text) override;

    bool ouvrirTcp();
    bool ouvrirRtu();
    void demarrer();
    void emettre();
    void envoyerTampon();
    void lireSocket();
    void lireSerie(int count);
    void timeout(int k);
    void reveil();
    void lienPerdu(const std::string& raison);
    // After every event: lines that no ended exchange took, the places freed, the end.
    void apres();
    void ecrireResultat(int k);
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
    Resultat resultat_;
    std::vector<uint8_t> envoi_;
    std::vector<uint8_t> lecture_;
    // Set while a decoder runs: a timer it stops ends an answered exchange.
    bool decodage_ = false;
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
