/*
 * Opens a client socket as if the call were blocking, then serves its events for the life of the
 * link. ouvrir runs a local event loop that a connection, an error, the timer or
 * InterrompreOuverture ends, and only then installs the lasting handlers. Those go through the
 * guard to lisible or perdue.
 */
#include "cli/LiaisonSocket.h"

#include <QTimer>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace vantrel::cli {

namespace {

// The longest wait for a connection: the response timeout, but never less than 5 s.
constexpr int kAttenteConnexionMinMs = 5000;

} // namespace

LiaisonSocket::LiaisonSocket(std::unique_ptr<ClientSocket> socket, Trame trame, const OptionsCli& options,
    const ResponseTimers& timers, std::FILE* erreurs, const Guard& garde)
    : Liaison(trame, options.nomLien(), erreurs, garde)
    , adresse_(options.adresse)
    , port_(options.port)
    , timeoutMs_(options.timeoutMs)
    , socket_(std::move(socket))
    , expediteur_(*socket_, timers)
{}

bool LiaisonSocket::ouvrir()
{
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
    socket_->SetAddress(adresse_);
    socket_->SetPort(port_);
    socket_->SetActive(true);
    // A timeout of 1000 or 0 waits 5000 ms, one of 8000 waits 8000. The inner limit keeps the
    // value within the int that QTimer takes.
    delai.start(static_cast<int>(std::max<uint64_t>(kAttenteConnexionMinMs, std::min<uint64_t>(timeoutMs_, INT_MAX))));
    // The handlers may already have run inside SetActive. A quit before exec has no effect, so
    // entering the loop then would wait for the timer.
    if (!connecte && code == 0) {
        attente_ = &attente;
        attente.exec();
        attente_ = nullptr;
    }
    // These handlers refer to local variables of this call and must not outlive it.
    socket_->OnConnect = nullptr;
    socket_->OnError = nullptr;
    // An interruption wins even if the connection came at the same moment.
    if (!connecte || interrompue_) {
        socket_->SetActive(false);
        std::fprintf(erreurs(), "vantrel-cli: connexion impossible à %s : %s\n", Nom().c_str(),
            interrompue_    ? "interrompue"
                : code != 0 ? std::strerror(code)
                            : "pas de réponse");
        return false;
    }
    socket_->OnRead = [this] { garde()([&] { lisible(); }); };
    socket_->OnDisconnect = [this] { garde()([&] { perdue("connexion fermée"); }); };
    socket_->OnError = [this](SocketErrorKind, int& c) {
        const int erreur = c;
        c = 0;
        garde()([&] { perdue(std::strerror(erreur)); });
    };
    return true;
}

bool LiaisonSocket::InterrompreOuverture()
{
    if (!attente_)
        return false;
    interrompue_ = true;
    attente_->quit();
    return true;
}

bool LiaisonSocket::Lire(Etat& etat, const ByteTap& tap)
{
    return receiveSocket(*socket_, etat, lecture_, tap);
}

void LiaisonSocket::fermer()
{
    // Removed before closing, so that a close from this side is not announced as a lost
    // connection.
    socket_->OnDisconnect = nullptr;
    socket_->OnRead = nullptr;
    socket_->SetActive(false);
}

} // namespace vantrel::cli
