#pragma once
// A Modbus/TCP slave on 127.0.0.1 that misbehaves on demand, run in the caller's event loop.
//
// It parses the MBAP requests it receives and can build the well-formed answer to each
// (holding register n holds n, input register n holds 0x1000 + n, writes are echoed, as the
// simulator does). What goes back is scripted: the test queues segments, pauses, a clean
// close (FIN) or an abrupt one (RST), and the slave plays them in order, one write per
// segment with TCP_NODELAY. When told how many bytes the client has read, it sends the next
// segment only once the client has read the previous one, so that each segment really is one
// read on the other side.
//
// As a relay it forwards the requests to an upstream slave and hands each complete upstream
// answer to a hook that decides what to play (pass it, split, glue, hold, drop, reset).
#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

namespace vantrel::test {

struct RequeteTCP {
    QByteArray trame; // the whole ADU as received

    uint16_t transaction() const { return mot(0); }
    uint16_t protocole() const { return mot(2); }
    uint8_t unite() const { return octet(6); }
    uint8_t fonction() const { return octet(7); }
    uint16_t adresse() const { return mot(8); }
    uint16_t quantite() const { return mot(10); }

    uint8_t octet(int i) const { return i < trame.size() ? static_cast<uint8_t>(trame[i]) : 0; }
    uint16_t mot(int i) const { return static_cast<uint16_t>(octet(i) << 8 | octet(i + 1)); }
};

// The answer a sound slave gives; an unknown function gets exception 01.
QByteArray ReponseBienFormee(const RequeteTCP& requete);
// The same answer with another transaction or protocol identifier.
QByteArray AvecTransaction(QByteArray reponse, uint16_t transaction);
QByteArray AvecProtocole(QByteArray reponse, uint16_t protocole);
// Cuts a byte string into pieces at the given offsets (increasing, inside the string).
std::vector<QByteArray> Couper(const QByteArray& octets, const std::vector<int>& coupures);
// One piece per byte.
std::vector<QByteArray> OctetParOctet(const QByteArray& octets);

// A port on 127.0.0.1 that was free a moment ago and that nobody listens on.
quint16 PortSansEcoute();

class EsclaveDefaillant : public QObject {
public:
    explicit EsclaveDefaillant(QObject* parent = nullptr);
    ~EsclaveDefaillant() override;

    // Listens on 127.0.0.1, on the given port or on one the system picks.
    bool ecouter(quint16 port = 0);
    quint16 port() const { return serveur_.serverPort(); }
    // Stops listening: new connections are refused; the current one stays.
    void arreterEcoute() { serveur_.close(); }

    bool connecte() const;
    int connexions() const { return connexions_; }

    // Requests received and not yet taken, in arrival order.
    std::deque<RequeteTCP> enAttente;
    // Requests received since the start.
    int requetesRecues() const { return requetesRecues_; }
    // false: the incoming bytes are not parsed but kept in brut, in order (for traffic
    // that is not Modbus).
    bool analyser = true;
    QByteArray brut;
    // Answer every request at once with its well-formed answer.
    bool repondreAutomatiquement = false;

    // Takes the n oldest pending requests.
    std::vector<RequeteTCP> prendre(size_t n);

    // The script, played in order on the current connection. A segment waits until the one
    // before it has been read, unless apart is false (then it may share the client's read
    // with what precedes it, as answers in a steady stream do).
    void segment(const QByteArray& octets, bool apart = true);
    void segments(const std::vector<QByteArray>& pieces, bool firstApart = true);
    void pause(int ms);
    void fermer();        // FIN once everything before it has gone
    void reinitialiser(); // RST (SO_LINGER 0) once everything before it has gone
    // Nothing left to play.
    bool inactif() const { return script_.empty() && !attente_; }
    qint64 octetsEnvoyes() const { return envoyes_; }

    // Bytes the client has read on its side since it started; when set, a segment goes only
    // once the client has read everything sent before it on this connection (bounded wait).
    std::function<qint64()> octetsLusParLeClient;
    // Without that hook: the pause between two segments.
    int pauseEntreSegments = 5;

    // Relay: every connection gets its own connection to 127.0.0.1:port, which receives the
    // requests as they come. Each complete upstream answer goes to surReponse (by default it
    // is passed on at once).
    void relayer(quint16 port) { portAmont_ = port; }
    std::function<void(const QByteArray& reponse)> surReponse;

private:
    struct Action {
        enum Type { Segment, Pause, Fin, Rst } type;
        QByteArray octets;
        int ms = 0;
        bool apart = true;
    };

    void nouvelleConnexion();
    void lire();
    void lireAmont();
    void abandonnerConnexion();
    void ajouter(Action action);
    void jouer();
    bool clientAJour() const;
    void planifier(int ms);

    QTcpServer serveur_;
    QPointer<QTcpSocket> client_;
    QPointer<QTcpSocket> amont_;
    QByteArray entree_;
    QByteArray entreeAmont_;
    QByteArray enAttenteAmont_;
    quint16 portAmont_ = 0;
    int connexions_ = 0;
    int requetesRecues_ = 0;

    std::deque<Action> script_;
    QTimer horloge_;
    bool attente_ = false;
    bool dernierEtaitSegment_ = false;
    QElapsedTimer depuisSegment_;
    qint64 envoyes_ = 0;
    // Per connection: where the two counters stood when it was accepted.
    qint64 baseEnvoyes_ = 0;
    qint64 baseLus_ = 0;
};

} // namespace vantrel::test
