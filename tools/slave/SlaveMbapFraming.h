#pragma once
// Modbus/TCP: the MBAP header (transaction, protocol 0, length, unit) before each PDU. On a
// stream, frames are cut by their length, so that several requests in one segment, or one over
// several, are each answered once. A header that is none (protocol other than 0, a length no PDU
// has) puts the stream out of step: what came with it and what follows is dropped until the
// client has been quiet for a moment, so that a stream of something else (a TLS greeting, noise)
// is never read as requests; a piece of a frame left alone for half a second is dropped too.
// Over UDP each datagram is one frame.
#include "tools/slave/SlaveFraming.h"

namespace vantrel::slave {

// The MBAP header: transaction, protocol, length, unit identifier.
inline constexpr std::size_t kMbapHeader = 7;

class MbapFraming final : public Framing {
public:
    void feed(const uint8_t* bytes, std::size_t count, Clock::time_point now, FrameSink& sink) override;
    std::optional<Clock::time_point> due() const override;
    void tick(Clock::time_point now, FrameSink& sink) override;
    Bytes encode(int unit, std::optional<uint16_t> tid, const Bytes& pdu, int lengthError) const override;

    static constexpr auto kIdle = std::chrono::milliseconds(500);
    static constexpr auto kQuiet = std::chrono::milliseconds(50);

    // One datagram as one frame: nothing, and `why`, when it is not exactly one.
    static std::optional<Frame> datagram(const uint8_t* bytes, std::size_t count, Junk& why);

private:
    Bytes in_;
    Clock::time_point last_{};
    // Out of step: dropping everything until the client is quiet.
    bool discarding_ = false;
    JunkRun junk_;
};

} // namespace vantrel::slave
