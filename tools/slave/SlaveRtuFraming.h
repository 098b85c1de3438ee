#pragma once
// Modbus RTU: the address, the PDU, the CRC, frames apart by a silence of 3.5 characters. A
// request is cut where its function code says it ends, or where the line falls silent for a
// function whose length is not known; anything else is noise, skipped a byte at a time until a
// start gives a request whose CRC holds. What is held never exceeds one frame and a read.
#include "tools/slave/SlaveFraming.h"

namespace vantrel::slave {

class RtuFraming final : public Framing {
public:
    // `gap`: the silence that ends a frame.
    explicit RtuFraming(Clock::duration gap)
        : gap_(gap)
    {}

    void feed(const uint8_t* bytes, std::size_t count, Clock::time_point now, FrameSink& sink) override;
    std::optional<Clock::time_point> due() const override;
    void tick(Clock::time_point now, FrameSink& sink) override;
    Bytes encode(int unit, std::optional<uint16_t> tid, const Bytes& pdu, int lengthError) const override;

    // An RTU frame holds at most 256 bytes.
    static constexpr std::size_t kMaxAdu = 256;

private:
    void cut(bool silent, FrameSink& sink);
    // One byte at the front is noise.
    void skip(Junk why);

    Clock::duration gap_;
    Bytes in_;
    std::size_t at_ = 0;
    Clock::time_point last_{};
    // The run of noise being skipped.
    JunkRun junk_;
};

} // namespace vantrel::slave
