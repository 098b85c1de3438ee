/*
 * Turns the command line into an Options value, answers later questions about it and prints the
 * help. parseOptions walks the words once, filling fields as it goes, and checks how options
 * combine only after the last word. Wrong input never comes back to the caller: badOption ends the
 * process with status 2, so an Options that is returned has passed the checks here. serial, serves
 * and unitsText then work from the optional fields, where an empty one means that the option was
 * not given and a default applies.
 */
#include "tools/slave/SlaveOptions.h"

#include "tools/SlaveAddresses.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <vector>

#ifndef VANTREL_VERSION
// Used when the build defines no version; usage prints the macro as a string, so a definition from
// the build has to be a quoted string too.
#define VANTREL_VERSION "0"
#endif

namespace vantrel::slave {

namespace {

// Ends the process, and callers rely on that: after a failed check they go straight on to
// dereference an optional or convert a text. If this ever returned, those lines would run on bad
// input.
[[noreturn]] void badOption(const std::string& message)
{
    std::fprintf(stderr, "vantrel-slave: %s\nTry 'vantrel-slave --help'.\n", message.c_str());
    std::exit(2);
}

// Plain decimal only, so a typo never turns into an unexpected value.
int parseNumber(const std::string& option, const std::string& text, long min, long max)
{
    // Nine digits at most keep the value at 999999999, which fits a 32-bit long, so strtol cannot
    // overflow. Signs, spaces and an empty text are refused here, while leading zeros pass: "007"
    // is 7.
    if (text.empty() || text.size() > 9
        || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        badOption(option + ": '" + text + "' is not a number");
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Both bounds are allowed values. The caller chooses them within int, which the cast below
    // needs.
    if (value < min || value > max)
        badOption(option + ": " + text + " is out of range " + std::to_string(min) + ".." + std::to_string(max));
    return static_cast<int>(value);
}

// One unit of --units: decimal, or 0x and hex digits.
std::optional<int> parseUnit(const std::string& text)
{
    // More than two characters are needed, so a bare "0x" counts as decimal and is then refused
    // for its 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // The limit of three digits is counted after the prefix and includes leading zeros: "0x011" is
    // 17, "0x0011" is refused. An empty text fails too, which is how a missing end of a range is
    // caught.
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), [hex](unsigned char c) {
            return hex ? std::isxdigit(c) != 0 : (c >= '0' && c <= '9');
        }))
        return std::nullopt;
    const long value = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    // Three digits still reach 999, or 0xFFF = 4095, so the limit of a unit needs its own check.
    if (value > 255)
        return std::nullopt;
    return static_cast<int>(value);
}

// Builds a table with one flag per unit, the union of all items: "1,0x11,32-40" sets 1, 17 and 32
// to 40. Order, duplicates and overlaps make no difference. As split keeps empty parts, "1,,2" is
// refused rather than read as two units.
std::array<bool, 256> parseUnits(const std::string& text)
{
    std::array<bool, 256> units{};
    for (const std::string& item : split(text, ',')) {
        const std::size_t dash = item.find('-');
        // Without a dash, substr gets npos and takes the whole item, and the unit becomes a range
        // of one. Only the first dash divides: "1-2-3" leaves "2-3" as the end, which parseUnit
        // refuses, and "-5" has an empty start.
        const auto first = parseUnit(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first : parseUnit(item.substr(dash + 1));
        if (!first || !last || *first > *last)
            badOption("--units: '" + item + "' is not a unit 0..255 (decimal or 0x hex) nor a range of them (1-5)");
        for (int u = *first; u <= *last; ++u)
            units[static_cast<std::size_t>(u)] = true;
    }
    return units;
}

} // namespace

// Lays the given settings over the defaults of the wire: with no options an ASCII device gets 7E1
// and an RTU device 8N1. A setting that was given applies to both kinds alike; the speed has one
// default for both.
SerialSettings Options::serial(bool ascii) const
{
    SerialSettings settings;
    settings.baud = baud;
    settings.parity = parity.value_or(ascii ? 'E' : 'N');
    settings.dataBits = dataBits.value_or(ascii ? 7 : 8);
    settings.stopBits = stopBits.value_or(1);
    return settings;
}

bool Options::serves(int u, bool serialUnits) const
{
    // A list from --units decides alone, whatever the kind of wire. The mask keeps the index
    // within the 256 flags for any int.
    if (units)
        return (*units)[static_cast<std::size_t>(u & 0xFF)];
    // Without a list, only the serial kind of wire filters by unit. A broadcast to 0 is therefore
    // not served by this test, as --unit starts at 1.
    return !serialUnits || u == unit;
}

// Writes the flags back as the shortest list of numbers and ranges, in rising order, however the
// option spelled them: "3,1,2,0x11" comes out as "units 1-3,17".
std::string Options::unitsText(bool serialUnits) const
{
    if (!units)
        return serialUnits ? "unit " + std::to_string(unit) : "every unit identifier";
    std::string text;
    for (int u = 0; u < 256; ++u) {
        // Passes over units that are not set and those whose lower neighbour is, so that only the
        // first unit of a run gets further. The test for u > 0 keeps the index from going below
        // the table.
        if (!(*units)[static_cast<std::size_t>(u)] || (u > 0 && (*units)[static_cast<std::size_t>(u - 1)]))
            continue;
        int last = u;
        // Looks one ahead and therefore stops at 255. The outer loop still visits the rest of the
        // run, but the check above skips it.
        while (last < 255 && (*units)[static_cast<std::size_t>(last + 1)])
            ++last;
        if (!text.empty())
            text += ',';
        text += std::to_string(u) + (last > u ? "-" + std::to_string(last) : "");
    }
    return "units " + text;
}

// Reads the options in any order, each as "--name value" or "--name=value". With no arguments the
// result is Modbus/TCP on the default port. Needs argc of at least 1, as the words start after the
// program name.
Options parseOptions(int argc, char** argv)
{
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    // These flags are for options whose fields hold a default from the start: the value alone
    // cannot tell "--baud 9600" from no --baud at all.
    bool baudGiven = false;
    bool unitGiven = false;
    bool rangesGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // Only words that begin with "--" are divided, at the first '=', so "--log=a=b" names the
        // file "a=b". An empty value as in "--log=" still counts as given, and is left for the
        // option itself to judge.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Fetches the option's value, the inline one first, else the next word. That second case
        // moves i forward so the loop does not read the value as an option; it may therefore be
        // called only once per option, as a second call would consume another word.
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                badOption(name + " needs a value");
            return args[++i];
        };
        // A port that may be left out: the option alone serves the default port.
        const auto optionalPort = [&](std::optional<int>& port) {
            if (port)
                badOption(name + " given twice");
            // The next word is the port unless it begins with '-': "--tcp 5021" takes 5021, "--tcp
            // --quiet" takes the default and leaves --quiet to the loop. Any other word is taken
            // as a port, so "--tcp abc" is an error and not an unknown option.
            if (inlineValue || (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0))
                port = parseNumber(name, value(), 0, 65535);
            else
                port = kDefaultPort;
        };
        // One device per kind of serial wire: a second path would replace the first without a
        // word, so it is refused.
        const auto device = [&](std::optional<std::string>& path) {
            if (path)
                badOption(name + " given twice");
            path = value();
            if (path->empty())
                badOption(name + " needs a device path");
        };
        // Takes effect as soon as it is reached: a mistake in an earlier word is reported instead
        // of the help, one in a later word is never seen. The help goes to standard output with
        // status 0, unlike an error.
        if (name == "--help" || name == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (name == "--tcp") {
            optionalPort(options.tcpPort);
        } else if (name == "--udp") {
            optionalPort(options.udpPort);
        } else if (name == "--ascii-tcp") {
            if (options.asciiTcpPort)
                badOption("--ascii-tcp given twice");
            // The port is required here, so value() takes the next word whatever it begins with,
            // and parseNumber refuses it if it is no number.
            options.asciiTcpPort = parseNumber(name, value(), 0, 65535);
        } else if (name == "--rtu") {
            device(options.rtuDevice);
        } else if (name == "--ascii") {
            device(options.asciiDevice);
        } else if (name == "--baud") {
            options.baud = parseNumber(name, value(), 1, 4000000);
            baudGiven = true;
        } else if (name == "--parity") {
            const std::string text = value();
            // Compared as whole texts, so exactly one capital letter passes and text[0] below
            // exists.
            if (text != "N" && text != "E" && text != "O")
                badOption("--parity: '" + text + "' is not N, E or O");
            options.parity = text[0];
        } else if (name == "--data-bits") {
            options.dataBits = parseNumber(name, value(), 7, 8);
        } else if (name == "--stop-bits") {
            options.stopBits = parseNumber(name, value(), 1, 2);
        } else if (name == "--unit") {
            // Starts at 1 because 0 is the broadcast address on a serial line, and ends at 247,
            // the highest address Modbus gives to a slave there.
            options.unit = parseNumber(name, value(), 1, 247);
            unitGiven = true;
        } else if (name == "--units") {
            // Unlike --fault, a second --units does not add to the first but replaces it.
            options.units = parseUnits(value());
        } else if (name == "--ranges") {
            // options.ranges starts as a valid value that covers all addresses, so only this flag
            // can tell that the option came before.
            if (rangesGiven)
                badOption("--ranges given twice");
            std::string error;
            const auto ranges = Ranges::parse(value(), error);
            if (!ranges)
                badOption("--ranges: " + error);
            options.ranges = *ranges;
            rangesGiven = true;
        } else if (name == "--fault") {
            // Faults add up, so "--fault A,B" and "--fault A --fault B" end in the same calls. The
            // first name that add refuses ends the program with its reason.
            for (const std::string& item : split(value(), ',')) {
                std::string error;
                if (!options.faults.add(item, error))
                    badOption("--fault: " + error);
            }
        } else if (name == "--log") {
            options.logPath = value();
            // Reached with "--log=" or an empty word, which would otherwise be kept as a file
            // name.
            if (options.logPath->empty())
                badOption("--log needs a file");
        } else if (name == "--late-ms") {
            options.lateMs = parseNumber(name, value(), 0, 600000);
        } else if (name == "--id-split") {
            // Starts at 1, as the field's 0 stands for no limit given.
            options.idSplit = parseNumber(name, value(), 1, 255);
        } else if (name == "--id-private") {
            // At most 127, because objects numbered from 0x81 then end at 0x81 + 126 = 0xFF, the
            // last number a byte can hold.
            options.idPrivate = parseNumber(name, value(), 0, 127);
        } else if (name == "--id-stuck" && !inlineValue) {
            // Switches take no value: "--id-stuck=1" fails this test and those after it, and ends
            // as an unknown option. The same goes for the two below.
            options.idStuck = true;
        } else if (name == "--quiet" && !inlineValue) {
            options.quiet = true;
        } else if (name == "--ipv6" && !inlineValue) {
            options.ipv6 = true;
        } else {
            // No value was fetched on this path, so args[i] is still the word as typed, with any
            // "=value" that was cut from name.
            badOption("unknown option '" + args[i] + "'");
        }
    }
    // The checks from here on need all options, so that "--unit 5 --rtu DEVICE" and "--rtu DEVICE
    // --unit 5" are treated alike.
    const bool serial = options.rtuDevice || options.asciiDevice;
    const bool otherWire = options.udpPort || options.asciiTcpPort || serial;
    // ASCII over TCP counts here because it filters by unit as a serial line does, but not in the
    // next check, since a TCP connection has no baud rate or parity to set.
    if (unitGiven && !serial && !options.asciiTcpPort)
        badOption("--unit applies to --ascii, --ascii-tcp and --rtu only");
    if ((baudGiven || options.parity || options.dataBits || options.stopBits) && !serial)
        badOption("--baud, --parity, --data-bits and --stop-bits apply to --ascii and --rtu only");
    // The setting is shared by the serial devices, so 7 is refused even when --ascii is given
    // beside --rtu. Leaving it out gives each its own default.
    if (options.rtuDevice && options.dataBits == 7)
        badOption("--rtu needs 8 data bits (--data-bits 7 is for --ascii)");
    // --ipv6 alone passes, since without any other wire TCP is switched on below. "--ipv6 --udp"
    // is refused, as nothing would use it.
    if (options.ipv6 && !options.tcpPort && otherWire)
        badOption("--ipv6 applies to --tcp only");
    // serves looks at the list first, so with both given the single unit would have no effect.
    if (unitGiven && options.units)
        badOption("--unit and --units exclude each other");
    // Has to stay after the checks above: they tell a --tcp that was given from this default.
    if (!options.tcpPort && !otherWire)
        options.tcpPort = kDefaultPort;
    return options;
}

// The whole text is one format string, so a literal percent sign added to it must be doubled. The
// arguments follow the order in which the placeholders appear: the port three times, speed, unit,
// delay, the list of faults, the version twice, then the addresses. Moving a paragraph that holds
// a placeholder means moving its argument as well.
void usage(FILE* out)
{
    using namespace vantrel::slave;
    std::fprintf(out,
        "Usage: vantrel-slave [--tcp [PORT] [--ipv6]] [--udp [PORT]] [--ascii-tcp PORT]\n"
        "                     [--rtu DEVICE] [--ascii DEVICE] [--baud N] [--parity N|E|O]\n"
        "                     [--data-bits 7|8] [--stop-bits 1|2] [--unit N | --units LIST]\n"
        "                     [--ranges SPEC] [--fault NAME]... [--late-ms MS] [--id-split N]\n"
        "                     [--id-stuck] [--id-private N] [--log FILE] [--quiet]\n"
        "\n"
        "A Modbus slave for trying Vantrel without a device. Without a wire (--tcp, --udp,\n"
        "--ascii-tcp, --rtu, --ascii) it serves Modbus/TCP on 127.0.0.1:%d. Several wires may be\n"
        "served at once; they share the data, each keeps its own diagnostic counters.\n"
        "\n"
        "Wires:\n"
        "  --tcp [PORT]    serve Modbus/TCP on 127.0.0.1 only (default port %d; 0 picks a free port,\n"
        "                  printed at start); several clients may be connected at once\n"
        "  --ipv6          serve Modbus/TCP on [::1] instead of 127.0.0.1\n"
        "  --udp [PORT]    serve Modbus/TCP ADUs over UDP on 127.0.0.1, one per datagram, each\n"
        "                  answered to its sender (default port %d; 0 picks a free port, printed)\n"
        "  --ascii-tcp PORT  serve Modbus ASCII frames over TCP on 127.0.0.1, as a serial-to-Ethernet\n"
        "                  gateway carries them (0 picks a free port, printed); units as on a serial line\n"
        "  --rtu DEVICE    serve Modbus RTU on a serial device (e.g. one end of a socat pty pair),\n"
        "                  8 data bits, no parity, 1 stop bit unless told otherwise\n"
        "  --ascii DEVICE  serve Modbus ASCII on a serial device: ':', the address, the PDU and the\n"
        "                  LRC in hex digits, CR LF; 7 data bits, even parity, 1 stop bit unless told\n"
        "                  otherwise\n"
        "  --baud N        serial speed (default %d)\n"
        "  --parity N|E|O, --data-bits 7|8, --stop-bits 1|2\n"
        "                  the character on every serial device given (RTU needs 8 data bits); a\n"
        "                  pseudo terminal takes any\n"
        "\n"
        "Units:\n"
        "  --unit N        the unit of the serial wires (RTU, ASCII, ASCII over TCP), 1..247\n"
        "                  (default %d); requests for other units are ignored as on a real bus,\n"
        "                  broadcasts (0) are executed without an answer. Modbus/TCP and UDP answer\n"
        "                  every unit identifier.\n"
        "  --units LIST    answer these units only, on every wire (instead of --unit): numbers\n"
        "                  0..255, decimal or 0x hex, and ranges, separated by commas\n"
        "                  (1,0x11,32-40); other units get no answer at all. Broadcasts (0) on the\n"
        "                  serial wires are still executed without an answer.\n"
        "\n"
        "Data and answers:\n"
        "  --ranges SPEC   the addresses that exist, per table, in hex:\n"
        "                  holding=0000-00FF,1000-107F;input=0000-003F;coils=0000-01FF;discrete=0000-00FF\n"
        "                  (a table left out has none). A read or write outside, or straddling the\n"
        "                  end of a range, gets exception 02 and none of the data; the addresses that\n"
        "                  misbehave (below) do so only where a range holds them.\n"
        "  --late-ms MS    delay of the late address (default %d ms)\n"
        "  --id-split N    Read Device Identification: at most N objects per answer, the rest\n"
        "                  announced with \"more follows\" (default: as many as fit)\n"
        "  --id-stuck      Read Device Identification: always answer \"more follows\" naming the\n"
        "                  object just asked for, as a faulty device would\n"
        "  --id-private N  Read Device Identification: N more private objects 0x81.. in the\n"
        "                  extended category, 40 characters each (0..127, default 0), so that it\n"
        "                  takes several answers\n"
        "\n"
        "Faults (--fault NAME, repeatable or NAME,NAME; none by default, each changes only what it\n"
        "names):\n"
        "%s"
        "\n"
        "Logs:\n"
        "  --log FILE      one JSON line per request received, written at once (see below)\n"
        "  --quiet         no line per request on the output (for benchmarks)\n"
        "  --help          this text\n"
        "\n"
        "Tables, for n = 0..65535 (unless --ranges):\n"
        "  coil n is 1 when n is a multiple of 3, discrete input n is 1 when n is odd;\n"
        "  holding register n holds n, input register n holds (0x1000 + n) & 0xFFFF;\n"
        "  coils and holding registers are writable, writes are kept until the simulator stops.\n"
        "Function codes served:\n"
        "  01, 02, 03, 04 read; 05, 06, 15, 16 write; 22 mask write ((value AND and) OR (or AND\n"
        "  NOT and)), answered with its six bytes; 23 write then read.\n"
        "  07 read exception status: coils 0 to 7, coil 0 the lowest bit.\n"
        "  08 diagnostics, sub-functions 00 return query data, 01 restart communications (data\n"
        "  0000, or FF00 that clears the event log too; clears the counters; in listen only mode it\n"
        "  ends it, with no answer), 02 diagnostic register (0x0001 after a start or a restart,\n"
        "  0x0000 once cleared), 04 force listen only mode (no answer; then silent to all but 01),\n"
        "  0A clear counters and diagnostic register, 0B bus message, 0C bus communication error,\n"
        "  0D exception, 0E server message, 0F no response, 10 NAK, 11 busy, 12 character overrun\n"
        "  counts, 14 clear overrun count; others exception 01. The counters, per wire, are those\n"
        "  of the serial line: every frame seen, frames and noise dropped (bad CRC or LRC, cut\n"
        "  short), exceptions (NAK: 07, busy: 06), requests for this device, requests not answered,\n"
        "  noise longer than a frame without a pause (overrun).\n"
        "  11 get comm event counter (status FFFF while a late answer is pending); 12 get comm\n"
        "  event log (64 events at most, the latest first).\n"
        "  17 report server id: the id bytes 56 54, run indicator FF, \"vantrel-slave %s\".\n"
        "  20 read and 21 write file record: files 1 to 4 of 10000 records each, record n of file f\n"
        "  holding f * 0x100 + n until written; reference type 6; 02 for a file or record that\n"
        "  does not exist, 03 for a bad length or type.\n"
        "  24 read FIFO queue at pointer P: its count is holding register P (0 to 31; more gives\n"
        "  03), its values the registers after it (at 0x0003: 4, 5, 6).\n"
        "  43/14 read device identification (below).\n"
        "  0x41 (user defined): the request's first data byte N (0..252) asks for N bytes back,\n"
        "  00 01 02 ...: an answer whose length the request's function does not tell.\n"
        "  Any other function code gets exception 01.\n"
        "Read Device Identification (43/14): 00 VendorName \"Vantrel\", 01 ProductCode\n"
        "  \"vantrel-slave\", 02 MajorMinorRevision \"%s\" (basic); 04 ProductName \"Vantrel slave\n"
        "  simulator\", 05 ModelName \"vantrel-slave\" (regular); 0x80 the bytes \"raw\" 00 01 FF and\n"
        "  those of --id-private (extended); read codes 01 to 03 in stream access, 04 for one\n"
        "  object (02 if absent).\n"
        "\n"
        "Addresses that misbehave on purpose, when a request's range (read or written, registers,\n"
        "coils or discrete inputs) covers them:\n"
        "  0x%04X           never answered (nothing is written)\n"
        "  0x%04X..0x%04X   answer the exception code of the address's low byte, nothing is written:\n"
        "                   0x%04X gives 02 Illegal Data Address, 0x%04X gives 04 Slave Device Failure\n"
        "  0x%04X           answered normally, but only after --late-ms (longer than a 1000 ms timeout)\n"
        "  (0x%04X..0x%04X and 0x%04X..0xFFFF behave normally.)\n"
        "  A range covering several of them behaves as the lowest one. Malformed requests get their\n"
        "  standard exception first, the quantity checked before the address: a quantity of 0 or\n"
        "  over the limit (2000 bits read, 1968 written, 125 registers read, 123 written, 23: 125\n"
        "  read and 121 written), a byte count that disagrees with it, a 05 value other than FF00\n"
        "  or 0000, or a Modbus/TCP frame too short for its fields: 03; then a range past 0xFFFF\n"
        "  or outside --ranges: 02. On the serial wires a frame whose CRC or LRC does not hold,\n"
        "  one cut short and one for another unit get no answer.\n"
        "\n"
        "Each request is logged on one line: link, unit, function, address, quantity, outcome.\n"
        "--log writes for each one JSON object: wire, link, unit, tid (Modbus/TCP, UDP), fc, and\n"
        "as the function has them address, quantity, values (written), and_mask, or_mask,\n"
        "write_address, write_quantity, sub_function, data, mei_type, read_code, object, records,\n"
        "bytes_back; then outcome (\"answered\", \"exception NN\" with exception, or \"silent\" with\n"
        "why) and delay_ms when late. Bytes dropped are a line of their own: outcome \"silent\", why,\n"
        "bytes.\n"
        "Stops cleanly on SIGINT, SIGTERM or SIGHUP.\n",
        kDefaultPort, kDefaultPort, kDefaultPort, kDefaultBaud, kDefaultUnit, kDefaultLateMs, faultsHelp(),
        VANTREL_VERSION, VANTREL_VERSION, kSilentAddress, kFirstExceptionAddress, kLastExceptionAddress,
        exceptionAddress(2), exceptionAddress(4), kLateAddress, kLastExceptionAddress + 1, kLateAddress - 1,
        kLateAddress + 1);
}

} // namespace vantrel::slave
