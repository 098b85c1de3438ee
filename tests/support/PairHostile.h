#pragma once
// A peer that answers as a test scripts it, for vantrel-cli to meet devices that misbehave: a
// Modbus/TCP server on 127.0.0.1 (one connection at a time), a Modbus/TCP server over UDP on
// 127.0.0.1, or the far end of a pseudo serial line (RTU, or Modbus ASCII's characters), each on
// a thread of its own, free of Qt. Every whole request it receives (by its MBAP length, a whole
// datagram, on a serial line by its RTU length or up to its CR LF) goes to `repondre`, which says
// what goes back and when: pieces, each after a pause (over UDP each piece is a datagram). It may
// also flood the link with random bytes at full speed. Everything stops when it goes out of
// scope.
#include "tests/support/PairePty.h"

#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test {

// One piece of what goes back: its bytes, after a pause.
struct EnvoiHostile {
    std::string octets;
    int apresMs = 0;
};
// The request (its whole frame, raw) and its rank from 0: what to send now.
using RepondreHostile = std::function<std::vector<EnvoiHostile>(const std::string& requete, int rang)>;

// Frames a sound slave would answer with (holding register n holds n, input register n holds
// 0x1000 + n), to bend as a test likes. `registres` below the quantity asked makes a short answer.
std::string PduLecture(uint16_t premier, int registres, uint8_t fonction = 0x03);
std::string TrameTcp(const std::string& requete, const std::string& pdu);
std::string TrameRtu(uint8_t esclave, const std::string& pdu);
// Modbus ASCII: ':', the address and the PDU in upper-case hex digits, their LRC, CR LF; and the
// address and PDU (raw) of such a frame, its LRC left out.
std::string TrameAscii(uint8_t esclave, const std::string& pdu);
std::string OctetsDeAscii(const std::string& trame);
// The quantity (or value) and address fields of a request, on either link.
uint16_t AdresseDe(const std::string& requete, bool tcp);
uint16_t QuantiteDe(const std::string& requete, bool tcp);

class PairHostile {
public:
    virtual ~PairHostile();
    PairHostile(const PairHostile&) = delete;
    PairHostile& operator=(const PairHostile&) = delete;

    int requetes() const { return requetes_; }
    // Random bytes go out as fast as the link takes them, until arret(); the requests that come
    // meanwhile still reach `repondre`.
    void inonder(bool oui) { inonder_ = oui; }
    uint64_t octetsInondes() const { return inondes_; }
    void arreter();

protected:
    explicit PairHostile(RepondreHostile repondre);
    void demarrer();
    // The thread's loop: reads, cuts requests, plays answers; returns when arret_ is set.
    virtual void tourner() = 0;
    // What was read so far holds a whole request: its length, or 0.
    virtual size_t longueurRequete(const std::string& recu) const = 0;
    // Splits what was read into requests and plays what repondre gives for each.
    void traiter(std::string& recu, int fd);
    void jouer(int fd, const std::vector<EnvoiHostile>& envois);
    void inonderSur(int fd);
    // Writes it all, unless the peer has gone or the test is stopping.
    void ecrireTout(int fd, const std::string& octets);
    // One write to the peer, never raising SIGPIPE.
    virtual ssize_t ecrireVers(int fd, const char* octets, size_t n);

    RepondreHostile repondre_;
    std::atomic<bool> arret_{false};
    std::atomic<bool> inonder_{false};
    std::atomic<int> requetes_{0};
    std::atomic<uint64_t> inondes_{0};
    std::thread fil_;
};

class PairHostileTcp final : public PairHostile {
public:
    explicit PairHostileTcp(RepondreHostile repondre);
    ~PairHostileTcp() override;
    int port() const { return port_; }

private:
    void tourner() override;
    size_t longueurRequete(const std::string& recu) const override;

    int ecoute_ = -1;
    int port_ = 0;
};

class PairHostileRtu final : public PairHostile {
public:
    // How requests are cut from what the line carries.
    enum class Trames { Rtu, Ascii };
    explicit PairHostileRtu(RepondreHostile repondre, Trames trames = Trames::Rtu);
    ~PairHostileRtu() override;
    // The device vantrel-cli opens.
    const std::string& chemin() const { return pty_.chemin; }
    // Bytes to the line at once, outside any exchange: what a device said before the run.
    void ecrire(const std::string& octets) const { pty_.ecrire(octets); }

private:
    void tourner() override;
    size_t longueurRequete(const std::string& recu) const override;

    Trames trames_;
    PairePty pty_;
};

// Each datagram that reaches it is a request, answered to whoever sent it.
class PairHostileUdp final : public PairHostile {
public:
    explicit PairHostileUdp(RepondreHostile repondre);
    ~PairHostileUdp() override;
    int port() const { return port_; }

private:
    void tourner() override;
    size_t longueurRequete(const std::string& recu) const override { return recu.size(); }
    // To the sender of the last request.
    ssize_t ecrireVers(int fd, const char* octets, size_t n) override;

    int socket_ = -1;
    int port_ = 0;
    sockaddr_in client_{};
};

} // namespace vantrel::test
