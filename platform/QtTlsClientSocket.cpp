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
bool lireFichier(const std::string& chemin, QByteArray& contenu, std::string& erreur)
{
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        erreur = "impossible de lire " + chemin + " : " + std::strerror(errno);
        return false;
    }
    char tampon[4096];
    for (;;) {
        const ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n > 0) {
            contenu.append(tampon, static_cast<qsizetype>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            erreur = "impossible de lire " + chemin + " : " + std::strerror(errno);
        break;
    }
    ::close(fd);
    return erreur.empty();
}

std::string date(const QDateTime& d)
{
    return d.toUTC().toString(Qt::ISODate).toStdString();
}

} // namespace

QtTlsClientSocket::QtTlsClientSocket(QObject* parent)
    : QtSocketBase(parent)
{
    Configurer({});
    minuteur_.setSingleShot(true);
    connect(&minuteur_, &QTimer::timeout, this, [this] {
        if (etat_ == Etat::Confirmation)
            confirmer();
        else if (etat_ == Etat::Poignee)
            echouer("le serveur ne parle pas TLS : pas de réponse à la poignée de main en "
                    + std::to_string((delaiPoignee_ + 999) / 1000) + " s",
                ETIMEDOUT);
    });
    connect(&socket_, &QAbstractSocket::stateChanged, this, &QtTlsClientSocket::onStateChanged);
    connect(&socket_, &QAbstractSocket::errorOccurred, this, &QtTlsClientSocket::onError);
    connect(&socket_, &QIODevice::readyRead, this, &QtTlsClientSocket::onReadyRead);
    connect(&socket_, &QSslSocket::encrypted, this, &QtTlsClientSocket::onEncrypted);
    connect(&socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& e) { erreursVerification_ = e; });
    // Announced from the event loop, not from inside the decryption that reports the ticket:
    // the socket's buffer is not in a state to be read there.
    connect(
        &socket_, &QSslSocket::newSessionTicketReceived, this,
        [this] {
            if (etat_ == Etat::Confirmation)
                confirmer();
        },
        Qt::QueuedConnection);
    connect(&socket_, &QSslSocket::alertReceived, this,
        [this](QSsl::AlertLevel niveau, QSsl::AlertType type, const QString& description) {
            if (niveau == QSsl::AlertLevel::Fatal || type != QSsl::AlertType::CloseNotify) {
                alerteRecue_ = type;
                descriptionAlerte_ = description.toStdString();
            }
        });
    connect(&socket_, &QSslSocket::alertSent, this, [this](QSsl::AlertLevel niveau, QSsl::AlertType, const QString&) {
        alerteEnvoyee_ = alerteEnvoyee_ || niveau == QSsl::AlertLevel::Fatal;
    });
}

QtTlsClientSocket::~QtTlsClientSocket()
{
    socket_.disconnect(this);
    socket_.abort();
}

std::string QtTlsClientSocket::Configurer(const ReglagesTls& r)
{
    if (!QSslSocket::supportsSsl())
        return "TLS indisponible : Qt n'a pas de bibliothèque TLS (" + QSslSocket::activeBackend().toStdString() + ")";
    QSslConfiguration c = QSslConfiguration::defaultConfiguration();
    c.setProtocol(QSsl::TlsV1_2OrLater);
    // Session tickets are announced, and the first one is the sign that a TLS 1.3 server has
    // accepted the client's side of the handshake.
    c.setSslOption(QSsl::SslOptionDisableSessionPersistence, false);
    c.setPeerVerifyMode(r.sansVerification ? QSslSocket::VerifyNone : QSslSocket::VerifyPeer);
    std::string erreur;
    if (!r.autorites.empty()) {
        QByteArray pem;
        if (!lireFichier(r.autorites, pem, erreur))
            return erreur;
        const QList<QSslCertificate> autorites = QSslCertificate::fromData(pem, QSsl::Pem);
        if (autorites.isEmpty())
            return "aucun certificat PEM dans " + r.autorites;
        c.setCaCertificates(autorites);
    }
    if (r.certificat.empty() != r.cle.empty())
        return r.certificat.empty() ? "une clé privée sans certificat client"
                                    : "un certificat client sans sa clé privée";
    if (!r.certificat.empty()) {
        QByteArray pem;
        if (!lireFichier(r.certificat, pem, erreur))
            return erreur;
        const QList<QSslCertificate> chaine = QSslCertificate::fromData(pem, QSsl::Pem);
        if (chaine.isEmpty())
            return "aucun certificat PEM dans " + r.certificat;
        QByteArray pemCle;
        if (!lireFichier(r.cle, pemCle, erreur))
            return erreur;
        QSslKey cle;
        for (QSsl::KeyAlgorithm algorithme : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            cle = QSslKey(pemCle, algorithme, QSsl::Pem, QSsl::PrivateKey);
            if (!cle.isNull())
                break;
        }
        if (cle.isNull())
            return pemCle.contains("ENCRYPTED") ? "la clé privée de " + r.cle + " est chiffrée : il la faut en clair"
                                                : "aucune clé privée PEM lisible dans " + r.cle;
        c.setLocalCertificateChain(chaine);
        c.setPrivateKey(cle);
    }
    configuration_ = c;
    reglages_ = r;
    return {};
}

std::string QtTlsClientSocket::nomVerifie() const
{
    return reglages_.nomServeur.empty() ? Address() : reglages_.nomServeur;
}

void QtTlsClientSocket::SetActive(bool active)
{
    if (!active) {
        minuteur_.stop();
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            socket_.abort();
        etat_ = Etat::Ferme;
        return;
    }
    if (etat_ != Etat::Ferme || socket_.state() != QAbstractSocket::UnconnectedState)
        return;
    raison_.clear();
    erreursVerification_.clear();
    alerteRecue_.reset();
    alerteEnvoyee_ = false;
    // Not even the server name is looked up: it is only compared with the certificate's.
    const std::optional<QHostAddress> host = hostToConnect();
    if (!host)
        return;
    socket_.setSslConfiguration(configuration_);
    socket_.setPeerVerifyName(QString::fromStdString(nomVerifie()));
    etat_ = Etat::Connexion;
    socket_.connectToHost(*host, static_cast<quint16>(Port()));
}

int QtTlsClientSocket::SendBuf(const uint8_t* buffer, int count)
{
    // Nothing of the application's before the handshake and the checks have passed.
    if (etat_ != Etat::Etabli || count <= 0)
        return 0;
    const qint64 written = socket_.write(reinterpret_cast<const char*>(buffer), count);
    // Inside the socket's own read (OnRead runs from its readyRead), a flush can make Qt
    // encrypt what is waiting a second time: the write has queued the socket's own flush,
    // which sends it once the read is over.
    if (!lecture_)
        socket_.flush();
    return written < 0 ? 0 : static_cast<int>(written);
}

int QtTlsClientSocket::ReceiveLength()
{
    return etat_ == Etat::Etabli ? static_cast<int>(std::min<qint64>(socket_.bytesAvailable(), INT32_MAX)) : 0;
}

int QtTlsClientSocket::ReceiveBuf(uint8_t* buffer, int count)
{
    if (etat_ != Etat::Etabli || count <= 0)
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
        if (etat_ != Etat::Connexion)
            break;
        etat_ = Etat::Poignee;
        socket_.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        minuteur_.start(delaiPoignee_);
        socket_.startClientEncryption();
        break;
    case QAbstractSocket::UnconnectedState:
        if (etat_ == Etat::Etabli) {
            etat_ = Etat::Ferme;
            if (OnDisconnect)
                OnDisconnect();
        } else if (etat_ == Etat::Poignee || etat_ == Etat::Confirmation) {
            // Gone in the middle of the handshake without an error of its own.
            echouer(raisonPoignee(QAbstractSocket::RemoteHostClosedError), EPROTO);
        } else {
            etat_ = Etat::Ferme;
        }
        break;
    default:
        break;
    }
}

void QtTlsClientSocket::onEncrypted()
{
    if (etat_ != Etat::Poignee)
        return;
    minuteur_.stop();
    if (socket_.sessionProtocol() == QSsl::TlsV1_3) {
        etat_ = Etat::Confirmation;
        minuteur_.start(delaiConfirmation_);
        return;
    }
    // TLS 1.2: the server's last handshake message came after it judged the client.
    etat_ = Etat::Confirmation;
    QTimer::singleShot(0, this, [this] {
        if (etat_ == Etat::Confirmation)
            confirmer();
    });
}

void QtTlsClientSocket::confirmer()
{
    minuteur_.stop();
    etat_ = Etat::Etabli;
    if (OnConnect)
        OnConnect();
    if (etat_ == Etat::Etabli && socket_.bytesAvailable() > 0)
        onReadyRead();
}

void QtTlsClientSocket::onReadyRead()
{
    if (etat_ == Etat::Confirmation) {
        // Bytes from the server: it goes on with us.
        confirmer();
        return;
    }
    if (etat_ == Etat::Etabli && OnRead) {
        const QScopedValueRollback<bool> lecture(lecture_, true);
        OnRead();
    }
}

void QtTlsClientSocket::onError(QAbstractSocket::SocketError error)
{
    switch (etat_) {
    case Etat::Ferme:
        return;
    case Etat::Connexion:
        etat_ = Etat::Ferme;
        reportError(errorKind(error), systemErrorNumber(error));
        return;
    case Etat::Poignee:
    case Etat::Confirmation:
        echouer(raisonPoignee(error), EPROTO);
        return;
    case Etat::Etabli:
        // A connection closed by the server is a disconnection, not an error; a refusal that
        // came after the connection was announced is still told with its reason.
        if (alerteRecue_) {
            raison_ = raisonAlerte();
            if (OnError) {
                int code = EPROTO;
                OnError(SocketErrorKind::General, code);
                if (code != 0 && OnRaise)
                    OnRaise("Erreur TLS : " + raison_);
            }
            return;
        }
        if (error == QAbstractSocket::RemoteHostClosedError) {
            // The server's close_notify leaves the socket connected until the client closes
            // its side: the disconnection follows from here, out of the decryption's way.
            QTimer::singleShot(0, this, [this] {
                if (etat_ == Etat::Etabli)
                    socket_.disconnectFromHost();
            });
            return;
        }
        reportError(errorKind(error), systemErrorNumber(error));
        return;
    }
}

void QtTlsClientSocket::echouer(const std::string& raison, int code)
{
    raison_ = raison;
    minuteur_.stop();
    etat_ = Etat::Ferme;
    socket_.abort();
    if (OnError)
        OnError(SocketErrorKind::Connect, code);
    if (code != 0 && OnRaise)
        OnRaise("Erreur TLS : " + raison_);
}

std::string QtTlsClientSocket::raisonPoignee(QAbstractSocket::SocketError error) const
{
    if (!erreursVerification_.isEmpty())
        return raisonVerification();
    if (alerteRecue_)
        return raisonAlerte();
    if (error == QAbstractSocket::SslInvalidUserDataError)
        return "certificat client " + reglages_.certificat + " ou clé " + reglages_.cle
            + " inutilisable : " + socket_.errorString().toStdString();
    // Closed after the client's side of a TLS 1.3 handshake, without a word: the server
    // has judged the client's certificate, or its absence.
    if (etat_ == Etat::Confirmation)
        return reglages_.certificat.empty()
            ? "le serveur ferme la connexion après la poignée de main : il exige sans doute un certificat client"
            : "le serveur ferme la connexion après la poignée de main : il refuse sans doute le certificat client "
                + reglages_.certificat;
    // No alert from a TLS server and no certificate to judge: what came back was no TLS.
    if (error == QAbstractSocket::RemoteHostClosedError)
        return "le serveur ne parle pas TLS : il a fermé la connexion sans répondre à la poignée de main";
    if (alerteEnvoyee_ || error == QAbstractSocket::SslHandshakeFailedError)
        return "le serveur ne parle pas TLS : sa réponse n'est pas une poignée de main TLS";
    return "échec de la poignée de main TLS : " + socket_.errorString().toStdString();
}

std::string QtTlsClientSocket::raisonVerification() const
{
    // The authority first: an unknown one makes every other statement of the certificate
    // worthless.
    for (const QSslError& e : erreursVerification_) {
        switch (e.error()) {
        case QSslError::UnableToGetIssuerCertificate:
        case QSslError::UnableToGetLocalIssuerCertificate:
        case QSslError::UnableToVerifyFirstCertificate:
        case QSslError::SelfSignedCertificate:
        case QSslError::SelfSignedCertificateInChain:
        case QSslError::CertificateUntrusted:
            return "autorité de certification inconnue : le certificat du serveur ne mène à aucune autorité "
                + (reglages_.autorites.empty() ? std::string("du système") : "de " + reglages_.autorites);
        default:
            break;
        }
    }
    for (const QSslError& e : erreursVerification_) {
        if (e.error() == QSslError::CertificateExpired)
            return "certificat du serveur expiré le " + date(e.certificate().expiryDate());
        if (e.error() == QSslError::CertificateNotYetValid)
            return "certificat du serveur pas encore valable : il le sera le " + date(e.certificate().effectiveDate());
    }
    for (const QSslError& e : erreursVerification_) {
        if (e.error() == QSslError::HostNameMismatch)
            return "le certificat du serveur ne nomme pas " + nomVerifie();
        if (e.error() == QSslError::NoPeerCertificate)
            return "le serveur ne présente aucun certificat";
    }
    return "certificat du serveur refusé : " + erreursVerification_.first().errorString().toStdString();
}

std::string QtTlsClientSocket::raisonAlerte() const
{
    const std::string certificat = reglages_.certificat.empty() ? std::string() : " " + reglages_.certificat;
    switch (*alerteRecue_) {
    case QSsl::AlertType::CertificateRequired:
        return "le serveur exige un certificat client";
    case QSsl::AlertType::HandshakeFailure:
        // What a TLS 1.2 server says to a client without the certificate it requires, and to
        // a client it shares no cipher with.
        return reglages_.certificat.empty()
            ? "le serveur refuse la poignée de main : il exige sans doute un certificat client"
            : "le serveur refuse la poignée de main";
    case QSsl::AlertType::UnknownCa:
        return "le serveur refuse le certificat client" + certificat + " : autorité de certification inconnue de lui";
    case QSsl::AlertType::CertificateExpired:
        return "le serveur refuse le certificat client" + certificat + " : expiré";
    case QSsl::AlertType::BadCertificate:
    case QSsl::AlertType::UnsupportedCertificate:
    case QSsl::AlertType::CertificateRevoked:
    case QSsl::AlertType::CertificateUnknown:
    case QSsl::AlertType::AccessDenied:
        return "le serveur refuse le certificat client" + certificat + " (" + descriptionAlerte_ + ")";
    case QSsl::AlertType::ProtocolVersion:
    case QSsl::AlertType::InsufficientSecurity:
        return "le serveur n'accepte ni TLS 1.2 ni TLS 1.3";
    case QSsl::AlertType::UnrecognizedName:
        return "le serveur ne se reconnaît pas sous le nom " + nomVerifie();
    default:
        return "le serveur interrompt la poignée de main TLS (" + descriptionAlerte_ + ")";
    }
}

} // namespace vantrel
