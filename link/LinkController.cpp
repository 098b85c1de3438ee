#include "link/LinkController.h"

#include "modbus/text/Hexa.h"

#include <algorithm>
#include <vector>

namespace vantrel {

LinkController::LinkController(Etat& etat, SerialPort& port, ClientSocket& socket, QObject* parent)
    : QObject(parent)
    , etat_(etat)
    , port_(port)
    , socket_(socket)
{}

void LinkController::selectSerial()
{
    etat_.ModeSerie = 1;
    etat_.ModeSocket = 0;
}

void LinkController::selectSocket()
{
    etat_.ModeSerie = 0;
    etat_.ModeSocket = 1;
}

ChampSocket LinkController::toggle(const AdresseSocket& adresse, const Signalement& signaler)
{
    if (etat_.EtatConnexion == 0) {
        if (etat_.ModeSerie == 1) {
            port_.SetConnected(true);
            // The port is open: an earlier line error's caption would say otherwise.
            emit statusChanged(QString::fromUtf8("(série) - Connecté"));
            etat_.EtatConnexion = 1;
            emit opened(true);
        } else if (etat_.ModeSocket == 1) {
            const VerificationSocket v = VerifierAdresseSocket(adresse, signaler);
            if (!v.valide)
                return v.aEffacer;
            // The status comes first: the socket may report its progress at once.
            emit statusChanged(QString::fromUtf8("(socket) - Préparation de la connection"));
            socket_.SetAddress(v.adresse);
            socket_.SetPort(v.port);
            socket_.SetActive(true);
            etat_.EtatConnexion = 1;
            emit opened(false);
        }
    } else if (etat_.EtatConnexion == 1) {
        if (etat_.ModeSerie == 1)
            port_.SetConnected(false);
        else if (etat_.ModeSocket == 1)
            socket_.SetActive(false);
        etat_.EtatConnexion = 0;
        emit closed();
    }
    return ChampSocket::Aucun;
}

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
    etat_.EtatConnexion = 0;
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
    etat_.EtatConnexion = 0;
    emit lost();
}

bool LinkController::writeSerialText(const std::string& texte)
{
    if (!port_.Connected())
        return false;
    port_.WriteStr(texte);
    return true;
}

bool LinkController::writeSerialHex(const std::string& texteHexa)
{
    if (!port_.Connected())
        return false;
    // Every byte the text spells goes out, however long the text.
    const std::vector<uint8_t> octets = OctetsDeTexteHexa(texteHexa);
    if (!octets.empty())
        port_.Write(octets.data(), static_cast<int>(octets.size()));
    return true;
}

bool LinkController::writeSocketText(const std::string& texte)
{
    socket_.SendText(texte);
    return true;
}

bool LinkController::writeSocketHex(const std::string& texteHexa)
{
    if (!socket_.Active())
        return false;
    const std::vector<uint8_t> octets = OctetsDeTexteHexa(texteHexa);
    if (!octets.empty())
        socket_.SendBuf(octets.data(), static_cast<int>(octets.size()));
    return true;
}

void LinkController::receive(const uint8_t* octets, int count, bool echo)
{
    AjouterTexteHexa(etat_.TamponReception, octets, static_cast<size_t>(count));
    if (echo)
        emit received(QByteArrayView(reinterpret_cast<const char*>(octets), count));
}

void LinkController::readSerial(int count, bool echo)
{
    // The serial byte buffer holds 256 bytes: a larger count is read in pieces.
    int restant = count;
    while (restant > 0) {
        const int lus = port_.Read(
            etat_.TamponOctets.data(), std::min<int>(restant, static_cast<int>(etat_.TamponOctets.size())));
        if (lus <= 0)
            break;
        receive(etat_.TamponOctets.data(), lus, echo);
        restant -= lus;
    }
}

bool LinkController::readSocket(bool echo)
{
    const int n = socket_.ReceiveLength();
    if (n <= 0)
        return false;
    std::vector<uint8_t> tampon(static_cast<size_t>(n));
    const int recus = socket_.ReceiveBuf(tampon.data(), n);
    if (recus > 0)
        receive(tampon.data(), recus, echo);
    return true;
}

} // namespace vantrel
