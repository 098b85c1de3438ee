#pragma once
// The client socket of Modbus/TCP Security: the same events as QtClientSocket, over TLS 1.2
// or later. The connection is announced, and bytes may be sent, only once the handshake and
// every check of the server have passed; until then sends are refused and nothing but the
// handshake leaves. A failed handshake or check is reported with its reason in French
// (failureReason), one line naming the file or name concerned.
#include "platform/QtSocketBase.h"

#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTimer>

#include <optional>
#include <string>

namespace vantrel {

struct TlsSettings {
    // PEM file of the authorities the server's chain must lead to; empty: the system's store.
    std::string authorities;
    // The name the server certificate must carry; empty: the address connected to (an IP
    // address entry of its subject alternative names). Never looked up.
    std::string serverName;
    // The client's certificate and private key (PEM, key unencrypted); both or neither.
    std::string certificate;
    std::string key;
    // No check of the server at all.
    bool skipVerification = false;
};

class QtTlsClientSocket : public QtSocketBase {
    Q_OBJECT
public:
    explicit QtTlsClientSocket(QObject* parent = nullptr);
    ~QtTlsClientSocket() override;

    // Reads the files the settings name: empty when they can serve, else why not.
    std::string configure(const TlsSettings& settings);
    // The same settings as another socket's, its files already read: a second connection to
    // the same server. Reading a key again while a connection is up would leave OpenSSL's
    // errors of the formats tried on the thread, for that connection's next read to find.
    void configureLike(const QtTlsClientSocket& other);
    // Why the last connection failed or was cut by TLS, in French; empty otherwise.
    std::string failureReason() const override { return reason_; }
    // The longest wait for the server's part of the handshake (10 s by default).
    void setHandshakeTimeoutMs(int ms) { handshakeTimeoutMs_ = ms; }

    bool Active() const override { return state_ == State::Established; }
    void SetActive(bool active) override;
    int SendBuf(const uint8_t* buffer, int count) override;
    int ReceiveLength() override;
    int ReceiveBuf(uint8_t* buffer, int count) override;

protected:
    const QAbstractSocket& socketQt() const override { return socket_; }

private:
    // Under TLS 1.3 a server judges the client's certificate after the client has finished
    // its handshake: the connection is announced once the server has shown it goes on (a
    // session ticket, bytes), or after this long without a refusal.
    static constexpr int kConfirmationDelayMs = 300;

    enum class State { Closed, Connecting, Handshake, Confirming, Established };

    void onStateChanged(QAbstractSocket::SocketState state);
    void onEncrypted();
    void onError(QAbstractSocket::SocketError error);
    void onReadyRead();
    void confirm();
    void fail(const std::string& reason, int code);
    std::string handshakeFailure(QAbstractSocket::SocketError error) const;
    std::string verificationFailure() const;
    std::string alertReason() const;
    std::string verifiedName() const;

    QSslSocket socket_;
    QSslConfiguration configuration_;
    TlsSettings settings_;
    State state_ = State::Closed;
    int handshakeTimeoutMs_ = 10000;
    QTimer timer_;
    QList<QSslError> verificationErrors_;
    std::optional<QSsl::AlertType> alertReceived_;
    std::string alertDescription_;
    bool alertSent_ = false;
    // OnRead is running.
    bool reading_ = false;
    std::string reason_;
};

} // namespace vantrel
