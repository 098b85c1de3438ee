/*
 * Runs a TLS client connection as a state machine over QSslSocket: Closed, Connecting, Handshake,
 * Confirming, Established. SetActive starts it, the socket's signals move it on, and confirm
 * announces the connection; application data passes only in Established. Confirming is there
 * because the client can finish its handshake before the server has judged the client's
 * certificate. A failure during the handshake goes through fail, which keeps a French reason for
 * it. One timer serves both the handshake limit and the wait in Confirming.
 */
#include "platform/QtTlsClientSocket.h"

#include <QDateTime>
#include <QHostAddress>
#include <QScopedValueRollback>
#include <QSslCertificate>
#include <QSslKey>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

// A whole file, or why it cannot be read.
bool readFile(const std::string& path, QByteArray& contents, std::string& error)
{
    // O_CLOEXEC keeps the descriptor, which may be that of a private key, out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = "impossible de lire " + path + " : " + std::strerror(errno);
        return false;
    }
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            contents.append(chunk, static_cast<qsizetype>(n));
            continue;
        }
        // A read interrupted by a signal is tried again; 0 is the end of the file.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            error = "impossible de lire " + path + " : " + std::strerror(errno);
        break;
    }
    ::close(fd);
    // The result rests on error alone, so the caller has to pass it in empty.
    return error.empty();
}

std::string date(const QDateTime& d)
{
    return d.toUTC().toString(Qt::ISODate).toStdString();
}

} // namespace

QtTlsClientSocket::QtTlsClientSocket(QObject* parent)
    : QtSocketBase(parent)
{
    // Gives a socket on which configure is never called the protocol and ticket options set there.
    configure({});
    timer_.setSingleShot(true);
    // Running out means opposite things in the two states: in Confirming no objection came, which
    // counts as acceptance; in Handshake the server stayed silent, which is a failure. The seconds
    // are rounded up: 2500 ms gives (2500 + 999) / 1000 = 3.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (state_ == State::Confirming)
            confirm();
        else if (state_ == State::Handshake)
            fail("le serveur ne parle pas TLS : pas de réponse à la poignée de main en "
                    + std::to_string((handshakeTimeoutMs_ + 999) / 1000) + " s",
                ETIMEDOUT);
    });
    connect(&socket_, &QAbstractSocket::stateChanged, this, &QtTlsClientSocket::onStateChanged);
    connect(&socket_, &QAbstractSocket::errorOccurred, this, &QtTlsClientSocket::onError);
    connect(&socket_, &QIODevice::readyRead, this, &QtTlsClientSocket::onReadyRead);
    connect(&socket_, &QSslSocket::encrypted, this, &QtTlsClientSocket::onEncrypted);
    // The errors are recorded, not ignored: under VerifyPeer Qt then ends the handshake, and
    // handshakeFailure finds the reason here.
    connect(&socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& e) { verificationErrors_ = e; });
    // Announced from the event loop, not from inside the decryption that reports the ticket:
    // the socket's buffer is not in a state to be read there.
    connect(
        &socket_, &QSslSocket::newSessionTicketReceived, this,
        [this] {
            // The call is queued, so the state may have moved on since the ticket came.
            if (state_ == State::Confirming)
                confirm();
        },
        Qt::QueuedConnection);
    connect(&socket_, &QSslSocket::alertReceived, this,
        [this](QSsl::AlertLevel level, QSsl::AlertType type, const QString& description) {
            // An ordinary close_notify is a goodbye and must not be kept as a refusal. Of several
            // alerts kept, the last one counts.
            if (level == QSsl::AlertLevel::Fatal || type != QSsl::AlertType::CloseNotify) {
                alertReceived_ = type;
                alertDescription_ = description.toStdString();
            }
        });
    connect(&socket_, &QSslSocket::alertSent, this, [this](QSsl::AlertLevel level, QSsl::AlertType, const QString&) {
        // Stays true once a fatal alert has gone out, whatever follows; handshakeFailure takes it
        // as a sign that the server's answer was not TLS.
        alertSent_ = alertSent_ || level == QSsl::AlertLevel::Fatal;
    });
}

QtTlsClientSocket::~QtTlsClientSocket()
{
    // abort emits stateChanged, which must no longer reach the handlers of an object being
    // destroyed.
    socket_.disconnect(this);
    socket_.abort();
}

// Builds the configuration in a local and stores it only at the end: any failure returns its
// message and leaves the former settings in force, while an empty string means success. A running
// connection is not touched, since SetActive hands the configuration to the socket at the next
// connection.
std::string QtTlsClientSocket::configure(const TlsSettings& settings)
{
    if (!QSslSocket::supportsSsl())
        return "TLS indisponible : Qt n'a pas de bibliothèque TLS (" + QSslSocket::activeBackend().toStdString() + ")";
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_2OrLater);
    // Session tickets are announced, and the first one is the sign that a TLS 1.3 server has
    // accepted the client's side of the handshake.
    c.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    // With VerifyNone neither the chain nor the name in the server's certificate stops the
    // connection.
    c.setPeerVerifyMode(settings.skipVerification ? QSslSocket::VerifyNone : QSslSocket::VerifyPeer);
    std::string error;
    if (!settings.authorities.empty()) {
        QByteArray pem;
        if (!readFile(settings.authorities, pem, error))
            return error;
        const QList<QSslCertificate> authorities = QSslCertificate::fromData(pem, QSsl::Pem);
        if (authorities.isEmpty())
            return "aucun certificat PEM dans " + settings.authorities;
        // Replaces the system's authorities instead of adding to them.
        c.setCaCertificates(authorities);
    }
    // True when exactly one of the two is empty: certificate and key come together or not at all.
    if (settings.certificate.empty() != settings.key.empty())
        return settings.certificate.empty() ? "une clé privée sans certificat client"
                                            : "un certificat client sans sa clé privée";
    if (!settings.certificate.empty()) {
        QByteArray pem;
        if (!readFile(settings.certificate, pem, error))
            return error;
        const QList<QSslCertificate> chain = QSslCertificate::fromData(pem, QSsl::Pem);
        if (chain.isEmpty())
            return "aucun certificat PEM dans " + settings.certificate;
        QByteArray keyPem;
        if (!readFile(settings.key, keyPem, error))
            return error;
        QSslKey key;
        // QSslKey has to be told the algorithm, so each is tried until one parses. For an EC key
        // the RSA attempt gives a null key, the second succeeds and DSA is not tried.
        for (QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            key = QSslKey(keyPem, algorithm, QSsl::Pem, QSsl::PrivateKey);
            if (!key.isNull())
                break;
        }
        // No passphrase is passed, so an encrypted key ends up null too; the word in its PEM text
        // tells that case from a file without a key.
        if (key.isNull())
            return keyPem.contains("ENCRYPTED")
                ? "la clé privée de " + settings.key + " est chiffrée : il la faut en clair"
                : "aucune clé privée PEM lisible dans " + settings.key;
        c.setLocalCertificateChain(chain);
        c.setPrivateKey(key);
    }
    configuration_ = c;
    settings_ = settings;
    return {};
}

void QtTlsClientSocket::configureLike(const QtTlsClientSocket& other)
{
    // Copies the finished configuration, so no file is read again and nothing has to be checked.
    // Address and port are not copied.
    configuration_ = other.configuration_;
    settings_ = other.settings_;
    handshakeTimeoutMs_ = other.handshakeTimeoutMs_;
}

std::string QtTlsClientSocket::verifiedName() const
{
    return settings_.serverName.empty() ? Address() : settings_.serverName;
}

void QtTlsClientSocket::SetActive(bool active)
{
    if (!active) {
        timer_.stop();
        // state_ is changed only after the abort, so that onStateChanged still sees Established
        // and calls OnDisconnect.
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            socket_.abort();
        state_ = State::Closed;
        return;
    }
    if (state_ != State::Closed || socket_.state() != QAbstractSocket::UnconnectedState)
        return;
    // Cleared here and not on closing, so that the reason of a failure lasts until the next
    // attempt.
    reason_.clear();
    verificationErrors_.clear();
    alertReceived_.reset();
    alertSent_ = false;
    // Not even the server name is looked up: it is only compared with the certificate's.
    const std::optional<QHostAddress> host = hostToConnect();
    if (!host)
        return;
    socket_.setSslConfiguration(configuration_);
    socket_.setPeerVerifyName(QString::fromStdString(verifiedName()));
    // Set before connecting, because onStateChanged starts the handshake from Connecting only.
    state_ = State::Connecting;
    socket_.connectToHost(*host, static_cast<quint16>(Port()));
}

int QtTlsClientSocket::SendBuf(const uint8_t* buffer, int count)
{
    // Nothing of the application's before the handshake and the checks have passed.
    if (state_ != State::Established || count <= 0)
        return 0;
    const qint64 written = socket_.write(reinterpret_cast<const char*>(buffer), count);
    // Inside the socket's own read (OnRead runs from its readyRead), a flush can make Qt
    // encrypt what is waiting a second time: the write has queued the socket's own flush,
    // which sends it once the read is over.
    if (!reading_)
        socket_.flush();
    // Counts the bytes Qt has taken, which may not have left yet.
    return written < 0 ? 0 : static_cast<int>(written);
}

int QtTlsClientSocket::ReceiveLength()
{
    // Bytes that arrive during Confirming are not shown yet; confirm passes them on once the
    // connection is announced.
    return state_ == State::Established ? static_cast<int>(std::min<qint64>(socket_.bytesAvailable(), INT32_MAX)) : 0;
}

int QtTlsClientSocket::ReceiveBuf(uint8_t* buffer, int count)
{
    if (state_ != State::Established || count <= 0)
        return 0;
    const qint64 n = socket_.read(reinterpret_cast<char*>(buffer), count);
    return n < 0 ? 0 : static_cast<int>(n);
}

void QtTlsClientSocket::onStateChanged(QAbstractSocket::SocketState state)
{
    switch (state) {
    case QAbstractSocket::ConnectingState:
        if (OnConnecting)
            OnConnecting();
        break;
    case QAbstractSocket::ConnectedState:
        if (state_ != State::Connecting)
            break;
        // TCP is up, but OnConnect waits for confirm. The timer starts before the encryption, so a
        // server that accepts the connection and then says nothing ends in the timeout.
        state_ = State::Handshake;
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        timer_.start(handshakeTimeoutMs_);
        socket_.startClientEncryption();
        break;
    case QAbstractSocket::UnconnectedState:
        if (state_ == State::Established) {
            // Closed before the handler runs, so SendBuf and ReceiveBuf already refuse whatever it
            // tries.
            state_ = State::Closed;
            if (OnDisconnect)
                OnDisconnect();
        } else if (state_ == State::Handshake || state_ == State::Confirming) {
            // Gone in the middle of the handshake without an error of its own.
            fail(handshakeFailure(QAbstractSocket::RemoteHostClosedError), EPROTO);
        } else {
            // The abort inside fail also ends up here, with state_ already Closed, so nothing is
            // reported twice.
            state_ = State::Closed;
        }
        break;
    default:
        break;
    }
}

void QtTlsClientSocket::onEncrypted()
{
    if (state_ != State::Handshake)
        return;
    timer_.stop();
    // In TLS 1.3 the client finishes first, and encrypted() does not yet say that the server
    // accepts its certificate. A session ticket, the first data or the end of the delay leads to
    // confirm; an error or a close before that leads to fail.
    if (socket_.sessionProtocol() == QSsl::TlsV1_3) {
        state_ = State::Confirming;
        timer_.start(kConfirmationDelayMs);
        return;
    }
    // TLS 1.2: the server's last handshake message came after it judged the client.
    state_ = State::Confirming;
    // Waits for the event loop, so that OnConnect does not run inside the socket's own signal. If
    // the connection fails or is closed in between, state_ has left Confirming and nothing is
    // announced.
    QTimer::singleShot(0, this, [this] {
        if (state_ == State::Confirming)
            confirm();
    });
}

void QtTlsClientSocket::confirm()
{
    timer_.stop();
    // Leaving Confirming before OnConnect runs makes the announcement happen once: the callers all
    // test for that state first.
    state_ = State::Established;
    if (OnConnect)
        OnConnect();
    // The readyRead for bytes received during Confirming is already spent, and without this call
    // they would wait until more arrived. The state is tested again because OnConnect may have
    // closed the connection.
    if (state_ == State::Established && socket_.bytesAvailable() > 0)
        onReadyRead();
}

void QtTlsClientSocket::onReadyRead()
{
    if (state_ == State::Confirming) {
        // Bytes from the server: it goes on with us.
        confirm();
        // No OnRead here: confirm has already called back into this method for the waiting bytes,
        // with state_ at Established.
        return;
    }
    if (state_ == State::Established && OnRead) {
        // Tells SendBuf not to flush. The rollback restores the former value, so a read nested in
        // OnRead's own event loop does not clear the flag for the outer one.
        const QScopedValueRollback<bool> reading(reading_, true);
        OnRead();
    }
}

void QtTlsClientSocket::onError(QAbstractSocket::SocketError error)
{
    switch (state_) {
    case State::Closed:
        // The failure has been reported or the connection given up; what the socket adds
        // afterwards is dropped.
        return;
    case State::Connecting:
        // TCP itself failed, so the report carries a system error number and reason_ stays empty.
        state_ = State::Closed;
        reportError(errorKind(error), systemErrorNumber(error));
        return;
    case State::Handshake:
    case State::Confirming:
        fail(handshakeFailure(error), EPROTO);
        return;
    case State::Established:
        // A connection closed by the server is a disconnection, not an error; a refusal that
        // came after the connection was announced is still told with its reason.
        if (alertReceived_) {
            // In TLS 1.3 a refusal can arrive after the confirmation delay has run out. state_
            // stays Established, so the socket's move to Unconnected still brings OnDisconnect
            // after this report.
            reason_ = alertReason();
            if (OnError) {
                int code = EPROTO;
                OnError(SocketErrorKind::General, code);
                if (code != 0 && OnRaise)
                    OnRaise("Erreur TLS : " + reason_);
            }
            return;
        }
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // The server's close_notify leaves the socket connected until the client closes
            // its side: the disconnection follows from here, out of the decryption's way.
            QTimer::singleShot(0, this, [this] {
                if (state_ == State::Established)
                    socket_.disconnectFromHost();
            });
            return;
        }
        reportError(errorKind(error), systemErrorNumber(error));
        return;
    }
}

void QtTlsClientSocket::fail(const std::string& reason, int code)
{
    // The order matters. The reason is stored before the handlers run, and state_ is Closed before
    // abort, whose stateChanged would otherwise call fail a second time. Callers work out the text
    // beforehand, since handshakeFailure depends on state_ and on the socket's error string.
    reason_ = reason;
    timer_.stop();
    state_ = State::Closed;
    socket_.abort();
    if (OnError)
        OnError(SocketErrorKind::Connect, code);
    if (code != 0 && OnRaise)
        OnRaise("Erreur TLS : " + reason_);
}

std::string QtTlsClientSocket::handshakeFailure(QAbstractSocket::SocketError error) const
{
    // Goes from the surest evidence to the weakest: our own verdict on the certificate, the
    // server's alert, an unusable certificate or key, then what the state and the way of closing
    // suggest. The later texts hold only because the earlier cases are ruled out, so the order has
    // to stay.
    if (!verificationErrors_.isEmpty())
        return verificationFailure();
    if (alertReceived_)
        return alertReason();
    if (error == QAbstractSocket::SslInvalidUserDataError)
        return "certificat client " + settings_.certificate + " ou clé " + settings_.key
            + " inutilisable : " + socket_.errorString().toStdString();
    // Closed after the client's side of a TLS 1.3 handshake, without a word: the server
    // has judged the client's certificate, or its absence.
    if (state_ == State::Confirming)
        return settings_.certificate.empty()
            ? "le serveur ferme la connexion après la poignée de main : il exige sans doute un certificat client"
            : "le serveur ferme la connexion après la poignée de main : il refuse sans doute le certificat client "
                + settings_.certificate;
    // No alert from a TLS server and no certificate to judge: what came back was no TLS.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return "le serveur ne parle pas TLS : il a fermé la connexion sans répondre à la poignée de main";
    // Something came back that could not be read as a handshake, such as the plain-text greeting
    // of another protocol.
    if (alertSent_ || error == QAbstractSocket::SslHandshakeFailedError)
        return "le serveur ne parle pas TLS : sa réponse n'est pas une poignée de main TLS";
    return "échec de la poignée de main TLS : " + socket_.errorString().toStdString();
}

std::string QtTlsClientSocket::verificationFailure() const
{
    // The authority first: an unknown one makes every other statement of the certificate
    // worthless.
    for (const QSslError& e : verificationErrors_) {
        // One of these anywhere in the list wins, even when an expiry stands before it.
        switch (e.error()) {
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
            return "autorité de certification inconnue : le certificat du serveur ne mène à aucune autorité "
                + (settings_.authorities.empty() ? std::string("du système") : "de " + settings_.authorities);
        default:
            break;
        }
    }
    // Dates come before the name: a certificate that is both expired and issued for another host
    // is reported as expired.
    for (const QSslError& e : verificationErrors_) {
        if (e.error() == QSslError::CertificateExpired)
            return "certificat du serveur expiré le " + date(e.certificate().expiryDate());
        if (e.error() == QSslError::CertificateNotYetValid)
            return "certificat du serveur pas encore valable : il le sera le " + date(e.certificate().effectiveDate());
    }
    for (const QSslError& e : verificationErrors_) {
        if (e.error() == QSslError::HostNameMismatch)
            return "le certificat du serveur ne nomme pas " + verifiedName();
        if (e.error() == QSslError::NoPeerCertificate)
            return "le serveur ne présente aucun certificat";
    }
    // first() needs a non-empty list, which handshakeFailure checks before calling.
    return "certificat du serveur refusé : " + verificationErrors_.first().errorString().toStdString();
}

std::string QtTlsClientSocket::alertReason() const
{
    // Brings its own leading space, so that an empty path leaves no gap: "cert.pem" becomes "
    // cert.pem", and no certificate adds nothing.
    const std::string certificate = settings_.certificate.empty() ? std::string() : " " + settings_.certificate;
    // Needs an alert to have been kept; both callers test alertReceived_ first.
    switch (*alertReceived_) {
    case QSsl::AlertType::CertificateRequired:
        return "le serveur exige un certificat client";
    case QSsl::AlertType::HandshakeFailure:
        // What a TLS 1.2 server says to a client without the certificate it requires, and to
        // a client it shares no cipher with.
        return settings_.certificate.empty()
            ? "le serveur refuse la poignée de main : il exige sans doute un certificat client"
            : "le serveur refuse la poignée de main";
    case QSsl::AlertType::UnknownCa:
        return "le serveur refuse le certificat client" + certificate + " : autorité de certification inconnue de lui";
    case QSsl::AlertType::CertificateExpired:
        return "le serveur refuse le certificat client" + certificate + " : expiré";
    // These refusals share one sentence, and the alert's own description tells them apart.
    case QSsl::AlertType::BadCertificate:
    case QSsl::AlertType::UnsupportedCertificate:
    case QSsl::AlertType::CertificateRevoked:
    case QSsl::AlertType::CertificateUnknown:
    case QSsl::AlertType::AccessDenied:
        return "le serveur refuse le certificat client" + certificate + " (" + alertDescription_ + ")";
    // The offer made in configure, TLS 1.2 or later, did not suit the server.
    case QSsl::AlertType::ProtocolVersion:
    case QSsl::AlertType::InsufficientSecurity:
        return "le serveur n'accepte ni TLS 1.2 ni TLS 1.3";
    case QSsl::AlertType::UnrecognizedName:
        return "le serveur ne se reconnaît pas sous le nom " + verifiedName();
    default:
        return "le serveur interrompt la poignée de main TLS (" + alertDescription_ + ")";
    }
}

} // namespace vantrel
