/*
 * Runs the live table of a watch from the event loop. Resultat changes the rows, and Suivre,
 * called after it, updates the foot and lets the view draw. Between events, reveil_ calls dessiner
 * when the next drawing is due and notificateur_ calls touches when the descriptor has input.
 * Suivre, dessiner and touches finish by arming the timer through programmer. vue_ is null before
 * Ouvrir and after Terminer, and these methods then return at once.
 */
#include "cli/deroulement/Veille.h"

#include "cli/tableau/CadenceDessin.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace vantrel::cli {

namespace {

using tableau::Horloge;

// Where Qt's own messages go while the screen is up: held with the run's.
std::FILE* fluxQt = nullptr;
QtMessageHandler qtPrecedent = nullptr;

void messageQt(QtMsgType type, const QMessageLogContext& contexte, const QString& texte)
{
    // The handler was installed with a stream already set; without one, the message goes to the
    // handler that came before.
    if (fluxQt == nullptr) {
        if (qtPrecedent != nullptr)
            qtPrecedent(type, contexte, texte);
        return;
    }
    // Qt's message pattern is applied here, because a custom handler receives the bare text.
    const QByteArray ligne = qFormatLogMessage(type, contexte, texte).toUtf8();
    std::fprintf(fluxQt, "%s\n", ligne.constData());
}

} // namespace

Veille::Veille(const OptionsCli& options, MessagesRetenus& messages, const Guard& garde)
    : options_(options)
    , messages_(messages)
    , garde_(garde)
    , lignes_(options, table_)
{
    // Each wake draws once, then programmer chooses the next instant from what the view asks for,
    // so there is no fixed period.
    reveil_.setSingleShot(true);
    QObject::connect(&reveil_, &QTimer::timeout, [this] { garde_([&] { dessiner(); }); });
    titre();
}

Veille::~Veille()
{
    // Does nothing when the run has already called it: vue_ is then null.
    Terminer();
}

std::string Veille::Empechement(const OptionsCli& options)
{
    // An option that is set but empty is --trace given without a file. Redirecting either stream
    // is enough to lift the objection.
    if (options.trace && options.trace->empty() && ::isatty(STDOUT_FILENO) && ::isatty(STDERR_FILENO))
        return "watch et --trace sans fichier écriraient tous deux sur le terminal : donnez un fichier à --trace "
               "(--trace=FICHIER)";
    return {};
}

void Veille::Ouvrir(std::FILE* erreurs)
{
    erreurs_ = erreurs;
    tableau::OuvertureVue ouverture = tableau::OuvrirVue(table_, STDOUT_FILENO, STDIN_FILENO);
    if (!ouverture.remarque.empty())
        std::fprintf(erreurs, "vantrel-cli: %s\n", ouverture.remarque.c_str());
    vue_ = std::move(ouverture.vue);
    // A view without a descriptor is the plain-line one: it has no keys to read, and the messages
    // are not held for it.
    ecran_ = vue_->Descripteur() >= 0;
    // Messages to another place than the screen's terminal (a file) need not wait.
    if (ecran_ && ::isatty(STDERR_FILENO)) {
        // What was written before the hold leaves the stream's buffer first, so that it does not
        // wait across the switch.
        std::fflush(erreurs);
        messages_.Retenir();
        // Set before the handler is installed, so that its first message already finds the stream.
        fluxQt = messages_.Flux();
        qtPrecedent = qInstallMessageHandler(messageQt);
    }
    if (ecran_) {
        notificateur_ = std::make_unique<QSocketNotifier>(vue_->Descripteur(), QSocketNotifier::Read);
        QObject::connect(notificateur_.get(), &QSocketNotifier::activated, [this] { garde_([&] { touches(); }); });
    }
    const auto maintenant = Horloge::now();
    pied(maintenant, true);
    vue_->Rafraichir(maintenant);
    programmer(maintenant);
}

void Veille::Resultat(const cli::Resultat& r)
{
    if (!vue_)
        return;
    // Counted before the rank is looked at: an outcome without a row still enters the foot's
    // centiles.
    if (r.latenceUs)
        latences_.Ajouter(*r.latenceUs);
    const auto maintenant = Horloge::now();
    if (r.rang) {
        lignes_.Resultat(r, maintenant, std::chrono::system_clock::now());
        return;
    }
    // A line that ends no request of the command line has no row: it is a message.
    for (const std::string& e : r.erreurs)
        std::fprintf(erreurs_, "vantrel-cli: %s\n", e.c_str());
}

void Veille::Suivre(const Etat& etat, tableau::EtatLiaison liaison)
{
    if (!vue_)
        return;
    // The run's totals are kept as they are, so that a reset only has to take them as its new
    // base.
    questions_ = etat.NombreQuestions;
    erreursRun_ = etat.CompteurErreurs;
    compteurs_.liaison = liaison;
    const auto maintenant = Horloge::now();
    // The centiles are read again only when a drawing interval has passed; otherwise the foot
    // shows the last ones.
    pied(maintenant, maintenant - latencesLues_ >= tableau::CadenceDessin::kIntervalle);
    if (messages_.Retenus() && messages_.Lignes() != messagesTitre_)
        titre();
    vue_->Rafraichir(maintenant);
    programmer(maintenant);
    if (!sortieDite_ && !vue_->ErreurSortie().empty()) {
        // Set before the callback, so that a call of Suivre from within it does not report the
        // failure twice.
        sortieDite_ = true;
        std::fprintf(erreurs_, "vantrel-cli: %s\n", vue_->ErreurSortie().c_str());
        if (SurSortieEchouee)
            SurSortieEchouee();
    }
}

void Veille::Annoncer(std::string_view texte)
{
    annonce_.assign(texte);
    titre();
    if (vue_)
        vue_->Rafraichir(Horloge::now());
}

void Veille::Terminer()
{
    if (!vue_)
        return;
    // The timer and the notifier go before the view: both call into it, and the notifier watches
    // its descriptor.
    reveil_.stop();
    notificateur_.reset();
    vue_->Terminer(Horloge::now());
    // The screen's end gives the terminal back; the messages then go where they were going.
    vue_.reset();
    ecran_ = false;
    // A stream that is set tells that messageQt was installed. The old handler is back before the
    // stream is cleared.
    if (fluxQt != nullptr) {
        qInstallMessageHandler(qtPrecedent);
        fluxQt = nullptr;
    }
    messages_.Liberer();
}

void Veille::touches()
{
    if (!vue_)
        return;
    // Several keys may be waiting for one activation: they are read until the view has none left.
    for (;;) {
        const auto maintenant = Horloge::now();
        switch (vue_->Lire(maintenant)) {
        case tableau::Evenement::Aucun:
            programmer(maintenant);
            return;
        case tableau::Evenement::Quitter:
            if (SurQuitter)
                SurQuitter();
            // The run may have ended, and the view with it.
            if (!vue_)
                return;
            break;
        case tableau::Evenement::Reinitialiser:
            // The view has reset the rows; the foot starts again from here.
            baseQuestions_ = questions_;
            // With 120 questions and 3 errors at the reset, 150 and 5 later show as 30 and 2.
            baseErreurs_ = erreursRun_;
            latences_ = Latences();
            pied(maintenant, true);
            break;
        case tableau::Evenement::Pause:
        case tableau::Evenement::Reprise:
            break;
        }
    }
}

void Veille::dessiner()
{
    if (!vue_)
        return;
    const auto maintenant = Horloge::now();
    prochainReveil_ = {};
    pied(maintenant, true);
    vue_->Rafraichir(maintenant);
    programmer(maintenant);
}

void Veille::programmer(Horloge::time_point maintenant)
{
    // At least 1 ms: a wait of zero would have the timer fire again and again without pause.
    const auto attente = std::max<Horloge::duration>(vue_->Attente(maintenant), std::chrono::milliseconds(1));
    const auto reveil = maintenant + attente;
    // A timer due sooner is left alone, since its drawing will ask for the next one. Armed for 40
    // ms, it ignores a request for 90 ms but restarts for one of 10 ms.
    if (reveil_.isActive() && prochainReveil_ <= reveil)
        return;
    prochainReveil_ = reveil;
    // Rounded up, 2.3 ms giving 3 ms, so that the wake does not come just before the drawing is
    // due.
    reveil_.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(attente).count()));
}

void Veille::pied(Horloge::time_point maintenant, bool latences)
{
    // The subtraction is unsigned: the smaller of the two is taken away so that a base above the
    // total gives 0 instead of wrapping.
    compteurs_.questions = questions_ - std::min(baseQuestions_, questions_);
    compteurs_.erreurs = static_cast<uint64_t>(std::max<int64_t>(erreursRun_ - baseErreurs_, 0));
    if (latences) {
        compteurs_.p50Us = latences_.Centile(50);
        compteurs_.p99Us = latences_.Centile(99);
        latencesLues_ = maintenant;
    }
    table_.Pied(compteurs_);
}

void Veille::titre()
{
    // What is new first: a narrow screen cuts the title's end.
    std::string t;
    const auto ajouter = [&](const std::string& morceau) {
        if (!t.empty())
            t += "   ";
        t += morceau;
    };
    if (!annonce_.empty())
        ajouter(annonce_);
    // The number shown is remembered: Suivre rewrites the title only when the count of held lines
    // differs from it.
    messagesTitre_ = messages_.Retenus() ? messages_.Lignes() : 0;
    if (messagesTitre_ > 0)
        ajouter(std::to_string(messagesTitre_) + (messagesTitre_ == 1 ? " message" : " messages") + " à la fin");
    ajouter(options_.nomLien() + "   unité " + options_.unite + "   cycle "
        + std::to_string(options_.cycleMs.value_or(kCycleVeilleMs)) + " ms");
    table_.Titre(t);
}

} // namespace vantrel::cli
