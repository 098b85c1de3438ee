/*
 * Drives an open serial line through its file descriptor and turns failed system calls into
 * EchecLigne values holding the call's name and errno. The free functions each handle one control,
 * and LigneFd puts some of them behind the CommandesLigne interface. EmettreAvecRts works on that
 * interface alone, so the order of its steps does not depend on a real descriptor. Interrupted
 * waits, reads and writes are resumed here rather than reported.
 */
#include "cli/ports/CommandesLigne.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace vantrel::cli::ports {

namespace {

// The kernel's "no such ioctl" inside a driver, which may reach user space from some of them.
constexpr int kEnoioctlcmd = 515;

// Reads errno as it stands, so it must be called right after the failure, before another call can
// change it.
EchecLigne echec(const char* appel)
{
    return {appel, errno};
}

} // namespace

bool EchecLigne::NonPrisEnCharge() const
{
    return numero == ENOTTY || numero == EINVAL || numero == kEnoioctlcmd || numero == EOPNOTSUPP;
}

std::string EchecLigne::Texte() const
{
    return appel + " : " + std::strerror(numero);
}

std::variant<ReglageRs485, EchecLigne> LireRs485(int fd)
{
    // Zeroed first, so that a field the driver leaves alone reads as 0.
    serial_rs485 r{};
    if (::ioctl(fd, TIOCGRS485, &r) != 0)
        return echec("TIOCGRS485");
    ReglageRs485 reglage;
    reglage.actif = (r.flags & SER_RS485_ENABLED) != 0;
    reglage.rtsEnEmission = (r.flags & SER_RS485_RTS_ON_SEND) != 0;
    reglage.rtsApresEmission = (r.flags & SER_RS485_RTS_AFTER_SEND) != 0;
    reglage.delaiAvantMs = r.delay_rts_before_send;
    reglage.delaiApresMs = r.delay_rts_after_send;
    // Flags without a field of their own are carried here, so that reading, changing one field and
    // writing back with EcrireRs485 does not clear them.
    reglage.autres
        = r.flags & ~static_cast<uint32_t>(SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND | SER_RS485_RTS_AFTER_SEND);
    return reglage;
}

std::optional<EchecLigne> EcrireRs485(int fd, const ReglageRs485& reglage)
{
    serial_rs485 r{};
    r.flags = reglage.autres | (reglage.actif ? SER_RS485_ENABLED : 0u)
        | (reglage.rtsEnEmission ? SER_RS485_RTS_ON_SEND : 0u)
        | (reglage.rtsApresEmission ? SER_RS485_RTS_AFTER_SEND : 0u);
    r.delay_rts_before_send = reglage.delaiAvantMs;
    r.delay_rts_after_send = reglage.delaiApresMs;
    if (::ioctl(fd, TIOCSRS485, &r) != 0)
        return echec("TIOCSRS485");
    return std::nullopt;
}

std::optional<EchecLigne> CommanderRts(int fd, bool leve)
{
    // TIOCMBIS and TIOCMBIC touch only the bits given, so DTR keeps its state.
    const int bits = TIOCM_RTS;
    if (::ioctl(fd, leve ? TIOCMBIS : TIOCMBIC, &bits) != 0)
        return echec(leve ? "TIOCMBIS" : "TIOCMBIC");
    return std::nullopt;
}

std::optional<EchecLigne> AttendreEmission(int fd)
{
    // A signal can cut the drain short while bytes are still leaving, so it starts again on EINTR.
    while (::tcdrain(fd) != 0) {
        if (errno != EINTR)
            return echec("tcdrain");
    }
    return std::nullopt;
}

std::variant<std::size_t, EchecLigne> JeterOctetsEnAttente(int fd)
{
    // Bounded: a line that never stops talking is dropped up to a megabyte, not forever.
    constexpr std::size_t kMax = 1 << 20;
    std::size_t jetes = 0;
    char tampon[4096];
    while (jetes < kMax) {
        int enAttente = 0;
        if (::ioctl(fd, FIONREAD, &enAttente) != 0)
            return echec("FIONREAD");
        if (enAttente <= 0)
            break;
        // Asks for no more than FIONREAD announced, so that a blocking descriptor does not wait
        // here for new bytes.
        const ssize_t n = ::read(fd, tampon, std::min(sizeof tampon, static_cast<std::size_t>(enAttente)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        if (n <= 0)
            return n < 0 ? std::variant<std::size_t, EchecLigne>(echec("read")) : jetes;
        jetes += static_cast<std::size_t>(n);
    }
    return jetes;
}

void LigneFd::Attendre(uint32_t ms)
{
    // 1500 ms becomes 1 s and 500,000,000 ns, since nanosleep refuses a nanosecond part of a full
    // second or more.
    timespec reste{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1'000'000};
    // The time left is written back into the same variable, so a signal does not lengthen the
    // total wait.
    while (::nanosleep(&reste, &reste) != 0 && errno == EINTR) {}
}

std::optional<EchecLigne> LigneFd::Ecrire(const uint8_t* octets, std::size_t n)
{
    std::size_t ecrits = 0;
    while (ecrits < n) {
        const ssize_t k = ::write(fd_, octets + ecrits, n - ecrits);
        if (k > 0) {
            // A write may take only part of the bytes; the next turn starts after them.
            ecrits += static_cast<std::size_t>(k);
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && errno != EAGAIN)
            return echec("write");
        // The queue is full: wait for room, but not for ever.
        pollfd p{fd_, POLLOUT, 0};
        const int pret = ::poll(&p, 1, kAttenteEcritureMs);
        if (pret < 0 && errno == EINTR)
            continue;
        if (pret < 0)
            return echec("poll");
        if (pret == 0) {
            // No system call failed here, so errno is set by hand for echec to pick up.
            errno = ETIMEDOUT;
            return echec("write");
        }
        if (p.revents & (POLLERR | POLLHUP | POLLNVAL)) {
            errno = EIO;
            return echec("write");
        }
    }
    return std::nullopt;
}

std::optional<EchecLigne> EmettreAvecRts(
    CommandesLigne& ligne, const DelaisRts& delais, const uint8_t* octets, std::size_t n)
{
    if (auto e = ligne.Rts(true))
        return e;
    // The driver chip needs a moment to take the bus before the first start bit.
    if (delais.avantMs > 0)
        ligne.Attendre(delais.avantMs);
    std::optional<EchecLigne> e = ligne.Ecrire(octets, n);
    if (!e)
        e = ligne.Vider();
    // After the drain, an adapter may still be shifting out its last byte: the delay after covers it.
    if (!e && delais.apresMs > 0)
        ligne.Attendre(delais.apresMs);
    // Reached even when the write or drain failed. The earlier error is the one returned; a
    // failure to lower RTS shows only when the rest succeeded.
    auto baisse = ligne.Rts(false);
    return e ? e : baisse;
}

} // namespace vantrel::cli::ports
