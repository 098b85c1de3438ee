/*
 * Runs one command-line session from opening the link to the exit status. Events drive it once the
 * link is open: a read, a deadline, a cycle tick or an interrupt does its work, then calls
 * apres(), which sends what the cadence hands out, ends the session when the cadence is done, and
 * otherwise sees that gathered output gets written. The request and decoding functions receive the
 * session itself and call back into it to send bytes, arm deadlines and report outcomes. Places in
 * flight are numbered from 1 in those calls but stored from index 0 in echeances_ and places_.
 * Executer() must open the link before demarrer(), and fini_ makes whatever arrives after fin()
 * harmless.
 */
#include "cli/Session.h"

#include "link/ByteTransfer.h"
#include "modbus/exchange/Transactions.h"
#include "modbus/request/Commande.h"
#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"
#include "modbus/session/Annonce.h"
#include "modbus/text/Hexa.h"
#include "platform/PlatformError.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtSerialLine.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QLoggingCategory>

#include <algorithm>
#include <climits>
#include <cstring>

#ifdef __linux__
#include <sched.h>
#endif

namespace vantrel::cli {

namespace {

// Debug messages stay off unless the logging rules enable them, as the threshold is info.
Q_LOGGING_CATEGORY(lcCli, "vantrel.cli", QtInfoMsg)

// The longest wait for a connection: the response timeout, but never less than 5 s.
constexpr int kAttenteConnexionMinMs = 5000;
// Lines gathered for the output wait at most this long before they are written.
constexpr int kVidageMs = 100;

// QTimer takes an int, so larger waits are clamped: 3000000000 ms becomes INT_MAX. A response
// deadline is not shortened by this, because reveil() compares the clock with the full deadline
// and sleeps again for the rest.
int enMs(uint64_t ms)
{
    return static_cast<int>(std::min<uint64_t>(ms, INT_MAX));
}

ComSettings reglages(const OptionsCli& o)
{
    ComSettings s;
    s.port = o.peripherique;
    s.baudRate = o.baud;
    s.dataBits = o.bitsDonnees;
    // There is no default case: a parity added to the options without a case here would silently
    // keep the initial value of ComSettings. The same holds for the stop bits below.
    switch (o.parite) {
    case OptionsCli::Parite::Aucune:
        s.parity = ComSettings::Parity::None;
        break;
    case OptionsCli::Parite::Paire:
        s.parity = ComSettings::Parity::Even;
        break;
    case OptionsCli::Parite::Impaire:
        s.parity = ComSettings::Parity::Odd;
        break;
    case OptionsCli::Parite::Marque:
        s.parity = ComSettings::Parity::Mark;
        break;
    case OptionsCli::Parite::Espace:
        s.parity = ComSettings::Parity::Space;
        break;
    }
    switch (o.bitsStop) {
    case OptionsCli::BitsStop::Un:
        s.stopBits = ComSettings::StopBits::One;
        break;
    case OptionsCli::BitsStop::UnEtDemi:
        s.stopBits = ComSettings::StopBits::OneAndHalf;
        break;
    case OptionsCli::BitsStop::Deux:
        s.stopBits = ComSettings::StopBits::Two;
        break;
    }
    s.flowControl = ComSettings::FlowControl::None;
    return s;
}

// A cycle wins over the other two settings: with cycleMs and tours both set the rhythm is Cycle,
// and the number of rounds still limits it through the constructor of cadence_. Without a cycle, a
// number of rounds or a duration means back to back, and neither means a single pass.
Cadence::Rythme rythme(const OptionsCli& o)
{
    if (o.cycleMs)
        return Cadence::Rythme::Cycle;
    return o.tours || o.dureeS ? Cadence::Rythme::Enchaine : Cadence::Rythme::UneFois;
}

} // namespace

// Members are initialised in the order of their declaration, so tcp_ must stay declared before
// cadence_, whose initialiser reads it. TCP gets three places in flight, a serial line one.
Session::Session(const OptionsCli& options, std::FILE* sortie, std::FILE* erreurs)
    : options_(options)
    , tcp_(options.lien == OptionsCli::Lien::Tcp)
    , flux_(sortie)
    , erreurs_(erreurs)
    , garde_(*this)
    , cadence_(options.requetes.size(), tcp_ ? 3 : 1, rythme(options), options.tours)
    , sortie_(sortie, options.csv)
{
    // Entry 1 reports its timeouts on the page of the link.
    etat_.ModeSerie = tcp_ ? 0 : 1;
    etat_.ModeSocket = tcp_ ? 1 : 0;
    // Built once, in the order of the requests, so that the index the cadence gives for a place
    // also finds its description in AnnoncerIssue().
    for (const RequeteCli& r : options_.requetes)
        descriptions_.push_back(
            {"0x" + std::string(CodeFonction(CommandeDe(r.champs.commande))), "0x" + r.champs.adresse});
    vidage_.setSingleShot(true);
    QObject::connect(&vidage_, &QTimer::timeout, [this] { garde_([&] { sortie_.Vider(); }); });
    duree_.setSingleShot(true);
    duree_.setTimerType(Qt::PreciseTimer);
    // When the duration is over the cadence is stopped, and apres() must follow: with nothing in
    // flight, no later event might come to notice that the session is done.
    QObject::connect(&duree_, &QTimer::timeout, [this] {
        garde_([&] {
            cadence_.Arreter();
            apres();
        });
    });
    reveil_.setSingleShot(true);
    reveil_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reveil_, &QTimer::timeout, [this] { garde_([&] { reveil(); }); });
    if (options_.cycleMs) {
        cycle_ = std::make_unique<PreciseTimer>();
        cycle_->SetInterval(*options_.cycleMs);
        cycle_->OnTimer = [this] {
            garde_([&] {
                cadence_.Echeance();
                apres();
            });
        };
    }
}

Session::~Session() = default;

// Returns 2 when the link could not be opened, otherwise the status set by fin().
int Session::Executer()
{
    if (!(tcp_ ? ouvrirTcp() : ouvrirRtu()))
        return 2;
    demarrer();
    // The session can already end inside demarrer(). QCoreApplication::exit() has no effect before
    // exec() runs, so entering the loop then would wait forever.
    if (fini_)
        return statut_;
    return QCoreApplication::exec();
}

// Waits for the connection in a local event loop, which four things can end: the connection, an
// error, the delay, or Interrompre() through attenteConnexion_. The handlers set first refer to
// local variables, so they must be replaced or cleared before this method returns.
bool Session::ouvrirTcp()
{
    socket_ = std::make_unique<QtClientSocket>();
    QEventLoop attente;
    bool connecte = false;
    int code = 0;
    socket_->OnConnect = [&] {
        connecte = true;
        attente.quit();
    };
    socket_->OnError = [&](SocketErrorKind, int& c) {
        code = c;
        // Reported here, with the address, rather than by the socket layer.
        c = 0;
        attente.quit();
    };
    QTimer delai;
    delai.setSingleShot(true);
    QObject::connect(&delai, &QTimer::timeout, &attente, &QEventLoop::quit);
    socket_->SetAddress(options_.adresse);
    socket_->SetPort(options_.port);
    socket_->SetActive(true);
    // With a timeout of 1000 ms, or with none (0), the wait is 5000 ms; with 8000 ms it is 8000
    // ms.
    delai.start(std::max(kAttenteConnexionMinMs, enMs(options_.timeoutMs)));
    // SetActive() may have called a handler already. A quit() made before exec() is lost, so the
    // loop is entered only while the outcome is still open.
    if (!connecte && code == 0) {
        attenteConnexion_ = &attente;
        attente.exec();
        attenteConnexion_ = nullptr;
    }
    socket_->OnConnect = nullptr;
    socket_->OnError = nullptr;
    if (!connecte || interrompu_) {
        socket_->SetActive(false);
        std::fprintf(erreurs_, "vantrel-cli: connexion impossible à %s : %s\n", options_.nomLien().c_str(),
            interrompu_     ? "interrompue"
                : code != 0 ? std::strerror(code)
                            : "pas de réponse");
        return false;
    }
    // From here on the handlers serve the running session. An error and a disconnection may both
    // be reported for one loss: lienPerdu() acts on the first and ignores the second, as ouvert_
    // is then false.
    socket_->OnRead = [this] { garde_([&] { lireSocket(); }); };
    socket_->OnDisconnect = [this] { garde_([&] { lienPerdu("connexion fermée"); }); };
    socket_->OnError = [this](SocketErrorKind, int& c) {
        const int erreur = c;
        c = 0;
        garde_([&] { lienPerdu(std::strerror(erreur)); });
    };
    ouvert_ = true;
    return true;
}

bool Session::ouvrirRtu()
{
    port_ = std::make_unique<QtSerialLine>();
    port_->SetSettings(reglages(options_));
    try {
        port_->SetConnected(true);
    } catch (const PlatformError& e) {
        // The system's message is preferred; without a system error code the exception's own text
        // is shown.
        std::fprintf(erreurs_, "vantrel-cli: impossible d'ouvrir %s : %s\n", options_.peripherique.c_str(),
            e.systemError() != 0 ? std::strerror(e.systemError()) : e.what());
        return false;
    }
    port_->OnRxChar = [this](int count) { garde_([&] { lireSerie(count); }); };
    port_->OnError = [this](unsigned) {
        garde_([&] {
            port_->SetConnected(false);
            lienPerdu("erreur de ligne");
        });
    };
    ouvert_ = true;
    return true;
}

void Session::demarrer()
{
#ifdef __linux__
    // Back to back, throughput is what counts: as a batch task the program does not preempt
    // a slave on the same processor each time an answer comes in, so the slave answers
    // everything in flight and the program reads it all in one go and refills the places in
    // one write. The CPU per request falls by a third to a half; a cycle keeps the usual
    // policy, for its ticks must come on time; so does a policy the user chose (chrt).
    if (rythme(options_) == Cadence::Rythme::Enchaine && sched_getscheduler(0) == SCHED_OTHER) {
        // SCHED_BATCH requires a priority of 0, hence the zeroed structure. The result is not
        // checked: if the change is refused, the session runs under the usual policy.
        const sched_param parametres{};
        sched_setscheduler(0, SCHED_BATCH, &parametres);
    }
#endif
    garde_([&] {
        if (cycle_)
            cycle_->SetEnabled(true);
        // Adding 0.5 before the cast rounds to the nearest millisecond: 0.0016 s gives 1.6 + 0.5 =
        // 2.1, so 2 ms, where the cast alone would give 1.
        if (options_.dureeS)
            duree_.start(enMs(static_cast<uint64_t>(*options_.dureeS * 1000.0 + 0.5)));
        apres();
    });
}

// Returns false only when the link is closed. Over TCP, true means that the bytes are queued in
// envoi_; they leave when emettre() calls envoyerTampon().
bool Session::EnvoyerHexa(const std::string& requete)
{
    if (!ouvert_)
        return false;
    // Over TCP the requests of a step gather and leave in one write; a serial request leaves
    // at once.
    AjouterOctetsDeTexteHexa(envoi_, requete);
    if (!tcp_)
        envoyerTampon();
    return true;
}

void Session::envoyerTampon()
{
    if (envoi_.empty())
        return;
    if (ouvert_ && tcp_)
        sendBytes(*socket_, envoi_);
    else if (ouvert_)
        sendBytes(*port_, envoi_);
    // Cleared even when the link is closed, so that old bytes never go out ahead of a later
    // request.
    envoi_.clear();
}

// Sets the deadline of place k, from 1 to 3. One timer serves all the places: if it is already
// running it is left alone, because the timeout is the same for each and an earlier deadline
// therefore comes first. reveil() then arms it for the next one. A timeout of 0 means no deadline
// at all.
void Session::RedemarrerTimer(int k)
{
    if (options_.timeoutMs == 0)
        return;
    echeances_[static_cast<size_t>(k - 1)] = Horloge::now() + std::chrono::milliseconds(options_.timeoutMs);
    if (!reveil_.isActive())
        reveil_.start(enMs(options_.timeoutMs));
}

void Session::reveil()
{
    const Horloge::time_point maintenant = Horloge::now();
    // timeout() can send a new request and so set a deadline again during this loop. Such a
    // deadline lies after maintenant, which was read before the loop, so it does not expire in the
    // same pass.
    for (int k = 1; k <= 3; ++k) {
        const auto& echeance = echeances_[static_cast<size_t>(k - 1)];
        if (echeance && *echeance <= maintenant && !fini_)
            timeout(k);
    }
    std::optional<Horloge::time_point> prochaine;
    for (const auto& echeance : echeances_) {
        if (echeance && (!prochaine || *echeance < *prochaine))
            prochaine = echeance;
    }
    if (prochaine && !fini_) {
        // Rounded up: with 0.4 ms left, rounding down would start the timer at 0 and wake it
        // before the deadline, again and again. A deadline already past gives 0, an immediate
        // wake.
        const auto reste = std::chrono::ceil<std::chrono::milliseconds>(*prochaine - Horloge::now()).count();
        reveil_.start(enMs(static_cast<uint64_t>(std::max<int64_t>(reste, 0))));
    }
}

// The lines of one exchange, with the request they answer when it is in flight in place k:
// its latency and its place freed when the exchange ends.
void Session::AnnoncerIssue(const IssueEchange& issue)
{
    qCDebug(lcCli, "%s", DecrireIssue(issue).c_str());
    const int k = issue.k;
    if (issue.finEchange)
        echeances_[static_cast<size_t>(k - 1)].reset();
    // A timeout or a replaced request has no answer behind it, so it gets no latency and its CSV
    // time is the present, not that of the last read.
    const bool reponse = issue.issue != Issue::Timeout && issue.issue != Issue::Remplacee;

    Resultat resultat;
    resultat.registres.assign(issue.lignes.begin(), issue.lignes.end());
    if (!issue.ligneErreur.empty())
        resultat.erreurs.emplace_back(issue.ligneErreur);
    // Negative when no request is in flight in this place: the lines are still written, but
    // without transaction, function or address. The place must be read before Liberer() gives it
    // back.
    const int requete = cadence_.EnVol(k);
    if (requete >= 0) {
        const Description& d = descriptions_[static_cast<size_t>(requete)];
        resultat.transaction = places_[static_cast<size_t>(k - 1)].numero;
        resultat.fonction = d.fonction;
        resultat.adresse = d.adresse;
    }
    const bool terminee = requete >= 0 && issue.finEchange;
    if (terminee) {
        if (reponse) {
            // Measured up to the read, not the decoding, so answers that arrive in one read share
            // the same end. Sent at 10.000 ms and read at 12.345 ms gives 2345 us.
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                instantLecture_ - places_[static_cast<size_t>(k - 1)].envoi);
            resultat.latenceUs = static_cast<uint64_t>(std::max<int64_t>(0, us.count()));
            latences_.Ajouter(*resultat.latenceUs);
        }
        cadence_.Liberer(k);
    }
    if (!options_.csv) {
        for (const std::string& ligne : resultat.registres)
            sortie_.Ligne(ligne);
        for (const std::string& ligne : resultat.erreurs)
            sortie_.Ligne(ligne);
    } else if (!resultat.registres.empty() || !resultat.erreurs.empty() || terminee) {
        sortie_.Ecrire(resultat, reponse ? heureLecture_ : std::chrono::system_clock::now());
    }
}

// Messages go to the error stream, so they never mix with the results; unlike ShowError(), this
// one adds no program name.
void Session::MessageBox(const std::string& text)
{
    std::fprintf(erreurs_, "%s\n", text.c_str());
}

void Session::ShowError(const std::string& text)
{
    std::fprintf(erreurs_, "vantrel-cli: %s\n", text.c_str());
}

// Asks the cadence which request each free place takes, then sends them. With {2, -1, 0}, places 1
// and 3 take requests 2 and 0 and place 2 gets nothing, passed on as a null pointer.
void Session::emettre()
{
    if (!ouvert_ || fini_)
        return;
    const std::array<int, 3> assignees = cadence_.Remplir();
    if (std::all_of(assignees.begin(), assignees.end(), [](int r) { return r < 0; }))
        return;
    if (tcp_) {
        std::array<const ChampsTrame*, 3> trames{};
        for (size_t i = 0; i < 3; ++i) {
            if (assignees[i] >= 0)
                trames[i] = &options_.requetes[static_cast<size_t>(assignees[i])].champs;
        }
        EmettreTramesModbusTCP(etat_, options_.unite, trames, *this, *this);
        envoyerTampon();
    } else {
        EmettreTrameModbus(
            etat_, options_.unite, options_.requetes[static_cast<size_t>(assignees[0])].champs, *this, *this);
    }
    // Read after the send, so latencies leave out the time spent building the requests. The
    // transaction numbers are also known only now, once etat_ has been filled in.
    const Horloge::time_point maintenant = Horloge::now();
    for (size_t i = 0; i < 3; ++i) {
        if (assignees[i] >= 0)
            places_[i] = {etat_.TransactionsEnCours[i].numero, maintenant};
    }
}

// The instant an answer was read, for its latency and its CSV line.
void Session::noterLecture()
{
    instantLecture_ = Horloge::now();
    if (options_.csv)
        heureLecture_ = std::chrono::system_clock::now();
}

void Session::lireSocket()
{
    // Noted before receiving and decoding, since AnnoncerIssue() uses this instant while the
    // buffer is decoded.
    noterLecture();
    if (!receiveSocket(*socket_, etat_, lecture_))
        return;
    try {
        DecoderTamponModbusTCP(etat_, *this);
    } catch (...) {
        // Exchanges decoded before the exception may have freed their places; the session moves on
        // first, then the exception continues to the caller.
        apres();
        throw;
    }
    apres();
}

void Session::lireSerie(int count)
{
    noterLecture();
    receiveSerial(*port_, etat_, count);
    try {
        DecoderTamponModbus(etat_, options_.unite, *this);
    } catch (...) {
        apres();
        throw;
    }
    apres();
}

void Session::timeout(int k)
{
    TimeoutReponse(etat_, k, *this);
    apres();
}

void Session::lienPerdu(const std::string& raison)
{
    if (!ouvert_ || fini_)
        return;
    ouvert_ = false;
    perdu_ = true;
    std::fprintf(erreurs_, "vantrel-cli: liaison perdue avec %s : %s\n", options_.nomLien().c_str(), raison.c_str());
    // The requests in flight end in their timeouts, reported as the window reports them;
    // without a timeout nothing would end them.
    cadence_.Interrompre();
    if (options_.timeoutMs == 0)
        fin();
    else
        apres();
}

// Acts in steps. While connecting, it ends the wait and the opening fails. The first call in a
// running session stops new requests and lets those in flight finish; a second call ends the
// session at once, leaving them unanswered.
void Session::Interrompre()
{
    garde_([&] {
        if (attenteConnexion_) {
            interrompu_ = true;
            attenteConnexion_->quit();
            return;
        }
        if (interrompu_) {
            abandon_ = true;
            fin();
            return;
        }
        interrompu_ = true;
        cadence_.Interrompre();
        apres();
    });
}

// The common end of each event. Sending comes first, so that the cadence is judged finished only
// after it has had the chance to fill the free places.
void Session::apres()
{
    if (fini_)
        return;
    emettre();
    if (cycle_ && cadence_.DernierTour())
        cycle_->SetEnabled(false);
    if (cadence_.Termine()) {
        fin();
        return;
    }
    // A running timer is not restarted: lines gathered at 0 and 80 ms both leave at 100 ms.
    // Restarting it would let a steady flow of lines put off the writing without end.
    if (sortie_.EnAttente() && !vidage_.isActive())
        vidage_.start(kVidageMs);
}

void Session::fin()
{
    if (fini_)
        return;
    // Set before anything else, so that callbacks caused by the closing below find the session
    // over and return.
    fini_ = true;
    reveil_.stop();
    if (cycle_)
        cycle_->SetEnabled(false);
    duree_.stop();
    vidage_.stop();

    // Requests can still be in flight after a second interrupt, or after a lost link without a
    // timeout. They make the status 1, as do counted errors and the loss of the link.
    bool sansReponse = false;
    for (int k = 1; k <= cadence_.Places(); ++k)
        sansReponse = sansReponse || cadence_.EnVol(k) >= 0;
    statut_ = (etat_.CompteurErreurs > 0 || perdu_ || sansReponse) ? 1 : 0;

    // The results must be written before the counters, which outside CSV go to the same stream. In
    // CSV they go to the error stream, so that the output holds only records.
    sortie_.Vider();
    const std::string compteurs = Sortie::LigneCompteurs(
        etat_, latences_, options_.cycleMs ? std::optional<uint64_t>(cadence_.ToursEnRetard()) : std::nullopt);
    std::FILE* flux = options_.csv ? erreurs_ : flux_;
    std::fprintf(flux, "%s\n", compteurs.c_str());
    std::fflush(flux);

    ouvert_ = false;
    if (socket_) {
        // The handlers are removed before closing, so that the session's own closing is not taken
        // for a disconnection.
        socket_->OnDisconnect = nullptr;
        socket_->OnRead = nullptr;
        socket_->SetActive(false);
    }
    if (port_)
        port_->SetConnected(false);
    QCoreApplication::exit(statut_);
}

} // namespace vantrel::cli
