#include "cli/liens/FabriqueLiaison.h"

#include "cli/liens/LiaisonSerie.h"
#include "cli/liens/LiaisonSocket.h"
#include "platform/QtClientSocket.h"
#include "platform/QtTlsClientSocket.h"
#include "platform/QtUdpClientSocket.h"

#include <QHostAddress>

namespace vantrel::cli {

namespace {

// The TLS handshake's own limit, in tenths of the wait for the connection: it ends first, even
// with the 5 % a coarse timer may take.
constexpr int kPoigneeDixiemes = 9;

// The TLS socket with the files of the command line, its handshake given up just before the
// wait for the connection, so that a server that says nothing is named as such. A host typed
// as a name is the name the certificate must carry, not the address it was looked up to.
SocketLiaison socketTls(const OptionsCli& options)
{
    auto socket = std::make_unique<QtTlsClientSocket>();
    SocketLiaison s;
    const bool nom = QHostAddress(QString::fromStdString(options.adresse)).isNull();
    const std::string& nomServeur = options.tls.nomServeur.empty() && nom ? options.adresse : options.tls.nomServeur;
    s.empechement = socket->configure(
        {options.tls.autorites, nomServeur, options.tls.certificat, options.tls.cle, options.tls.sansVerification});
    socket->setHandshakeTimeoutMs(LiaisonSocket::AttenteConnexionMs(options.timeoutMs) / 10 * kPoigneeDixiemes);
    if (options.tls.sansVerification)
        s.avertissement = "attention : --insecure, le serveur n'est pas vérifié (ni son autorité, ni son nom, ni "
                          "ses dates) : la liaison est chiffrée, mais n'importe qui peut se faire passer pour lui";
    s.socket = std::move(socket);
    return s;
}

} // namespace

std::unique_ptr<Liaison> CreerLiaison(
    const OptionsCli& options, const ResponseTimers& timers, std::FILE* erreurs, const Guard& garde)
{
    switch (options.lien) {
    case OptionsCli::Lien::Tcp:
        return std::make_unique<LiaisonSocket>(
            SocketLiaison{std::make_unique<QtClientSocket>(), {}, {}}, options, timers, erreurs, garde);
    case OptionsCli::Lien::Rtu:
        return std::make_unique<LiaisonSerie>(options, timers, erreurs, garde);
    case OptionsCli::Lien::RtuTcp:
        return std::make_unique<LiaisonSocket>(
            SocketLiaison{std::make_unique<QtClientSocket>(), {}, {}}, options, timers, erreurs, garde);
    case OptionsCli::Lien::Tls:
        return std::make_unique<LiaisonSocket>(socketTls(options), options, timers, erreurs, garde);
    case OptionsCli::Lien::Ascii:
        return std::make_unique<LiaisonSerie>(options, timers, erreurs, garde);
    case OptionsCli::Lien::AsciiTcp:
        return std::make_unique<LiaisonSocket>(
            SocketLiaison{std::make_unique<QtClientSocket>(), {}, {}}, options, timers, erreurs, garde);
    case OptionsCli::Lien::Udp: {
        SocketLiaison s{std::make_unique<QtUdpClientSocket>(), {}, {}};
        s.datagrammes = true;
        return std::make_unique<LiaisonSocket>(std::move(s), options, timers, erreurs, garde);
    }
    }
    return nullptr;
}

const Tramage& TramageDe(const OptionsCli& options)
{
    if (options.lien == OptionsCli::Lien::Udp)
        return TramageUdp();
    if (options.tramageAscii())
        return TramageAscii();
    return options.tramageTcp() ? TramageTcp() : TramageRtu();
}

} // namespace vantrel::cli
