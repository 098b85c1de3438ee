#pragma once
// A Modbus RTU slave at the test's end of a pseudo-terminal: answers reads of holding
// registers (register n holds n), computed here independently of the program's CRC.
#include <QByteArray>
#include <QSocketNotifier>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <unistd.h>

namespace vantrel::test {

inline uint16_t crc16Modbus(const QByteArray& octets)
{
    uint16_t crc = 0xFFFF;
    for (char c : octets) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// The CRC goes low byte first.
inline QByteArray avecCrc(QByteArray octets)
{
    const uint16_t crc = crc16Modbus(octets);
    octets.append(static_cast<char>(crc & 0xFF));
    octets.append(static_cast<char>(crc >> 8));
    return octets;
}

// The answer to "slave, 03, address, quantity, CRC".
inline QByteArray reponseLecture(const QByteArray& requete)
{
    const auto octet = [&](int i) { return static_cast<uint8_t>(requete[i]); };
    const uint16_t adresse = static_cast<uint16_t>(octet(2) << 8 | octet(3));
    const uint16_t quantite = static_cast<uint16_t>(octet(4) << 8 | octet(5));
    QByteArray r;
    r.append(requete[0]);
    r.append(requete[1]);
    r.append(static_cast<char>(2 * quantite));
    for (uint16_t i = 0; i < quantite; ++i) {
        r.append(static_cast<char>((adresse + i) >> 8));
        r.append(static_cast<char>((adresse + i) & 0xFF));
    }
    return avecCrc(r);
}

// Reads the 8-byte requests arriving on fd and, while repondre is set, answers each at once:
// with what `reponse` makes of it when set, else as a read of holding registers.
class RepondeurRTU {
public:
    explicit RepondeurRTU(int fd)
        : fd_(fd)
        , notifier_(fd, QSocketNotifier::Read)
    {
        QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { lire(); });
    }

    int requetes = 0;
    bool repondre = true;
    QByteArray derniere;
    std::function<QByteArray(const QByteArray& requete)> reponse;

private:
    void lire()
    {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n > 0) {
                entree_.append(buf, static_cast<qsizetype>(n));
                continue;
            }
            // The other side is gone for good: stop watching instead of spinning.
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
                notifier_.setEnabled(false);
            break;
        }
        while (entree_.size() >= 8) {
            derniere = entree_.left(8);
            entree_.remove(0, 8);
            ++requetes;
            if (repondre) {
                const QByteArray r = reponse ? reponse(derniere) : reponseLecture(derniere);
                (void)!::write(fd_, r.constData(), static_cast<size_t>(r.size()));
            }
        }
    }

    int fd_;
    QSocketNotifier notifier_;
    QByteArray entree_;
};

} // namespace vantrel::test
