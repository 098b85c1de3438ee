/*
 * Turns a stream of Modbus ASCII characters into request frames, and replies back into characters.
 * feed() gathers the text after a ':' until LF, and endFrame() then checks it and hands the sink
 * either a frame or the reason it is junk. State is kept between calls, so a frame may arrive in
 * several pieces; due() tells when tick() has to be called to give up on an unfinished one.
 */
#include "tools/slave/SlaveAsciiFraming.h"

#include <cctype>
#include <string_view>

namespace vantrel::slave {

namespace {

// Upper case as the protocol writes them, lower case taken too.
int hexDigit(char c)
{
    const std::size_t at = std::string_view("0123456789ABCDEF").find(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

} // namespace

void AsciiFraming::feed(const uint8_t* bytes, std::size_t count, Clock::time_point now, FrameSink& sink)
{
    // The silence is measured from the latest feed(), whether it brought frame text or noise.
    last_ = now;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = static_cast<char>(bytes[i]);
        if (c == ':') {
            // The abandoned frame's length includes its own ':', which is not stored in text_.
            if (inFrame_)
                sink.junk(Junk::CutShort, 1 + text_.size());
            noise_.end(sink);
            inFrame_ = true;
            text_.clear();
        } else if (!inFrame_) {
            noise_.add(Junk::BadCheck, 1);
        } else if (c == '\n') {
            // Tested before the length limit, so a text of exactly kMaxText characters can still
            // be ended by its LF.
            endFrame(sink);
        } else if (text_.size() >= kMaxText) {
            // Counts the ':', the stored text and the character that did not fit: 1 + 511 + 1 =
            // 513. What follows is noise until the next ':'.
            sink.junk(Junk::Overrun, 1 + text_.size() + 1);
            inFrame_ = false;
            text_.clear();
        } else {
            text_.push_back(c);
        }
    }
}

// No deadline while nothing is pending, so an idle line needs no timer.
std::optional<Clock::time_point> AsciiFraming::due() const
{
    if (!inFrame_ && noise_.empty())
        return std::nullopt;
    return last_ + kCharacterTimeout;
}

void AsciiFraming::tick(Clock::time_point now, FrameSink& sink)
{
    // A call that comes early, or after newer bytes moved the deadline, changes nothing.
    if (now < last_ + kCharacterTimeout)
        return;
    if (inFrame_)
        sink.junk(Junk::CutShort, 1 + text_.size());
    inFrame_ = false;
    text_.clear();
    noise_.end(sink);
}

void AsciiFraming::endFrame(FrameSink& sink)
{
    inFrame_ = false;
    std::string text;
    // Empties text_ before the checks, so every return below leaves the framing ready for the next
    // frame.
    text.swap(text_);
    // The ':', the text with its CR, and the LF.
    const std::size_t total = 1 + text.size() + 1;
    // The frame ends with CR LF; the digits come in pairs.
    if (text.empty() || text.back() != '\r' || (text.size() - 1) % 2 != 0) {
        sink.junk(Junk::BadCheck, total);
        return;
    }
    Bytes bytes;
    // The bound leaves out the final CR: for "0103" and CR, size 5, i takes 0 and 2 only.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            sink.junk(Junk::BadCheck, total);
            return;
        }
        bytes.push_back(static_cast<uint8_t>(high << 4 | low));
    }
    // Address, function code, LRC at the least.
    if (bytes.size() < 3 || lrc(bytes.data(), bytes.size() - 1) != bytes.back()) {
        sink.junk(bytes.size() < 3 ? Junk::CutShort : Junk::BadCheck, total);
        return;
    }
    const std::size_t pduSize = bytes.size() - 2;
    // A read request of 7 bytes, with its address and LRC, has a PDU of 5. An expected length of 0
    // is taken as cut short; a negative one skips both length checks and lets the frame through.
    const int expected = requestPduLength(bytes.data() + 1, pduSize);
    if (expected == 0 || (expected > 0 && pduSize < static_cast<std::size_t>(expected))) {
        sink.junk(Junk::CutShort, total);
        return;
    }
    // Bytes past the function's fields make no request either.
    if (expected > 0 && pduSize > static_cast<std::size_t>(expected)) {
        sink.junk(Junk::BadCheck, total);
        return;
    }
    Frame frame;
    frame.unit = bytes[0];
    frame.pdu.assign(bytes.begin() + 1, bytes.end() - 1);
    sink.frame(frame);
}

// The transaction id and the length error have no place in this framing and are ignored.
Bytes AsciiFraming::encode(int unit, std::optional<uint16_t>, const Bytes& pdu, int) const
{
    static const char digits[] = "0123456789ABCDEF";
    Bytes bytes;
    bytes.push_back(static_cast<uint8_t>(unit));
    bytes.insert(bytes.end(), pdu.begin(), pdu.end());
    // The LRC is taken over the raw unit and PDU bytes, before they become hex digits.
    bytes.push_back(lrc(bytes.data(), bytes.size()));
    Bytes text;
    // Two digits per byte plus ':', CR and LF: 7 bytes make 17 characters.
    text.reserve(2 * bytes.size() + 3);
    text.push_back(':');
    for (const uint8_t b : bytes) {
        text.push_back(static_cast<uint8_t>(digits[b >> 4]));
        text.push_back(static_cast<uint8_t>(digits[b & 0xF]));
    }
    text.push_back('\r');
    text.push_back('\n');
    return text;
}

} // namespace vantrel::slave
