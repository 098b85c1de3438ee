/*
 * Serves Modbus on one serial device: libmodbus opens and configures the port, but the bytes are
 * read and written here on its descriptor. ready passes what it reads to the framing, which calls
 * back into frame and junk; those ask the device, and the answer is written at once or put in
 * late_. tick sends the answers that fell due and tells the framing the time. fd_ is the shared
 * sign of life: it is -1 before start and after stop.
 */
#include "tools/slave/SlaveSerialServer.h"

#include "tools/slave/SlaveAsciiFraming.h"
#include "tools/slave/SlaveRtuFraming.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vantrel::slave {

namespace {

// The silence that ends an RTU frame: 3.5 characters of 11 bits, but at least 20 ms, which a
// pseudo terminal or a USB adapter may leave inside one frame.
Clock::duration rtuGap(int baud)
{
    // At 1200 baud this is 38500000 / 1200 = 32083 microseconds and is used as it is; at 9600 it
    // is 4010, and the minimum of 20 ms applies. The baud rate must not be 0.
    const auto frame = std::chrono::microseconds(3'500'000LL * 11 / baud);
    return std::max<Clock::duration>(frame, std::chrono::milliseconds(20));
}

} // namespace

SerialServer::SerialServer(bool ascii, const std::string& path, const SerialSettings& settings,
    const Options& options, Device& device)
    : ascii_(ascii)
    , path_(path)
    , settings_(settings)
    , options_(options)
    , device_(device)
{
    if (ascii)
        framing_ = std::make_unique<AsciiFraming>();
    else
        framing_ = std::make_unique<RtuFraming>(rtuGap(settings.baud));
    channel_.origin = {ascii ? "ascii" : "rtu", ascii ? "ascii" : "rtu"};
    channel_.serialUnits = true;
    // The channel holds plain pointers to members of this object, so they are valid as long as the
    // server lives.
    channel_.framing = framing_.get();
    channel_.diagnostics = &diagnostics_;
}

SerialServer::~SerialServer()
{
    stop();
}

// After a failure ctx_ is null and fd_ still -1, so running() is false and stop() has nothing to
// do.
bool SerialServer::start()
{
    ctx_ = modbus_new_rtu(path_.c_str(), settings_.baud, settings_.parity, settings_.dataBits, settings_.stopBits);
    if (!ctx_) {
        std::fprintf(stderr, "vantrel-slave: %s: %s\n", path_.c_str(), modbus_strerror(errno));
        return false;
    }
    if (modbus_connect(ctx_) < 0) {
        std::fprintf(stderr, "vantrel-slave: cannot open serial device %s at %d baud: %s\n", path_.c_str(),
            settings_.baud, modbus_strerror(errno));
        modbus_free(ctx_);
        ctx_ = nullptr;
        return false;
    }
    fd_ = modbus_get_socket(ctx_);
    return true;
}

// May be called repeatedly, as the destructor does after a device has closed; resetting fd_ is
// what makes running() false.
void SerialServer::stop()
{
    if (!ctx_)
        return;
    modbus_close(ctx_);
    modbus_free(ctx_);
    ctx_ = nullptr;
    fd_ = -1;
}

void SerialServer::banner() const
{
    std::printf("vantrel-slave: Modbus %s on %s, %d baud %d%c%d, %s\n", ascii_ ? "ASCII" : "RTU", path_.c_str(),
        settings_.baud, settings_.dataBits, settings_.parity, settings_.stopBits, options_.unitsText(true).c_str());
}

void SerialServer::pollFds(std::vector<pollfd>& fds) const
{
    if (fd_ >= 0)
        fds.push_back({fd_, POLLIN, 0});
}

void SerialServer::ready(const pollfd& p, Clock::time_point now)
{
    // A hangup with input still waiting is not the end yet: the remaining bytes are read first.
    if ((p.revents & (POLLERR | POLLNVAL)) || ((p.revents & POLLHUP) && !(p.revents & POLLIN))) {
        std::fprintf(stderr, "vantrel-slave: serial device %s was closed\n", path_.c_str());
        stop();
        return;
    }
    uint8_t chunk[512];
    // One read per call is enough, because poll() reports the descriptor again while bytes remain.
    const ssize_t n = read(fd_, chunk, sizeof chunk);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return;
    if (n <= 0) {
        std::fprintf(stderr, "vantrel-slave: serial device %s: %s\n", path_.c_str(),
            n == 0 ? "end of file" : std::strerror(errno));
        stop();
        return;
    }
    // The sink callbacks get no time of their own, so it is kept here before feed can call them.
    now_ = now;
    framing_->feed(chunk, static_cast<std::size_t>(n), now, *this);
}

std::optional<Clock::time_point> SerialServer::due() const
{
    if (fd_ < 0)
        return std::nullopt;
    return earliest(framing_->due(), late_.due());
}

void SerialServer::tick(Clock::time_point now)
{
    if (fd_ < 0)
        return;
    now_ = now;
    // takeDue has already removed these from the queue, so answers that the framing adds below
    // wait for a later tick.
    for (const LateQueue::Entry& e : late_.takeDue(now)) {
        writeAll(fd_, e.bytes);
        device_.sentLate(channel_);
    }
    framing_->tick(now, *this);
}

void SerialServer::frame(const Frame& frame)
{
    const auto out = device_.request(channel_, frame, now_);
    if (!out || fd_ < 0)
        return;
    if (out->delayMs <= 0) {
        writeAll(fd_, out->bytes);
        return;
    }
    // The delay counts from the time of the bytes or the silence that completed the frame. A
    // serial line has a single channel, 0, and no address to send to.
    late_.add(now_ + std::chrono::milliseconds(out->delayMs), {0, out->bytes, {}, 0});
}

void SerialServer::junk(Junk why, std::size_t bytes)
{
    device_.junk(channel_, why, bytes, now_);
}

} // namespace vantrel::slave
