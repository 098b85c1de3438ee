// The TLS client socket against real TLS servers on 127.0.0.1 (socat in front of a plain
// server of the test's, openssl s_server, pymodbus), with certificates made for the test by
// tests/support/certificats.sh: a good chain connects and carries bytes both ways; a wrong
// authority, name or date, a missing or refused client certificate, and a server that does not
// speak TLS each fail with their French line, while nothing of the application's leaves.
#include "platform/QtTlsClientSocket.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Pairs.h"

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::test;

namespace {

using Log = std::vector<std::string>;

// A plain TCP server of the test: what each connection sends is gathered; it may echo,
// close at once or say nothing.
class ServeurClair {
public:
    enum class Conduite { Garder, Renvoyer, Fermer };
    explicit ServeurClair(Conduite conduite = Conduite::Garder)
        : conduite_(conduite)
    {
        serveur_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&serveur_, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* s = serveur_.nextPendingConnection()) {
                pairs_.emplace_back(s);
                if (conduite_ == Conduite::Fermer) {
                    s->close();
                    continue;
                }
                QObject::connect(s, &QIODevice::readyRead, [this, s] {
                    const QByteArray lu = s->readAll();
                    recu += lu;
                    if (conduite_ == Conduite::Renvoyer)
                        s->write(lu);
                });
            }
        });
    }
    uint16_t port() const { return serveur_.serverPort(); }
    int connexions() const { return static_cast<int>(pairs_.size()); }
    void envoyer(const QByteArray& octets)
    {
        for (auto& p : pairs_)
            p->write(octets);
    }
    void fermer()
    {
        for (auto& p : pairs_)
            p->disconnectFromHost();
    }

    QByteArray recu;

private:
    Conduite conduite_;
    QTcpServer serveur_;
    std::vector<std::unique_ptr<QTcpSocket>> pairs_;
};

// Whether these bytes are TLS records of the handshake or alerts only: no application data.
bool rienQueLaPoignee(const QByteArray& octets)
{
    qsizetype i = 0;
    while (i + 5 <= octets.size()) {
        const auto type = static_cast<uint8_t>(octets[i]);
        if (type != 0x16 && type != 0x15 && type != 0x14)
            return false;
        i += 5 + (static_cast<uint8_t>(octets[i + 3]) << 8 | static_cast<uint8_t>(octets[i + 4]));
    }
    return i == octets.size();
}

class Tls : public SuiteTls {
protected:
    void SetUp() override
    {
        socket.setHandshakeTimeoutMs(1000);
        socket.OnLookup = [this] { evenement("lookup"); };
        socket.OnConnecting = [this] { evenement("connecting"); };
        socket.OnConnect = [this] { evenement("connect"); };
        socket.OnDisconnect = [this] { evenement("disconnect"); };
        socket.OnRead = [this] {
            const int attente = socket.ReceiveLength();
            std::string lu(static_cast<size_t>(attente), '\0');
            const int n = socket.ReceiveBuf(reinterpret_cast<uint8_t*>(lu.data()), attente);
            lu.resize(static_cast<size_t>(n));
            recu += lu;
        };
        socket.OnError = [this](SocketErrorKind, int& code) { evenement("error " + std::to_string(code)); };
        socket.OnRaise = [this](const std::string& texte) { evenement("raise " + texte); };
    }

    // Every event is also a moment the application would like to send: it must not be able to
    // before the connection is announced.
    void evenement(const std::string& quoi)
    {
        log.push_back(quoi);
        if (quoi != "connect" && socket.SendText("avant") != 0)
            envoisAvant++;
    }

    // pymodbus serving Modbus/TCP inside TLS, with the server certificate from ca.pem, and
    // requiring a client certificate from it.
    static std::unique_ptr<Esclave> pymodbusTls()
    {
        return Esclave::pymodbus(
            {"--tls", "0", "--cert", pki("serveur.pem"), "--key", pki("serveur.key"), "--ca", pki("ca.pem")});
    }

    // Connects to 127.0.0.1:port; true once connected, false once it failed.
    bool connecter(int port, const TlsSettings& reglages)
    {
        const std::string erreur = socket.configure(reglages);
        EXPECT_EQ(erreur, "");
        socket.SetAddress("127.0.0.1");
        socket.SetPort(port);
        socket.SetActive(true);
        if (socket.SendText("avant") != 0)
            envoisAvant++;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return socket.Active() || std::find_if(log.begin(), log.end(), [](const std::string& e) {
                    return e.rfind("error", 0) == 0;
                }) != log.end();
            },
            15000));
        return socket.Active();
    }

    TlsSettings confiance() const
    {
        TlsSettings r;
        r.authorities = pki("ca.pem");
        return r;
    }
    TlsSettings avecClient() const
    {
        TlsSettings r = confiance();
        r.certificate = pki("client.pem");
        r.key = pki("client.key");
        return r;
    }

    QtTlsClientSocket socket;
    Log log;
    std::string recu;
    int envoisAvant = 0;
};

TEST_F(Tls, AGoodChainConnectsAndCarriesBytesBothWays)
{
    ServeurClair interne;
    PasserelleTls passerelle(interne.port(), pki("serveur.pem"), pki("serveur.key"), pki("ca.pem"));
    ASSERT_TRUE(passerelle.pret()) << passerelle.journal();
    ASSERT_TRUE(connecter(passerelle.port(), avecClient())) << testing::PrintToString(log) << passerelle.journal();
    EXPECT_EQ(log, (Log{"lookup", "connecting", "connect"}));
    EXPECT_EQ(envoisAvant, 0);
    EXPECT_EQ(socket.failureReason(), "");
    EXPECT_EQ(socket.localAddress(), "127.0.0.1");
    EXPECT_NE(socket.localPort(), 0);

    std::string octets;
    for (int i = 0; i < 256; ++i)
        octets.push_back(static_cast<char>(i));
    EXPECT_EQ(socket.SendText(octets), 256);
    ASSERT_TRUE(QTest::qWaitFor([&] { return interne.recu.size() >= 256; }, 5000));
    EXPECT_EQ(interne.recu.toStdString(), octets);
    interne.envoyer(QByteArray::fromStdString(octets));
    ASSERT_TRUE(QTest::qWaitFor([&] { return recu.size() >= 256; }, 5000));
    EXPECT_EQ(recu, octets);

    // The server closing is a disconnection and no error.
    log.clear();
    interne.fermer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !socket.Active(); }, 5000))
        << testing::PrintToString(log) << passerelle.journal();
    QTest::qWait(20);
    EXPECT_EQ(log, Log{"disconnect"});
}

TEST_F(Tls, ClosingAnnouncesTheDisconnectionBeforeItReturns)
{
    ServeurClair interne;
    PasserelleTls passerelle(interne.port(), pki("serveur.pem"), pki("serveur.key"));
    ASSERT_TRUE(passerelle.pret()) << passerelle.journal();
    ASSERT_TRUE(connecter(passerelle.port(), confiance()));
    log.clear();
    socket.SetActive(false);
    EXPECT_EQ(log, Log{"disconnect"});
    EXPECT_FALSE(socket.Active());
    EXPECT_EQ(socket.SendText("apres"), 0);
    // And it connects again.
    log.clear();
    ASSERT_TRUE(connecter(passerelle.port(), confiance()));
    EXPECT_EQ(socket.SendText("encore"), 6);
    ASSERT_TRUE(QTest::qWaitFor([&] { return interne.recu.endsWith("encore"); }, 5000));
}

// The name checked is the one given instead of the address, and it is never looked up: the
// connection still goes to 127.0.0.1.
TEST_F(Tls, AServerNameIsCheckedAgainstTheCertificateOnly)
{
    ServeurClair interne;
    PasserelleTls passerelle(interne.port(), pki("serveur.pem"), pki("serveur.key"));
    ASSERT_TRUE(passerelle.pret()) << passerelle.journal();
    TlsSettings r = confiance();
    r.serverName = "esclave.test";
    ASSERT_TRUE(connecter(passerelle.port(), r)) << testing::PrintToString(log);
    EXPECT_EQ(socket.SendText("ab"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return interne.recu == "ab"; }, 5000));
}

TEST_F(Tls, WithoutVerificationAnUnknownAuthorityIsAccepted)
{
    ServeurClair interne;
    PasserelleTls passerelle(interne.port(), pki("etranger.pem"), pki("etranger.key"));
    ASSERT_TRUE(passerelle.pret()) << passerelle.journal();
    TlsSettings r;
    r.skipVerification = true;
    ASSERT_TRUE(connecter(passerelle.port(), r)) << testing::PrintToString(log);
    EXPECT_EQ(socket.SendText("ab"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return interne.recu == "ab"; }, 5000));
}

TEST_F(Tls, OpensslsServerAnswersThroughIt)
{
    ServeurTlsOpenssl serveur(pki("serveur.pem"), pki("serveur.key"), pki("ca.pem"));
    ASSERT_TRUE(serveur.pret()) << serveur.journal();
    ASSERT_TRUE(connecter(serveur.port(), avecClient())) << testing::PrintToString(log) << serveur.journal();
    EXPECT_EQ(socket.SendText("Modbus\n"), 7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return recu.size() >= 7; }, 5000)) << serveur.journal();
    EXPECT_EQ(recu, "subdoM\n");
}

TEST_F(Tls, PymodbusAnswersAModbusRequestThroughIt)
{
    const auto esclave = pymodbusTls();
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    ASSERT_TRUE(connecter(esclave->portTCP(), avecClient())) << testing::PrintToString(log);
    // Read three holding registers from 0x0010: register n holds n.
    const std::string requete{0x00, 0x07, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x10, 0x00, 0x03};
    EXPECT_EQ(socket.SendText(requete), 12);
    const std::string reponse{0x00, 0x07, 0x00, 0x00, 0x00, 0x09, 0x01, 0x03, 0x06, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12};
    ASSERT_TRUE(QTest::qWaitFor([&] { return recu.size() >= reponse.size(); }, 5000)) << esclave->journal();
    EXPECT_EQ(recu, reponse);
}

// Each refusal: the connection is never announced, the reason names what is wrong, the
// error is a connection error (raised with the reason unless the handler clears it), and the
// server behind the TLS endpoint receives no byte.
struct Refus {
    const char* nom;
    const char* certificatServeur;
    bool serveurExigeClient;
    // The client's settings from the trusted authority with its certificate or without.
    bool clientPresenteCertificat;
    std::string autorites;
    std::string nomServeur;
    std::string attendu;
};

class TlsRefus : public Tls, public testing::WithParamInterface<Refus> {};

TEST_P(TlsRefus, FailsWithItsReasonAndSendsNothing)
{
    const Refus& c = GetParam();
    ServeurClair interne;
    PasserelleTls passerelle(interne.port(), pki(std::string(c.certificatServeur) + ".pem"),
        pki(std::string(c.certificatServeur) + ".key"), c.serveurExigeClient ? pki("ca.pem") : "");
    ASSERT_TRUE(passerelle.pret()) << passerelle.journal();
    TlsSettings r = c.clientPresenteCertificat ? avecClient() : confiance();
    if (c.autorites == "-")
        r.authorities.clear();
    else if (!c.autorites.empty())
        r.authorities = pki(c.autorites);
    if (std::string(c.nom) == "ClientCertificateFromAnotherAuthority") {
        r.certificate = pki("intrus.pem");
        r.key = pki("intrus.key");
    }
    r.serverName = c.nomServeur;
    EXPECT_FALSE(connecter(passerelle.port(), r));
    std::string attendu = c.attendu;
    for (const std::string nom : {"ca.pem", "intrus.pem"}) {
        const size_t at = attendu.find("PKI/" + nom);
        if (at != std::string::npos)
            attendu.replace(at, 4 + nom.size(), pki(nom));
    }
    EXPECT_EQ(socket.failureReason(), attendu);
    EXPECT_EQ(log, (Log{"lookup", "connecting", "error 71", "raise Erreur TLS : " + attendu}));
    EXPECT_FALSE(socket.Active());
    EXPECT_EQ(envoisAvant, 0);
    QTest::qWait(100);
    EXPECT_EQ(interne.connexions(), 0);
    EXPECT_TRUE(interne.recu.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Tls, TlsRefus,
    testing::Values(
        Refus{"UnknownAuthority", "etranger", false, false, "", "",
            "autorité de certification inconnue : le certificat du serveur ne mène à aucune autorité de PKI/ca.pem"},
        Refus{"NotInTheSystemStore", "serveur", false, false, "-", "",
            "autorité de certification inconnue : le certificat du serveur ne mène à aucune autorité du système"},
        Refus{"CertificateWithoutTheAddress", "mal-nomme", false, false, "", "",
            "le certificat du serveur ne nomme pas 127.0.0.1"},
        Refus{"ServerNameNotInTheCertificate", "serveur", false, false, "", "autre.test",
            "le certificat du serveur ne nomme pas autre.test"},
        Refus{"Expired", "expire", false, false, "", "", "certificat du serveur expiré le 2021-01-01T00:00:00Z"},
        Refus{"ClientCertificateRequired", "serveur", true, false, "", "", "le serveur exige un certificat client"},
        Refus{"ClientCertificateFromAnotherAuthority", "serveur", true, true, "", "",
            "le serveur refuse le certificat client PKI/intrus.pem : autorité de certification inconnue de lui"}),
    [](const testing::TestParamInfo<Refus>& i) { return i.param.nom; });

// A server that does not speak TLS gets the handshake and nothing else.
TEST_F(Tls, APlainServerIsToldApart)
{
    const struct {
        const char* nom;
        ServeurClair::Conduite conduite;
        std::string attendu;
        int code;
    } cas[] = {
        {"echoes", ServeurClair::Conduite::Renvoyer,
            "le serveur ne parle pas TLS : sa réponse n'est pas une poignée de main TLS", 71},
        {"closes", ServeurClair::Conduite::Fermer,
            "le serveur ne parle pas TLS : il a fermé la connexion sans répondre à la poignée de main", 71},
        {"says nothing", ServeurClair::Conduite::Garder,
            "le serveur ne parle pas TLS : pas de réponse à la poignée de main en 1 s", 110},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        log.clear();
        ServeurClair serveur(c.conduite);
        EXPECT_FALSE(connecter(serveur.port(), confiance()));
        EXPECT_EQ(socket.failureReason(), c.attendu);
        EXPECT_EQ(
            log, (Log{"lookup", "connecting", "error " + std::to_string(c.code), "raise Erreur TLS : " + c.attendu}));
        EXPECT_EQ(envoisAvant, 0);
        EXPECT_TRUE(rienQueLaPoignee(serveur.recu)) << serveur.recu.toHex().toStdString();
    }
}

// pymodbus (Python's ssl) drops a client without a certificate without an alert, once the
// client has finished its side of a TLS 1.3 handshake.
TEST_F(Tls, AServerThatHangsUpOnAClientWithoutCertificateIsUnderstood)
{
    const auto esclave = pymodbusTls();
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    EXPECT_FALSE(connecter(esclave->portTCP(), confiance()));
    EXPECT_EQ(socket.failureReason(),
        "le serveur ferme la connexion après la poignée de main : il exige sans doute un certificat client");
    EXPECT_EQ(envoisAvant, 0);
}

TEST_F(Tls, UnusableFilesAreReportedBeforeAnyConnection)
{
    const DossierTemporaire dossier;
    {
        std::ofstream(dossier.fichier("vide.pem")) << "rien\n";
        std::ofstream chiffree(dossier.fichier("chiffree.key"));
        chiffree << "-----BEGIN ENCRYPTED PRIVATE KEY-----\nMIIB\n-----END ENCRYPTED PRIVATE KEY-----\n";
    }
    auto avec = [&](std::string ca, std::string cert, std::string cle) {
        TlsSettings r;
        r.authorities = std::move(ca);
        r.certificate = std::move(cert);
        r.key = std::move(cle);
        return socket.configure(r);
    };
    EXPECT_EQ(avec(dossier.fichier("absent.pem"), "", ""),
        "impossible de lire " + dossier.fichier("absent.pem") + " : No such file or directory");
    EXPECT_EQ(avec(dossier.fichier("vide.pem"), "", ""), "aucun certificat PEM dans " + dossier.fichier("vide.pem"));
    EXPECT_EQ(avec("", pki("client.pem"), ""), "un certificat client sans sa clé privée");
    EXPECT_EQ(avec("", "", pki("client.key")), "une clé privée sans certificat client");
    EXPECT_EQ(avec("", dossier.fichier("vide.pem"), pki("client.key")),
        "aucun certificat PEM dans " + dossier.fichier("vide.pem"));
    EXPECT_EQ(avec("", pki("client.pem"), dossier.fichier("vide.pem")),
        "aucune clé privée PEM lisible dans " + dossier.fichier("vide.pem"));
    EXPECT_EQ(avec("", pki("client.pem"), dossier.fichier("chiffree.key")),
        "la clé privée de " + dossier.fichier("chiffree.key") + " est chiffrée : il la faut en clair");
    EXPECT_EQ(avec(pki("ca.pem"), pki("client.pem"), pki("client.key")), "");
}

} // namespace
