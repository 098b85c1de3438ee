/*
 * Opens a client socket by running a local event loop until it connects, fails, times out or is
 * interrupted, then hands its events to the base link. Opening goes through name lookup, then one
 * attempt per address, with temporary handlers that only end the wait. The lasting handlers
 * replace them once connected, so a failed attempt is never reported as a lost link. attente_
 * points to the loop while it runs, which is how InterrompreOuverture reaches it from an event
 * handled inside that wait.
 */
#include "cli/liens/LiaisonSocket.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>
#include <utility>

namespace vantrel::cli {

namespace {

// The longest wait for a connection: the response timeout, but never less than 5 s.
constexpr int kAttenteConnexionMinMs = 5000;

} // namespace

// expediteur_ keeps to the order of the members: it is built from socket_ and datagrammes_, which
// must be declared before it.
LiaisonSocket::LiaisonSocket(SocketLiaison socket, const OptionsCli& options, const ResponseTimers& timers,
    std::FILE* erreurs, const Guard& garde)
    : Liaison(options.nomLien(), erreurs, garde)
    , adresse_(options.adresse)
    , port_(options.port)
    , timeoutMs_(options.timeoutMs)
    , socket_(std::move(socket.socket))
    , avertissement_(std::move(socket.avertissement))
    , empechement_(std::move(socket.empechement))
    , datagrammes_(socket.datagrammes)
    , expediteur_(*socket_, timers, datagrammes_)
{}

int LiaisonSocket::AttenteConnexionMs(uint32_t timeoutMs)
{
    // Compared in 64 bits, then narrowed: 1000 gives 5000, 8000 stays 8000, and 4000000000 is
    // capped at INT_MAX before the cast.
    return static_cast<int>(std::max<uint64_t>(kAttenteConnexionMinMs, std::min<uint64_t>(timeoutMs, INT_MAX)));
}

std::optional<Liaison::Extremites> LiaisonSocket::Connexion() const
{
    // The address connected to, numeric, rather than a name typed.
    return Extremites{socket_->localAddress(), static_cast<uint16_t>(socket_->localPort()), socket_->Address(), port_};
}

std::string LiaisonSocket::raisonEchec(int code) const
{
    const std::string raison = socket_->failureReason();
    return !raison.empty() ? raison : std::strerror(code);
}

bool LiaisonSocket::ouvrir()
{
    // Once a run, not at every attempt of --reconnect.
    if (!avertissement_.empty())
        std::fprintf(erreurs(), "vantrel-cli: %s\n", avertissement_.c_str());
    avertissement_.clear();
    if (!empechement_.empty()) {
        std::fprintf(erreurs(), "vantrel-cli: %s\n", empechement_.c_str());
        return false;
    }
    QEventLoop attente;
    QTimer delai;
    delai.setSingleShot(true);
    delai.setTimerType(Qt::PreciseTimer);
    QObject::connect(&delai, &QTimer::timeout, &attente, &QEventLoop::quit);
    // Started once: the lookup and all the address attempts share this one budget, so a slow first
    // address leaves less time for the next.
    delai.start(AttenteConnexionMs(timeoutMs_));
    const auto attendre = [&] {
        attente_ = &attente;
        attente.exec();
        attente_ = nullptr;
    };

    // A name is looked up by the system's resolver, within the same wait; each address it gives
    // is tried in turn ("localhost" may give ::1 before 127.0.0.1).
    std::vector<QHostAddress> adresses;
    std::string raison = "pas de réponse";
    if (const QHostAddress numerique(QString::fromStdString(adresse_)); !numerique.isNull()) {
        adresses.push_back(numerique);
    } else {
        std::optional<QHostInfo> info;
        const int recherche
            = QHostInfo::lookupHost(QString::fromStdString(adresse_), &attente, [&](const QHostInfo& i) {
                  info = i;
                  attente.quit();
              });
        attendre();
        // No result means the timer or an interruption ended the loop; the lookup is dropped
        // because its callback writes to locals of this function.
        if (!info) {
            QHostInfo::abortHostLookup(recherche);
        } else if (info->error() != QHostInfo::NoError || info->addresses().isEmpty()) {
            raison = "nom inconnu (" + info->errorString().toStdString() + ")";
        } else {
            for (const QHostAddress& a : info->addresses())
                adresses.push_back(a);
        }
    }

    bool connecte = false;
    for (const QHostAddress& adresse : adresses) {
        // An expired timer can no longer wake the loop, so no further attempt may start waiting.
        if (!delai.isActive() || interrompue_)
            break;
        int code = 0;
        bool fini = false;
        socket_->OnConnect = [&] {
            connecte = fini = true;
            attente.quit();
        };
        socket_->OnError = [&](SocketErrorKind, int& c) {
            code = c;
            fini = true;
            // Reported here, with the address, rather than by the socket layer.
            c = 0;
            attente.quit();
        };
        socket_->SetAddress(adresse.toString().toStdString());
        socket_->SetPort(port_);
        socket_->SetActive(true);
        // SetActive may call a handler before it returns; its quit() would then have no effect on
        // a loop not yet running, and the wait would last until the timer.
        if (!fini)
            attendre();
        // Both handlers hold references to code and fini, which end with this iteration.
        socket_->OnConnect = nullptr;
        socket_->OnError = nullptr;
        if (connecte && !interrompue_)
            break;
        // An interruption can arrive along with the connection: it wins, and the socket is closed.
        connecte = false;
        socket_->SetActive(false);
        // Each failure overwrites the last, so the message gives the reason of the last address
        // tried; code still 0 means that no error came before the wait ended.
        raison = code != 0 ? raisonEchec(code) : "pas de réponse";
    }
    if (!connecte || interrompue_) {
        socket_->SetActive(false);
        std::fprintf(erreurs(), "vantrel-cli: connexion impossible à %s : %s\n", Nom().c_str(),
            interrompue_ ? "interrompue" : raison.c_str());
        return false;
    }
    socket_->OnRead = [this] { garde()([&] { lisible(); }); };
    socket_->OnDisconnect = [this] { garde()([&] { perdue("connexion fermée"); }); };
    socket_->OnError = [this](SocketErrorKind, int& c) {
        // Copied before c is zeroed, since the reason is worked out from it afterwards.
        const int erreur = c;
        c = 0;
        garde()([&] {
            // What an ICMP message says of a datagram sent before: that one is lost, not the link.
            if (datagrammes_ && (erreur == ECONNREFUSED || erreur == EHOSTUNREACH || erreur == ENETUNREACH)) {
                if (!refusNote_ && SurNote)
                    SurNote("datagramme refusé par " + Nom() + " : " + raisonEchec(erreur)
                        + " ; ses requêtes finissent en timeout");
                refusNote_ = true;
                return;
            }
            perdue(raisonEchec(erreur));
        });
    };
    return true;
}

bool LiaisonSocket::InterrompreOuverture()
{
    // Null outside a wait, including between two attempts, so the caller learns that there was
    // nothing to interrupt.
    if (!attente_)
        return false;
    interrompue_ = true;
    attente_->quit();
    return true;
}

bool LiaisonSocket::Lire(Etat& etat, const ByteTap& tap)
{
    const bool lu = receiveSocket(*socket_, etat, lecture_, tap);
    // A read that brought something rearms the note: after refusal, refusal, answer, refusal, the
    // first and the last are noted.
    refusNote_ = refusNote_ && !lu;
    return lu;
}

void LiaisonSocket::fermer()
{
    socket_->OnDisconnect = nullptr;
    socket_->OnRead = nullptr;
    socket_->SetActive(false);
}

} // namespace vantrel::cli
