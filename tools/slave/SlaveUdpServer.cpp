/*
 * Answers Modbus requests that arrive as loopback datagrams. ready() reads a limited number per
 * wake, has each parsed whole and passes it to frame() or junk(), which report to the device. An
 * answer goes out at once or waits in the late queue for tick(). from_, fromLength_ and now_ carry
 * the current datagram's sender and time to those calls.
 */
#include "tools/slave/SlaveUdpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantrel::slave {

namespace {

// Read at most this many datagrams at one wake, so that the other wires get their turn.
constexpr int kDatagramsPerWake = 64;

} // namespace

UdpServer::UdpServer(int port, const Options& options, Device& device)
    : port_(port)
    , options_(options)
    , device_(device)
{
    channel_.origin = {"udp", "udp"};
    // The channel points into this object, which therefore has to stay at one address; main()
    // holds it through a unique_ptr.
    channel_.framing = &framing_;
    channel_.diagnostics = &diagnostics_;
}

UdpServer::~UdpServer()
{
    if (fd_ >= 0)
        close(fd_);
}

bool UdpServer::start()
{
    // The socket must not block, since ready() reads until recvfrom() finds nothing more.
    fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port_));
    socklen_t length = sizeof address;
    // The tests stop at the first failure, so errno belongs to the call that failed. getsockname()
    // overwrites the address, which turns a requested port 0 into the real one.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::fprintf(stderr, "vantrel-slave: cannot bind UDP on 127.0.0.1:%d: %s\n", port_, std::strerror(errno));
        return false;
    }
    port_ = ntohs(address.sin_port);
    return true;
}

void UdpServer::banner() const
{
    std::printf("vantrel-slave: Modbus/UDP on 127.0.0.1:%d (%s)\n", port_, options_.unitsText(false).c_str());
}

void UdpServer::pollFds(std::vector<pollfd>& fds) const
{
    if (fd_ >= 0)
        fds.push_back({fd_, POLLIN, 0});
}

void UdpServer::ready(const pollfd&, Clock::time_point now)
{
    now_ = now;
    for (int n = 0; n < kDatagramsPerWake; ++n) {
        uint8_t datagram[1024];
        // recvfrom() replaces this with the sender's address size, so it is reset for each
        // datagram.
        fromLength_ = sizeof from_;
        const ssize_t size = recvfrom(fd_, datagram, sizeof datagram, MSG_TRUNC,
            reinterpret_cast<sockaddr*>(&from_), &fromLength_);
        if (size < 0)
            return;
        const std::size_t count = static_cast<std::size_t>(size);
        Junk why = Junk::BadLength;
        // MSG_TRUNC makes recvfrom() return the full length: a datagram of 1500 bytes gives 1500
        // with only 1024 stored, and is junk as BadLength instead of being parsed past the buffer.
        const auto frame = count <= sizeof datagram ? MbapFraming::datagram(datagram, count, why) : std::nullopt;
        if (frame)
            this->frame(*frame);
        else
            junk(why, count);
    }
}

void UdpServer::send(const Bytes& bytes, const sockaddr_storage& to, socklen_t length) const
{
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), length);
}

void UdpServer::tick(Clock::time_point now)
{
    for (const LateQueue::Entry& e : late_.takeDue(now)) {
        // The address comes from the entry, as from_ may hold another sender by now.
        send(e.bytes, e.to, e.toLength);
        device_.sentLate(channel_);
    }
}

void UdpServer::frame(const Frame& frame)
{
    const auto out = device_.request(channel_, frame, now_);
    if (!out)
        return;
    if (out->delayMs <= 0) {
        send(out->bytes, from_, fromLength_);
        return;
    }
    late_.add(now_ + std::chrono::milliseconds(out->delayMs), {0, out->bytes, from_, fromLength_});
}

void UdpServer::junk(Junk why, std::size_t bytes)
{
    device_.junk(channel_, why, bytes, now_);
}

} // namespace vantrel::slave
