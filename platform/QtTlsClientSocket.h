#pragma once
// The client socket of Modbus/TCP Security: the same events as QtClientSocket, over TLS 1.2
// or later. The connection is announced, and bytes may be sent, only once the handshake and
// every check of the server have passed; until then sends are refused and nothing but the
// handshake leaves. A failed handshake or check is reported with its reason in French
// (RaisonEchec), one line naming the file or name concerned.
#include "platform/QtSocketBase.h"

#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <optional>
#include <string>

namespace vantrel {

struct ReglagesTls {
    // PEM file of the authorities the server's chain must lead to; empty: the system's store.
    std::string autorites;
    // The name the server certificate must carry; empty: the address connected to (an IP
    // address entry of its subject alternative names). Never looked up.
    std::string nomServeur;
    // The client's certificate and private key (PEM, key unencrypted); both or neither.
    std::string certificat;
    std::string cle;
    // No check of the server at all.
    bool sansVerification = false;
};

class QtTlsClientSocket : public QtSocketBase {
    Q_OBJECT
public:
    explicit QtTlsClientSocket(QObject* parent = nullptr);
    ~QtTlsClientSocket() override;

    // Reads the files the settings name: empty when they can serve, else why not.
    std::string Configurer(const ReglagesTls& reglages);
    // Why the last connection failed or was cut by TLS, in French; empty otherwise.
    std::string RaisonEchec() const override { return raison_; }
    // The longest wait for the server's part of the handshake (10 s by default).
    void SetDelaiPoigneeMs(int ms) { delaiPoignee_ = ms; }
    // Under TLS 1.3 a server judges the client's certificate after the client has finished
    // its handshake: the connection is announced once the server has shown it goes on (a
    // session ticket, bytes), or after this long without a refusal (300 ms by default).
    void SetDelaiConfirmationMs(int ms) { delaiConfirmation_ = ms; }

    bool Active() const override { return etat_ == Etat::Etabli; }
    void SetActive(bool active) override;
    int SendBuf(const uint8_t* buffer, int count) override;
    int ReceiveLength() override;
    int ReceiveBuf(uint8_t* buffer, int count) override;

protected:
    const QAbstractSocket& socketQt() const override { return socket_; }

private:
    enum class Etat { Ferme, Connexion, Poignee, Confirmation, Etabli };

    void onStateChanged(QAbstractSocket::SocketState state);
    void onEncrypted();
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void confirmer();
    void echouer(const std::string& raison, int code);
    std::string raisonPoignee(QAbstractSocket::SocketError error) const;
    std::string raisonVerification() const;
    std::string raisonAlerte() const;
    std::string nomVerifie() const;

    QSslSocket socket_;
    QSslConfiguration configuration_;
    ReglagesTls reglages_;
    Etat etat_ = Etat::Ferme;
    int delaiPoignee_ = 10000;
    int delaiConfirmation_ = 300;
    QTimer minuteur_;
    QList<QSslError> erreursVerification_;
    std::optional<QSsl::AlertType> alerteRecue_;
    std::string descriptionAlerte_;
    bool alerteEnvoyee_ = false;
    // OnRead is running.
    bool lecture_ = false;
    std::string raison_;
};

} // namespace vantrel
