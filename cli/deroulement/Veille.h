#pragma once
// watch's live table in the run: the table (cli/tableau) and its rows (LignesVeille), fed from
// each outcome; its foot from the run's counters, the latencies since the last reset and the
// link's state; the view on the output, drawn from Qt's event loop (its keys and resizes through
// the descriptor it gives, a timer for its next drawing); and the run's messages held while the
// screen holds the terminal (MessagesRetenus, Qt's own messages included), written once it has
// given it back.
//
// Keys: q asks the run to end (Quitter), r resets the statistics of the rows and of the foot;
// space pauses the drawing, which is the view's alone. The run's own counters line and exit
// status stay those of the whole run.
#include "cli/deroulement/LignesVeille.h"
#include "cli/deroulement/MessagesRetenus.h"
#include "cli/options/Options.h"
#include "cli/sorties/Latences.h"
#include "cli/sorties/Sortie.h"
#include "cli/tableau/Tableau.h"
#include "cli/tableau/VueTableau.h"
#include "modbus/session/Etat.h"
#include "platform/Guard.h"

#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class QSocketNotifier;

namespace vantrel::cli {

class Veille {
public:
    // `messages`: the run's error output, held while the screen is up.
    Veille(const OptionsCli& options, MessagesRetenus& messages, const Guard& garde);
    ~Veille();
    Veille(const Veille&) = delete;
    Veille& operator=(const Veille&) = delete;

    // What keeps the table from showing, said before the link opens: --trace without a file,
    // which would write over the screen. Empty when nothing does.
    static std::string Empechement(const OptionsCli& options);

    // The link is open: the view opens on the standard output, the screen on a terminal and
    // plain lines elsewhere (why a terminal gets plain lines goes to `erreurs`).
    void Ouvrir(std::FILE* erreurs);
    // The screen is up: nothing else may write to the terminal.
    bool Ecran() const { return ecran_; }

    void Resultat(const cli::Resultat& resultat);
    // After every event of the run: the foot, and a drawing when one is due.
    void Suivre(const Etat& etat, tableau::EtatLiaison liaison);
    // A notice in the title, for the end of the run ("arrêt : ...").
    void Annoncer(std::string_view texte);
    // The last plain lines, the screen closed and the terminal given back, then the messages
    // held written out. Nothing more is drawn.
    void Terminer();

    // q: the user asks the run to end.
    std::function<void()> SurQuitter;
    // The output could not be written (plain lines to a full disk), which has been said.
    std::function<void()> SurSortieEchouee;

private:
    void touches();
    void dessiner();
    // The timer wakes the view for its next drawing, at the latest.
    void programmer(tableau::Horloge::time_point maintenant);
    void pied(tableau::Horloge::time_point maintenant, bool latences);
    void titre();

    const OptionsCli& options_;
    MessagesRetenus& messages_;
    const Guard& garde_;
    std::FILE* erreurs_ = nullptr;
    tableau::Tableau table_;
    LignesVeille lignes_;
    std::unique_ptr<tableau::VueTableau> vue_;
    std::unique_ptr<QSocketNotifier> notificateur_;
    QTimer reveil_;
    tableau::Horloge::time_point prochainReveil_{};
    bool ecran_ = false;
    bool sortieDite_ = false;
    std::string annonce_;
    std::size_t messagesTitre_ = 0;

    // The foot: counted from the last reset; the latencies' centiles read at most ten times a
    // second, a walk of their buckets.
    tableau::Compteurs compteurs_;
    uint64_t baseQuestions_ = 0;
    int64_t baseErreurs_ = 0;
    uint64_t questions_ = 0;
    int64_t erreursRun_ = 0;
    bool reinitialiser_ = false;
    Latences latences_;
    tableau::Horloge::time_point latencesLues_{};
};

} // namespace vantrel::cli
