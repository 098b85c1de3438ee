/*
 * Opens and closes the chosen link, serial or socket, and turns its events into signals for the
 * window. The choice is in ModeSerie and ModeSocket and the open state in EtatConnexion, all in
 * the shared Etat. toggle() moves EtatConnexion between 0 and 1, and an error event puts it back
 * to 0. Reads and writes pass straight to the byte transfer functions, with a tap that echoes
 * received pieces when asked.
 */
#include "link/LinkController.h"

#include "link/ByteTransfer.h"

namespace vantrel {

LinkController::LinkController(Etat& state, SerialPort& port, ClientSocket& socket, QObject* parent)
    : QObject(parent)
    , state_(state)
    , port_(port)
    , socket_(socket)
{}

void LinkController::selectSerial()
{
    // Both flags are written together so that exactly one is 1 after a choice.
    state_.ModeSerie = 1;
    state_.ModeSocket = 0;
}

void LinkController::selectSocket()
{
    state_.ModeSerie = 0;
    state_.ModeSocket = 1;
}

ChampSocket LinkController::toggle(const AdresseSocket& address, const Signalement& report)
{
    if (state_.EtatConnexion == 0) {
        if (state_.ModeSerie == 1) {
            port_.SetConnected(true);
            // The port is open: an earlier line error's caption would say otherwise.
            emit statusChanged(QString::fromUtf8("(série) - Connecté"));
            state_.EtatConnexion = 1;
            emit opened(true);
        } else if (state_.ModeSocket == 1) {
            const VerificationSocket v = VerifierAdresseSocket(address, report);
            // A refused address leaves EtatConnexion at 0 and emits nothing from here, so the next
            // press tries again.
            if (!v.valide)
                return v.aEffacer;
            // The status comes first: the socket may report its progress at once.
            emit statusChanged(QString::fromUtf8("(socket) - Préparation de la connection"));
            socket_.SetAddress(v.adresse);
            socket_.SetPort(v.port);
            socket_.SetActive(true);
            // Here 1 means that opening was requested, not that the server answered: a second
            // press during the lookup closes the socket.
            state_.EtatConnexion = 1;
            emit opened(false);
        }
    } else if (state_.EtatConnexion == 1) {
        if (state_.ModeSerie == 1)
            port_.SetConnected(false);
        else if (state_.ModeSocket == 1)
            socket_.SetActive(false);
        state_.EtatConnexion = 0;
        emit closed();
    }
    return ChampSocket::Aucun;
}

// Goes by the real state of the port and the socket, not by the chosen mode. It emits nothing
// itself and leaves EtatConnexion as it was.
void LinkController::closeAll()
{
    if (port_.Connected())
        port_.SetConnected(false);
    if (socket_.Active())
        socket_.SetActive(false);
}

void LinkController::serialError()
{
    emit statusChanged(QString::fromUtf8("(série) - Erreur a la connection"));
    port_.SetConnected(false);
    // Set before lost() goes out, so a directly connected slot already finds the link closed and
    // toggle() ready to open it.
    state_.EtatConnexion = 0;
    emit lost();
}

void LinkController::socketLookup()
{
    emit statusChanged(QStringLiteral("(socket) - Recherche du serveur"));
}

void LinkController::socketConnecting()
{
    emit statusChanged(QStringLiteral("(socket) - Connection en cours ..."));
}

// Changes the caption only: EtatConnexion has been 1 since toggle() activated the socket.
void LinkController::socketConnected()
{
    emit statusChanged(QString::fromUtf8("(socket) - Connecté"));
}

void LinkController::socketDisconnected()
{
    emit statusChanged(QString::fromUtf8("(socket) - Déconnecté"));
}

void LinkController::socketError()
{
    emit statusChanged(QStringLiteral("(socket) - Erreur a la connection"));
    socket_.SetActive(false);
    state_.EtatConnexion = 0;
    emit lost();
}

bool LinkController::writeSerialText(const std::string& text)
{
    return sendText(port_, text);
}

bool LinkController::writeSerialHex(const std::string& hex)
{
    return sendHex(port_, hex);
}

bool LinkController::writeSocketText(const std::string& text)
{
    // This send reports nothing back, so the result is true even on a closed socket.
    sendText(socket_, text);
    return true;
}

bool LinkController::writeSocketHex(const std::string& hex)
{
    return sendHex(socket_, hex);
}

ByteTap LinkController::echoTap(bool on)
{
    // An empty tap, which receive() tests for and skips.
    if (!on)
        return {};
    // The view points into the buffer being read, without a copy: a slot that needs the bytes
    // after the emission must copy them. The tap holds this, so it must not outlive the
    // controller.
    return [this](const uint8_t* bytes, int count) {
        emit received(QByteArrayView(reinterpret_cast<const char*>(bytes), count));
    };
}

void LinkController::readSerial(int count, bool echo)
{
    receiveSerial(port_, state_, count, echoTap(echo));
}

bool LinkController::readSocket(bool echo)
{
    // readBuffer_ is a member so that its storage is reused from one read to the next.
    return receiveSocket(socket_, state_, readBuffer_, echoTap(echo));
}

} // namespace vantrel
