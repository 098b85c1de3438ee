#pragma once
// A TCP server on the loopback: Modbus/TCP (MBAP framing, every unit identifier) or Modbus ASCII
// frames as a serial-to-Ethernet gateway carries them (units as on a serial line). Several
// clients at once, each with its own framing and channel, one set of diagnostic counters for the
// server; one-client and ignore-extra-clients bend who gets served.
#include "tools/slave/SlaveDevice.h"
#include "tools/slave/SlaveServer.h"

#include <modbus.h>

#include <memory>
#include <string>

namespace vantrel::slave {

class TcpServer final : public Server {
public:
    TcpServer(bool ascii, int port, bool ipv6, const Options& options, Device& device, Log& log);
    ~TcpServer() override;

    bool start();
    void banner() const override;
    void pollFds(std::vector<pollfd>& fds) const override;
    bool owns(int fd) const override;
    void ready(const pollfd& p, Clock::time_point now) override;
    std::optional<Clock::time_point> due() const override;
    void tick(Clock::time_point now) override;

private:
    struct Client;

    void accept();
    void drop(Client& client);
    void serve(Client& client, Clock::time_point now);
    Client* find(int fd) const;
    // The loopback address, as a link names it.
    const char* host() const { return ipv6_ ? "[::1]" : "127.0.0.1"; }

    bool ascii_;
    int port_;
    bool ipv6_;
    const Options& options_;
    Device& device_;
    Log& log_;
    modbus_t* ctx_ = nullptr;
    int listenFd_ = -1;
    std::vector<std::unique_ptr<Client>> clients_;
    unsigned clientCount_ = 0;
    LateQueue late_;
    Diagnostics diagnostics_{late_};
};

} // namespace vantrel::slave
