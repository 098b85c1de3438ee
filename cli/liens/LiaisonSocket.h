#pragma once
// A link over a client socket (plain TCP, TLS, or connected UDP, which have the same events):
// the connection awaited, within the response timeout but never less than 5 s, or until an
// interruption; lost when the server closes it or on a socket error. A failure is said with the
// socket's own reason where it has one (TLS), else the system's. Over UDP nothing is connected
// and nothing closes: a refusal (ICMP port unreachable) is noted and the requests meanwhile end in
// their timeouts, since the next datagram may find someone listening.
#include "cli/liens/Liaison.h"
#include "platform/QtSocketBase.h"

#include <QEventLoop>

#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel::cli {

// The socket of a link, with what it says when the link opens.
struct SocketLiaison {
    std::unique_ptr<QtSocketBase> socket;
    // Said on the error output at each opening (tls --insecure).
    std::string avertissement;
    // Why it cannot open (a TLS file that cannot serve), said instead of connecting.
    std::string empechement;
    // A datagram socket (udp): each request a datagram of its own, and a datagram the peer's
    // system refuses is noted, not a loss of the link.
    bool datagrammes = false;
};

class LiaisonSocket final : public Liaison {
public:
    // To the address and port of the command line, over `socket`, framed as `trame` says.
    LiaisonSocket(SocketLiaison socket, const OptionsCli& options, const ResponseTimers& timers,
        std::FILE* erreurs, const Guard& garde);

    // The longest wait for a connection, from the response timeout.
    static int AttenteConnexionMs(uint32_t timeoutMs);

    bool InterrompreOuverture() override;
    bool Lire(Etat& etat, const ByteTap& tap) override;
    RequestSender& Expediteur() override { return expediteur_; }
    std::optional<Extremites> Connexion() const override;
    bool EchecDurable() const override { return !empechement_.empty(); }

private:
    bool ouvrir() override;
    void fermer() override;
    // The socket's reason, else the system's for this error number.
    std::string raisonEchec(int code) const;

    std::string adresse_;
    uint16_t port_;
    uint32_t timeoutMs_;
    std::unique_ptr<QtSocketBase> socket_;
    std::string avertissement_;
    std::string empechement_;
    bool datagrammes_;
    // Over UDP, a refusal is noted once until a datagram comes again.
    bool refusNote_ = false;
    RequestSender expediteur_;
    // Kept from one read to the next.
    std::vector<uint8_t> lecture_;
    // The wait for the connection, which an interruption ends.
    QEventLoop* attente_ = nullptr;
    bool interrompue_ = false;
};

} // namespace vantrel::cli
