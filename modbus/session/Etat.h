#pragma once
// The program's shared state: one object owned by the window, so every test starts fresh.
#include <array>
#include <cstdint>
#include <string>

namespace vantrel {

// The two Modbus pages, each over its link: "Modbus" over the serial line (RTU), "Modbus/TCP"
// over the socket.
enum class Page { Modbus, ModbusTCP };

// One pending request: its transaction number text ("0x0001") and its request hex text.
// Both empty: nothing pending.
struct Transaction {
    std::string numero;
    std::string requete;
    // The link took the request, and no announced end of its exchange (an answer, a timeout,
    // a report as written over) has come yet: a send step that writes over it must report it
    // (Transactions.h).
    bool attendReponse = false;
    // The page whose send wrote it (a terminal send over the serial line counts as the serial
    // page's): entry 1 is shared, and the timeouts report on its page.
    Page page = Page::Modbus;
    // A request of a function code the core's decoders do not read: the decoders find its
    // answer's frame and hand it whole to the view (VueModbus::JugerTrame), which judges it.
    // Only vantrel-cli writes such requests; the window's are always read by the core.
    bool jugee = false;
    bool operator==(const Transaction&) const = default;
};

struct Etat {
    // Link (connection state and link-mode flags).
    int32_t EtatConnexion = 0;
    int32_t ModeSerie = 1;
    int32_t ModeSocket = 0;

    // Last transaction number handed out: "0x" and four upper-case hex digits.
    std::string NumeroTransaction = "0x0000";
    // Transaction numbers issued since start; keeps growing when NumeroTransaction wraps.
    uint64_t NombreQuestions = 0;
    // Errors counted on either Modbus page. 64 bits so that no run can overflow it.
    int64_t CompteurErreurs = 0;

    // Hex text of every byte received on either link since it was last emptied.
    std::string TamponReception;
    // Entries 1 to 3 at indexes 0 to 2.
    std::array<Transaction, 3> TransactionsEnCours;
    // Byte buffer of the serial link.
    std::array<uint8_t, 256> TamponOctets{};
};

// The serial link is the chosen one: entry 1 then reports on the serial page.
inline bool EnModeSerie(const Etat& etat)
{
    return etat.ModeSerie == 1;
}

} // namespace vantrel
