/*
 * Plays scripted Modbus answers to a client from a background thread, over TCP, UDP or a pseudo
 * serial line. A transport's loop gathers bytes and passes them to the shared splitter, which cuts
 * off whole requests, numbers them, asks the test's callback for an answer and writes the pieces
 * back after their pauses. The transports differ in how they find a request's length and how they
 * send. The stop and flood flags, the request rank and the flood count are atomics because the
 * test's thread and the peer's share them. Free functions build and take apart the frames that the
 * scripts work with.
 */
#include "tests/support/PairHostile.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <random>

namespace vantrel::test {

namespace {

// Bitwise CRC with the reflected polynomial 0xA001, starting from 0xFFFF. For 01 03 00 00 00 0A it
// gives 0xCDC5.
uint16_t crc16(const std::string& octets)
{
    uint16_t crc = 0xFFFF;
    for (const char c : octets) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// A byte past the end reads as 0, so short requests can be inspected without a bounds check. The
// cast to unsigned keeps bytes from 0x80 up from turning negative when they are shifted and
// combined.
uint8_t octet(const std::string& s, size_t i)
{
    return i < s.size() ? static_cast<uint8_t>(s[i]) : 0;
}

void dormir(int ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A write that never raises SIGPIPE: a client that went away is no reason to end the test.
ssize_t ecrire(int fd, const char* octets, size_t n)
{
    const ssize_t fait = ::send(fd, octets, n, MSG_NOSIGNAL | MSG_DONTWAIT);
    // send() works only on sockets. A pseudo-terminal answers ENOTSOCK and gets a plain write,
    // where the two flags no longer apply and blocking depends on the descriptor's own mode.
    if (fait < 0 && errno == ENOTSOCK)
        return ::write(fd, octets, n);
    return fait;
}

} // namespace

// Writes it all, unless the peer has gone or the test is stopping.
void PairHostile::ecrireTout(int fd, const std::string& octets)
{
    size_t fait = 0;
    // Short writes resume where they stopped. An empty piece writes nothing, so a script can use
    // one as a pure pause.
    while (fait < octets.size() && !arret_) {
        const ssize_t n = ecrireVers(fd, octets.data() + fait, octets.size() - fait);
        if (n > 0) {
            fait += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            return;
        // The link is full or the call was interrupted: wait for room, but at most 20 ms, so that
        // a stop request is noticed even if the client never reads.
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 20);
    }
}

ssize_t PairHostile::ecrireVers(int fd, const char* octets, size_t n)
{
    return ecrire(fd, octets, n);
}

// Function, byte count, then the registers high byte first. Two registers from 10 give 03 04 00 0A
// 00 0B, or 04 04 10 0A 10 0B with function 0x04. The count is a single byte, so from 128
// registers up it wraps while the data stays complete.
std::string PduLecture(uint16_t premier, int registres, uint8_t fonction)
{
    std::string pdu;
    pdu.push_back(static_cast<char>(fonction));
    pdu.push_back(static_cast<char>(2 * registres));
    for (int i = 0; i < registres; ++i) {
        const uint16_t v = static_cast<uint16_t>((fonction == 0x04 ? 0x1000 : 0) + premier + i);
        pdu.push_back(static_cast<char>(v >> 8));
        pdu.push_back(static_cast<char>(v & 0xFF));
    }
    return pdu;
}

std::string TrameTcp(const std::string& requete, const std::string& pdu)
{
    // The transaction and protocol identifiers are echoed from the request, which is how the
    // client matches the answer to it.
    std::string t = requete.substr(0, 4);
    // The MBAP length counts the unit identifier as well as the PDU: a 6-byte PDU gives 00 07.
    const size_t longueur = pdu.size() + 1;
    t.push_back(static_cast<char>(longueur >> 8));
    t.push_back(static_cast<char>(longueur & 0xFF));
    t.push_back(requete.size() > 6 ? requete[6] : '\x01');
    return t + pdu;
}

std::string TrameRtu(uint8_t esclave, const std::string& pdu)
{
    std::string t(1, static_cast<char>(esclave));
    t += pdu;
    const uint16_t crc = crc16(t);
    // Low byte first, unlike the register values: 0xCDC5 goes out as C5 CD.
    t.push_back(static_cast<char>(crc & 0xFF));
    t.push_back(static_cast<char>(crc >> 8));
    return t;
}

std::string TrameAscii(uint8_t esclave, const std::string& pdu)
{
    static const char chiffres[] = "0123456789ABCDEF";
    const std::string octets = std::string(1, static_cast<char>(esclave)) + pdu;
    std::string t = ":";
    unsigned somme = 0;
    const auto ajouter = [&](uint8_t o) {
        t.push_back(chiffres[o >> 4]);
        t.push_back(chiffres[o & 0x0F]);
    };
    for (const char c : octets) {
        ajouter(static_cast<uint8_t>(c));
        somme += static_cast<uint8_t>(c);
    }
    // The LRC is the two's complement of the byte sum, so address, PDU and LRC add up to 0 modulo
    // 256. For 01 03 00 00 00 0A the sum is 0x0E and the LRC F2, giving ":01030000000AF2" before
    // CR LF.
    ajouter(static_cast<uint8_t>(-somme));
    return t + "\r\n";
}

std::string OctetsDeAscii(const std::string& trame)
{
    // Clearing bit 0x20 folds lower-case letters onto upper case. Characters that are not hex
    // digits are not rejected.
    const auto valeur = [](char c) { return c <= '9' ? c - '0' : (c & ~0x20) - 'A' + 10; };
    std::string o;
    // Between ':' and the LRC's two digits and CR LF.
    const size_t fin = trame.size() >= 5 ? trame.size() - 4 : 0;
    // For ":01030000000AF2" and CR LF, 17 characters, fin is 13 and the loop takes the six pairs
    // starting at 1 to 11. A trailing odd digit is dropped.
    for (size_t i = 1; i + 2 <= fin; i += 2)
        o.push_back(static_cast<char>(valeur(trame[i]) << 4 | valeur(trame[i + 1])));
    return o;
}

uint16_t AdresseDe(const std::string& requete, bool tcp)
{
    // Over TCP the 7-byte MBAP header and the function code come first; on RTU only the slave
    // address and the function code. The raw frame is expected, so an ASCII one must be decoded
    // beforehand.
    const size_t i = tcp ? 8 : 2;
    return static_cast<uint16_t>(octet(requete, i) << 8 | octet(requete, i + 1));
}

uint16_t QuantiteDe(const std::string& requete, bool tcp)
{
    const size_t i = tcp ? 10 : 4;
    return static_cast<uint16_t>(octet(requete, i) << 8 | octet(requete, i + 1));
}

PairHostile::PairHostile(RepondreHostile repondre)
    : repondre_(std::move(repondre))
{}

PairHostile::~PairHostile()
{
    arreter();
}

// Called at the end of each derived constructor rather than here in the base one: the thread runs
// the virtual tourner() and needs the derived object's descriptors ready.
void PairHostile::demarrer()
{
    fil_ = std::thread([this] { tourner(); });
}

// Can be called repeatedly, since a joined thread is no longer joinable. The join waits for the
// loop to see the flag, and a scripted pause already under way is not cut short.
void PairHostile::arreter()
{
    arret_ = true;
    if (fil_.joinable())
        fil_.join();
}

void PairHostile::traiter(std::string& recu, int fd)
{
    // Stops at 0 (length not known yet) or at a length beyond what has arrived, leaving the
    // remainder in recu for the next read. With two 12-byte TCP requests and 5 bytes of a third,
    // two are played and 5 bytes stay.
    for (size_t n = longueurRequete(recu); n > 0 && n <= recu.size() && !arret_; n = longueurRequete(recu)) {
        const std::string requete = recu.substr(0, n);
        recu.erase(0, n);
        const int rang = requetes_++;
        jouer(fd, repondre_(requete, rang));
    }
}

void PairHostile::jouer(int fd, const std::vector<EnvoiHostile>& envois)
{
    for (const EnvoiHostile& e : envois) {
        dormir(e.apresMs);
        ecrireTout(fd, e.octets);
    }
}

void PairHostile::inonderSur(int fd)
{
    // The fixed seed makes the sequence repeatable, and each peer's thread has its own generator
    // starting from the beginning.
    static thread_local std::mt19937 aleas(20270103);
    std::string bloc(16384, '\0');
    for (char& c : bloc)
        c = static_cast<char>(aleas());
    const ssize_t n = ecrireVers(fd, bloc.data(), bloc.size());
    // Only bytes the link accepted are counted. The rest of a partly written block is dropped, as
    // the next call draws new ones.
    if (n > 0)
        inondes_ += static_cast<uint64_t>(n);
    else {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, 5);
    }
}

PairHostileTcp::PairHostileTcp(RepondreHostile repondre)
    : PairHostile(std::move(repondre))
{
    ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int oui = 1;
    ::setsockopt(ecoute_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one, read back below. If binding or listening fails,
    // port_ stays 0.
    adresse.sin_port = 0;
    if (::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0 && ::listen(ecoute_, 4) == 0) {
        socklen_t taille = sizeof adresse;
        ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &taille);
        port_ = ntohs(adresse.sin_port);
    }
    demarrer();
}

// The thread must end before the listening socket closes and while the derived part still exists,
// because its loop uses both. The base destructor's own call then finds nothing to join.
PairHostileTcp::~PairHostileTcp()
{
    arreter();
    if (ecoute_ >= 0)
        ::close(ecoute_);
}

size_t PairHostileTcp::longueurRequete(const std::string& recu) const
{
    if (recu.size() < 6)
        return 0;
    // Six bytes reach to the end of the length field, which counts what follows: 00 06 makes a
    // request of 12 bytes.
    return 6 + (size_t{octet(recu, 4)} << 8 | octet(recu, 5));
}

void PairHostileTcp::tourner()
{
    int client = -1;
    std::string recu;
    while (!arret_) {
        if (client < 0) {
            pollfd p{ecoute_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0) {
                // Non-blocking, so that the read loop used while flooding ends once nothing is
                // waiting. Further connections stay in the listen queue until this client is
                // closed.
                client = ::accept4(ecoute_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                int oui = 1;
                if (client >= 0)
                    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &oui, sizeof oui);
                // Half a request left by the previous client must not be joined to the new one's
                // first bytes.
                recu.clear();
            }
            continue;
        }
        if (inonder_) {
            inonderSur(client);
            // What the client says meanwhile is still taken as requests, so that it never blocks.
            char tampon[4096];
            for (ssize_t n; (n = ::read(client, tampon, sizeof tampon)) > 0;)
                recu.append(tampon, static_cast<size_t>(n));
            traiter(recu, client);
            continue;
        }
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char tampon[4096];
        const ssize_t n = ::read(client, tampon, sizeof tampon);
        if (n <= 0) {
            ::close(client);
            client = -1;
            continue;
        }
        recu.append(tampon, static_cast<size_t>(n));
        traiter(recu, client);
    }
    if (client >= 0)
        ::close(client);
}

PairHostileRtu::PairHostileRtu(RepondreHostile repondre, Trames trames)
    : PairHostile(std::move(repondre))
    , trames_(trames)
{
    demarrer();
}

PairHostileRtu::~PairHostileRtu()
{
    arreter();
}

size_t PairHostileRtu::longueurRequete(const std::string& recu) const
{
    if (trames_ == Trames::Ascii) {
        // The length includes CR LF, and anything ahead of the ':' stays in the request.
        const size_t fin = recu.find("\r\n");
        return fin == std::string::npos ? 0 : fin + 2;
    }
    if (recu.size() < 2)
        return 0;
    switch (octet(recu, 1)) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
        return 8;
    case 0x0F:
    case 0x10:
        // Seven bytes up to and including the byte count, then the data and two CRC bytes: writing
        // two registers has a count of 4, so 13 bytes. The result may exceed what was read, in
        // which case the splitter waits.
        return recu.size() < 7 ? 0 : 9u + octet(recu, 6);
    case 0x17:
        // The write byte count comes at index 10, after both address and quantity pairs, hence 11
        // bytes, the data and the CRC.
        return recu.size() < 11 ? 0 : 13u + octet(recu, 10);
    case 0x2B:
        return 7;
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x11:
        return 4;
    // Diagnostics with one 16-bit field, as the tests send them.
    case 0x08:
        return 8;
    case 0x14:
    case 0x15:
        return recu.size() < 3 ? 0 : 5u + octet(recu, 2);
    case 0x16:
        return 10;
    case 0x18:
        return 6;
    default:
        // Nothing this peer knows: all of it, as one request.
        return recu.size();
    }
}

void PairHostileRtu::tourner()
{
    std::string recu;
    while (!arret_) {
        if (inonder_) {
            inonderSur(pty_.master);
            char tampon[4096];
            for (ssize_t n; (n = ::read(pty_.master, tampon, sizeof tampon)) > 0;)
                recu.append(tampon, static_cast<size_t>(n));
            traiter(recu, pty_.master);
            continue;
        }
        pollfd p{pty_.master, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        char tampon[4096];
        const ssize_t n = ::read(pty_.master, tampon, sizeof tampon);
        // A hung-up line makes poll() return at once, so without the pause this loop would spin.
        if (n <= 0) {
            // Nobody holds the device yet, or it was closed: wait for the next opening.
            dormir(5);
            continue;
        }
        recu.append(tampon, static_cast<size_t>(n));
        traiter(recu, pty_.master);
    }
}

} // namespace vantrel::test

namespace vantrel::test {

PairHostileUdp::PairHostileUdp(RepondreHostile repondre)
    : PairHostile(std::move(repondre))
{
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    adresse.sin_port = 0;
    if (::bind(socket_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) == 0) {
        socklen_t taille = sizeof adresse;
        ::getsockname(socket_, reinterpret_cast<sockaddr*>(&adresse), &taille);
        port_ = ntohs(adresse.sin_port);
    }
    demarrer();
}

PairHostileUdp::~PairHostileUdp()
{
    arreter();
    if (socket_ >= 0)
        ::close(socket_);
}

ssize_t PairHostileUdp::ecrireVers(int fd, const char* octets, size_t n)
{
    return ::sendto(fd, octets, n, MSG_DONTWAIT | MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&client_),
        sizeof client_);
}

void PairHostileUdp::tourner()
{
    bool client = false;
    while (!arret_) {
        // Flooding needs an address to send to, so it starts only after a first datagram has come
        // in.
        if (inonder_ && client) {
            inonderSur(socket_);
            // What the client says meanwhile is still answered.
        } else {
            pollfd p{socket_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
        }
        char tampon[65536];
        sockaddr_in de{};
        socklen_t taille = sizeof de;
        // The socket is non-blocking: during a flood with nothing waiting this fails and the loop
        // goes back to sending.
        const ssize_t n = ::recvfrom(socket_, tampon, sizeof tampon, 0, reinterpret_cast<sockaddr*>(&de), &taille);
        if (n < 0)
            continue;
        // Each piece played goes back to the sender as a datagram.
        client_ = de;
        client = true;
        // A fresh buffer per datagram, so nothing carries over to the next. An empty datagram
        // counts as no request, though its sender still becomes the destination.
        std::string recu(tampon, static_cast<size_t>(n));
        traiter(recu, socket_);
    }
}

} // namespace vantrel::test
