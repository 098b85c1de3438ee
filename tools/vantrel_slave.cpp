// vantrel-slave: a small Modbus slave to try Vantrel without a device and to test it end to end.
// Serves Modbus/TCP on 127.0.0.1 and Modbus RTU on a serial device (or both at once) from one
// poll() loop; a few reserved addresses misbehave on purpose (see usage()).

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

constexpr unsigned kRegisterCount = 0x10000;

void usage(FILE* out)
{
    std::fprintf(out,
        "Usage: vantrel-slave [--tcp [PORT]] [--rtu DEVICE [--baud N] [--unit N]] [--late-ms MS] [--quiet]\n"
        "\n"
        "A Modbus slave for trying Vantrel without a device. Without --tcp or --rtu it serves\n"
        "Modbus/TCP on 127.0.0.1:%d.\n"
        "\n"
        "  --tcp [PORT]    serve Modbus/TCP on 127.0.0.1 only (default port %d; 0 picks a free port,\n"
        "                  printed at start); several clients may be connected at once\n"
        "  --rtu DEVICE    serve Modbus RTU on a serial device (e.g. one end of a socat pty pair),\n"
        "                  8 data bits, no parity, 1 stop bit\n"
        "  --baud N        serial speed (default %d)\n"
        "  --unit N        RTU slave address, 1..247 (default %d); requests for other units are\n"
        "                  ignored as on a real bus, broadcasts (0) are executed without an answer.\n"
        "                  Modbus/TCP answers every unit identifier.\n"
        "  --late-ms MS    delay of the late address (default %d ms)\n"
        "  --quiet         no per-request log (for benchmarks)\n"
        "  --help          this text\n"
        "\n"
        "Registers (function codes 03, 04, 06, 16 and 23 only; others answer exception 01):\n"
        "  holding register n holds n, input register n holds (0x1000 + n) & 0xFFFF, for n = 0..65535;\n"
        "  writes are kept and read back until the simulator stops.\n"
        "\n"
        "Addresses that misbehave on purpose, when a request's range (read or written) covers them:\n"
        "  0x%04X           never answered (nothing is written)\n"
        "  0x%04X..0x%04X   answer the exception code of the address's low byte, nothing is written:\n"
        "                   0x%04X gives 02 Illegal Data Address, 0x%04X gives 04 Slave Device Failure\n"
        "  0x%04X           answered normally, but only after --late-ms (longer than a 1000 ms timeout)\n"
        "  (0x%04X..0x%04X and 0x%04X..0xFFFF behave normally.)\n"
        "  A range covering several of them behaves as the lowest one. Malformed requests (bad\n"
        "  quantity: 03; range past 0xFFFF: 02) get their standard exception first.\n"
        "\n"
        "Each request is logged on one line: link, unit, function, address, quantity, outcome.\n"
        "Stops cleanly on SIGINT, SIGTERM or SIGHUP.\n",
        kDefaultTcpPort, kDefaultTcpPort, kDefaultBaud, kDefaultUnit, kDefaultLateMs, kSilentAddress,
        vantrel::slave::kFirstExceptionAddress, kLastExceptionAddress, vantrel::slave::exceptionAddress(2),
        vantrel::slave::exceptionAddress(4), kLateAddress, kLastExceptionAddress + 1, kLateAddress - 1,
        kLateAddress + 1);
}

struct Options {
    std::optional<int> tcpPort;
    std::optional<std::string> rtuDevice;
    int baud = kDefaultBaud;
    int unit = kDefaultUnit;
    int lateMs = kDefaultLateMs;
    bool quiet = false;
};

[[noreturn]] void badOption(const std::string& message)
{
    std::fprintf(stderr, "vantrel-slave: %s\nTry 'vantrel-slave --help'.\n", message.c_str());
    std::exit(2);
}

// Plain decimal only, so a typo never turns into an unexpected value.
int parseNumber(const std::string& option, const std::string& text, long min, long max)
{
    if (text.empty() || text.size() > 9
        || !std::all_of(text.begin(), text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
        badOption(option + ": '" + text + "' is not a number");
    const long value = std::strtol(text.c_str(), nullptr, 10);
    if (value < min || value > max)
        badOption(option + ": " + text + " is out of range " + std::to_string(min) + ".." + std::to_string(max));
    return static_cast<int>(value);
}

Options parseOptions(int argc, char** argv)
{
    Options options;
    std::vector<std::string> args(argv + 1, argv + argc);
    bool baudGiven = false;
    bool unitGiven = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = name.find('='); name.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = name.substr(eq + 1);
            name.resize(eq);
        }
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
        } else if (name == "--late-ms") {
            options.lateMs = parseNumber(name, value(), 0, 600000);
        } else if (name == "--quiet" && !inlineValue) {
            options.quiet = true;
        } else {
            badOption("unknown option '" + args[i] + "'");
        }
    }
    if ((baudGiven || unitGiven) && !options.rtuDevice)
        badOption("--baud and --unit apply to --rtu only");
    if (!options.tcpPort && !options.rtuDevice)
        options.tcpPort = kDefaultTcpPort;
    return options;
}

volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

unsigned word(const uint8_t* p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

// A request decoded far enough to log it and to apply the reserved addresses.
struct Request {
    int unit = 0;
    int function = 0;
    struct Range {
        unsigned address = 0;
        unsigned quantity = 0;
    };
    Range read;
    Range write;
    bool reads = false;
    bool writes = false;
    unsigned value = 0;    // 06 only
    int malformedCode = 0; // standard exception for a bad quantity or range, 0 when well formed
};

Request decode(const uint8_t* q, int headerLength)
{
    Request r;
    const uint8_t* pdu = q + headerLength;
    r.unit = q[headerLength - 1];
    r.function = pdu[0];
    const auto checkRange = [&r](const Request::Range& range, unsigned maxQuantity) {
        if (r.malformedCode)
            return;
        if (range.quantity < 1 || range.quantity > maxQuantity)
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        else if (range.address + range.quantity > kRegisterCount)
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS;
    };
    switch (r.function) {
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
        r.reads = true;
        r.read = {word(pdu + 1), word(pdu + 3)};
        checkRange(r.read, MODBUS_MAX_READ_REGISTERS);
        break;
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        r.writes = true;
        r.write = {word(pdu + 1), 1};
        r.value = word(pdu + 3);
        break;
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        r.writes = true;
        r.write = {word(pdu + 1), word(pdu + 3)};
        checkRange(r.write, MODBUS_MAX_WRITE_REGISTERS);
        if (!r.malformedCode && pdu[5] != r.write.quantity * 2)
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        break;
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        r.reads = r.writes = true;
        r.read = {word(pdu + 1), word(pdu + 3)};
        r.write = {word(pdu + 5), word(pdu + 7)};
        checkRange(r.read, MODBUS_MAX_WR_READ_REGISTERS);
        checkRange(r.write, MODBUS_MAX_WR_WRITE_REGISTERS);
        if (!r.malformedCode && pdu[9] != r.write.quantity * 2)
            r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE;
        break;
    default:
        r.malformedCode = MODBUS_EXCEPTION_ILLEGAL_FUNCTION;
        break;
    }
    return r;
}

// The lowest reserved address that the request's ranges cover, if any.
std::optional<unsigned> reservedAddress(const Request& r)
{
    std::optional<unsigned> found;
    const auto scan = [&found](const Request::Range& range) {
        for (unsigned a = std::max(range.address, kSilentAddress);
             a < range.address + range.quantity && a <= kLateAddress; ++a) {
            if (a <= kLastExceptionAddress || a == kLateAddress) {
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

std::string describe(const Request& r)
{
    char text[160];
    switch (r.function) {
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS:
        std::snprintf(text, sizeof text, "unit %d fc %02d addr 0x%04X qty %u", r.unit, r.function,
            r.reads ? r.read.address : r.write.address, r.reads ? r.read.quantity : r.write.quantity);
        break;
    case MODBUS_FC_WRITE_SINGLE_REGISTER:
        std::snprintf(text, sizeof text, "unit %d fc 06 addr 0x%04X value 0x%04X", r.unit, r.write.address, r.value);
        break;
    case MODBUS_FC_WRITE_AND_READ_REGISTERS:
        std::snprintf(text, sizeof text, "unit %d fc 23 read addr 0x%04X qty %u write addr 0x%04X qty %u", r.unit,
            r.read.address, r.read.quantity, r.write.address, r.write.quantity);
        break;
    default:
        std::snprintf(text, sizeof text, "unit %d fc 0x%02X", r.unit, r.function);
        break;
    }
    return text;
}

// A response held back for the late address.
struct LateReply {
    Clock::time_point due;
    modbus_t* ctx;
    int fd;
    std::vector<uint8_t> query;
};

struct TcpClient {
    int fd;
    unsigned id;
};

class Slave {
public:
    explicit Slave(const Options& options)
        : options_(options)
    {}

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
        map_ = modbus_mapping_new_start_address(0, 0, 0, 0, 0, kRegisterCount, 0, kRegisterCount);
        if (!map_) {
            std::fprintf(stderr, "vantrel-slave: cannot allocate registers: %s\n", modbus_strerror(errno));
            return false;
        }
        for (unsigned n = 0; n < kRegisterCount; ++n) {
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
        sigset_t blocked, unblocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, SIGINT);
        sigaddset(&blocked, SIGTERM);
        sigaddset(&blocked, SIGHUP);
        // Signals are only let through inside ppoll(), so a stop request never interrupts a request
        // half-way through libmodbus and never slips in between the flag test and the wait.
        sigprocmask(SIG_BLOCK, &blocked, &unblocked);

        std::vector<pollfd> fds;
        while (!stopRequested && (listenFd_ >= 0 || rtu_)) {
            fds.clear();
            if (listenFd_ >= 0)
                fds.push_back({listenFd_, POLLIN, 0});
            if (rtu_)
                fds.push_back({modbus_get_socket(rtu_), POLLIN, 0});
            for (const TcpClient& c : clients_)
                fds.push_back({c.fd, POLLIN, 0});

            timespec timeout{};
            timespec* timeoutPtr = nullptr;
            if (!late_.empty()) {
                const auto wait = std::max(Clock::duration::zero(), late_.front().due - Clock::now());
                const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
                timeout.tv_sec = ns / 1000000000;
                timeout.tv_nsec = ns % 1000000000;
                timeoutPtr = &timeout;
            }
            const int ready = ppoll(fds.data(), fds.size(), timeoutPtr, &unblocked);
            if (ready < 0) {
                if (errno == EINTR)
                    continue;
                std::fprintf(stderr, "vantrel-slave: poll: %s\n", std::strerror(errno));
                break;
            }
            sendDueLateReplies();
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
        }
        std::fflush(stdout);
        sigprocmask(SIG_SETMASK, &unblocked, nullptr);
    }

    void printBanner() const
    {
        if (listenFd_ >= 0)
            std::printf("vantrel-slave: Modbus/TCP on 127.0.0.1:%d (every unit identifier)\n", tcpPort_);
        if (rtu_)
            std::printf("vantrel-slave: Modbus RTU on %s, %d baud 8N1, unit %d\n", options_.rtuDevice->c_str(),
                options_.baud, options_.unit);
        std::printf("vantrel-slave: holding register n = n, input register n = 0x1000 + n (n = 0..65535)\n"
                    "vantrel-slave: 0x%04X never answers, 0x%04X..0x%04X answer exception (low byte),"
                    " 0x%04X answers after %d ms\n"
                    "ready\n",
            kSilentAddress, vantrel::slave::kFirstExceptionAddress, kLastExceptionAddress, kLateAddress,
            options_.lateMs);
        std::fflush(stdout);
    }

    int exitStatus() const { return exitStatus_; }

private:
    bool startTcp()
    {
        tcp_ = modbus_new_tcp("127.0.0.1", *options_.tcpPort);
        if (!tcp_) {
            std::fprintf(stderr, "vantrel-slave: %s\n", modbus_strerror(errno));
            return false;
        }
        listenFd_ = modbus_tcp_listen(tcp_, 16);
        if (listenFd_ < 0) {
            std::fprintf(stderr, "vantrel-slave: cannot listen on 127.0.0.1:%d: %s\n", *options_.tcpPort,
                modbus_strerror(errno));
            return false;
        }
        sockaddr_in bound{};
        socklen_t length = sizeof bound;
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
        tcpPort_ = ntohs(bound.sin_port);
        return true;
    }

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
            modbus_free(rtu_);
            rtu_ = nullptr;
            return false;
        }
        return renewRtuReader();
    }

    // libmodbus, having seen a request for another unit, takes the next frame for that unit's
    // answer and drops it. Nobody else answers here, so that frame would be the master's next
    // request: receiving through a context that is thrown away after each ignored frame avoids it.
    // The reader only borrows the descriptor of the opened port; replies go through rtu_.
    bool renewRtuReader()
    {
        if (rtuReader_)
            modbus_free(rtuReader_);
        rtuReader_ = modbus_new_rtu(options_.rtuDevice->c_str(), options_.baud, 'N', 8, 1);
        if (!rtuReader_) {
            std::fprintf(stderr, "vantrel-slave: %s\n", modbus_strerror(errno));
            return false;
        }
        modbus_set_slave(rtuReader_, options_.unit);
        modbus_set_socket(rtuReader_, modbus_get_socket(rtu_));
        return true;
    }

    void logBadFrame(const char* link)
    {
        if (!options_.quiet)
            std::printf("%s bad frame -> %s\n", link, modbus_strerror(errno));
    }

    void acceptClient()
    {
        const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            return;
        // Responses go out at once; the tool may keep several requests in flight.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        clients_.push_back({fd, ++clientCount_});
        if (!options_.quiet)
            std::printf("tcp#%u connected\n", clientCount_);
    }

    void dropClient(int fd)
    {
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

    void serveTcp(int fd)
    {
        const auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const TcpClient& c) { return c.fd == fd; });
        if (it == clients_.end())
            return;
        char link[24];
        std::snprintf(link, sizeof link, "tcp#%u", it->id);
        modbus_set_socket(tcp_, fd);
        uint8_t query[MODBUS_MAX_ADU_LENGTH];
        const int length = modbus_receive(tcp_, query);
        if (length > 0) {
            handle(tcp_, fd, link, query, length);
        } else if (length < 0) {
            if (errno == ECONNRESET || errno == EBADF || errno == EPIPE || errno == ENOTCONN) {
                dropClient(fd);
            } else {
                logBadFrame(link);
                modbus_flush(tcp_);
            }
        }
    }

    void serveRtu(short revents)
    {
        const int fd = modbus_get_socket(rtu_);
        if ((revents & (POLLERR | POLLNVAL)) || ((revents & POLLHUP) && !(revents & POLLIN))) {
            std::fprintf(stderr, "vantrel-slave: serial device %s was closed\n", options_.rtuDevice->c_str());
            stopRtu();
            exitStatus_ = 1;
            return;
        }
        uint8_t query[MODBUS_MAX_ADU_LENGTH];
        const int length = modbus_receive(rtuReader_, query);
        if (length > 0) {
            handle(rtu_, fd, "rtu", query, length);
        } else if (length == 0) {
            // A frame for another unit, read whole and dropped.
            if (!options_.quiet)
                std::printf("rtu unit %d fc 0x%02X -> ignored (not unit %d)\n", query[0], query[1], options_.unit);
            // Whatever follows at once is the rest of line noise, not a request: a master waits
            // for its timeout before it sends again.
            tcflush(fd, TCIFLUSH);
            if (!renewRtuReader())
                stopRtu();
        } else if (errno == EIO || errno == EBADF) {
            std::fprintf(
                stderr, "vantrel-slave: serial device %s: %s\n", options_.rtuDevice->c_str(), modbus_strerror(errno));
            stopRtu();
            exitStatus_ = 1;
        } else {
            // A bad CRC or a frame cut short: drop what is buffered to find the next frame start
            // (input only, a reply just written must still go out).
            logBadFrame("rtu");
            tcflush(fd, TCIFLUSH);
        }
    }

    void stopRtu()
    {
        const int fd = modbus_get_socket(rtu_);
        std::erase_if(late_, [fd](const LateReply& l) { return l.fd == fd; });
        if (rtuReader_)
            modbus_free(rtuReader_);
        rtuReader_ = nullptr;
        modbus_close(rtu_);
        modbus_free(rtu_);
        rtu_ = nullptr;
    }

    void handle(modbus_t* ctx, int fd, const char* link, const uint8_t* query, int length)
    {
        const Request r = decode(query, modbus_get_header_length(ctx));
        // An RTU broadcast is carried out but never answered.
        const bool broadcast = ctx == rtu_ && r.unit == 0;
        const std::optional<unsigned> reserved = r.malformedCode ? std::nullopt : reservedAddress(r);
        char outcome[80];
        if (r.malformedCode || (reserved && *reserved != kSilentAddress && *reserved <= kLastExceptionAddress)) {
            const int code = r.malformedCode ? r.malformedCode : static_cast<int>(*reserved & 0xFF);
            if (!broadcast)
                modbus_reply_exception(ctx, query, code);
            const int used = std::snprintf(outcome, sizeof outcome, "exception 0x%02X", code);
            if (reserved)
                std::snprintf(outcome + used, sizeof outcome - used, " (address 0x%04X)", *reserved);
        } else if (reserved && *reserved == kSilentAddress) {
            std::snprintf(outcome, sizeof outcome, "no answer (address 0x%04X)", *reserved);
        } else if (reserved) {
            late_.push_back({Clock::now() + std::chrono::milliseconds(options_.lateMs), ctx, fd,
                std::vector<uint8_t>(query, query + length)});
            std::snprintf(
                outcome, sizeof outcome, "answer delayed by %d ms (address 0x%04X)", options_.lateMs, *reserved);
        } else {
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
        const auto now = Clock::now();
        // One delay for all, so the queue stays in due order.
        while (!late_.empty() && late_.front().due <= now) {
            const LateReply reply = std::move(late_.front());
            late_.pop_front();
            modbus_set_socket(reply.ctx, reply.fd);
            modbus_reply(reply.ctx, reply.query.data(), static_cast<int>(reply.query.size()), map_);
        }
    }

private:
    Options options_;
    modbus_mapping_t* map_ = nullptr;
    modbus_t* tcp_ = nullptr;
    modbus_t* rtu_ = nullptr;
    modbus_t* rtuReader_ = nullptr;
    int listenFd_ = -1;
    int tcpPort_ = 0;
    std::vector<TcpClient> clients_;
    unsigned clientCount_ = 0;
    std::deque<LateReply> late_;
    int exitStatus_ = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const Options options = parseOptions(argc, argv);

    struct sigaction stop {};
    stop.sa_handler = onStopSignal;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGINT, &stop, nullptr);
    sigaction(SIGTERM, &stop, nullptr);
    sigaction(SIGHUP, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // Line by line when someone watches the log; fully buffered under --quiet, where only the
    // banner is written.
    if (!options.quiet)
        std::setvbuf(stdout, nullptr, _IOLBF, 0);

    Slave slave(options);
    if (!slave.start())
        return 1;
    slave.printBanner();
    slave.run();
    if (!options.quiet)
        std::printf("vantrel-slave: stopped\n");
    return stopRequested ? 0 : slave.exitStatus();
}
