// vantrel-slave: a small Modbus slave to try Vantrel without a device and to test it end to end.
// Serves Modbus/TCP and Modbus/UDP on 127.0.0.1, Modbus ASCII over TCP, Modbus RTU and Modbus
// ASCII on serial devices (any of them at once) from one poll() loop, over one set of tables; a
// few reserved addresses misbehave on purpose, and --fault makes it misbehave in the ways a
// device can (see --help). The pieces are in tools/slave/: options, framings, the request, the
// answers, the diagnostics, the identification, the device behind every wire, and one server per
// kind of wire.

#include "tools/SlaveAddresses.h"
#include "tools/slave/SlaveAnswers.h"
#include "tools/slave/SlaveDevice.h"
#include "tools/slave/SlaveIdentification.h"
#include "tools/slave/SlaveLog.h"
#include "tools/slave/SlaveOptions.h"
#include "tools/slave/SlaveSerialServer.h"
#include "tools/slave/SlaveTables.h"
#include "tools/slave/SlaveTcpServer.h"
#include "tools/slave/SlaveUdpServer.h"

#include <poll.h>
#include <signal.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

using namespace vantrel::slave;

namespace {

// A volatile sig_atomic_t is what a signal handler may portably write. The handler does nothing
// else; run() reads the flag between two waits.
volatile sig_atomic_t stopRequested = 0;

void onStopSignal(int)
{
    stopRequested = 1;
}

void printBanner(const Options& options, const std::vector<std::unique_ptr<Server>>& servers)
{
    for (const auto& server : servers)
        server->banner();
    std::printf("vantrel-slave: coil n = (n mod 3 = 0), discrete input n = (n mod 2 = 1),"
                " holding register n = n, input register n = 0x1000 + n (n = 0..65535)\n"
                "vantrel-slave: 0x%04X never answers, 0x%04X..0x%04X answer exception (low byte),"
                " 0x%04X answers after %d ms%s\n",
        kSilentAddress, kFirstExceptionAddress, kLastExceptionAddress, kLateAddress, options.lateMs,
        options.ranges.limited() ? " (where a range holds them)" : "");
    if (options.ranges.limited())
        std::printf("vantrel-slave: addresses that exist: %s\n", options.ranges.text().c_str());
    if (options.faults.any()) {
        std::string names;
        for (const std::string& name : options.faults.names)
            names += (names.empty() ? "" : ", ") + name;
        std::printf("vantrel-slave: faults: %s\n", names.c_str());
    }
    std::printf("ready\n");
    std::fflush(stdout);
}

// Until a stop signal, or until nothing is left to serve.
void run(std::vector<std::unique_ptr<Server>>& servers)
{
    sigset_t blocked, unblocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGHUP);
    // Signals are only let through inside ppoll(), so a stop request never interrupts a request
    // half-way through and never slips in between the flag test and the wait.
    sigprocmask(SIG_BLOCK, &blocked, &unblocked);

    std::vector<pollfd> fds;
    const auto anyRunning = [&servers] {
        for (const auto& s : servers)
            if (s->running())
                return true;
        return false;
    };
    while (!stopRequested && anyRunning()) {
        fds.clear();
        std::optional<Clock::time_point> wake;
        for (const auto& s : servers) {
            s->pollFds(fds);
            wake = earliest(wake, s->due());
        }
        timespec timeout{};
        timespec* timeoutPtr = nullptr;
        if (wake) {
            const auto wait = std::max(Clock::duration::zero(), *wake - Clock::now());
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
        const auto now = Clock::now();
        for (const auto& s : servers)
            s->tick(now);
        for (const pollfd& p : fds) {
            if (!p.revents)
                continue;
            for (const auto& s : servers) {
                if (s->owns(p.fd)) {
                    s->ready(p, now);
                    break;
                }
            }
        }
    }
    std::fflush(stdout);
    sigprocmask(SIG_SETMASK, &unblocked, nullptr);
}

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

    std::string error;
    Tables tables;
    Log log(options.quiet, options.logPath);
    if (!tables.start(error) || !log.open(error)) {
        std::fprintf(stderr, "vantrel-slave: %s\n", error.c_str());
        return 1;
    }
    const Identification identification(options.idSplit, options.idStuck, options.idPrivate);
    Answers answers(options, tables, identification);
    Device device(options, answers, log);

    std::vector<std::unique_ptr<Server>> servers;
    bool started = true;
    if (options.tcpPort) {
        auto s = std::make_unique<TcpServer>(false, *options.tcpPort, options.ipv6, options, device, log);
        started = started && s->start();
        servers.push_back(std::move(s));
    }
    if (started && options.udpPort) {
        auto s = std::make_unique<UdpServer>(*options.udpPort, options, device);
        started = s->start();
        servers.push_back(std::move(s));
    }
    if (started && options.asciiTcpPort) {
        auto s = std::make_unique<TcpServer>(true, *options.asciiTcpPort, false, options, device, log);
        started = s->start();
        servers.push_back(std::move(s));
    }
    for (const bool ascii : {false, true}) {
        const auto& path = ascii ? options.asciiDevice : options.rtuDevice;
        if (!started || !path)
            continue;
        auto s = std::make_unique<SerialServer>(ascii, *path, options.serial(ascii), options, device);
        started = s->start();
        servers.push_back(std::move(s));
    }
    if (!started)
        return 1;
    printBanner(options, servers);
    run(servers);
    if (!options.quiet)
        std::printf("vantrel-slave: stopped\n");
    if (stopRequested)
        return 0;
    for (const auto& s : servers)
        if (!s->running())
            return 1;
    return 0;
}
