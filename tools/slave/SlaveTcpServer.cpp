/*
 * Serves Modbus over loopback TCP connections, in either of two framings. The poll loop hands a
 * readable descriptor to ready(), which accepts a connection or reads one chunk into that client's
 * framing. The framing reports to the client as its sink, and the client asks the device for an
 * answer, then writes it or queues it. tick() sends the queued answers that have come due and
 * tells the framings the time; due() says when that is next needed. start() has to succeed before
 * there is anything to poll.
 */
#include "tools/slave/SlaveTcpServer.h"

#include "tools/slave/SlaveAsciiFraming.h"
#include "tools/slave/SlaveMbapFraming.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace vantrel::slave {

struct TcpServer::Client final : FrameSink {
    TcpServer& server;
    int fd;
    unsigned id;
    std::unique_ptr<Framing> framing;
    Channel channel;
    // Set before each call into the framing, because frame() and junk() are given no time of their
    // own.
    Clock::time_point now{};

    Client(TcpServer& s, int f, unsigned n)
        : server(s)
        , fd(f)
        , id(n)
    {}

    void frame(const Frame& frame) override
    {
        const auto out = server.device_.request(channel, frame, now);
        if (!out)
            return;
        if (out->delayMs <= 0) {
            writeAll(fd, out->bytes);
            return;
        }
        // The entry names the client by number, so tick() can look it up again and skip it once
        // the connection has gone. A request taken at 1000 ms with a delay of 250 is answered at
        // 1250.
        server.late_.add(now + std::chrono::milliseconds(out->delayMs), {id, out->bytes, {}, 0});
    }
    void junk(Junk why, std::size_t bytes) override { server.device_.junk(channel, why, bytes, now); }
};

TcpServer::TcpServer(bool ascii, int port, bool ipv6, const Options& options, Device& device, Log& log)
    : ascii_(ascii)
    , port_(port)
    , ipv6_(ipv6)
    , options_(options)
    , device_(device)
    , log_(log)
{}

TcpServer::~TcpServer()
{
    for (const auto& c : clients_)
        close(c->fd);
    // modbus_free() releases the context only, so the listening socket is closed separately.
    if (listenFd_ >= 0)
        close(listenFd_);
    if (ctx_)
        modbus_free(ctx_);
}

bool TcpServer::start()
{
    const std::string port = std::to_string(port_);
    ctx_ = ipv6_ ? modbus_new_tcp_pi("::1", port.c_str()) : modbus_new_tcp("127.0.0.1", port_);
    if (!ctx_) {
        std::fprintf(stderr, "vantrel-slave: %s\n", modbus_strerror(errno));
        return false;
    }
    listenFd_ = ipv6_ ? modbus_tcp_pi_listen(ctx_, 16) : modbus_tcp_listen(ctx_, 16);
    if (listenFd_ < 0) {
        std::fprintf(stderr, "vantrel-slave: cannot listen on %s:%d: %s\n", host(), port_, modbus_strerror(errno));
        return false;
    }
    // With port 0 the kernel picks a free port, so the bound one is read back for banner() to
    // print. sockaddr_storage has room for either address family.
    sockaddr_storage bound{};
    socklen_t length = sizeof bound;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &length);
    port_ = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<const sockaddr_in6&>(bound).sin6_port)
                                        : ntohs(reinterpret_cast<const sockaddr_in&>(bound).sin_port);
    return true;
}

void TcpServer::banner() const
{
    std::printf("vantrel-slave: %s on %s:%d (%s)\n", ascii_ ? "Modbus ASCII over TCP" : "Modbus/TCP", host(), port_,
        options_.unitsText(ascii_).c_str());
}

void TcpServer::pollFds(std::vector<pollfd>& fds) const
{
    if (listenFd_ >= 0)
        fds.push_back({listenFd_, POLLIN, 0});
    for (const auto& c : clients_)
        fds.push_back({c->fd, POLLIN, 0});
}

bool TcpServer::owns(int fd) const
{
    // listenFd_ is -1 until start() succeeds; without the first test, a negative fd would match
    // it.
    return fd >= 0 && (fd == listenFd_ || find(fd));
}

TcpServer::Client* TcpServer::find(int fd) const
{
    const auto it = std::find_if(clients_.begin(), clients_.end(), [fd](const auto& c) { return c->fd == fd; });
    return it == clients_.end() ? nullptr : it->get();
}

void TcpServer::ready(const pollfd& p, Clock::time_point now)
{
    if (p.fd == listenFd_) {
        accept();
        return;
    }
    // Hang-ups and errors arrive here too, whatever events were asked for, and the read in serve()
    // finds them.
    if (Client* client = find(p.fd))
        serve(*client, now);
}

void TcpServer::accept()
{
    const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return;
    // Responses go out at once; the master may keep several requests in flight.
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const Faults& faults = options_.faults;
    // The new descriptor is already open when the old ones close, so it cannot take a number that
    // the current poll round still lists for a dropped client.
    if (faults.oneClient) {
        while (!clients_.empty())
            drop(*clients_.front());
    }
    auto client = std::make_unique<Client>(*this, fd, ++clientCount_);
    if (ascii_)
        client->framing = std::make_unique<AsciiFraming>();
    else
        client->framing = std::make_unique<MbapFraming>();
    const char* wire = ascii_ ? "ascii-tcp" : "tcp";
    client->channel.origin = {wire, std::string(wire) + "#" + std::to_string(client->id)};
    client->channel.serialUnits = ascii_;
    client->channel.connection = true;
    client->channel.framing = client->framing.get();
    client->channel.diagnostics = &diagnostics_;
    // The newcomer is not in clients_ yet. With a limit of 2 and two served clients connected, the
    // count is 2 and this one is ignored. Ignored clients do not count, so a place opens only when
    // a served one closes.
    if (faults.servedClients) {
        const auto served = std::count_if(clients_.begin(), clients_.end(), [](const auto& c) { return !c->channel.ignored; });
        client->channel.ignored = served >= *faults.servedClients;
    }
    log_.note(client->channel.origin.link + (client->channel.ignored ? " connected (never answered)" : " connected"));
    clients_.push_back(std::move(client));
}

void TcpServer::drop(Client& client)
{
    log_.note(client.channel.origin.link + " closed");
    // A late answer must never reach a later connection that reuses the descriptor.
    late_.drop(client.id);
    close(client.fd);
    // This destroys the client and its framing, so the reference is dead afterwards: serve()
    // returns at once, and accept() takes the front of the list anew.
    std::erase_if(clients_, [&client](const auto& c) { return c.get() == &client; });
}

void TcpServer::serve(Client& client, Clock::time_point now)
{
    uint8_t chunk[4096];
    // One read per wake: poll() reports whatever is left over next time, so a busy client does not
    // hold up the others.
    const ssize_t n = recv(client.fd, chunk, sizeof chunk, MSG_DONTWAIT);
    // Zero means the peer closed its side. The three excepted errors only mean that there is
    // nothing to read now, and the client stays.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        drop(client);
        return;
    }
    if (n < 0)
        return;
    client.now = now;
    client.framing->feed(chunk, static_cast<std::size_t>(n), now, client);
}

std::optional<Clock::time_point> TcpServer::due() const
{
    std::optional<Clock::time_point> due = late_.due();
    for (const auto& c : clients_)
        due = earliest(due, c->framing->due());
    return due;
}

void TcpServer::tick(Clock::time_point now)
{
    for (const LateQueue::Entry& e : late_.takeDue(now)) {
        const auto it = std::find_if(clients_.begin(), clients_.end(), [&e](const auto& c) { return c->id == e.channel; });
        if (it == clients_.end())
            continue;
        writeAll((*it)->fd, e.bytes);
        device_.sentLate((*it)->channel);
    }
    // Neither loop here removes a client, so walking clients_ stays valid; a lost peer is dropped
    // by a later read in serve().
    for (const auto& c : clients_) {
        c->now = now;
        c->framing->tick(now, *c);
    }
}

} // namespace vantrel::slave
