// The peers that the tests of vantrel-cli's new links will stand on, each shown to work with
// vantrel-slave or pymodbus behind it: the echoing RS-485 adapter on pseudo-terminals (exact,
// in two pieces, with a wrong byte, silent), the serial-to-Ethernet bridge, and pymodbus
// serving RTU frames over TCP. The answers are checked with a CRC computed here, or read by
// libmodbus where no echo gets in its way.
#include "tests/support/Pairs.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Octets.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using namespace vantrel::test;

using vantrel::test::avecCrc;
using vantrel::test::Octets;
using vantrel::test::operator+;

// Holding registers 0x10..0x12 of unit 1 (register n holds n), and the answer to that.
const Octets Lecture = avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x03});
const Octets Reponse = avecCrc({0x01, 0x03, 0x06, 0x00, 0x10, 0x00, 0x11, 0x00, 0x12});

// Writes the bytes, then gathers what comes back until n bytes have or the time is up.
Octets echanger(int fd, const Octets& requete, size_t n, std::chrono::milliseconds delai = 3s)
{
    EXPECT_EQ(::write(fd, requete.data(), requete.size()), static_cast<ssize_t>(requete.size()));
    Octets recu;
    const auto fin = std::chrono::steady_clock::now() + delai;
    while (recu.size() < n && std::chrono::steady_clock::now() < fin) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0)
            continue;
        uint8_t tampon[512];
        const ssize_t k = ::read(fd, tampon, sizeof tampon);
        if (k <= 0)
            break;
        recu.insert(recu.end(), tampon, tampon + k);
    }
    return recu;
}

int ouvrirSerie(const std::string& chemin)
{
    const int fd = ::open(chemin.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        termios brut{};
        tcgetattr(fd, &brut);
        cfmakeraw(&brut);
        tcsetattr(fd, TCSANOW, &brut);
    }
    return fd;
}

int connecterTcp(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

std::unique_ptr<Esclave> vantrelSlave(const std::string& serie)
{
    auto esclave = Esclave::vantrel({"--rtu", serie, "--quiet", "--tcp", "0"});
    EXPECT_TRUE(esclave->pret()) << esclave->rapport();
    return esclave;
}

TEST(RelaisEcho, HandsEachRequestBackBeforeTheSlavesAnswer)
{
    const struct {
        const char* nom;
        Echo mode;
        Octets echo;
    } cas[] = {
        {"exact", Echo::Exact, Lecture},
        {"in two writes", Echo::EnDeux, Lecture},
        {"a wrong byte", Echo::Faux,
            [] {
                Octets o = Lecture;
                o.back() ^= 0xFF;
                return o;
            }()},
    };
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        RelaisEcho relais(c.mode);
        const auto esclave = vantrelSlave(relais.esclave());
        const int fd = ouvrirSerie(relais.maitre());
        ASSERT_GE(fd, 0);
        for (int i = 0; i < 3; ++i) {
            const Octets recu = echanger(fd, Lecture, c.echo.size() + Reponse.size());
            EXPECT_EQ(recu, c.echo + Reponse);
        }
        EXPECT_EQ(relais.requetes(), 3);
        ::close(fd);
    }
}

TEST(RelaisEcho, WithoutEchoItIsAPlainLineForLibmodbus)
{
    RelaisEcho relais(Echo::Aucun);
    const auto esclave = vantrelSlave(relais.esclave());
    modbus_t* m = modbus_new_rtu(relais.maitre().c_str(), 9600, 'N', 8, 1);
    ASSERT_NE(m, nullptr);
    modbus_set_slave(m, 1);
    ASSERT_EQ(modbus_connect(m), 0) << modbus_strerror(errno);
    uint16_t registres[3] = {};
    EXPECT_EQ(modbus_read_registers(m, 0x10, 3, registres), 3) << modbus_strerror(errno);
    EXPECT_EQ(registres[0], 0x10);
    EXPECT_EQ(registres[2], 0x12);
    EXPECT_EQ(modbus_write_register(m, 0x20, 0x2A), 1) << modbus_strerror(errno);
    EXPECT_EQ(modbus_read_registers(m, 0x20, 1, registres), 1);
    EXPECT_EQ(registres[0], 0x2A);
    modbus_close(m);
    modbus_free(m);
}

TEST(PontRtuTcp, CarriesRtuFramesBetweenATcpClientAndASerialSlave)
{
    PontRtuTcp pont;
    ASSERT_TRUE(pont.pret()) << pont.journal();
    const auto esclave = vantrelSlave(pont.serie());
    const int s = connecterTcp(pont.port());
    ASSERT_GE(s, 0);
    EXPECT_EQ(echanger(s, Lecture, Reponse.size()), Reponse);
    // Another unit: the bus stays silent.
    EXPECT_EQ(echanger(s, avecCrc({0x02, 0x03, 0x00, 0x10, 0x00, 0x03}), 1, 300ms), Octets{});
    EXPECT_EQ(echanger(s, Lecture, Reponse.size()), Reponse);
    ::close(s);
}

TEST(PymodbusRtuTcp, AnswersRtuFramesOverTcp)
{
    const auto esclave = Esclave::pymodbus({"--rtu-tcp", "0"});
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const int s = connecterTcp(esclave->portTCP());
    ASSERT_GE(s, 0);
    EXPECT_EQ(echanger(s, Lecture, Reponse.size()), Reponse);
    EXPECT_EQ(echanger(s, avecCrc({0x02, 0x03, 0x00, 0x10, 0x00, 0x03}), 1, 300ms), Octets{});
    // A write is echoed, and read back.
    const Octets ecriture = avecCrc({0x01, 0x06, 0x00, 0x20, 0x00, 0x2A});
    EXPECT_EQ(echanger(s, ecriture, ecriture.size()), ecriture);
    EXPECT_EQ(echanger(s, avecCrc({0x01, 0x03, 0x00, 0x20, 0x00, 0x01}), 7), avecCrc({0x01, 0x03, 0x02, 0x00, 0x2A}));
    ::close(s);
}

} // namespace
