#pragma once
// What the framings of vantrel-slave share: the RTU CRC, the ASCII LRC, how long a request's PDU
// is from its first bytes (the one rule the framings and the checks of a request go by), and the
// interface each framing gives the servers: bytes in, whole requests and dropped bytes out,
// answers framed back.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::slave {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

// A PDU holds at most 253 bytes: 256 for an RTU frame less its address and CRC.
inline constexpr std::size_t kMaxPdu = 253;

inline unsigned word(const uint8_t* p)
{
    return (unsigned(p[0]) << 8) | p[1];
}

inline void putWord(Bytes& out, unsigned value)
{
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value & 0xFF));
}

// The Modbus RTU CRC: reflected polynomial 0xA001, start 0xFFFF, low byte first on the wire.
uint16_t crc16(const uint8_t* bytes, std::size_t count);
// The Modbus ASCII LRC: the two's complement of the sum of the bytes.
uint8_t lrc(const uint8_t* bytes, std::size_t count);

// The bytes of a request's PDU, function code included, from the `available` bytes it starts
// with: 0 while more are needed to tell, -1 for a function whose request has no length of its
// own (unknown functions, 08/00 and 0x41: the frame ends where the wire says).
int requestPduLength(const uint8_t* pdu, std::size_t available);

// A request cut from a wire.
struct Frame {
    int unit = 0;
    // Modbus/TCP and UDP: the transaction identifier.
    std::optional<uint16_t> tid;
    Bytes pdu;
};

// Why bytes were dropped rather than read as a request.
enum class Junk {
    BadCheck,  // a CRC or LRC that does not match, or bytes that make no frame
    CutShort,  // a frame that ended before its function's fields did
    Overrun,   // more bytes than a frame can hold came without a pause
    NotModbus, // a Modbus/TCP header whose protocol identifier is not 0
    BadLength, // a Modbus/TCP header whose length no PDU has
};

// As the log says it; `ascii`: the check is an LRC.
const char* junkText(Junk why, bool ascii);

// Where a framing hands what it cut.
class FrameSink {
public:
    virtual void frame(const Frame& frame) = 0;
    virtual void junk(Junk why, std::size_t bytes) = 0;

protected:
    ~FrameSink() = default;
};

// Bytes dropped one after another, said once as one run when it ends: why its first bytes were,
// unless an overrun came within it.
class JunkRun {
public:
    void add(Junk why, std::size_t bytes)
    {
        if (bytes_ == 0 || why == Junk::Overrun)
            why_ = why;
        bytes_ += bytes;
    }
    // More bytes of the run, for the reason it has.
    void extend(std::size_t bytes) { bytes_ += bytes; }
    bool empty() const { return bytes_ == 0; }
    void end(FrameSink& sink)
    {
        if (bytes_ == 0)
            return;
        const std::size_t bytes = bytes_;
        bytes_ = 0;
        sink.junk(why_, bytes);
    }

private:
    std::size_t bytes_ = 0;
    Junk why_ = Junk::BadCheck;
};

class Framing {
public:
    virtual ~Framing() = default;
    virtual void feed(const uint8_t* bytes, std::size_t count, Clock::time_point now, FrameSink& sink) = 0;
    // When the framing wants tick(): the end of a silence it waits for.
    virtual std::optional<Clock::time_point> due() const { return std::nullopt; }
    virtual void tick(Clock::time_point, FrameSink&) {}
    // An answer as the wire carries it. `lengthError`: added to a Modbus/TCP length field.
    virtual Bytes encode(int unit, std::optional<uint16_t> tid, const Bytes& pdu, int lengthError) const = 0;
};

} // namespace vantrel::slave
