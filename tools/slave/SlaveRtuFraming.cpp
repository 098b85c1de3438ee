/*
 * Cuts a serial byte stream into RTU frames and wraps answers in a unit number and a CRC. feed
 * appends bytes and cuts what is complete; tick cuts again once the line has been silent for the
 * gap, when waiting for more is pointless. Both go through cut, which walks at_ over in_, passes
 * frames to the sink and gathers the rest as runs of junk.
 */
#include "tools/slave/SlaveRtuFraming.h"

namespace vantrel::slave {

namespace {

bool crcHolds(const uint8_t* frame, std::size_t size)
{
    // The smallest frame is unit, function and CRC; the size test also keeps size - 2 from
    // wrapping. The CRC travels low byte first.
    return size >= 4 && crc16(frame, size - 2) == (frame[size - 2] | frame[size - 1] << 8);
}

} // namespace

void RtuFraming::feed(const uint8_t* bytes, std::size_t count, Clock::time_point now, FrameSink& sink)
{
    last_ = now;
    in_.insert(in_.end(), bytes, bytes + count);
    cut(false, sink);
}

std::optional<Clock::time_point> RtuFraming::due() const
{
    // Pending junk needs a deadline too, since the silence is what closes its run.
    if (in_.empty() && junk_.empty())
        return std::nullopt;
    return last_ + gap_;
}

void RtuFraming::tick(Clock::time_point now, FrameSink& sink)
{
    if (now >= last_ + gap_)
        cut(true, sink);
}

Bytes RtuFraming::encode(int unit, std::optional<uint16_t>, const Bytes& pdu, int) const
{
    Bytes adu;
    adu.reserve(pdu.size() + 3);
    adu.push_back(static_cast<uint8_t>(unit));
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    // Taken over unit and PDU, before the CRC's own bytes are appended.
    const uint16_t crc = crc16(adu.data(), adu.size());
    adu.push_back(static_cast<uint8_t>(crc & 0xFF));
    adu.push_back(static_cast<uint8_t>(crc >> 8));
    return adu;
}

void RtuFraming::skip(Junk why)
{
    junk_.add(why, 1);
    ++at_;
}

void RtuFraming::cut(bool silent, FrameSink& sink)
{
    at_ = 0;
    while (at_ < in_.size()) {
        const uint8_t* start = in_.data() + at_;
        const std::size_t size = in_.size() - at_;
        // The function code follows the unit, so below two bytes nothing can be told.
        const int pdu = size >= 2 ? requestPduLength(start + 1, size - 1) : 0;
        // Unit and CRC add three bytes: a register read with a PDU of 5 is a frame of 8.
        const std::size_t length = pdu > 0 ? static_cast<std::size_t>(pdu) + 3 : 0;
        std::size_t whole = 0;
        // Waiting for a frame that exceeds the maximum would hold up the stream, so its first byte
        // is dropped at once.
        if (pdu > 0 && length > kMaxAdu) {
            skip(Junk::BadCheck);
            continue;
        }
        if (pdu > 0 && size >= length) {
            if (!crcHolds(start, length)) {
                skip(Junk::BadCheck);
                continue;
            }
            whole = length;
        } else if (pdu >= 0) {
            // Too few bytes for the function, or to tell it: more may come, unless the line has
            // fallen silent, and then the frame was cut short.
            if (!silent)
                break;
            skip(Junk::CutShort);
            continue;
        } else if (silent) {
            // No length of its own: the frame is what came before the silence.
            if (!crcHolds(start, size)) {
                skip(Junk::BadCheck);
                continue;
            }
            whole = size;
        } else {
            if (size < kMaxAdu)
                break;
            skip(Junk::Overrun);
            continue;
        }
        // Closes the noise before the frame is handed on, so the sink hears of them in the order
        // they arrived.
        junk_.end(sink);
        Frame frame;
        frame.unit = start[0];
        frame.pdu.assign(start + 1, start + whole - 2);
        at_ += whole;
        sink.frame(frame);
    }
    // Erased once per call instead of per skipped byte. After a silent cut nothing is left, as
    // those branches either skip or take a frame.
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(at_));
    at_ = 0;
    if (silent)
        junk_.end(sink);
}

} // namespace vantrel::slave
