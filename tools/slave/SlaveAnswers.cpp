/*
 * Takes a decoded request through refusals in a fixed order, then has it carried out, and bends
 * the finished reply where a fault asks for it. answer() settles whether the function is served,
 * the values, the addresses and the misbehaving addresses; serve() runs only after all of these,
 * so the helpers below it rely on ranges already checked. Requests libmodbus can take go to the
 * tables as the original PDU; the others are built here item by item from the same tables, so both
 * ways see the same data.
 */
#include "tools/slave/SlaveAnswers.h"

#include "tools/SlaveAddresses.h"

#include <algorithm>

namespace vantrel::slave {

namespace {

constexpr unsigned kFifoMax = 31;
constexpr unsigned kFileReference = 6;

// The four plain reads, 01 to 04; function 0x17 also reads but is not among them, so
// partial-straddle never trims it.
bool isRead(int function)
{
    return function >= 0x01 && function <= 0x04;
}

// The lowest misbehaving address that the request's ranges cover, if any.
std::optional<unsigned> reservedAddress(const std::optional<Span>& read, const std::optional<Span>& write)
{
    std::optional<unsigned> found;
    const auto scan = [&found](const std::optional<Span>& span) {
        if (!span)
            return;
        // Starting at kSilentAddress skips the ordinary addresses, so a long span costs at most 17
        // steps. A span of 4 at 0xFEFE covers 0xFEFE to 0xFF01: the scan starts at 0xFF00 and
        // finds it at once.
        for (unsigned a = std::max(span->address, kSilentAddress); a < span->address + span->quantity && a <= kLateAddress;
             ++a) {
            // 0xFF0C to 0xFF0F lie between the two groups and behave normally: 4 items at 0xFF0C
            // find nothing, 5 items reach 0xFF10.
            if (a <= kLastExceptionAddress || a == kLateAddress) {
                // The second scan may replace what the first found, but only with a lower address,
                // so the order of the two scans does not matter.
                if (!found || a < *found)
                    found = a;
                return;
            }
        }
    };
    scan(read);
    scan(write);
    return found;
}

// Of 20 and 21: the type and length of every sub-request (else 03), then its file and records
// (else 02).
bool recordsWellFormed(const std::vector<FileRecord>& records)
{
    return std::all_of(records.begin(), records.end(),
        [](const FileRecord& f) { return f.referenceType == kFileReference && f.length != 0; });
}

// The last record must exist as well as the first: record + length may equal kRecords, which ends
// exactly on the last one.
bool recordsExist(const std::vector<FileRecord>& records)
{
    return std::all_of(records.begin(), records.end(), [](const FileRecord& f) {
        return Tables::fileExists(f.file) && f.record < Tables::kRecords && f.record + f.length <= Tables::kRecords;
    });
}

} // namespace

// Only references are kept, so the options, the tables and the identification must outlive this
// object.
Answers::Answers(const Options& options, Tables& tables, const Identification& identification)
    : options_(options)
    , tables_(tables)
    , identification_(identification)
{}

// The order of the checks decides which exception a request with several errors gets. Refusals
// made before serve() leave the tables untouched, and carry neither the late delay nor the slow-fc
// one.
Answer Answers::answer(const Request& r, Diagnostics& diagnostics)
{
    const Faults& faults = options_.faults;
    const Ranges& ranges = options_.ranges;
    Answer answer;
    // Returns the answer as filled so far, so a refusal caused by a misbehaving address still
    // carries `reserved` for the log.
    const auto refused = [&answer](int code) {
        answer.reply = Reply::refused(code);
        return answer;
    };
    if (!r.served)
        return refused(faults.wrongException ? kIllegalAddress : kIllegalFunction);
    // With no-quantity-check, a request wrong only in its quantity goes on with valueError still
    // set; serve() uses that to keep it away from libmodbus.
    if (r.valueError && !(faults.noQuantityCheck && r.quantityOnly))
        return refused(r.valueError);
    // Then the addresses, written and read: all of them must exist.
    if (r.write && !ranges.holds(r.write->table, r.write->address, r.write->quantity))
        return refused(kIllegalAddress);
    std::optional<Span> read = r.read;
    if (read) {
        const auto end = ranges.endOf(read->table, read->address);
        if (!end)
            return refused(kIllegalAddress);
        // With 100 as the end of the range, 5 items at 98 reach 103: refused normally, but under
        // partial-straddle a plain read is cut to 100 - 98 = 2 items.
        if (read->address + read->quantity > *end) {
            if (!faults.partialStraddle || !isRead(r.function))
                return refused(kIllegalAddress);
            read->quantity = *end - read->address;
        }
    }
    // Looks at the trimmed read, so an address that was cut off no longer triggers anything.
    answer.reserved = reservedAddress(read, r.write);
    if (answer.reserved && *answer.reserved == kSilentAddress) {
        answer.reply = Reply::none("address");
        return answer;
    }
    // The silent address has been dealt with above, so the low byte is 1 to 11: 0xFF02 gives
    // exception 02. Returning here also keeps wrong-exception from changing a code asked for by
    // address.
    if (answer.reserved && *answer.reserved <= kLastExceptionAddress)
        return refused(static_cast<int>(*answer.reserved & 0xFF));
    // Only kLateAddress can be left; the request is still carried out in full.
    if (answer.reserved)
        answer.delayMs = options_.lateMs;

    answer.reply = serve(r, read, diagnostics);
    Reply& reply = answer.reply;
    // Catches the illegal function codes that serve() itself produces; functions not served were
    // handled at the top.
    if (reply.exception == kIllegalFunction && faults.wrongException)
        reply.exception = kIllegalAddress;
    // Added to the late delay, not put in its place: a slow function at the late address waits for
    // both.
    if (const auto slow = faults.slowFunctions.find(r.function); slow != faults.slowFunctions.end())
        answer.delayMs += slow->second;
    // Byte 1 of these replies is the byte count. It is raised by one while the data stays the
    // same, and a count of 255 would wrap to 0.
    if (faults.badByteCount && !reply.exception && reply.pdu.size() >= 2 && (isRead(r.function) || r.function == 0x17))
        reply.pdu[1] = static_cast<uint8_t>(reply.pdu[1] + 1);
    return answer;
}

// `read` is the span after any trimming, while r.read and r.pdu keep what was asked. Both must be
// present for the functions that dereference them.
Reply Answers::serve(const Request& r, const std::optional<Span>& read, Diagnostics& diagnostics)
{
    // Works from the original PDU, so a trimmed read must not come this way. No answer from the
    // tables becomes exception 04.
    const auto libmodbus = [&]() {
        const auto pdu = tables_.libmodbusAnswer(r.pdu);
        return pdu ? Reply::answer(*pdu) : Reply::refused(0x04);
    };
    switch (r.function) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
        // What libmodbus would refuse, or answer whole, is answered here.
        if (r.valueError || read->quantity != r.read->quantity)
            return readItems(r.function, *read);
        return libmodbus();
    case 0x0F:
    case 0x10:
    case 0x17:
        if (r.valueError)
            return writeItems(r);
        return libmodbus();
    case 0x05:
    case 0x06:
    case kMaskWrite:
        return libmodbus();
    // Coils 0 to 7 packed into one byte, coil n at bit n: coils 0 and 3 alone set give 0x09.
    case kReadExceptionStatus: {
        unsigned status = 0;
        for (unsigned n = 0; n < 8; ++n)
            status |= tables_.get(Table::Coils, n) << n;
        return Reply::answer({static_cast<uint8_t>(kReadExceptionStatus), static_cast<uint8_t>(status)});
    }
    case kDiagnostics:
        return diagnostics.diagnostics(r);
    case kCommEventCounter:
        return diagnostics.eventCounter();
    case kCommEventLog:
        return diagnostics.eventLog();
    case kReportServerId:
        return identification_.reportServerId();
    case kReadFileRecord:
        return readFiles(r);
    case kWriteFileRecord:
        return writeFiles(r);
    case kReadFifo:
        return readFifo(*read);
    case kMei:
        return identification_.identify(r);
    // The function code, then countBack bytes counting up from 0: a countBack of 3 gives 00 01 02.
    case kUserFunction: {
        Bytes pdu{static_cast<uint8_t>(kUserFunction)};
        for (int n = 0; n < r.countBack; ++n)
            pdu.push_back(static_cast<uint8_t>(n));
        return Reply::answer(std::move(pdu));
    }
    default:
        return Reply::refused(kIllegalFunction);
    }
}

// As many items as asked, what libmodbus would refuse to read among them, as far as a byte count
// can say their bytes.
Reply Answers::readItems(int function, const Span& read) const
{
    const bool bits = function == 0x01 || function == 0x02;
    const unsigned bytes = bits ? (read.quantity + 7) / 8 : 2 * read.quantity;
    // The byte count is a single byte: 2040 bits make 255 bytes and pass, 2041 make 256 and are
    // refused; for registers 127 pass and 128 do not.
    if (bytes > 0xFF)
        return Reply::refused(kIllegalValue);
    Bytes pdu{static_cast<uint8_t>(function), static_cast<uint8_t>(bytes)};
    if (bits) {
        // The data bytes start at zero because the bits are ORed in, lowest first: item 9 lands in
        // bit 1 of pdu[3]. Unused bits of the last byte stay 0.
        pdu.resize(2 + bytes, 0);
        for (unsigned i = 0; i < read.quantity; ++i)
            pdu[2 + i / 8] |= static_cast<uint8_t>(tables_.get(read.table, read.address + i) << (i % 8));
    } else {
        for (unsigned i = 0; i < read.quantity; ++i)
            putWord(pdu, tables_.get(read.table, read.address + i));
    }
    return Reply::answer(std::move(pdu));
}

// 15, 16 and 23 with a quantity libmodbus would refuse (no-quantity-check): the byte count still
// has to agree with it.
Reply Answers::writeItems(const Request& r)
{
    // Stops at the shorter of the two, so a quantity larger than the values sent never reads past
    // them.
    for (std::size_t i = 0; i < r.values.size() && i < r.write->quantity; ++i)
        tables_.set(r.write->table, r.write->address + static_cast<unsigned>(i), r.values[i]);
    // The write comes first, so the registers read back already show it.
    if (r.function == 0x17) {
        const Reply read = readItems(0x03, *r.read);
        if (read.exception)
            return read;
        Bytes pdu = read.pdu;
        // The reply has the layout of function 03, so only the function code needs replacing.
        pdu[0] = 0x17;
        return Reply::answer(std::move(pdu));
    }
    Bytes pdu{static_cast<uint8_t>(r.function)};
    putWord(pdu, r.write->address);
    putWord(pdu, r.write->quantity);
    return Reply::answer(std::move(pdu));
}

// The queue at a pointer: its count in the register there, its values in the registers after it.
Reply Answers::readFifo(const Span& pointer) const
{
    const unsigned count = tables_.get(Table::Holding, pointer.address);
    if (count > kFifoMax)
        return Reply::refused(kIllegalValue);
    // answer() checked the pointer register only; the queue behind it is checked here, since its
    // length is known only now. An empty queue has nothing to check.
    if (count > 0 && !options_.ranges.holds(Table::Holding, pointer.address + 1, count))
        return Reply::refused(kIllegalAddress);
    Bytes pdu{static_cast<uint8_t>(kReadFifo)};
    // The byte count includes the two bytes of the queue count: 3 values give 2 + 6 = 8. Reading
    // leaves the queue as it was.
    putWord(pdu, 2 + 2 * count);
    putWord(pdu, count);
    for (unsigned i = 1; i <= count; ++i)
        putWord(pdu, tables_.get(Table::Holding, pointer.address + i));
    return Reply::answer(std::move(pdu));
}

Reply Answers::readFiles(const Request& r) const
{
    // Lengths and types first (03), then files and records (02), as quantities before addresses.
    if (!recordsWellFormed(r.records))
        return Reply::refused(kIllegalValue);
    // Function code and byte count, then for each sub-request a length, a type and its data.
    // Lengths 2 and 3 give 2 + 6 + 8 = 16 bytes.
    std::size_t size = 2;
    for (const FileRecord& f : r.records)
        size += 2 + 2 * f.length;
    // This limit also keeps the byte count below, size - 2, within one byte.
    if (size > kMaxPdu)
        return Reply::refused(kIllegalValue);
    if (!recordsExist(r.records))
        return Reply::refused(kIllegalAddress);
    Bytes pdu{static_cast<uint8_t>(kReadFileRecord), static_cast<uint8_t>(size - 2)};
    for (const FileRecord& f : r.records) {
        // Counts the type byte and the data, not itself: 2 records give 5.
        pdu.push_back(static_cast<uint8_t>(1 + 2 * f.length));
        pdu.push_back(static_cast<uint8_t>(kFileReference));
        for (unsigned n = 0; n < f.length; ++n)
            putWord(pdu, tables_.record(f.file, f.record + n));
    }
    return Reply::answer(std::move(pdu));
}

Reply Answers::writeFiles(const Request& r)
{
    if (!recordsWellFormed(r.records))
        return Reply::refused(kIllegalValue);
    if (!recordsExist(r.records))
        return Reply::refused(kIllegalAddress);
    // All checked before any is written.
    for (const FileRecord& f : r.records) {
        // Relies on the decoded request holding at least `length` values for each record.
        for (unsigned n = 0; n < f.length; ++n)
            tables_.setRecord(f.file, f.record + n, f.values[n]);
    }
    // A successful write is answered with an echo of the whole request.
    return Reply::answer(r.pdu);
}

} // namespace vantrel::slave
