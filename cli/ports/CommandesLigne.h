#pragma once
// The controls of an open serial line that Qt does not offer, on its file descriptor: the
// kernel's RS-485 mode (TIOCGRS485, TIOCSRS485), RTS raised and lowered in user space (TIOCMBIS,
// TIOCMBIC), the wait for the line to drain (tcdrain), and the bytes already waiting when it
// opens. A driver without a control says so (ENOTTY, EINVAL): a pseudo-terminal has none of them
// but the drain.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace vantrel::cli::ports {

// A control that failed: the call and the system's error number.
struct EchecLigne {
    std::string appel;
    int numero = 0;

    // The driver has no such control, which is no fault of the moment (ENOTTY, EINVAL, ENOIOCTLCMD).
    bool NonPrisEnCharge() const;
    // "TIOCSRS485 : Inappropriate ioctl for device"
    std::string Texte() const;
};

// struct serial_rs485 in the terms of the command line.
struct ReglageRs485 {
    bool actif = false;
    // RTS's logical level while sending, and after.
    bool rtsEnEmission = false;
    bool rtsApresEmission = false;
    uint32_t delaiAvantMs = 0;
    uint32_t delaiApresMs = 0;
    // The other flags (receiving while sending, bus termination...), kept as they were.
    uint32_t autres = 0;

    bool operator==(const ReglageRs485&) const = default;
};

std::variant<ReglageRs485, EchecLigne> LireRs485(int fd);
// nullopt when done.
std::optional<EchecLigne> EcrireRs485(int fd, const ReglageRs485& reglage);

// RTS raised (TIOCM_RTS set) or lowered; nullopt when done.
std::optional<EchecLigne> CommanderRts(int fd, bool leve);
// Until every byte written has left the UART, as far as the driver knows (a USB adapter may still
// hold a few in its own FIFO); nullopt when done.
std::optional<EchecLigne> AttendreEmission(int fd);
// Reads and drops what is waiting in the input queue; the count of bytes dropped.
std::variant<std::size_t, EchecLigne> JeterOctetsEnAttente(int fd);

// The steps of a request sent with RTS driven in user space: a fake records them in tests.
class CommandesLigne {
public:
    virtual ~CommandesLigne() = default;
    virtual std::optional<EchecLigne> Rts(bool leve) = 0;
    virtual void Attendre(uint32_t ms) = 0;
    // Every byte to the line, waiting while its queue is full; nullopt when done.
    virtual std::optional<EchecLigne> Ecrire(const uint8_t* octets, std::size_t n) = 0;
    virtual std::optional<EchecLigne> Vider() = 0;
};

// Over a file descriptor; a write that makes no progress for kAttenteEcritureMs fails.
class LigneFd final : public CommandesLigne {
public:
    static constexpr int kAttenteEcritureMs = 5000;

    explicit LigneFd(int fd)
        : fd_(fd)
    {}
    std::optional<EchecLigne> Rts(bool leve) override { return CommanderRts(fd_, leve); }
    void Attendre(uint32_t ms) override;
    std::optional<EchecLigne> Ecrire(const uint8_t* octets, std::size_t n) override;
    std::optional<EchecLigne> Vider() override { return AttendreEmission(fd_); }

private:
    int fd_;
};

// Milliseconds between RTS raised and the first byte, and between the drain and RTS lowered.
struct DelaisRts {
    uint32_t avantMs = 0;
    uint32_t apresMs = 0;
};

// RTS raised, the delay before, the bytes written, the drain, the delay after, RTS lowered. RTS
// is lowered whatever failed after it was raised, so that the bus is never left driven; nothing
// is written when it could not be raised. nullopt when every step was done.
std::optional<EchecLigne> EmettreAvecRts(
    CommandesLigne& ligne, const DelaisRts& delais, const uint8_t* octets, std::size_t n);

} // namespace vantrel::cli::ports
