#pragma once
// Modbus/TCP ADUs over UDP on 127.0.0.1, one per datagram, each answer sent to the request's
// sender; every unit identifier, as over TCP. One channel and one set of diagnostic counters for
// the socket.
#include "tools/slave/SlaveDevice.h"
#include "tools/slave/SlaveMbapFraming.h"
#include "tools/slave/SlaveServer.h"

namespace vantrel::slave {

class UdpServer final : public Server, private FrameSink {
public:
    UdpServer(int port, const Options& options, Device& device);
    ~UdpServer() override;

    bool start();
    void banner() const override;
    void pollFds(std::vector<pollfd>& fds) const override;
    bool owns(int fd) const override { return fd >= 0 && fd == fd_; }
    void ready(const pollfd& p, Clock::time_point now) override;
    std::optional<Clock::time_point> due() const override { return late_.due(); }
    void tick(Clock::time_point now) override;

private:
    void frame(const Frame& frame) override;
    void junk(Junk why, std::size_t bytes) override;
    void send(const Bytes& bytes, const sockaddr_storage& to, socklen_t length) const;

    int port_;
    const Options& options_;
    Device& device_;
    int fd_ = -1;
    MbapFraming framing_;
    Channel channel_;
    LateQueue late_;
    Diagnostics diagnostics_{late_};
    // The datagram being answered: its sender and when it came.
    sockaddr_storage from_{};
    socklen_t fromLength_ = 0;
    Clock::time_point now_{};
};

} // namespace vantrel::slave
