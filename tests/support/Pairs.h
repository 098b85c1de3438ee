#pragma once
// Peers for the links of vantrel-cli beyond plain Modbus/TCP and RTU, free of Qt, over the
// shared child processes and pseudo-terminal pairs: whatever they start stops with them.
//  - CertificatsTls: the certificates of tests/support/certificats.sh, in a private folder;
//    SuiteTls, a fixture that makes them once for its whole suite.
//  - PasserelleTls: socat's TLS server in front of a plain TCP server (the application bytes
//    reach that server and only those).
//  - ServeurTlsOpenssl: `openssl s_server -rev` (each line sent back reversed).
//  - PontRtuTcp: socat turning a TCP connection into a pseudo serial line, for a slave's RTU
//    face (a serial-to-Ethernet gateway).
//  - RelaisEcho: a pseudo serial line between a master and a slave's RTU face that hands each
//    request back to the master before passing it on, as a two-wire RS-485 adapter does
//    (or hands back a wrong byte, or nothing).
#include "tests/support/PairePty.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test {

// The files certificats.sh lists, made at construction in a folder removed with this object.
class CertificatsTls {
public:
    CertificatsTls();

    // The script ran to its end; if not, what it said is in execution().
    bool faits() const { return execution_.statut == 0; }
    const Execution& execution() const { return execution_; }
    // The path of one of them: "ca.pem", "serveur.key"...
    std::string operator()(const std::string& nom) const { return dossier_.fichier(nom); }

private:
    DossierTemporaire dossier_{"vantrel-pki"};
    Execution execution_;
};

// A fixture whose suite shares one set of certificates, made before its first test.
class SuiteTls : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    static std::string pki(const std::string& nom) { return (*pki_)(nom); }

private:
    static CertificatsTls* pki_;
};

// A server on 127.0.0.1 started on port 0: it takes a free port and says which in its log,
// so that two tests at once never race for one.
class ServeurTcp : public Processus {
public:
    explicit ServeurTcp(const std::vector<std::string>& argv);

    bool pret() const { return port_ != 0; }
    int port() const { return port_; }

private:
    int port_ = 0;
};

// socat's TLS server (a new process per connection), the plaintext passed to
// 127.0.0.1:interne. With `autorites`, it requires a client certificate from them.
class PasserelleTls : public ServeurTcp {
public:
    PasserelleTls(
        int interne, const std::string& certificat, const std::string& cle, const std::string& autorites = "");
};

// `openssl s_server -rev`: each line received goes back reversed. With `autorites`, a client
// certificate from them is required.
class ServeurTlsOpenssl : public ServeurTcp {
public:
    ServeurTlsOpenssl(const std::string& certificat, const std::string& cle, const std::string& autorites = "");
};

// A pseudo serial line whose other end is a TCP server on 127.0.0.1: the slave opens
// `serie()`, the master connects to the port (one connection; socat ends with it).
class PontRtuTcp {
public:
    PontRtuTcp();

    bool pret() const { return pret_; }
    int port() const { return socat_.port(); }
    // Unique per bridge, so that two alive at once never share a serial lock file.
    std::string serie() const { return dossier_.fichier("pont-" + dossier_.suffixe()); }
    std::string journal() const { return socat_.journal(); }

private:
    DossierTemporaire dossier_{"vantrel-pont"};
    ServeurTcp socat_;
    bool pret_ = false;
};

// What the adapter hands back of each request.
enum class Echo {
    Exact,  // the request, at once
    EnDeux, // the request in two writes 5 ms apart
    Faux,   // the request with its last byte changed
    Aucun,  // nothing: a plain relay
};

// The master opens `maitre()`, the slave `esclave()`. Each whole request from the master (by
// its RTU length, or up to its CR LF on a Modbus ASCII line) is echoed back to it (as `mode`
// says), then passed to the slave; what the slave sends goes to the master as it comes. Bytes
// that make no request whose length is known here (a malformed frame, an unassigned function
// code) are echoed and passed after 20 ms of silence, as an adapter hands back every byte. Runs
// on its own thread until it goes out of scope.
class RelaisEcho {
public:
    explicit RelaisEcho(Echo mode, bool ascii = false);
    ~RelaisEcho();
    RelaisEcho(const RelaisEcho&) = delete;
    RelaisEcho& operator=(const RelaisEcho&) = delete;

    const std::string& maitre() const { return coteMaitre_.chemin; }
    const std::string& esclave() const { return coteEsclave_.chemin; }
    int requetes() const { return requetes_; }

private:
    void passer(const std::string& requete);
    void tourner();

    Echo mode_;
    bool ascii_;
    PairePty coteMaitre_;
    PairePty coteEsclave_;
    std::atomic<bool> arret_{false};
    std::atomic<int> requetes_{0};
    std::thread fil_;
};

} // namespace vantrel::test
