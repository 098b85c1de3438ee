#pragma once
// The command line of vantrel-cli, read into plain values: the link, its settings, the
// pacing, and the requests in the window's own terms. Standard C++ only.
#include "modbus/request/Commande.h"
#include "platform/SerialPort.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::cli {

// One request of the command line: its words as typed (for the messages that name it) and
// the texts of the request form that the window would hold for it.
struct RequeteCli {
    std::string texte;
    ChampsTrame champs;
};

struct OptionsCli {
    enum class Lien { Tcp, Rtu };

    Lien lien = Lien::Tcp;
    // tcp: the dotted IPv4 address and the port.
    std::string adresse;
    uint16_t port = 502;
    // rtu: the device (`port`) and its line settings, as the serial port takes them.
    ComSettings serie;

    // The slave address or unit identifier, hex, upper case.
    std::string unite = "01";
    uint32_t timeoutMs = 1000;
    // Set: a round every so many milliseconds.
    std::optional<uint32_t> cycleMs;
    std::optional<uint64_t> tours;
    std::optional<double> dureeS;
    bool csv = false;
    bool aide = false;

    std::vector<RequeteCli> requetes;

    // "127.0.0.1:5020" or the device, as the messages name the link.
    std::string nomLien() const;
};

// A command line that cannot run, with the message that says why.
struct ErreurUsage {
    std::string message;
};

// Reads argv[1..argc-1]. Options may come anywhere, as "--name value" or "--name=value";
// every other word is the link, its address or device, then the requests with their
// arguments. Hex fields (unit, addresses, data) are upper-cased: the bytes are the same,
// and a slave answers in upper case, which the decoders compare with the request text.
// Only the form of the command line is checked here; the requests' fields are checked by
// the window's validation.
std::variant<OptionsCli, ErreurUsage> LireOptions(int argc, const char* const* argv);

// The --help text.
std::string TexteAide();

} // namespace vantrel::cli
