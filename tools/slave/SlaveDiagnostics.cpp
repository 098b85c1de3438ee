/*
 * Keeps the counts, events and mode of one wire, and builds the replies that read or reset them. A
 * request goes through received(), then a reply builder when it asks for diagnostics, and last
 * finished(), which counts how it ended. A clear or restart is only noted in clear_ by
 * diagnostics() and carried out at the end of finished(), so that request is counted before the
 * counts go.
 */
#include "tools/slave/SlaveDiagnostics.h"

#include "tools/slave/SlaveServer.h"

namespace vantrel::slave {

namespace {

// The bytes of the communication event log.
constexpr uint8_t kReceiveEvent = 0x80;
constexpr uint8_t kCommunicationError = 0x02;
constexpr uint8_t kCharacterOverrun = 0x10;
constexpr uint8_t kInListenOnly = 0x20;
constexpr uint8_t kBroadcastReceived = 0x40;
constexpr uint8_t kSendEvent = 0x40;
constexpr uint8_t kEnteredListenOnly = 0x04;
constexpr uint8_t kRestart = 0x00;
constexpr std::size_t kLogSize = 64;

// The bit of a send event for an exception code.
uint8_t sendBits(int exception)
{
    if (exception >= 1 && exception <= 3)
        return 0x01;
    if (exception == 4)
        return 0x02;
    if (exception == 5 || exception == 6)
        return 0x04;
    if (exception == 7)
        return 0x08;
    return 0x00;
}

} // namespace

// Newest first: a 65th event pushes the oldest off the back, and eventLog() copies the queue in
// this order.
void Diagnostics::event(uint8_t e)
{
    log_.push_front(e);
    if (log_.size() > kLogSize)
        log_.pop_back();
}

void Diagnostics::busError(bool overrun)
{
    bump(BusErrors);
    if (overrun)
        bump(Overruns);
    // An overrun outside listen only mode logs 0x80 | 0x02 | 0x10 = 0x92.
    event(static_cast<uint8_t>(kReceiveEvent | kCommunicationError | (overrun ? kCharacterOverrun : 0)
        | (listenOnly_ ? kInListenOnly : 0)));
}

void Diagnostics::received(bool broadcast)
{
    bump(ServerMessages);
    event(static_cast<uint8_t>(
        kReceiveEvent | (broadcast ? kBroadcastReceived : 0) | (listenOnly_ ? kInListenOnly : 0)));
}

// Exception 6 counts under both Exceptions and Busy and, outside listen only mode, logs 0x40 |
// 0x04 = 0x44.
void Diagnostics::finished(int function, int exception, bool sent, bool completed)
{
    if (exception) {
        bump(Exceptions);
        if (exception == 7)
            bump(Naks);
        if (exception == 6)
            bump(Busy);
    }
    if (!sent)
        bump(NoResponses);
    // Exceptions and the reading of the counter itself are no event.
    if (completed && !exception && function != kCommEventCounter)
        ++events_;
    event(static_cast<uint8_t>(kSendEvent | sendBits(exception) | (listenOnly_ ? kInListenOnly : 0)));
    // Has to come last: run before the counting above, 08/0A would leave its own request in the
    // counters it clears.
    applyClear();
}

Reply Diagnostics::diagnostics(const Request& r)
{
    const unsigned sub = static_cast<unsigned>(r.subFunction);
    // 08/00 may come without data, so word() runs only when two bytes are there.
    const unsigned data = r.data.size() >= 2 ? word(r.data.data()) : 0;
    const auto echo = [&r] { return Reply::answer(r.pdu); };
    const auto value = [&](unsigned v) {
        Bytes pdu{static_cast<uint8_t>(kDiagnostics)};
        putWord(pdu, sub);
        putWord(pdu, v);
        return Reply::answer(std::move(pdu));
    };
    // Every sub-function but 00 and 01 takes 0000 as its data.
    if ((sub == 0x02 || sub == 0x04 || (sub >= 0x0A && sub <= 0x12) || sub == 0x14) && data != 0x0000)
        return Reply::refused(kIllegalValue);
    switch (sub) {
    case 0x00:
        return echo();
    case 0x01:
        if (data != 0x0000 && data != 0xFF00)
            return Reply::refused(kIllegalValue);
        clear_ = data == 0xFF00 ? Clear::RestartAndLog : Clear::Restart;
        // The only way out of listen only mode, and not answered there.
        if (listenOnly_)
            return Reply::none("listen only mode ended");
        return echo();
    case 0x02:
        return value(register_);
    case 0x04:
        listenOnly_ = true;
        event(kEnteredListenOnly);
        return Reply::none("listen only mode");
    case 0x0A:
        clear_ = Clear::Counters;
        return echo();
    case 0x14:
        counters_[Overruns] = 0;
        return echo();
    default:
        // The order of Counter is the order of the sub-functions: 0x0E - 0x0B = 3 reads
        // ServerMessages.
        if (sub >= 0x0B && sub <= 0x12)
            return value(counters_[sub - 0x0B]);
        return Reply::refused(kIllegalFunction);
    }
}

Reply Diagnostics::eventCounter() const
{
    Bytes pdu{static_cast<uint8_t>(kCommEventCounter)};
    putWord(pdu, status());
    putWord(pdu, events_);
    return Reply::answer(std::move(pdu));
}

Reply Diagnostics::eventLog() const
{
    // The byte count covers three words and the events, at most 6 + 64 = 70.
    Bytes pdu{static_cast<uint8_t>(kCommEventLog), static_cast<uint8_t>(6 + log_.size())};
    putWord(pdu, status());
    putWord(pdu, events_);
    putWord(pdu, counters_[BusMessages]);
    pdu.insert(pdu.end(), log_.begin(), log_.end());
    return Reply::answer(std::move(pdu));
}

unsigned Diagnostics::status() const
{
    return late_.due() ? 0xFFFF : 0x0000;
}

void Diagnostics::applyClear()
{
    // Taken and reset first, so that one request clears once. Counters keeps the log and the mode;
    // both restarts end listen only mode, and after RestartAndLog the log holds just the 00 of the
    // restart.
    const Clear clear = clear_;
    clear_ = Clear::None;
    if (clear == Clear::None)
        return;
    counters_.fill(0);
    events_ = 0;
    if (clear == Clear::Counters) {
        register_ = 0x0000;
        return;
    }
    register_ = 0x0001;
    listenOnly_ = false;
    if (clear == Clear::RestartAndLog)
        log_.clear();
    event(kRestart);
}

} // namespace vantrel::slave
