/*
 * Cuts the bytes a client sends into requests and plays a queue of scripted actions back to it,
 * all from event loop callbacks. Incoming bytes reach lire, which answers each request, queues it
 * or, when relaying, only counts it after forwarding the bytes; lireAmont handles the way back.
 * Scripted actions go through ajouter to jouer, which runs until the script is empty or must wait,
 * then resumes from the single timer. attente_ marks that wait and keeps ajouter from playing
 * ahead. Actions queued with no connected client are dropped, so a test has to wait for connecte()
 * first.
 */
#include "tests/support/EsclaveDefaillant.h"

#include <QHostAddress>

#include <sys/socket.h>

namespace vantrel::test {

namespace {

void ajouterMot(QByteArray& octets, uint16_t mot)
{
    octets.append(static_cast<char>(mot >> 8));
    octets.append(static_cast<char>(mot & 0xFF));
}

// Leaves a string too short to hold the word untouched, so AvecTransaction and AvecProtocole
// return an empty answer unchanged.
void poserMot(QByteArray& octets, int i, uint16_t mot)
{
    if (octets.size() >= i + 2) {
        octets[i] = static_cast<char>(mot >> 8);
        octets[i + 1] = static_cast<char>(mot & 0xFF);
    }
}

// Builds what follows the function code: a byte count, then the registers, high byte first.
// Callers keep quantite at 125 or less, so the count, at most 250, fits in its byte. With adresse
// 0x0010, quantite 2 and decalage 0x1000 the result is 04 10 10 10 11.
QByteArray lireRegistres(uint16_t adresse, uint16_t quantite, uint16_t decalage)
{
    QByteArray pdu;
    pdu.append(static_cast<char>(2 * quantite));
    for (uint16_t i = 0; i < quantite; ++i)
        ajouterMot(pdu, static_cast<uint16_t>(decalage + adresse + i));
    return pdu;
}

// Every Modbus/TCP ADU carries its length after the first six bytes.
constexpr int TailleEntete = 6;

// Gives -1 until seven bytes are there, then the full size whether or not the rest has arrived: a
// length field of 6 gives 12. Callers compare it with what they hold.
qint64 tailleAdu(const QByteArray& octets)
{
    if (octets.size() < TailleEntete + 1)
        return -1;
    const int longueur = static_cast<uint8_t>(octets[4]) << 8 | static_cast<uint8_t>(octets[5]);
    return TailleEntete + longueur;
}

} // namespace

QByteArray ReponseBienFormee(const RequeteTCP& r)
{
    QByteArray pdu;
    const uint8_t f = r.fonction();
    // The function code is already in pdu when a case fails, hence the clear: function 0x03 ends
    // up as 83 followed by the code.
    const auto exception = [&](uint8_t code) {
        pdu.clear();
        pdu.append(static_cast<char>(f | 0x80));
        pdu.append(static_cast<char>(code));
    };
    pdu.append(static_cast<char>(f));
    switch (f) {
    case 0x03:
    case 0x04:
        if (r.quantite() < 1 || r.quantite() > 125)
            exception(0x03);
        else
            pdu += lireRegistres(r.adresse(), r.quantite(), f == 0x04 ? 0x1000 : 0);
        break;
    case 0x06:
        // For a single write, bytes 8 to 11 of the request are the register and its value; for
        // 0x10 they are the start address and the quantity.
        pdu += r.trame.mid(8, 4);
        break;
    case 0x10:
        pdu += r.trame.mid(8, 4);
        break;
    // Only the read half is answered, from the read address and quantity in bytes 8 to 11. Written
    // values are not stored, so a register still reads as its own number.
    case 0x17:
        if (r.quantite() < 1 || r.quantite() > 125)
            exception(0x03);
        else
            pdu += lireRegistres(r.adresse(), r.quantite(), 0);
        break;
    default:
        exception(0x01);
        break;
    }
    QByteArray adu;
    ajouterMot(adu, r.transaction());
    ajouterMot(adu, r.protocole());
    // The length counts the unit byte as well: a 0x06 echo has a PDU of 5 bytes, so the field says
    // 6 and the ADU takes 12.
    ajouterMot(adu, static_cast<uint16_t>(1 + pdu.size()));
    adu.append(static_cast<char>(r.unite()));
    return adu + pdu;
}

QByteArray AvecTransaction(QByteArray reponse, uint16_t transaction)
{
    poserMot(reponse, 0, transaction);
    return reponse;
}

QByteArray AvecProtocole(QByteArray reponse, uint16_t protocole)
{
    poserMot(reponse, 2, protocole);
    return reponse;
}

// Offsets count from the start of the string, not from the previous cut: "abcdef" cut at 2 and 5
// gives "ab", "cde" and "f". Without cuts the whole string is one piece.
std::vector<QByteArray> Couper(const QByteArray& octets, const std::vector<int>& coupures)
{
    std::vector<QByteArray> pieces;
    int debut = 0;
    for (int c : coupures) {
        pieces.push_back(octets.mid(debut, c - debut));
        debut = c;
    }
    pieces.push_back(octets.mid(debut));
    return pieces;
}

std::vector<QByteArray> OctetParOctet(const QByteArray& octets)
{
    std::vector<QByteArray> pieces;
    for (char c : octets)
        pieces.emplace_back(1, c);
    return pieces;
}

quint16 PortSansEcoute()
{
    QTcpServer sonde;
    if (!sonde.listen(QHostAddress::LocalHost, 0))
        return 0;
    // Read before closing, because a server that no longer listens reports port 0.
    const quint16 port = sonde.serverPort();
    sonde.close();
    return port;
}

EsclaveDefaillant::EsclaveDefaillant(QObject* parent)
    : QObject(parent)
{
    horloge_.setSingleShot(true);
    connect(&horloge_, &QTimer::timeout, this, &EsclaveDefaillant::jouer);
    connect(&serveur_, &QTcpServer::newConnection, this, &EsclaveDefaillant::nouvelleConnexion);
}

EsclaveDefaillant::~EsclaveDefaillant()
{
    horloge_.stop();
    abandonnerConnexion();
    serveur_.close();
}

bool EsclaveDefaillant::ecouter(quint16 port)
{
    return serveur_.listen(QHostAddress::LocalHost, port);
}

bool EsclaveDefaillant::connecte() const
{
    return client_ && client_->state() == QAbstractSocket::ConnectedState;
}

std::vector<RequeteTCP> EsclaveDefaillant::prendre(size_t n)
{
    std::vector<RequeteTCP> pris;
    // Returns fewer than n, possibly none, when the queue runs out first.
    while (n-- > 0 && !enAttente.empty()) {
        pris.push_back(enAttente.front());
        enAttente.pop_front();
    }
    return pris;
}

void EsclaveDefaillant::segment(const QByteArray& octets, bool apart)
{
    ajouter({Action::Segment, octets, 0, apart});
}

void EsclaveDefaillant::segments(const std::vector<QByteArray>& pieces, bool firstApart)
{
    // firstApart rules the first piece only; the later ones must stay separate or the cut would
    // not show on the client's side.
    bool apart = firstApart;
    for (const QByteArray& p : pieces) {
        ajouter({Action::Segment, p, 0, apart});
        apart = true;
    }
}

void EsclaveDefaillant::pause(int ms)
{
    ajouter({Action::Pause, {}, ms});
}

void EsclaveDefaillant::fermer()
{
    ajouter({Action::Fin, {}});
}

void EsclaveDefaillant::reinitialiser()
{
    ajouter({Action::Rst, {}});
}

void EsclaveDefaillant::nouvelleConnexion()
{
    while (serveur_.hasPendingConnections()) {
        QTcpSocket* socket = serveur_.nextPendingConnection();
        // One client at a time: a new one replaces the old.
        abandonnerConnexion();
        client_ = socket;
        ++connexions_;
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &EsclaveDefaillant::lire);
        // The receiver is this object, so abandonnerConnexion can cut this link, while the
        // deletion below has the socket as receiver and survives.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            if (socket == client_ && amont_)
                amont_->abort();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // Both counters run across connections, so their present values are kept and clientAJour
        // compares only what this connection added.
        baseEnvoyes_ = envoyes_;
        baseLus_ = octetsLusParLeClient ? octetsLusParLeClient() : 0;
        entree_.clear();

        if (portAmont_ != 0) {
            auto* amont = new QTcpSocket(this);
            amont_ = amont;
            entreeAmont_.clear();
            enAttenteAmont_.clear();
            connect(amont, &QTcpSocket::connected, this, [this, amont] {
                amont->setSocketOption(QAbstractSocket::LowDelayOption, 1);
                // Requests that came while the upstream connection was still being set up go out
                // first, in arrival order.
                if (!enAttenteAmont_.isEmpty()) {
                    amont->write(enAttenteAmont_);
                    amont->flush();
                    enAttenteAmont_.clear();
                }
            });
            connect(amont, &QTcpSocket::readyRead, this, &EsclaveDefaillant::lireAmont);
            connect(amont, &QTcpSocket::disconnected, this, [this, amont] {
                // The upstream slave went away: so does this side.
                if (amont == amont_ && client_)
                    client_->abort();
            });
            connect(amont, &QTcpSocket::disconnected, amont, &QObject::deleteLater);
            // A connection attempt that fails emits no disconnected signal, so the deletion has to
            // be arranged here too.
            connect(amont, &QAbstractSocket::errorOccurred, amont, [amont] {
                if (amont->state() == QAbstractSocket::UnconnectedState)
                    amont->deleteLater();
            });
            amont->connectToHost(QHostAddress::LocalHost, portAmont_);
        }
    }
}

void EsclaveDefaillant::abandonnerConnexion()
{
    script_.clear();
    attente_ = false;
    dernierEtaitSegment_ = false;
    horloge_.stop();
    if (amont_) {
        // The member is cleared and the signals cut before the abort; otherwise its disconnected
        // signal would come back into the handlers and act on the other socket. The client below
        // gets the same order.
        QTcpSocket* amont = amont_;
        amont_ = nullptr;
        amont->disconnect(this);
        amont->abort();
        amont->deleteLater();
    }
    if (client_) {
        QTcpSocket* client = client_;
        client_ = nullptr;
        client->disconnect(this);
        client->abort();
        client->deleteLater();
    }
}

void EsclaveDefaillant::lire()
{
    if (!client_)
        return;
    const QByteArray recu = client_->readAll();
    // With parsing off, this returns before the relay step, so nothing is forwarded upstream
    // either.
    if (!analyser) {
        brut += recu;
        return;
    }
    if (amont_) {
        if (amont_->state() == QAbstractSocket::ConnectedState) {
            amont_->write(recu);
            amont_->flush();
        } else {
            enAttenteAmont_ += recu;
        }
    }
    entree_ += recu;
    // One read may hold several requests or part of one; an unfinished tail stays in entree_ for
    // the next read.
    for (;;) {
        const qint64 taille = tailleAdu(entree_);
        if (taille < 0)
            break;
        // A length no request can have: the stream is not Modbus/TCP any more.
        if (taille < TailleEntete + 2 || taille > TailleEntete + 254) {
            entree_.clear();
            break;
        }
        if (entree_.size() < taille)
            break;
        RequeteTCP requete{entree_.left(taille)};
        entree_.remove(0, taille);
        ++requetesRecues_;
        // The bytes have already gone upstream, so the request is counted but neither answered nor
        // queued here.
        if (portAmont_ != 0)
            continue;
        if (repondreAutomatiquement)
            segment(ReponseBienFormee(requete));
        else
            enAttente.push_back(std::move(requete));
    }
}

void EsclaveDefaillant::lireAmont()
{
    if (!amont_)
        return;
    entreeAmont_ += amont_->readAll();
    for (;;) {
        const qint64 taille = tailleAdu(entreeAmont_);
        // The size is at least 6, so each turn that gets past this test removes bytes and the loop
        // ends.
        if (taille < 0 || entreeAmont_.size() < taille)
            break;
        const QByteArray reponse = entreeAmont_.left(taille);
        entreeAmont_.remove(0, taille);
        if (surReponse)
            surReponse(reponse);
        else
            segment(reponse, false);
    }
}

void EsclaveDefaillant::ajouter(Action action)
{
    script_.push_back(std::move(action));
    // With no wait pending, the action is played inside this call, so a segment may be written
    // before segment() returns.
    if (!attente_)
        jouer();
}

bool EsclaveDefaillant::clientAJour() const
{
    // If 100 bytes had been sent when the connection was accepted and 112 have been sent now, the
    // client must have read 12 since then.
    if (octetsLusParLeClient)
        return octetsLusParLeClient() - baseLus_ >= envoyes_ - baseEnvoyes_;
    return depuisSegment_.elapsed() >= pauseEntreSegments;
}

void EsclaveDefaillant::planifier(int ms)
{
    attente_ = true;
    horloge_.start(ms);
}

void EsclaveDefaillant::jouer()
{
    attente_ = false;
    // Bound on the wait for the client to read a segment.
    constexpr int AttenteMax = 2000;
    while (!script_.empty()) {
        if (!connecte()) {
            script_.clear();
            return;
        }
        const Action& suivante = script_.front();
        // A reset drops what the client has not read yet: it waits like a separate segment.
        const bool attendre = suivante.type == Action::Segment ? suivante.apart : suivante.type != Action::Pause;
        // A pause leaves dernierEtaitSegment_ set, so a segment after a pause still waits for the
        // one before it to be read. The elapsed time is consulted only after a first segment has
        // started that timer.
        if (attendre && dernierEtaitSegment_ && !clientAJour() && depuisSegment_.elapsed() < AttenteMax) {
            planifier(1);
            return;
        }
        // Moved out before the pop, which destroys the element that suivante refers to.
        Action action = std::move(script_.front());
        script_.pop_front();
        switch (action.type) {
        case Action::Segment:
            if (action.octets.isEmpty())
                break;
            client_->write(action.octets);
            client_->flush();
            envoyes_ += action.octets.size();
            dernierEtaitSegment_ = true;
            depuisSegment_.start();
            break;
        case Action::Pause:
            // The rest of the script stays queued until the timer calls jouer again.
            planifier(action.ms);
            return;
        case Action::Fin:
            dernierEtaitSegment_ = false;
            // Data already written still goes out before the close. The next turn finds the client
            // no longer connected and clears whatever was queued after it.
            client_->disconnectFromHost();
            break;
        case Action::Rst: {
            dernierEtaitSegment_ = false;
            // With a zero linger time, closing sends a reset instead of a FIN.
            const linger sansAttente{1, 0};
            ::setsockopt(
                static_cast<int>(client_->socketDescriptor()), SOL_SOCKET, SO_LINGER, &sansAttente, sizeof sansAttente);
            // Comes after the socket option, since aborting closes the descriptor that the option
            // is set on.
            client_->abort();
            break;
        }
        }
    }
}

} // namespace vantrel::test
