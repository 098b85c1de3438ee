/*
 * Decides what a frame received on a channel leads to: silence, an immediate answer, a delayed one
 * or one held back. request() decodes the frame, applies the reasons for silence, lets Answers do
 * the work, then logs, updates the diagnostics and encodes the reply with the channel's own
 * framing. What must last between requests lives in the Channel, so the channels do not disturb
 * each other. For every answer returned with a delay, sentLate() has to be called once it has
 * gone, or the count of late answers stays too high.
 */
#include "tools/slave/SlaveDevice.h"

#include <cstdio>
#include <cstring>

namespace vantrel::slave {

Device::Device(const Options& options, Answers& answers, Log& log)
    : options_(options)
    , answers_(answers)
    , log_(log)
{}

void Device::stick(Channel& channel, Clock::time_point now)
{
    channel.stuck = true;
    channel.stuckUntil = now + std::chrono::milliseconds(options_.faults.stuckMs);
}

std::optional<Outgoing> Device::request(Channel& channel, const Frame& frame, Clock::time_point now)
{
    const Faults& faults = options_.faults;
    const Request r = decodeRequest(frame.unit, frame.tid, frame.pdu);
    Diagnostics& diagnostics = *channel.diagnostics;
    // An earlier answer is still waiting, so the client has moved on without it; sentLate() uses
    // this.
    if (channel.lateOut > 0)
        channel.overtaken = true;
    // Updated before any early return, so even a request that gets no answer supplies the id
    // lagging-tid uses next.
    const std::optional<uint16_t> previousTid = channel.previousTid;
    channel.previousTid = frame.tid;
    diagnostics.busMessage();

    // On a serial wire unit 0 is every unit's, carried out and never answered.
    const bool toAll = channel.serialUnits && r.unit == 0;
    if (!faults.foreignUnit && !toAll && !options_.serves(r.unit, channel.serialUnits)) {
        log_.request(channel.origin, r, {Outcome::Kind::Silent, 0, "unit not served", 0}, "ignored (unit not served)");
        return std::nullopt;
    }
    // With foreign-unit, unit 0 is answered like any other unit, though the diagnostics still
    // count it as sent to all.
    const bool broadcast = toAll && !faults.foreignUnit;
    diagnostics.received(toAll);
    // Ends a request before Answers sees it, so nothing is carried out, but it is still counted
    // and logged.
    const auto silent = [&](const char* why) -> std::optional<Outgoing> {
        diagnostics.finished(r.function, 0, false, false);
        log_.request(channel.origin, r, {Outcome::Kind::Silent, 0, why, 0}, std::string("no answer (") + why + ")");
        return std::nullopt;
    };
    if (channel.ignored)
        return silent("extra client");
    // Only diagnostics sub-function 1 passes, as it is the request that can end this mode.
    if (diagnostics.listenOnly() && !(r.function == kDiagnostics && r.subFunction == 0x01))
        return silent("listen only mode");
    // A connection stays stuck whatever the time; without one, the channel recovers once
    // stuckUntil is reached.
    if (channel.stuck && (channel.connection || now < channel.stuckUntil))
        return silent("stuck after a truncated request");
    channel.stuck = false;
    if (r.truncated && faults.stuckAfterTruncated) {
        stick(channel, now);
        return silent("truncated");
    }

    // From here on the request has been carried out, even if its answer is then dropped or held.
    const Answer answer = answers_.answer(r, diagnostics);
    const Reply& reply = answer.reply;
    char text[160];
    Outcome outcome;
    if (reply.silent) {
        outcome = {Outcome::Kind::Silent, 0, reply.note, 0};
        if (answer.reserved)
            std::snprintf(text, sizeof text, "no answer (address 0x%04X)", *answer.reserved);
        else
            std::snprintf(text, sizeof text, "no answer (%s)", reply.note.c_str());
    } else if (reply.exception) {
        outcome = {Outcome::Kind::Exception, reply.exception, {}, answer.delayMs};
        // The length written tells where the address is to be appended.
        const int used = std::snprintf(text, sizeof text, "exception 0x%02X", reply.exception);
        if (answer.reserved)
            std::snprintf(text + used, sizeof text - used, " (address 0x%04X)", *answer.reserved);
    } else {
        outcome = {Outcome::Kind::Answered, 0, {}, answer.delayMs};
        if (answer.reserved)
            std::snprintf(text, sizeof text, "answer delayed by %d ms (address 0x%04X)", answer.delayMs,
                *answer.reserved);
        else if (answer.delayMs)
            std::snprintf(text, sizeof text, "ok, delayed by %d ms", answer.delayMs);
        else if (!reply.note.empty())
            std::snprintf(text, sizeof text, "ok (%s)", reply.note.c_str());
        else
            std::snprintf(text, sizeof text, "ok");
    }
    if (broadcast) {
        std::strncat(text, " (broadcast, no answer)", sizeof text - std::strlen(text) - 1);
        // The log gets silence as the outcome but keeps the exception code that would have been
        // sent.
        if (!reply.silent)
            outcome = {Outcome::Kind::Silent, reply.exception, "broadcast", 0};
    }
    const bool sent = !broadcast && !reply.silent;
    // A broadcast that worked is reported as successful but not sent, so the two flags are not
    // opposites.
    diagnostics.finished(r.function, reply.exception, sent, !reply.silent && !reply.exception);
    log_.request(channel.origin, r, outcome, text);

    std::optional<Bytes> bytes;
    if (sent) {
        // An exception reply is the function code with its top bit set, then the code: 0x03
        // refused with 02 gives 83 02.
        Bytes pdu = reply.exception ? Bytes{static_cast<uint8_t>(r.function | 0x80), static_cast<uint8_t>(reply.exception)}
                                    : reply.pdu;
        // The first request on a channel has no predecessor, so it gets its own id even with
        // lagging-tid.
        const std::optional<uint16_t> tid = faults.laggingTid && previousTid ? previousTid : frame.tid;
        bytes = channel.framing->encode(faults.unitZero ? 0 : r.unit, tid, pdu, faults.wrongMbapLength ? 1 : 0);
    }
    // late-breaks: each answer goes out when the next request comes, the held one in its place.
    if (channel.shifted) {
        // The first request after the shift sends nothing and leaves its answer A here; the next
        // sends A and holds B. A request without an answer empties the place. The delay is 0, so
        // these never count in lateOut.
        std::optional<Bytes> out = std::move(channel.held);
        channel.held = std::move(bytes);
        if (!out)
            return std::nullopt;
        return Outgoing{std::move(*out), 0};
    }
    if (!bytes)
        return std::nullopt;
    if (answer.delayMs > 0)
        ++channel.lateOut;
    return Outgoing{std::move(*bytes), answer.delayMs};
}

void Device::junk(Channel& channel, Junk why, std::size_t bytes, Clock::time_point now)
{
    channel.diagnostics->busError(why == Junk::Overrun);
    log_.junk(channel.origin, junkText(why, std::strcmp(channel.origin.wire, "ascii") == 0
        || std::strcmp(channel.origin.wire, "ascii-tcp") == 0), bytes);
    // Only a frame cut short makes the channel stuck; noise and overruns merely count as bus
    // errors.
    if (options_.faults.stuckAfterTruncated && why == Junk::CutShort)
        stick(channel, now);
}

void Device::sentLate(Channel& channel)
{
    if (channel.lateOut > 0)
        --channel.lateOut;
    // Late for the client only if it sent another request before the answer came.
    if (channel.lateOut == 0) {
        // Judged when the last late answer has gone: if a second request came while the first
        // answer waited and both are late, the count goes 2, 1, 0 and the shift starts at 0.
        if (options_.faults.lateBreaks && channel.overtaken)
            channel.shifted = true;
        channel.overtaken = false;
    }
}

} // namespace vantrel::slave
