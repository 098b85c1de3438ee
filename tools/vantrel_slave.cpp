// vantrel-slave: a small Modbus slave to try Vantrel without a device and to test it end to end.
// Serves Modbus/TCP on 127.0.0.1 and Modbus RTU on a serial device (or both at once) from one
// poll() loop; a few reserved addresses misbehave on purpose (see usage()). Frames are cut from
// the byte stream here (by the MBAP length, by the function code on RTU) and answered through
// libmodbus, but for Read Device Identification, which libmodbus does not serve.

#include "tools/SlaveAddresses.h"

#include <modbus.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#ifndef VANTREL_VERSION
#define VANTREL_VERSION "0"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDefaultTcpPort = 5020;
constexpr int kDefaultBaud = 9600;
constexpr int kDefaultUnit = 1;
constexpr int kDefaultLateMs = 1500;

// Reserved addresses; every other address behaves normally.
using vantrel::slave::kLastExceptionAddress;
using vantrel::slave::kLateAddress;
using vantrel::slave::kSilentAddress;

// One more than the highest address 0xFFFF, so a range is valid when address + quantity is at most
// this value.
constexpr unsigned kRegisterCount = 0x10000;

// Read Device Identification: function 43 with MEI type 14.
constexpr int kFunctionMei = 0x2B;
constexpr int kMeiDeviceIdentification = 0x0E;
// Basic, regular and extended categories, stream and individual access.
constexpr uint8_t kConformityLevel = 0x83;
// A PDU holds 253 bytes; an identification answer spends 7 of them before its objects.
constexpr std::size_t kMaxPdu = 253;
// Function, MEI type, read code, conformity level, more-follows flag, next object and object
// count. That leaves 253 - 7 = 246 bytes for the objects.
constexpr std::size_t kIdentificationHeader = 7;
// The MBAP header: transaction, protocol, length, unit identifier.
constexpr std::size_t kMbapHeader = 7;

// On the wire an object takes its identifier, one length byte and its value, so a value must stay
// within what one byte can count.
struct DeviceObject {
    uint8_t id;
    std::string value;
};

// Basic (00..02), regular (04, 05) and one private extended object whose bytes are not all
// printable, to try how a master shows them.
const std::vector<DeviceObject>& deviceObjects()
{
    // Built on the first call and kept until exit, so identify() can hold pointers into it. The
    // identifiers must stay in ascending order, since a stream answer follows the list and resumes
    // at the next identifier. The last value is given its length because it contains a zero byte.
    static const std::vector<DeviceObject> objects{
        {0x00, "Vantrel"},
        {0x01, "vantrel-slave"},
        {0x02, VANTREL_VERSION},
        {0x04, "Vantrel slave simulator"},
        {0x05, "vantrel-slave"},
        {0x80, std::string("raw\x00\x01\xFF", 6)},
    };
    return objects;
}

// Coil n is on when n is a multiple of 3, discrete input n when n is odd.
bool coilPattern(unsigned n)
{
    // Zero is a multiple of 3, so coil 0 starts on. The pattern only sets the initial state;
    // writes replace it afterwards.
    return n % 3 == 0;
}

bool discretePattern(unsigned n)
{
    return n % 2 == 1;
}

void usage(FILE* out)
{
    // The arguments after the text must follow the order of its placeholders; adding or moving a
    // number in the text means changing the list at the end too. Ports and addresses come from the
    // constants, so the help follows them.
    std::fprintf(out,
        "Usage: vantrel-slave [--tcp [PORT] [--ipv6]] [--rtu DEVICE [--baud N] [--unit N]] [--units LIST]\n"
        "                     [--late-ms MS] [--id-split N] [--id-stuck] [--quiet]\n"
        "\n"
        "A Modbus slave for trying Vantrel without a device. Without --tcp or --rtu it serves\n"
        "Modbus/TCP on 127.0.0.1:%d.\n"
        "\n"
        "  --tcp [PORT]    serve Modbus/TCP on 127.0.0.1 only (default port %d; 0 picks a free port,\n"
        "                  printed at start); several clients may be connected at once\n"
        "  --ipv6          serve Modbus/TCP on [::1] instead of 127.0.0.1\n"
        "  --rtu DEVICE    serve Modbus RTU on a serial device (e.g. one end of a socat pty pair),\n"
        "                  8 data bits, no parity, 1 stop bit\n"
        "  --baud N        serial speed (default %d)\n"
        "  --unit N        RTU slave address, 1..247 (default %d); requests for other units are\n"
        "                  ignored as on a real bus, broadcasts (0) are executed without an answer.\n"
        "                  Modbus/TCP answers every unit identifier.\n"
        "  --units LIST    answer these units only, on both links (instead of --unit): numbers\n"
        "                  0..255, decimal or 0x hex, and ranges, separated by commas\n"
        "                  (1,0x11,32-40); other units get no answer at all. RTU broadcasts (0) are\n"
        "                  still executed without an answer.\n"
        "  --late-ms MS    delay of the late address (default %d ms)\n"
        "  --id-split N    Read Device Identification: at most N objects per answer, the rest\n"
        "                  announced with \"more follows\" (default: all in one answer)\n"
        "  --id-stuck      Read Device Identification: always answer \"more follows\" naming the\n"
        "                  object just asked for, as a faulty device would\n"
        "  --quiet         no per-request log (for benchmarks)\n"
        "  --help          this text\n"
        "\n"
        "Served (function codes 01, 02, 03, 04, 05, 06, 15, 16, 23 and 43/14; others answer\n"
        "exception 01), for n = 0..65535:\n"
        "  coil n is 1 when n is a multiple of 3, discrete input n is 1 when n is odd;\n"
        "  holding register n holds n, input register n holds (0x1000 + n) & 0xFFFF;\n"
        "  coils and holding registers are writable, writes are kept until the simulator stops.\n"
        "Read Device Identification (43/14): 00 VendorName \"Vantrel\", 01 ProductCode\n"
        "  \"vantrel-slave\", 02 MajorMinorRevision \"%s\" (basic); 04 ProductName \"Vantrel slave\n"
        "  simulator\", 05 ModelName \"vantrel-slave\" (regular); 0x80 the bytes \"raw\" 00 01 FF\n"
        "  (extended); read codes 01 to 03 in stream access, 04 for one object (02 if absent).\n"
        "\n"
        "Addresses that misbehave on purpose, when a request's range (read or written, registers,\n"
        "coils or discrete inputs) covers them:\n"
        "  0x%04X           never answered (nothing is written)\n"
        "  0x%04X..0x%04X   answer the exception code of the address's low byte, nothing is written:\n"
        "                   0x%04X gives 02 Illegal Data Address, 0x%04X gives 04 Slave Device Failure\n"
        "  0x%04X           answered normally, but only after --late-ms (longer than a 1000 ms timeout)\n"
        "  (0x%04X..0x%04X and 0x%04X..0xFFFF behave normally.)\n"
        "  A range covering several of them behaves as the lowest one. Malformed requests (bad\n"
        "  quantity, byte count or length: 03; range past 0xFFFF: 02) get their standard exception\n"
        "  first.\n"
        "\n"
        "Each request is logged on one line: link, unit, function, address, quantity, outcome.\n"
        "Stops cleanly on SIGINT, SIGTERM or SIGHUP.\n",
        kDefaultTcpPort, kDefaultTcpPort, kDefaultBaud, kDefaultUnit, kDefaultLateMs, VANTREL_VERSION, kSilentAddress,
        vantrel::slave::kFirstExceptionAddress, kLastExceptionAddress, vantrel::slave::exceptionAddress(2),
        vantrel::slave::exceptionAddress(4), kLateAddress, kLastExceptionAddress + 1, kLateAddress - 1,
        kLateAddress + 1);
}

// What the command line asked for. An empty tcpPort or rtuDevice means that link is not served;
// parseOptions() returns with at least one of them set.
struct Options {
    // 0 is a valid value and lets the system choose the port; startTcp() then reads the real one
    // back.
    std::optional<int> tcpPort;
    // Modbus/TCP on the IPv6 loopback [::1] instead of 127.0.0.1.
    bool ipv6 = false;
    std::optional<std::string> rtuDevice;
    int baud = kDefaultBaud;
    int unit = kDefaultUnit;
    // From --units: the units answered, on both links.
    std::optional<std::array<bool, 256>> units;
    int lateMs = kDefaultLateMs;
    // 0 means no limit. The command line accepts 1 to 255 only, so this value can only come from
    // the default.
    int idSplit = 0;
    bool idStuck = false;
    bool quiet = false;
};

// Ends the process with status 2, so callers need no return after it. It is only used while
// options are parsed, before a socket or a device is opened.
[[noreturn]] void badOption(const std::string& message)
{
    std::fprintf(stderr, "vantrel-slave: %s\nTry 'vantrel-slave --help'.\n", message.c_str());
    std::exit(2);
}

// Plain decimal only, so a typo never turns into an unexpected value.
int parseNumber(const std::string& option, const std::string& text, long min, long max)
{
    // Signs, spaces and a 0x prefix are refused because only digits pass. The limit of 9 digits
    // keeps the value within a 32-bit long, so strtol() cannot overflow. "010" reads as ten.
    if (text.empty() || text.size() > 9
        || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        badOption(option + ": '" + text + "' is not a number");
    const long value = std::strtol(text.c_str(), nullptr, 10);
    // Both bounds are included.
    if (value < min || value > max)
        badOption(option + ": " + text + " is out of range " + std::to_string(min) + ".." + std::to_string(max));
    return static_cast<int>(value);
}

// One unit of --units: decimal, or 0x and hex digits.
std::optional<int> parseUnit(const std::string& text)
{
    // A bare "0x" is too short to count as hex; it is then tried as decimal and refused for its
    // 'x'.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // Three digits bound the value before conversion; 256 to 999, or hex such as 0x1FF, pass this
    // test and are refused by the one on 255 below.
    if (digits.empty() || digits.size() > 3 || !std::all_of(digits.begin(), digits.end(), [hex](unsigned char c) {
            return hex ? std::isxdigit(c) != 0 : (c >= '0' && c <= '9');
        }))
        return std::nullopt;
    const long value = std::strtol(digits.c_str(), nullptr, hex ? 16 : 10);
    if (value > 255)
        return std::nullopt;
    return static_cast<int>(value);
}

// Splits the list at commas and sets one flag per unit: "1,0x11,32-40" sets 1, 17 and 32 to 40.
// Units named twice or ranges that overlap do no harm.
std::array<bool, 256> parseUnits(const std::string& text)
{
    std::array<bool, 256> units{};
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        const std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Without a dash, substr(0, npos) takes the whole item and the range has equal ends. An
        // empty item, from an empty list or a trailing comma, is refused because parseUnit() finds
        // no digits; so is a range such as 5-1.
        const std::size_t dash = item.find('-');
        const auto first = parseUnit(item.substr(0, dash));
        const auto last = dash == std::string::npos ? first : parseUnit(item.substr(dash + 1));
        if (!first || !last || *first > *last)
            badOption("--units: '" + item + "' is not a unit 0..255 (decimal or 0x hex) nor a range of them (1-5)");
        // The counter is an int, so a range ending at 255 does end instead of wrapping round.
        for (int u = *first; u <= *last; ++u)
            units[static_cast<std::size_t>(u)] = true;
        if (comma == std::string::npos)
            return units;
        start = comma + 1;
    }
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    // An option's value may equal its default, so these flags record that it was given. They are
    // checked after the loop, which makes the order of the options irrelevant.
    bool baudGiven = false;
    bool unitGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        // "--tcp=5020" is split at the first '=' into the name "--tcp" and its value. Later '='
        // signs stay in the value, so a device path may contain them.
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
        // Returns the inline value, or takes the next argument and moves i past it. It must be
        // called once at most per option, or a second argument would be swallowed.
        const auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= args.size())
                badOption(name + " needs a value");
            return args[++i];
        };
        if (name == "--help" || name == "-h") {
            usage(stdout);
            std::exit(0);
        } else if (name == "--tcp") {
            // The next argument is taken as the port only when it does not start with a dash, so
            // "--tcp --quiet" serves the default port. An empty inline value, "--tcp=", goes to
            // parseNumber() and is refused.
            if (options.tcpPort)
                badOption("--tcp given twice");
            // The port is optional: "--tcp" alone serves the default port.
            if (inlineValue || (i + 1 < args.size() && args[i + 1].rfind("-", 0) != 0))
                options.tcpPort = parseNumber(name, value(), 0, 65535);
            else
                options.tcpPort = kDefaultTcpPort;
        } else if (name == "--rtu") {
            if (options.rtuDevice)
                badOption("--rtu given twice");
            options.rtuDevice = value();
            if (options.rtuDevice->empty())
                badOption("--rtu needs a device path");
        } else if (name == "--baud") {
            options.baud = parseNumber(name, value(), 1, 4000000);
            baudGiven = true;
        } else if (name == "--unit") {
            options.unit = parseNumber(name, value(), 1, 247);
            unitGiven = true;
        } else if (name == "--units") {
            options.units = parseUnits(value());
        } else if (name == "--late-ms") {
            options.lateMs = parseNumber(name, value(), 0, 600000);
        } else if (name == "--id-split") {
            // Starts at 1, because an answer limited to no object would make no progress, and 0
            // already stands for no limit.
            options.idSplit = parseNumber(name, value(), 1, 255);
        } else if (name == "--id-stuck" && !inlineValue) {
            // The options without a value only match when none was attached: "--quiet=1" ends in
            // the unknown option branch.
            options.idStuck = true;
        } else if (name == "--quiet" && !inlineValue) {
            options.quiet = true;
        } else if (name == "--ipv6" && !inlineValue) {
            options.ipv6 = true;
        } else {
            badOption("unknown option '" + args[i] + "'");
        }
    }
    if ((baudGiven || unitGiven) && !options.rtuDevice)
        badOption("--baud and --unit apply to --rtu only");
    // --ipv6 alone is accepted, since with no link named Modbus/TCP is served by default. Only
    // --rtu without --tcp makes it meaningless.
    if (options.ipv6 && !options.tcpPort && options.rtuDevice)
        badOption("--ipv6 applies to --tcp only");
    if (unitGiven && options.units)
        badOption("--unit and --units exclude each other");
    // Done after the checks above, so that they see only what was typed and not the default.
    if (!options.tcpPort && !options.rtuDevice)
        options.tcpPort = kDefaultTcpPort;
    return options;
}

// A volatile sig_atomic_t is what a signal handler may portably write. The handler does nothing
// else; run() reads the flag between two waits.
volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

// Reads a 16-bit field, high byte first: 0x12 0x34 gives 0x1234. Two bytes must be readable at p.
unsigned word(const uint8_t* p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

// The Modbus RTU CRC: reflected polynomial 0xA001, start 0xFFFF, low byte first on the wire.
uint16_t crc16(const uint8_t* bytes, std::size_t count)
{
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        // Each byte enters at the low end and is shifted out bit by bit; the polynomial is applied
        // whenever the bit shifted out is 1.
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
    }
    return crc;
}

// A request decoded far enough to log it and to apply the reserved addresses.
struct Request {
    int unit = 0;
    int function = 0;
    // Both fields come from 16-bit words, so address + quantity is at most 131070 and cannot
    // overflow.
    struct Range {
        unsigned address = 0;
        unsigned quantity = 0;
    };
    // Only meaningful when the matching flag, reads or writes, is set. Function 23 fills both
    // ranges, the other register and coil functions just one.
    Range read;
    Range write;
    bool reads = false;
    bool writes = false;
    unsigned value = 0;    // 05 and 06
    int readCode = 0;      // 43/14
    int objectId = 0;      // 43/14
    // Once set, the request is answered with this exception: no reserved address is looked up and
    // no value is read or written.
    int malformedCode = 0; // standard exception for a bad quantity, length or range, 0 when well formed
};

// `pduLength`: the bytes of the PDU the frame holds, which the fields must fit in.
Request decode(const uint8_t* q, int headerLength, int pduLength)
{
    // The unit identifier is the byte just before the PDU on both links: byte 0 of an RTU frame,
    // byte 6 after the other MBAP fields. The caller guarantees at least a function code.
    Request r;
    const uint8_t* pdu = q + headerLength;
    r.unit = q[headerLength - 1];
    r.function = pdu[0];
    // The first fault found is kept, and the quantity is judged before the range. For a register
    // read, address 0xFFFF with quantity 1 ends exactly at 0x10000 and passes, quantity 2 gives
    // 02, and quantity 0 gives 03 at any address.
    const auto checkRange = [&r](const Request::Range& range, unsigned maxQuantity) {
        if (r.malformedCode)
            return;
        if (range.quantity < 1 || range.quantity > maxQuantity)
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        else if (range.address + range.quantity > kRegisterCount)
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    };
    // A frame too short for its function's fields is answered 03 before they are read.
    const auto holds = [&](int bytes) {
        // Counts from the function code. A false result has already set the exception, so callers
        // just skip the rest.
        if (pduLength >= bytes)
            return true;
        r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        return false;
    };
    // A range read: address and quantity at `at`.
    const auto readRange = [&](int at, unsigned maxQuantity) {
        // Reads four bytes from `at`, so the caller must have checked with holds() that they are
        // there.
        r.reads = true;
        r.read = {word(pdu + at), word(pdu + at + 2)};
        checkRange(r.read, maxQuantity);
    };
    // A range written: address, quantity and byte count at `at`, then the values, `bitsPerItem`
    // each.
    const auto writeRange = [&](int at, unsigned maxQuantity, unsigned bitsPerItem) {
        // Reads up to the byte count at `at` + 4, so callers check 6 bytes for at = 1 and 10 for
        // at = 5.
        r.writes = true;
        r.write = {word(pdu + at), word(pdu + at + 2)};
        checkRange(r.write, maxQuantity);
        // The count must equal the values' size rounded up to whole bytes, and the frame must hold
        // them all: 10 coils need (10 + 7) / 8 = 2 bytes, 3 registers need 6.
        const int byteCount = pdu[at + 4];
        if (!r.malformedCode
            && (byteCount != static_cast<int>((r.write.quantity * bitsPerItem + 7) / 8) || !holds(at + 5 + byteCount)))
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
    };
    // One item written: address and value after the function code.
    const auto writeOne = [&] {
        // A single item needs no range check: even address 0xFFFF plus 1 stays within the register
        // count.
        r.writes = true;
        r.write = {word(pdu + 1), 1};
        r.value = word(pdu + 3);
    };
    switch (r.function) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
        if (holds(5))
            readRange(1, MODBUS_MAX_READ_BITS);
        break;
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
        if (holds(5))
            readRange(1, MODBUS_MAX_READ_REGISTERS);
        break;
    case MODBUS_FC_WRITE_SINGLE_COIL:
        if (!holds(5))
            break;
        // A coil is written with 0xFF00 for on or 0x0000 for off; other values are answered 03.
        writeOne();
        if (r.value != 0xFF00 && r.value != 0x0000)
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        break;
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        if (holds(5))
            writeOne();
        break;
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
        if (holds(6))
            writeRange(1, MODBUS_MAX_WRITE_BITS, 1);
        break;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        if (holds(6))
            writeRange(1, MODBUS_MAX_WRITE_REGISTERS, 16);
        break;
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        if (!holds(10))
            break;
        // The read range is checked first, and its exception stands if both ranges are wrong. The
        // write range starts at byte 5, after the function code and the read's address and
        // quantity.
        readRange(1, MODBUS_MAX_WR_READ_REGISTERS);
        writeRange(5, MODBUS_MAX_WR_WRITE_REGISTERS, 16);
        break;
    case kFunctionMei:
        // Other MEI types (13, CANopen) are not served.
        if (pduLength < 2 || pdu[1] != kMeiDeviceIdentification) {
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
            break;
        }
        // The MEI type is judged before the length, so a type not served gives 01 even when the
        // frame is also too short.
        if (!holds(4))
            break;
        // Stays 0 when the MEI type is another one or the frame is cut short; describe() relies on
        // that to tell a 43/14 request.
        r.readCode = pdu[2];
        r.objectId = pdu[3];
        if (r.readCode < 1 || r.readCode > 4)
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        break;
    default:
        // A function code not listed above gets exception 01.
        r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
        break;
    }
    return r;
}

// The lowest reserved address that the request's ranges cover, if any.
std::optional<unsigned> reservedAddress(const Request& r)
{
    // Each scan starts no lower than 0xFF00 and ends at 0xFF10, so it tests 17 addresses at most
    // whatever the range. The gap 0xFF0C to 0xFF0F is passed over: five registers from 0xFF0C
    // reach 0xFF10 and are answered late.
    std::optional<unsigned> found;
    const auto scan = [&found](const Request::Range& range) {
        for (unsigned a = std::max(range.address, kSilentAddress);
             a < range.address + range.quantity && a <= kLateAddress; ++a) {
            if (a <= kLastExceptionAddress || a == kLateAddress) {
                // A scan goes upwards and stops at its first hit, the lowest of its range; the
                // comparison settles between the two ranges of function 23.
                if (!found || a < *found)
                    found = a;
                return;
            }
        }
    };
    if (r.reads)
        scan(r.read);
    if (r.writes)
        scan(r.write);
    return found;
}

// Gives the request part of a log line. Fields that decode() could not read, because the frame was
// too short, show as zero.
std::string describe(const Request& r)
{
    char text[160];
    switch (r.function) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        // These functions have a single range, and the reads flag tells which of the two was
        // filled.
        std::snprintf(text, sizeof text, "unit %d fc %02d addr 0x%04X qty %u", r.unit, r.function,
            r.reads ? r.read.address : r.write.address, r.reads ? r.read.quantity : r.write.quantity);
        break;
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        std::snprintf(text, sizeof text, "unit %d fc %02d addr 0x%04X value 0x%04X", r.unit, r.function,
            r.write.address, r.value);
        break;
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        std::snprintf(text, sizeof text, "unit %d fc 23 read addr 0x%04X qty %u write addr 0x%04X qty %u", r.unit,
            r.read.address, r.read.quantity, r.write.address, r.write.quantity);
        break;
    case kFunctionMei:
        // Without a read code this is not a decoded 43/14 request, so it falls through to the
        // plain form with the function code alone.
        if (r.readCode) {
            std::snprintf(
                text, sizeof text, "unit %d fc 43/14 code %02d object 0x%02X", r.unit, r.readCode, r.objectId);
            break;
        }
        [[fallthrough]];
    default:
        std::snprintf(text, sizeof text, "unit %d fc 0x%02X", r.unit, r.function);
        break;
    }
    return text;
}

// The answer to Read Device Identification: its PDU, or an exception code.
struct Identification {
    // 0 when the answer is in pdu; otherwise pdu and outcome stay empty.
    int exception = 0;
    std::vector<uint8_t> pdu;
    std::string outcome;
};

// Builds the answer in three steps: select the objects asked for, pack as many as the limits
// allow, then put the header with the count and the resume point in front. decode() has already
// restricted the read code to 1..4.
Identification identify(const Request& r, int split, bool stuck)
{
    const auto& all = deviceObjects();
    std::vector<const DeviceObject*> objects;
    if (r.readCode == 4) {
        // Individual access: the object asked, or exception 02.
        for (const DeviceObject& o : all) {
            if (o.id == r.objectId)
                objects.push_back(&o);
        }
        if (objects.empty())
            return {MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS, {}, {}};
    } else {
        // Stream access over the category, from the object asked; an object it lacks starts it
        // from its first one again, as the protocol says.
        const int last = r.readCode == 1 ? 0x02 : r.readCode == 2 ? 0x7F : 0xFF;
        // The categories are cumulative: read code 1 keeps the identifiers up to 0x02, code 2
        // those up to 0x7F, code 3 all of them.
        for (const DeviceObject& o : all) {
            if (o.id <= last)
                objects.push_back(&o);
        }
        const auto from
            = std::find_if(objects.begin(), objects.end(), [&](const DeviceObject* o) { return o->id == r.objectId; });
        // Drops what comes before the object asked: read code 2 from object 0x04 leaves 0x04 and
        // 0x05.
        if (from != objects.end())
            objects.erase(objects.begin(), from);
    }
    Identification answer;
    std::vector<uint8_t> list;
    std::size_t count = 0;
    std::size_t room = kMaxPdu - kIdentificationHeader;
    for (; count < objects.size(); ++count) {
        const DeviceObject& o = *objects[count];
        // Objects are never cut. The loop stops before the one that exceeds the split or the room
        // left, so count is both the number sent and the index of the first one not sent.
        if ((split > 0 && count == static_cast<std::size_t>(split)) || 2 + o.value.size() > room)
            break;
        list.push_back(o.id);
        list.push_back(static_cast<uint8_t>(o.value.size()));
        list.insert(list.end(), o.value.begin(), o.value.end());
        room -= 2 + o.value.size();
    }
    // The next identifier is the one a master asks from to get the rest. With --id-split 2, read
    // code 1 from object 0 sends 00 and 01 and announces 0x02.
    bool more = count < objects.size();
    uint8_t next = more ? objects[count]->id : 0;
    // Overrides the flag and the next object whatever was sent, so a master that follows the
    // announcement is led back to the same request.
    if (stuck) {
        more = true;
        next = static_cast<uint8_t>(r.objectId);
    }
    // These seven bytes are the ones kIdentificationHeader accounts for; the two must change
    // together.
    answer.pdu = {static_cast<uint8_t>(kFunctionMei), static_cast<uint8_t>(kMeiDeviceIdentification),
        static_cast<uint8_t>(r.readCode), kConformityLevel, static_cast<uint8_t>(more ? 0xFF : 0x00), next,
        static_cast<uint8_t>(count)};
    answer.pdu.insert(answer.pdu.end(), list.begin(), list.end());
    char text[80];
    if (more)
        std::snprintf(
            text, sizeof text, "ok (%zu object%s, more follows from 0x%02X)", count, count == 1 ? "" : "s", next);
    else
        std::snprintf(text, sizeof text, "ok (%zu object%s)", count, count == 1 ? "" : "s");
    answer.outcome = text;
    return answer;
}

// A response held back for the late address.
struct LateReply {
    // Time from which the answer may be sent.
    Clock::time_point due;
    modbus_t* ctx;
    // All TCP clients share one context, so the descriptor is what ties the reply to its
    // connection.
    int fd;
    std::vector<uint8_t> query;
};

// A connected client. The descriptor belongs to the slave and is closed by dropClient() or the
// destructor. The id is for the log: it counts up and is not reused, unlike a descriptor.
struct TcpClient {
    int fd;
    unsigned id;
    // Bytes received that do not make a whole frame yet.
    std::vector<uint8_t> pending;
};

// Characters of an RTU request, known from its first bytes and its function code: 0 when more
// bytes are needed to tell, -1 for a function whose length is not known here (the frame then ends
// where the line falls silent).
int rtuRequestLength(const std::vector<uint8_t>& b)
{
    // The function code is the second byte, after the unit.
    if (b.size() < 2)
        return 0;
    switch (b[1]) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        // Unit, function, two 16-bit fields and the two CRC bytes.
        return 8;
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        // The byte count sits at index 6. Around the values come unit, function, address,
        // quantity, the count itself and the CRC, 9 bytes in all, so writing two registers takes 9
        // + 4 = 13.
        return b.size() < 7 ? 0 : 9 + b[6];
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        // As above with a second address and quantity before the byte count, now at index 10: 13
        // bytes around the values.
        return b.size() < 11 ? 0 : 13 + b[10];
    case kFunctionMei:
        // Unit, function, MEI type, read code, object and CRC make 7. Other MEI types are left to
        // end at the silence.
        return b.size() < 3 ? 0 : b[2] == kMeiDeviceIdentification ? 7 : -1;
    default:
        return -1;
    }
}

// Owns the links, the registers they share and the answers still to be sent. One thread does
// everything: start() first, then run(), which returns on a stop signal or when no link is left.
class Slave {
public:
    explicit Slave(const Options& options)
        : options_(options)
    {}

    // Also correct after a start() that failed half-way, since each member begins as null or -1
    // and is tested. modbus_free() does not close the TCP descriptors, so they are closed here.
    ~Slave()
    {
        for (const TcpClient& c : clients_)
            close(c.fd);
        if (listenFd_ >= 0)
            close(listenFd_);
        if (tcp_)
            modbus_free(tcp_);
        if (rtu_)
            stopRtu();
        if (map_)
            modbus_mapping_free(map_);
    }

    bool start()
    {
        // The four tables each cover the whole 16-bit address space, so a range that decode()
        // accepted exists in the map.
        map_ = modbus_mapping_new_start_address(
            0, kRegisterCount, 0, kRegisterCount, 0, kRegisterCount, 0, kRegisterCount);
        if (!map_) {
            std::fprintf(stderr, "vantrel-slave: cannot allocate registers: %s\n", modbus_strerror(errno));
            return false;
        }
        // The input registers wrap round in 16 bits: number 0xF000 holds 0x1000 + 0xF000 = 0x0000.
        for (unsigned n = 0; n < kRegisterCount; ++n) {
            map_->tab_bits[n] = coilPattern(n) ? 1 : 0;
            map_->tab_input_bits[n] = discretePattern(n) ? 1 : 0;
            map_->tab_registers[n] = static_cast<uint16_t>(n);
            map_->tab_input_registers[n] = static_cast<uint16_t>(0x1000 + n);
        }
        if (options_.tcpPort && !startTcp())
            return false;
        if (options_.rtuDevice && !startRtu())
            return false;
        return true;
    }

    void run()
    {
        // `unblocked` receives the mask in force before the signals are blocked; ppoll() puts it
        // back for the length of each wait, and it is restored for good at the end.
        sigset_t blocked, unblocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGHUP);
        // Signals are only let through inside ppoll(), so a stop request never interrupts a request
        // half-way through and never slips in between the flag test and the wait.
        sigprocmask(SIG_BLOCK, &blocked, &unblocked);

        std::vector<pollfd> fds;
        // Losing the serial device ends the loop only when Modbus/TCP is not served as well.
        while (!stopRequested && (listenFd_ >= 0 || rtu_)) {
            // Rebuilt on each pass, because clients come and go and the serial link may have been
            // stopped.
            fds.clear();
            if (listenFd_ >= 0)
                fds.push_back({listenFd_, POLLIN, 0});
            if (rtu_)
                fds.push_back({modbus_get_socket(rtu_), POLLIN, 0});
            for (const TcpClient& c : clients_)
                fds.push_back({c.fd, POLLIN, 0});

            std::optional<Clock::time_point> wake;
            // The loop must wake for two things that no descriptor announces: the next late reply,
            // and the silence that ends a serial frame. The earlier one sets the timeout; with
            // neither, the wait has no limit.
            if (!late_.empty())
                wake = late_.front().due;
            if (rtu_ && (!rtuIn_.empty() || rtuDiscard_)) {
                const auto silence = rtuLast_ + rtuGap();
                wake = wake ? std::min(*wake, silence) : silence;
            }
            timespec timeout{};
            timespec* timeoutPtr = nullptr;
            if (wake) {
                // A moment already past would give a negative timeout, which ppoll() refuses, so
                // it is raised to zero.
                const auto wait = std::max(Clock::duration::zero(), *wake - Clock::now());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
                // Seconds and the remaining nanoseconds: 1500 ms becomes 1 s and 500000000 ns.
                timeout.tv_sec = ns / 1000000000;
                timeout.tv_nsec = ns % 1000000000;
                timeoutPtr = &timeout;
            }
            const int ready = ppoll(fds.data(), fds.size(), timeoutPtr, &unblocked);
            if (ready < 0) {
                // A signal ended the wait. The loop condition is tested again, and the results in
                // fds are not used.
                if (errno == EINTR)
                    continue;
                std::fprintf(stderr, "vantrel-slave: poll: %s\n", std::strerror(errno));
                break;
            }
            // Late replies go before the new requests, so a delayed write that is due takes effect
            // before them.
            sendDueLateReplies();
            // fds is a snapshot of the start of the pass. A client accepted here is polled from
            // the next pass on, and serveTcp() looks its client up again rather than trusting the
            // entry.
            for (const pollfd& p : fds) {
                if (!p.revents)
                    continue;
                if (p.fd == listenFd_)
                    acceptClient();
                else if (rtu_ && p.fd == modbus_get_socket(rtu_))
                    serveRtu(p.revents);
                else
                    serveTcp(p.fd);
            }
            // Checked after the reads, since bytes just received have moved rtuLast_ and the line
            // is then not silent yet.
            if (rtu_ && (!rtuIn_.empty() || rtuDiscard_) && Clock::now() >= rtuLast_ + rtuGap())
                rtuSilence();
        }
        std::fflush(stdout);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    }

    void printBanner() const
    {
        // tcpPort_ is the port really bound, which matters with --tcp 0.
        if (listenFd_ >= 0)
            std::printf("vantrel-slave: Modbus/TCP on %s:%d (%s)\n", tcpHost(), tcpPort_,
                options_.units ? ("units " + unitsText()).c_str() : "every unit identifier");
        if (rtu_)
            std::printf("vantrel-slave: Modbus RTU on %s, %d baud 8N1, %s\n", options_.rtuDevice->c_str(),
                options_.baud,
                options_.units ? ("units " + unitsText()).c_str() : ("unit " + std::to_string(options_.unit)).c_str());
        std::printf("vantrel-slave: coil n = (n mod 3 = 0), discrete input n = (n mod 2 = 1),"
                    " holding register n = n, input register n = 0x1000 + n (n = 0..65535)\n"
                    "vantrel-slave: 0x%04X never answers, 0x%04X..0x%04X answer exception (low byte),"
                    " 0x%04X answers after %d ms\n"
                    "ready\n",
            kSilentAddress, vantrel::slave::kFirstExceptionAddress, kLastExceptionAddress, kLateAddress,
            options_.lateMs);
        // Under --quiet stdout is fully buffered; without this flush, a program waiting for the
        // "ready" line might not see it.
        std::fflush(stdout);
    }

    int exitStatus() const { return exitStatus_; }

private:
    // "1,17,32-40" from the units answered.
    std::string unitsText() const
    {
        std::string text;
        for (int u = 0; u < 256; ++u) {
            // Skips the units not served and those that continue a run, so that each run is
            // written once, from its first unit.
            if (!(*options_.units)[static_cast<std::size_t>(u)]
                || (u > 0 && (*options_.units)[static_cast<std::size_t>(u - 1)]))
                continue;
            // Extends the run as far as the flags go; the test against 255 comes first and keeps
            // the index inside the array. A unit on its own is written without a dash.
            int last = u;
            while (last < 255 && (*options_.units)[static_cast<std::size_t>(last + 1)])
                ++last;
            if (!text.empty())
                text += ',';
            text += std::to_string(u) + (last > u ? "-" + std::to_string(last) : "");
        }
        return text;
    }

    // Whether a unit gets answers on this link.
    bool serves(int unit, bool rtu) const
    {
        // The unit comes from one byte, so it always fits the 256 flags. When the list is given it
        // replaces the rules below for both links.
        if (options_.units)
            return (*options_.units)[static_cast<std::size_t>(unit)];
        return !rtu || unit == options_.unit;
    }

    bool startTcp()
    {
        const std::string port = std::to_string(*options_.tcpPort);
        // The protocol-independent context takes the port as text, the IPv4 one as a number. The
        // same choice must be made for the listen call below.
        tcp_ = options_.ipv6 ? modbus_new_tcp_pi("::1", port.c_str()) : modbus_new_tcp("127.0.0.1", *options_.tcpPort);
        if (!tcp_) {
            std::fprintf(stderr, "vantrel-slave: %s\n", modbus_strerror(errno));
            return false;
        }
        listenFd_ = options_.ipv6 ? modbus_tcp_pi_listen(tcp_, 16) : modbus_tcp_listen(tcp_, 16);
        if (listenFd_ < 0) {
            std::fprintf(stderr, "vantrel-slave: cannot listen on %s:%d: %s\n", tcpHost(), *options_.tcpPort,
                modbus_strerror(errno));
            return false;
        }
        // Asks the system for the address really bound, as a requested port of 0 was replaced by a
        // free one. sockaddr_storage has room for either family, and ss_family tells which layout
        // to read.
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
        tcpPort_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
                                               : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
        return true;
    }

    // The loopback address Modbus/TCP is served on, as a link names it.
    const char* tcpHost() const { return options_.ipv6 ? "[::1]" : "127.0.0.1"; }

    bool startRtu()
    {
        rtu_ = modbus_new_rtu(options_.rtuDevice->c_str(), options_.baud, 'N', 8, 1);
        if (!rtu_) {
            std::fprintf(stderr, "vantrel-slave: %s: %s\n", options_.rtuDevice->c_str(), modbus_strerror(errno));
            return false;
        }
        modbus_set_slave(rtu_, options_.unit);
        if (modbus_connect(rtu_) < 0) {
            std::fprintf(stderr, "vantrel-slave: cannot open serial device %s at %d baud: %s\n",
                options_.rtuDevice->c_str(), options_.baud, modbus_strerror(errno));
            // Freed and cleared here, so that the destructor does not run stopRtu() on a link that
            // was not opened.
            modbus_free(rtu_);
            rtu_ = nullptr;
            return false;
        }
        return true;
    }

    // The silence that ends an RTU frame: 3.5 characters of 11 bits, but at least 20 ms, which a
    // pseudo terminal or a USB adapter may leave inside one frame.
    Clock::duration rtuGap() const
    {
        // In microseconds. At 9600 baud this is 38500000 / 9600, about 4 ms, and the 20 ms minimum
        // applies; at 1200 baud it is about 32 ms and is used as it is.
        const auto frame = std::chrono::microseconds(3'500'000LL * 11 / options_.baud);
        return std::max<Clock::duration>(frame, std::chrono::milliseconds(20));
    }

    void logBadFrame(const char* link, const char* why)
    {
        if (!options_.quiet)
            std::printf("%s bad frame -> %s\n", link, why);
    }

    void acceptClient()
    {
        // A failed accept is ignored: the loop goes on and poll reports the next pending
        // connection.
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Responses go out at once; the tool may keep several requests in flight.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients_.push_back({fd, ++clientCount_, {}});
        if (!options_.quiet)
            std::printf("tcp#%u connected\n", clientCount_);
    }

    void dropClient(int fd)
    {
        // Removing a client takes three things away together: its delayed answers, its descriptor
        // and its entry. An unknown descriptor is ignored.
        const auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const TcpClient& c) { return c.fd == fd; });
        if (it == clients_.end())
            return;
        if (!options_.quiet)
            std::printf("tcp#%u closed\n", it->id);
        // A late reply must never reach a later connection that reuses the descriptor.
        std::erase_if(late_, [fd](const LateReply& l) { return l.fd == fd; });
        close(fd);
        clients_.erase(it);
    }

    // Frames are cut by their MBAP length, so that several requests in one segment, or one
    // request over several, are each answered once.
    void serveTcp(int fd)
    {
        const auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const TcpClient& c) { return c.fd == fd; });
        if (it == clients_.end())
            return;
        uint8_t chunk[4096];
        // The socket itself is blocking; MSG_DONTWAIT keeps a wake-up without data from holding up
        // every other client.
        const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        // 0 means the peer closed the connection. Errors other than "nothing yet" or an
        // interruption end it too.
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            dropClient(fd);
            return;
        }
        if (n < 0)
            return;
        char link[24];
        std::snprintf(link, sizeof link, "tcp#%u", it->id);
        // A reference into clients_, valid to the end of the method because handle() does not add
        // or remove clients.
        std::vector<uint8_t>& pending = it->pending;
        pending.insert(pending.end(), chunk, chunk + n);
        // Offset of the first byte not consumed. Frames are taken by moving it, and the buffer is
        // shortened once after the loop.
        std::size_t used = 0;
        while (pending.size() - used >= kMbapHeader) {
            const uint8_t* frame = pending.data() + used;
            const unsigned protocol = word(frame + 2);
            // The unit identifier and at least a function code, at most a 253-byte PDU.
            const unsigned length = word(frame + 4);
            // The length counts the unit and the PDU, hence 2 to 254. After a bad header the start
            // of the next frame cannot be known, so all the bytes waiting are dropped while the
            // connection stays open.
            if (protocol != 0 || length < 2 || length > kMaxPdu + 1) {
                logBadFrame(link, protocol != 0 ? "not Modbus (protocol identifier)" : "bad MBAP length");
                used = pending.size();
                break;
            }
            // The length field does not count the six bytes up to its own end: a length of 6 makes
            // a frame of 12 bytes. If it is incomplete, the rest is awaited.
            const std::size_t size = kMbapHeader - 1 + length;
            if (pending.size() - used < size)
                break;
            uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH] = {};
            std::memcpy(query, frame, size);
            used += size;
            // The context is shared by all clients, so it is pointed at this one before the answer
            // is sent.
            modbus_set_socket(tcp_, fd);
            handle(tcp_, fd, link, query, static_cast<int>(size));
        }
        pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(used));
    }

    void serveRtu(short revents)
    {
        const int fd = modbus_get_socket(rtu_);
        // A hang-up with data still to read is not treated as the end yet; the bytes are read
        // first.
        if ((revents & (POLLERR | POLLNVAL)) || ((revents & POLLHUP) && !(revents & POLLIN))) {
            std::fprintf(stderr, "vantrel-slave: serial device %s was closed\n", options_.rtuDevice->c_str());
            stopRtu();
            // Makes the program report failure if the loop ends without a stop signal.
            exitStatus_ = 1;
            return;
        }
        uint8_t chunk[512];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
            return;
        if (n <= 0) {
            std::fprintf(stderr, "vantrel-slave: serial device %s: %s\n", options_.rtuDevice->c_str(),
                n == 0 ? "end of file" : std::strerror(errno));
            stopRtu();
            exitStatus_ = 1;
            return;
        }
        // Updated for dropped bytes as well, so noise that goes on keeps pushing back the silence
        // that ends it.
        rtuLast_ = Clock::now();
        // After a bad frame, the bytes that follow at once are the rest of the noise: dropped until
        // the line falls silent.
        if (rtuDiscard_)
            return;
        rtuIn_.insert(rtuIn_.end(), chunk, chunk + n);
        cutRtuFrames(false);
    }

    void rtuSilence()
    {
        // The line has been quiet long enough: dropping stops, and whatever is waiting is cut as a
        // frame even if its length is unknown or not reached.
        rtuDiscard_ = false;
        if (!rtuIn_.empty())
            cutRtuFrames(true);
    }

    // Cuts the frames at the front of what the line brought: by their length when the function
    // code tells it, else where the line fell silent (`silent`).
    void cutRtuFrames(bool silent)
    {
        while (!rtuIn_.empty() && rtu_) {
            // With 8 bytes expected and 11 waiting, the first 8 are cut and the other 3 start the
            // next frame. With too few bytes, or a function of unknown length, only silence ends
            // the frame.
            const int expected = rtuRequestLength(rtuIn_);
            std::size_t size = 0;
            if (expected > 0 && rtuIn_.size() >= static_cast<std::size_t>(expected))
                size = static_cast<std::size_t>(expected);
            else if (silent)
                size = rtuIn_.size();
            else
                return;
            std::vector<uint8_t> frame(rtuIn_.begin(), rtuIn_.begin() + static_cast<std::ptrdiff_t>(size));
            rtuIn_.erase(rtuIn_.begin(), rtuIn_.begin() + static_cast<std::ptrdiff_t>(size));
            // Unit, function and CRC make the smallest frame; testing the size first keeps the
            // index arithmetic valid. The CRC arrives low byte first.
            if (size < 4 || crc16(frame.data(), size - 2) != (frame[size - 2] | frame[size - 1] << 8)) {
                logBadFrame("rtu",
                    size < 4 || (expected > 0 && size < static_cast<std::size_t>(expected)) ? "cut short" : "bad CRC");
                // After a bad frame the boundaries are lost, so everything waiting goes. Further
                // bytes are dropped too, unless the line has already fallen silent.
                rtuIn_.clear();
                rtuDiscard_ = !silent;
                return;
            }
            // A frame for another unit is dropped whole; what follows is read as a frame of its
            // own, so that the master's next request is served even if it comes at once.
            frame.resize(MODBUS_RTU_MAX_ADU_LENGTH, 0);
            // The real size is passed along, because the buffer has been padded with zeros to the
            // longest frame.
            handle(rtu_, modbus_get_socket(rtu_), "rtu", frame.data(), static_cast<int>(size));
        }
    }

    void stopRtu()
    {
        // The descriptor is read before the context is released. The delayed replies must go
        // first, as they hold a pointer to that context.
        const int fd = modbus_get_socket(rtu_);
        std::erase_if(late_, [fd](const LateReply& l) { return l.fd == fd; });
        modbus_close(rtu_);
        modbus_free(rtu_);
        rtu_ = nullptr;
        rtuIn_.clear();
        rtuDiscard_ = false;
    }

    // Sends a PDU built here, framed for the link of the request it answers.
    void sendPdu(modbus_t* ctx, int fd, const uint8_t* query, const std::vector<uint8_t>& pdu)
    {
        std::vector<uint8_t> adu;
        // On RTU the answer is the unit of the request, the PDU, then the CRC over both, low byte
        // first.
        if (ctx == rtu_) {
            adu.push_back(query[0]);
            adu.insert(adu.end(), pdu.begin(), pdu.end());
            const uint16_t crc = crc16(adu.data(), adu.size());
            adu.push_back(static_cast<uint8_t>(crc & 0xFF));
            adu.push_back(static_cast<uint8_t>(crc >> 8));
        } else {
            // On TCP the transaction identifier and the unit are copied from the request, so the
            // client can match the answer. The length counts the unit and the PDU.
            const std::size_t length = 1 + pdu.size();
            adu = {query[0], query[1], 0, 0, static_cast<uint8_t>(length >> 8), static_cast<uint8_t>(length & 0xFF),
                query[6]};
            adu.insert(adu.end(), pdu.begin(), pdu.end());
        }
        // SIGPIPE is ignored: a peer gone away makes write() fail, which ends the attempt.
        std::size_t sent = 0;
        // A write may take only part of the bytes, so it is repeated until all are gone. The
        // one-second limit keeps a peer that reads nothing from blocking the other links.
        const auto deadline = Clock::now() + std::chrono::seconds(1);
        while (sent < adu.size() && Clock::now() < deadline) {
            const ssize_t n = write(fd, adu.data() + sent, adu.size() - sent);
            if (n > 0)
                sent += static_cast<std::size_t>(n);
            else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                return;
            else
                poll(nullptr, 0, 1);
        }
    }

    // Answers one whole request, unless its unit is not served here.
    void handle(modbus_t* ctx, int fd, const char* link, const uint8_t* query, int length)
    {
        // Shared by both links; the context tells them apart. Decides in this order: unit served,
        // malformed, reserved exception, identification, silent, late, normal.
        const bool rtu = ctx == rtu_;
        // 1 byte on RTU, 7 on TCP. The CRC is not part of the PDU: an RTU read of 8 bytes has 8 -
        // 1 - 2 = 5, the same as a TCP one of 12 - 7.
        const int header = modbus_get_header_length(ctx);
        const Request r = decode(query, header, length - header - (rtu ? 2 : 0));
        // An RTU broadcast is carried out but never answered.
        const bool broadcast = rtu && r.unit == 0;
        if (!broadcast && !serves(r.unit, rtu)) {
            if (!options_.quiet)
                std::printf("%s unit %d fc 0x%02X -> ignored (unit not served)\n", link, r.unit, r.function);
            return;
        }
        // Only a well-formed request is checked against the reserved addresses, so its standard
        // exception comes first.
        const std::optional<unsigned> reserved = r.malformedCode ? std::nullopt : reservedAddress(r);
        char outcome[96];
        if (r.malformedCode || (reserved && *reserved != kSilentAddress && *reserved <= kLastExceptionAddress)) {
            // The low byte is the code: 0xFF04 gives exception 04.
            const int code = r.malformedCode ? r.malformedCode : static_cast<int>(*reserved & 0xFF);
            if (!broadcast)
                modbus_reply_exception(ctx, query, code);
            const int used = std::snprintf(outcome, sizeof outcome, "exception 0x%02X", code);
            if (reserved)
                std::snprintf(outcome + used, sizeof outcome - used, " (address 0x%04X)", *reserved);
        } else if (r.function == kFunctionMei) {
            const Identification answer = identify(r, options_.idSplit, options_.idStuck);
            if (answer.exception) {
                if (!broadcast)
                    modbus_reply_exception(ctx, query, answer.exception);
                std::snprintf(outcome, sizeof outcome, "exception 0x%02X", answer.exception);
            } else {
                if (!broadcast)
                    sendPdu(ctx, fd, query, answer.pdu);
                std::snprintf(outcome, sizeof outcome, "%s", answer.outcome.c_str());
            }
        } else if (reserved && *reserved == kSilentAddress) {
            // Nothing is sent and the map is not touched, so a write to this address has no
            // effect.
            std::snprintf(outcome, sizeof outcome, "no answer (address 0x%04X)", *reserved);
        } else if (reserved) {
            // The request is copied because the caller's buffer does not last. It is carried out
            // only when due, so a delayed write is not visible before then.
            late_.push_back({Clock::now() + std::chrono::milliseconds(options_.lateMs), ctx, fd,
                std::vector<uint8_t>(query, query + length)});
            std::snprintf(
                outcome, sizeof outcome, "answer delayed by %d ms (address 0x%04X)", options_.lateMs, *reserved);
        } else {
            // modbus_reply() reads or changes the map and sends the answer in one call; a negative
            // result is logged as the error.
            const bool sent = modbus_reply(ctx, query, length, map_) >= 0;
            std::snprintf(outcome, sizeof outcome, "%s", sent ? "ok" : modbus_strerror(errno));
        }
        if (broadcast)
            std::strncat(outcome, " (broadcast, no answer)", sizeof outcome - std::strlen(outcome) - 1);
        if (!options_.quiet)
            std::printf("%s %s -> %s\n", link, describe(r).c_str(), outcome);
    }

    void sendDueLateReplies()
    {
        // Read once, so a reply that falls due during the loop waits for the next pass.
        const auto now = Clock::now();
        // One delay for all, so the queue stays in due order.
        while (!late_.empty() && late_.front().due <= now) {
            // Taken out of the queue before it is sent, so it is sent once whether or not the
            // sending succeeds.
            const LateReply reply = std::move(late_.front());
            late_.pop_front();
            // Requests served since then may have pointed the shared context at another client.
            modbus_set_socket(reply.ctx, reply.fd);
            modbus_reply(reply.ctx, reply.query.data(), static_cast<int>(reply.query.size()), map_);
        }
    }

private:
    Options options_;
    // One set of registers for both links: a value written over RTU can be read over TCP.
    modbus_mapping_t* map_ = nullptr;
    modbus_t* tcp_ = nullptr;
    modbus_t* rtu_ = nullptr;
    // What the serial line brought that makes no whole frame yet, and when its last byte came.
    std::vector<uint8_t> rtuIn_;
    // Moment of the last read on the serial line; the end of a frame is measured from it.
    Clock::time_point rtuLast_{};
    // Set after a bad frame while the line is still busy, cleared by rtuSilence().
    bool rtuDiscard_ = false;
    int listenFd_ = -1;
    int tcpPort_ = 0;
    std::vector<TcpClient> clients_;
    unsigned clientCount_ = 0;
    // In due order, so run() and sendDueLateReplies() need only look at the front.
    std::deque<LateReply> late_;
    int exitStatus_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);

    // The handlers are in place before the links open, so a stop signal during start() sets the
    // flag and run() returns without serving.
    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    signal(SIGPIPE, SIG_IGN);

    // Line by line when someone watches the log; fully buffered under --quiet, where only the
    // banner is written.
    if (!options.quiet)
        std::setvbuf(stdout, nullptr, _IOLBF, 0);

    Slave slave(options);
    // The destructor of slave releases whatever had been opened before the failure.
    if (!slave.start())
        return 1;
    slave.printBanner();
    slave.run();
    if (!options.quiet)
        std::printf("vantrel-slave: stopped\n");
    // A requested stop is a success, even if the serial device was lost earlier; otherwise the
    // status tells whether it was.
    return stopRequested ? 0 : slave.exitStatus();
}
