#pragma once
// The command line of vantrel-cli, read into plain values: the link, its settings, the
// pacing, and the requests in the window's own terms. Standard C++ only.
#include "cli/protocole/Adresses.h"
#include "cli/protocole/Carte.h"
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/References.h"
#include "cli/protocole/Valeurs.h"
#include "modbus/request/Commande.h"
#include "platform/SerialPort.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vantrel::cli {

// A scan waits this long for each unit unless --timeout says otherwise.
inline constexpr uint32_t kTimeoutScanMs = 200;
// --silence takes at most this many milliseconds.
inline constexpr uint32_t kSilenceMaxMs = 10000;
// --rs485-delays and --rts-delays take at most this many milliseconds each.
inline constexpr uint32_t kDelaiDirectionMaxMs = 1000;
// After a broadcast (unit 00 on rtu), the line stays silent this long before the next request:
// no slave answers one, but each needs the time to carry it out.
inline constexpr int kDelaiDiffusionMs = 100;
// watch polls every so many milliseconds unless --cycle says otherwise: a value a person reads.
inline constexpr uint32_t kCycleVeilleMs = 1000;

// One request of the command line: its words as typed (for the messages that name it) and
// the texts of the request form that the window would hold for it.
struct RequeteCli {
    std::string texte;
    ChampsTrame champs;

    // The request word: "read-holding", "read-coils".
    std::string mot;
    // A request only vantrel-cli sends (01, 02, 05, 15, 43/14): the core's form is then empty.
    std::optional<RequeteEtendue> etendue;
    // Why DATA typed by --type cannot be written; checked with the others before the link opens.
    std::string refus;
    // Fields whose form was refused (an address, decimal DATA): said with the window's checks,
    // which see a stand-in for them, before the link opens.
    std::vector<std::string> refusChamps;
    // A read or a write of the map (--map) by name: the entries it carries.
    std::optional<LectureCarte> lectureCarte;
    std::optional<EcritureCarte> ecritureCarte;
};

// `audit`: what the command line asks of the audit of a device.
struct OptionsAudit {
    // --sections, as typed: the audit reads the names (identity, functions...).
    std::optional<std::string> sections;
    // --scratch-registers, --scratch-coils: the only addresses it may write, first and last.
    std::optional<std::pair<uint16_t, uint16_t>> registresTravail;
    std::optional<std::pair<uint16_t, uint16_t>> bobinesTravail;
    bool robustesse = false;
    uint32_t echantillons = 100;
    // Between two requests: what a slow device survives.
    uint32_t pauseMs = 20;
    // --html FICHIER, --compare ANCIEN.json: empty for none.
    std::string html;
    std::string comparer;
    std::optional<uint8_t> uniteAbsente;
    // How long a device that stopped answering is waited for.
    uint32_t recouvrementS = 30;
};

struct OptionsCli {
    // tcp: Modbus/TCP; rtu: RTU on a serial line; rtutcp: RTU frames over TCP (a
    // serial-to-Ethernet gateway); tls: Modbus/TCP inside TLS (Modbus/TCP Security); ascii:
    // Modbus ASCII on a serial line; asciitcp: Modbus ASCII over TCP (a gateway); udp: Modbus/TCP
    // ADUs over UDP, one a datagram.
    enum class Lien { Tcp, Rtu, RtuTcp, Tls, Ascii, AsciiTcp, Udp };

    Lien lien = Lien::Tcp;
    // tcp, rtutcp, tls: the host, a name or a numeric address (an IPv6 one without its
    // brackets), and the port.
    std::string adresse;
    uint16_t port = 502;
    // rtu, ascii: the device (`port`) and its line settings, as the serial port takes them.
    ComSettings serie;

    // The slave address or unit identifier, hex, upper case.
    std::string unite = "01";
    // --unit 01,02,05: every unit a round asks, in order, two hex digits each (the first is
    // `unite`); empty for one unit.
    std::vector<std::string> unites;
    // --decimal: addresses, the unit and DATA read as decimal numbers.
    bool decimal = false;
    // --map: the file, and the map read from it.
    std::string fichierCarte;
    std::shared_ptr<const Carte> carte;
    // --log FICHIER and --log-rotation as typed (checked before the link opens).
    std::string journal;
    std::string rotation;
    uint32_t timeoutMs = 1000;
    // Set: a round every so many milliseconds.
    std::optional<uint32_t> cycleMs;
    std::optional<uint64_t> tours;
    std::optional<double> dureeS;
    bool csv = false;
    bool aide = false;
    // --version: the program's name and version, nothing else.
    bool version = false;
    // --reconnect: a link lost (or that does not open) is opened again, at growing intervals,
    // and the run goes on where it was.
    bool reconnexion = false;

    // Registers read and written as typed values (--type, --order).
    TypeValeur type = TypeValeur::Hexa;
    Ordre ordre = Ordre::ABCD;
    // One JSON object per line (--json).
    bool json = false;
    // tcp, tls: requests awaited at once at most (--in-flight), 1 to 3.
    int enVol = 3;
    // scan: these units one after the other, each asked the requests; no --unit.
    std::optional<PlageScan> scan;
    // watch: the values the reads give, in a live table on the output, in a cycle until the
    // user quits (or --count, --duration).
    bool veille = false;

    std::vector<RequeteCli> requetes;

    // tls: --ca, --server-name, --cert and --key (files and a name, as typed), --insecure.
    struct Tls {
        std::string autorites;
        std::string nomServeur;
        std::string certificat;
        std::string cle;
        bool sansVerification = false;
    };
    Tls tls;
    // --echo (rtu, rtutcp): the line hands each request back before its answer.
    bool echo = false;
    // --silence (rtu, rtutcp): the silence that ends an answer whose length its bytes do not
    // tell (raw); none: 3.5 characters, or the adapter's latency_timer and 2 ms if longer.
    std::optional<uint32_t> silenceMs;
    // --baud was given: on rtutcp, the speed of the line behind the gateway.
    bool baudDonne = false;
    // --trace: set when asked; empty for the error output, else the file.
    std::optional<std::string> trace;
    // --pcap: the capture file; empty: none.
    std::string pcap;

    // rtu: who turns an RS-485 adapter's direction around each request: the adapter itself; the
    // kernel's RS-485 mode (--rs485, its delays in --rs485-delays); or vantrel-cli raising RTS
    // before each request and lowering it once the frame has left (--rts, --rts-delays).
    struct Direction {
        enum class Mode { Adaptateur, Noyau, Rts };
        Mode mode = Mode::Adaptateur;
        // Before the first byte and after the last, in milliseconds.
        uint32_t avantMs = 0;
        uint32_t apresMs = 0;
    };
    Direction direction;

    // `vantrel-cli LIAISON audit [OPTIONS]`: no request of its own.
    std::optional<OptionsAudit> audit;

    // `vantrel-cli ports [PÉRIPHÉRIQUE...]`: the report on the machine's serial ports, or on these.
    bool ports = false;
    std::vector<std::string> peripheriques;

    // `vantrel-cli listen rtu|ascii PÉRIPHÉRIQUE`: the bus monitor on the serial line `serie`,
    // which sends nothing; its frames RTU or Modbus ASCII. Its requests alone after `timeoutMs`,
    // for `dureeS` seconds if set.
    struct Ecoute {
        bool ascii = false;
    };
    std::optional<Ecoute> ecoute;

    // "127.0.0.1:5020", "[::1]:502" or the device, as the messages name the link.
    std::string nomLien() const;
    // Requests framed as Modbus/TCP (tcp, tls, udp), else as RTU (rtu, rtutcp) or its ASCII
    // form (ascii, asciitcp).
    bool tramageTcp() const { return lien == Lien::Tcp || lien == Lien::Tls || lien == Lien::Udp; }
    // Modbus ASCII (ascii, asciitcp).
    bool tramageAscii() const { return lien == Lien::Ascii || lien == Lien::AsciiTcp; }
    // A serial line (rtu, ascii).
    bool ligneSerie() const { return lien == Lien::Rtu || lien == Lien::Ascii; }
    // RTU framing (rtu, rtutcp, ascii, asciitcp) with --unit 00: writes go to every slave and no
    // answer is awaited.
    bool diffusion() const { return !tramageTcp() && !scan && unite == "00"; }
    // The number base of addresses, the unit and DATA.
    Base base() const { return decimal ? Base::Decimale : Base::Hexa; }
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
