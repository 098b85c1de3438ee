#pragma once
// A link over a client socket (plain TCP; a TLS socket has the same events): the connection
// awaited, within the response timeout but never less than 5 s, or until an interruption;
// lost when the server closes it or on a socket error.
#include "cli/Liaison.h"
#include "platform/ClientSocket.h"

#include <QEventLoop>

#include <cstdint>
#include <memory>
#include <vector>

namespace vantrel::cli {

class LiaisonSocket final : public Liaison {
public:
    // To the address and port of the command line, over `socket`, framed as `trame` says.
    LiaisonSocket(std::unique_ptr<ClientSocket> socket, Trame trame, const OptionsCli& options,
        const ResponseTimers& timers, std::FILE* erreurs, const Guard& garde);

    bool InterrompreOuverture() override;
    bool Lire(Etat& etat, const ByteTap& tap) override;
    RequestSender& Expediteur() override { return expediteur_; }

private:
    bool ouvrir() override;
    void fermer() override;

    std::string adresse_;
    uint16_t port_;
    uint32_t timeoutMs_;
    std::unique_ptr<ClientSocket> socket_;
    RequestSender expediteur_;
    // Kept from one read to the next.
    std::vector<uint8_t> lecture_;
    // The wait for the connection, which an interruption ends.
    QEventLoop* attente_ = nullptr;
    bool interrompue_ = false;
};

} // namespace vantrel::cli
