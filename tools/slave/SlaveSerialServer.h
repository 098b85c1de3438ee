#pragma once
// Modbus RTU or Modbus ASCII on a serial device, opened by libmodbus with the speed and the
// character given: one unit (or those of --units), broadcasts carried out without an answer,
// one set of diagnostic counters for the line.
#include "tools/slave/SlaveDevice.h"
#include "tools/slave/SlaveServer.h"

#include <modbus.h>

#include <memory>
#include <string>

namespace vantrel::slave {

class SerialServer final : public Server, private FrameSink {
public:
    SerialServer(bool ascii, const std::string& path, const SerialSettings& settings, const Options& options,
        Device& device);
    ~SerialServer() override;

    bool start();
    void banner() const override;
    void pollFds(std::vector<pollfd>& fds) const override;
    bool owns(int fd) const override { return fd >= 0 && fd == fd_; }
    void ready(const pollfd& p, Clock::time_point now) override;
    std::optional<Clock::time_point> due() const override;
    void tick(Clock::time_point now) override;
    bool running() const override { return fd_ >= 0; }

private:
    void frame(const Frame& frame) override;
    void junk(Junk why, std::size_t bytes) override;
    void stop();

    bool ascii_;
    std::string path_;
    SerialSettings settings_;
    const Options& options_;
    Device& device_;
    modbus_t* ctx_ = nullptr;
    int fd_ = -1;
    std::unique_ptr<Framing> framing_;
    Channel channel_;
    LateQueue late_;
    Diagnostics diagnostics_{late_};
    Clock::time_point now_{};
};

} // namespace vantrel::slave
