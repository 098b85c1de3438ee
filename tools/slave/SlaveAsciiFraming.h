#pragma once
// Modbus ASCII: ':' then the address, the PDU and the LRC as pairs of hex digits, then CR LF.
// A ':' always starts a frame, whatever came before; what comes outside a frame is noise, and so
// is a frame whose LRC does not hold, whose length does not match its function, or that goes
// quiet for a second (the character timeout) or longer than a frame can be.
#include "tools/slave/SlaveFraming.h"

#include <string>

namespace vantrel::slave {

class AsciiFraming final : public Framing {
public:
    void feed(const uint8_t* bytes, std::size_t count, Clock::time_point now, FrameSink& sink) override;
    std::optional<Clock::time_point> due() const override;
    void tick(Clock::time_point now, FrameSink& sink) override;
    Bytes encode(int unit, std::optional<uint16_t> tid, const Bytes& pdu, int lengthError) const override;

    // The hex digits of a frame: address, 253 bytes of PDU and the LRC, and the CR.
    static constexpr std::size_t kMaxText = 2 * (1 + kMaxPdu + 1) + 1;
    static constexpr auto kCharacterTimeout = std::chrono::seconds(1);

private:
    void endFrame(FrameSink& sink);

    bool inFrame_ = false;
    std::string text_;
    Clock::time_point last_{};
    // Bytes outside any frame.
    JunkRun noise_;
};

} // namespace vantrel::slave
