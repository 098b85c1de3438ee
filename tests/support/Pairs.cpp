/*
 * Builds the command lines of socat and openssl peers, starts them as child processes, and runs an
 * echoing serial relay. The server classes hand their arguments to ServeurTcp, whose constructor
 * waits for the port the child names in its log. The relay's thread gathers the master's bytes,
 * cuts them into requests by length, line end or silence, and hands each to passer(), which echoes
 * it and forwards it. Replies from the slave are copied back uncut by the same thread.
 */
#include "tests/support/Pairs.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>

namespace vantrel::test {

namespace {

// The length of an RTU request from its first bytes: 0 while they do not tell, SIZE_MAX for a
// function whose request length is unknown here.
size_t longueurRequeteRtu(const std::string& t)
{
    if (t.size() < 2)
        return 0;
    // Unsigned first: a count byte of 0x80 or more could otherwise turn negative and give a huge
    // length.
    const auto octet = [&](size_t i) { return static_cast<uint8_t>(t[i]); };
    switch (octet(1)) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x08:
        return 8;
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x11:
        return 4;
    case 0x0F:
    case 0x10:
        // Seven bytes up to and including the count, then the data and two of CRC: writing two
        // registers has a count of 4, so 13 bytes.
        return t.size() < 7 ? 0 : 9u + octet(6);
    // Read and write file records: their byte count.
    case 0x14:
    case 0x15:
        return t.size() < 3 ? 0 : 5u + octet(2);
    case 0x16:
        return 10;
    case 0x18:
        return 6;
    case 0x17:
        return t.size() < 11 ? 0 : 13u + octet(10);
    // Read Device Identification: MEI type, code and object.
    case 0x2B:
        return 7;
    default:
        return SIZE_MAX;
    }
}

// All of it, unless the other side stops reading for a second: the relay has its own thread and
// must not lose a byte to a full pseudo-terminal.
void ecrireTout(int fd, const char* octets, size_t n)
{
    // Set once for the whole call, not renewed by progress; what is left when it passes is
    // dropped.
    const auto fin = Horloge::now() + 1s;
    while (n > 0 && Horloge::now() < fin) {
        const ssize_t k = ::write(fd, octets, n);
        if (k > 0) {
            octets += k;
            n -= static_cast<size_t>(k);
        } else if (k < 0 && errno != EAGAIN && errno != EINTR) {
            return;
        } else {
            // The descriptor does not block, so a full terminal gives EAGAIN: wait a little and
            // retry the remainder.
            std::this_thread::sleep_for(1ms);
        }
    }
}

std::vector<std::string> socatTls(
    int interne, const std::string& certificat, const std::string& cle, const std::string& autorites)
{
    std::string tls = "OPENSSL-LISTEN:0,bind=127.0.0.1,reuseaddr,fork,cert=" + certificat + ",key=" + cle;
    tls += autorites.empty() ? ",verify=0" : ",cafile=" + autorites + ",verify=1";
    // -d -d: its notices, among them the port it listens on.
    return {SOCAT_PROGRAM, "-d", "-d", tls, "TCP:127.0.0.1:" + std::to_string(interne)};
}

std::vector<std::string> opensslSServer(
    const std::string& certificat, const std::string& cle, const std::string& autorites)
{
    std::vector<std::string> argv{
        OPENSSL_PROGRAM, "s_server", "-accept", "127.0.0.1:0", "-cert", certificat, "-key", cle, "-rev"};
    if (!autorites.empty())
        argv.insert(argv.end(), {"-CAfile", autorites, "-Verify", "1"});
    return argv;
}

} // namespace

// The folder is declared before the execution, so it exists when the script fills it.
CertificatsTls::CertificatsTls()
    : execution_(executer({"/bin/sh", CERTIFICATS_TLS, dossier_.chemin()}, 60s))
{}

CertificatsTls* SuiteTls::pki_ = nullptr;

void SuiteTls::SetUpTestSuite()
{
    pki_ = new CertificatsTls;
    ASSERT_TRUE(pki_->faits()) << pki_->execution();
}

void SuiteTls::TearDownTestSuite()
{
    delete pki_;
    pki_ = nullptr;
}

ServeurTcp::ServeurTcp(const std::vector<std::string>& argv)
    : Processus(argv)
{
    // Stays 0 if no port is named in time, which pret() reports as false.
    port_ = attendrePortTCP(10s);
}

PasserelleTls::PasserelleTls(
    int interne, const std::string& certificat, const std::string& cle, const std::string& autorites)
    : ServeurTcp(socatTls(interne, certificat, cle, autorites))
{}

ServeurTlsOpenssl::ServeurTlsOpenssl(
    const std::string& certificat, const std::string& cle, const std::string& autorites)
    : ServeurTcp(opensslSServer(certificat, cle, autorites))
{}

// The line is made before the port listens, so the slave can open it before anyone connects.
PontRtuTcp::PontRtuTcp()
    : socat_({SOCAT_PROGRAM, "-d", "-d", "PTY,raw,echo=0,link=" + serie(), "TCP-LISTEN:0,bind=127.0.0.1,reuseaddr"})
{
    pret_ = socat_.pret() && socat_.attendreChemins({serie()}, 5s);
}

// The thread is the last member declared: the terminals and atomics it uses are ready before it
// starts.
RelaisEcho::RelaisEcho(Echo mode, bool ascii)
    : mode_(mode)
    , ascii_(ascii)
    , fil_([this] { tourner(); })
{}

RelaisEcho::~RelaisEcho()
{
    // Set before the join, which ends the loop while both terminals are still open.
    arret_ = true;
    fil_.join();
}

void RelaisEcho::passer(const std::string& requete)
{
    ++requetes_;
    const int maitre = coteMaitre_.master;
    std::string echo = requete;
    switch (mode_) {
    case Echo::Exact:
        ecrireTout(maitre, echo.data(), echo.size());
        break;
    case Echo::EnDeux:
        ecrireTout(maitre, echo.data(), echo.size() / 2);
        std::this_thread::sleep_for(5ms);
        ecrireTout(maitre, echo.data() + echo.size() / 2, echo.size() - echo.size() / 2);
        break;
    case Echo::Faux:
        // Flipping all eight bits guarantees a different byte, 0x0A becoming 0xF5. The request
        // must not be empty, which tourner() ensures.
        echo.back() = static_cast<char>(echo.back() ^ 0xFF);
        ecrireTout(maitre, echo.data(), echo.size());
        break;
    case Echo::Aucun:
        break;
    }
    // After the echo, so that the master receives it ahead of the slave's answer.
    ecrireTout(coteEsclave_.master, requete.data(), requete.size());
}

void RelaisEcho::tourner()
{
    std::string entree;
    auto dernier = Horloge::now();
    while (!arret_) {
        // The 5 ms limit lets the loop check the stop flag and the silence even when no byte
        // comes.
        pollfd f[2] = {{coteMaitre_.master, POLLIN, 0}, {coteEsclave_.master, POLLIN, 0}};
        (void)::poll(f, 2, 5);
        if (const std::string lu = coteMaitre_.lire(); !lu.empty()) {
            entree += lu;
            dernier = Horloge::now();
        }
        // One read may bring several requests: 16 bytes holding two reads of registers give two
        // passes; an incomplete tail stays for the next turn.
        for (;;) {
            const size_t fin = entree.find("\r\n");
            const size_t l = !ascii_ ? longueurRequeteRtu(entree) : fin == std::string::npos ? 0 : fin + 2;
            if (l == 0 || l == SIZE_MAX || entree.size() < l)
                break;
            passer(entree.substr(0, l));
            entree.erase(0, l);
        }
        // Also flushes a request cut short, so its bytes do not get glued to the next one.
        if (!entree.empty() && Horloge::now() - dernier > 20ms) {
            passer(entree);
            entree.clear();
        }
        const std::string reponse = coteEsclave_.lire();
        ecrireTout(coteMaitre_.master, reponse.data(), reponse.size());
    }
}

} // namespace vantrel::test
