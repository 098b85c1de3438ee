#pragma once
// The serial port the send steps write to: the line itself, or, with --rts, the line with RTS
// raised before each frame and lowered once it has left (cli/ports/CommandesLigne.h), for an
// RS-485 adapter without automatic direction. Reads do not go through it.
#include "cli/ports/CommandesLigne.h"
#include "platform/QtSerialLine.h"
#include "platform/SerialPort.h"

#include <functional>
#include <optional>
#include <string>

namespace vantrel::cli {

class PortDirige final : public SerialPort {
public:
    explicit PortDirige(QtSerialLine& port)
        : port_(port)
    {}

    // From now on each write goes with RTS driven around it and these delays; nullopt: as the
    // line writes it.
    void Diriger(std::optional<ports::DelaisRts> delais) { delais_ = delais; }
    // A write with RTS that failed (the device gone, RTS refused): its reason. The frame may be
    // cut, and RTS has been lowered if it could be.
    std::function<void(const std::string& raison)> SurEchec;

    bool Connected() const override { return port_.Connected(); }
    void SetConnected(bool connected) override { port_.SetConnected(connected); }
    int WriteStr(const std::string& bytes) override;
    // With RTS driven, blocks until the frame has left and the delay after it has passed.
    int Write(const uint8_t* buffer, int count) override;
    int Read(uint8_t* buffer, int count) override { return port_.Read(buffer, count); }
    ComSettings Settings() const override { return port_.Settings(); }
    void SetSettings(const ComSettings& settings) override { port_.SetSettings(settings); }
    void ShowSetupDialog() override {}

private:
    QtSerialLine& port_;
    std::optional<ports::DelaisRts> delais_;
};

} // namespace vantrel::cli
