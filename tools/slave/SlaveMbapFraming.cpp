/*
 * Cuts Modbus/TCP frames out of a byte stream or a single datagram, and builds the frames that go
 * back. Bytes given to feed gather in in_ until a whole frame stands there, which goes to the
 * sink; a bad header drops what is left of the buffer and sets discarding_. Both feed and tick
 * measure silence from last_, the time of the latest bytes, and due tells when tick next has work.
 */
#include "tools/slave/SlaveMbapFraming.h"

namespace vantrel::slave {

namespace {

// Why a header is none, if it is none: a PDU holds a function code at least, 253 bytes at most.
std::optional<Junk> badHeader(const uint8_t* header)
{
    if (word(header + 2) != 0)
        return Junk::NotModbus;
    // The length counts the unit byte and the PDU, hence 2 at least and kMaxPdu + 1 at most.
    const unsigned length = word(header + 4);
    if (length < 2 || length > kMaxPdu + 1)
        return Junk::BadLength;
    return std::nullopt;
}

Frame frameAt(const uint8_t* adu, std::size_t size)
{
    Frame frame;
    frame.tid = static_cast<uint16_t>(word(adu));
    frame.unit = adu[6];
    frame.pdu.assign(adu + kMbapHeader, adu + size);
    return frame;
}

} // namespace

void MbapFraming::feed(const uint8_t* bytes, std::size_t count, Clock::time_point now, FrameSink& sink)
{
    // Measured against the previous bytes, so it has to come before last_ moves to now.
    const bool quiet = now >= last_ + kQuiet;
    last_ = now;
    if (discarding_ && !quiet) {
        junk_.extend(count);
        return;
    }
    discarding_ = false;
    in_.insert(in_.end(), bytes, bytes + count);
    std::size_t at = 0;
    while (in_.size() - at >= kMbapHeader) {
        const uint8_t* start = in_.data() + at;
        if (const auto why = badHeader(start)) {
            junk_.add(*why, in_.size() - at);
            at = in_.size();
            discarding_ = true;
            break;
        }
        // The length counts from the unit byte, the last of the header: a length of 6 makes 6 + 6
        // = 12 bytes.
        const std::size_t size = kMbapHeader - 1 + word(start + 4);
        if (in_.size() - at < size)
            break;
        junk_.end(sink);
        const Frame frame = frameAt(start, size);
        at += size;
        sink.frame(frame);
    }
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at));
}

std::optional<Clock::time_point> MbapFraming::due() const
{
    if (discarding_)
        return last_ + kQuiet;
    if (in_.empty() && junk_.empty())
        return std::nullopt;
    return last_ + kIdle;
}

void MbapFraming::tick(Clock::time_point now, FrameSink& sink)
{
    if (discarding_ && now >= last_ + kQuiet) {
        discarding_ = false;
        junk_.end(sink);
        return;
    }
    if (now < last_ + kIdle)
        return;
    if (!in_.empty()) {
        junk_.add(Junk::CutShort, in_.size());
        in_.clear();
    }
    junk_.end(sink);
}

Bytes MbapFraming::encode(int unit, std::optional<uint16_t> tid, const Bytes& pdu, int lengthError) const
{
    Bytes adu;
    adu.reserve(kMbapHeader + pdu.size());
    putWord(adu, tid.value_or(0));
    putWord(adu, 0);
    // lengthError shifts only the announced length: a 5-byte PDU gives 6, and with -7 the sum of
    // -1 goes out as 0xFFFF.
    putWord(adu, static_cast<unsigned>(static_cast<int>(1 + pdu.size()) + lengthError) & 0xFFFF);
    adu.push_back(static_cast<uint8_t>(unit));
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    return adu;
}

std::optional<Frame> MbapFraming::datagram(const uint8_t* bytes, std::size_t count, Junk& why)
{
    if (count < kMbapHeader) {
        why = Junk::CutShort;
        return std::nullopt;
    }
    if (const auto bad = badHeader(bytes)) {
        why = *bad;
        return std::nullopt;
    }
    const std::size_t size = kMbapHeader - 1 + word(bytes + 4);
    // With a length of 6 the datagram must be 12 bytes: 11 are cut short, 13 are a bad length.
    if (size != count) {
        why = size > count ? Junk::CutShort : Junk::BadLength;
        return std::nullopt;
    }
    return frameAt(bytes, size);
}

} // namespace vantrel::slave
