/*
 * Turns a raw request PDU into a Request and renders that Request as a log line or as JSON
 * members. decodeRequest first rules out empty, unserved and too-short PDUs, then cuts off
 * trailing bytes, and only then lets decodeFields read at fixed offsets. A refused value does not
 * stop the decoding as a rule: refuse records the exception in valueError while the fields stay
 * filled in for the log. describe and jsonFields judge what was decoded by which optionals,
 * sentinels and vectors are set, so the defaults in Request must stay distinguishable from decoded
 * values.
 */
#include "tools/slave/SlaveRequest.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

namespace vantrel::slave {

namespace {

// The quantity limits Modbus sets.
constexpr unsigned kMaxReadBits = 2000;
constexpr unsigned kMaxReadRegisters = 125;
constexpr unsigned kMaxWriteBits = 1968;
// Both register write limits end at a PDU of 252 bytes: 6 + 2 * 123 here, and 10 + 2 * 121 for the
// write half of 0x17, whose data starts four bytes later.
constexpr unsigned kMaxWriteRegisters = 123;
constexpr unsigned kMaxReadWriteRead = 125;
constexpr unsigned kMaxReadWriteWrite = 121;

// Needs a PDU of at least one byte, which decodeRequest has checked. A lone 0x2B has no MEI type
// to look at, so it counts as not served rather than as truncated.
bool served(const Bytes& pdu)
{
    static constexpr uint8_t kServed[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, kReadExceptionStatus, kDiagnostics,
        kCommEventCounter, kCommEventLog, 0x0F, 0x10, kReportServerId, kReadFileRecord, kWriteFileRecord, kMaskWrite,
        0x17, kReadFifo, kUserFunction};
    // Of 43, Read Device Identification only (not 13, CANopen).
    if (pdu[0] == kMei)
        return pdu.size() >= 2 && pdu[1] == kMeiDeviceIdentification;
    return std::find(std::begin(kServed), std::end(kServed), pdu[0]) != std::end(kServed);
}

// Only the first error counts: a quantity before a byte count.
void refuse(Request& r, bool quantity)
{
    // Because a later call changes nothing, the order of the checks in decodeFields decides what
    // quantityOnly says.
    if (r.valueError)
        return;
    r.valueError = kIllegalValue;
    r.quantityOnly = quantity;
}

// Both ends are allowed, so 125 registers pass a limit of 125, while 0 and 126 are refused.
void quantityIn(Request& r, unsigned quantity, unsigned max)
{
    if (quantity < 1 || quantity > max)
        refuse(r, true);
}

// The caller vouches for 2 * count readable bytes at p; nothing is checked here.
std::vector<unsigned> registersAt(const uint8_t* p, unsigned count)
{
    std::vector<unsigned> values;
    for (unsigned i = 0; i < count; ++i)
        values.push_back(word(p + 2 * i));
    return values;
}

// Reads without bounds checks, so it may run only after decodeRequest has compared the PDU's size
// with its length. New cases need their minimum size covered there first.
void decodeFields(Request& r)
{
    const uint8_t* p = r.pdu.data();
    // An address and the quantity two bytes after it, the layout shared by the functions that name
    // a range.
    const auto span = [p](Table table, int at) { return Span{table, word(p + at), word(p + at + 2)}; };
    switch (r.function) {
    case 0x01:
    case 0x02:
        r.read = span(r.function == 0x01 ? Table::Coils : Table::Discrete, 1);
        quantityIn(r, r.read->quantity, kMaxReadBits);
        break;
    case 0x03:
    case 0x04:
        r.read = span(r.function == 0x03 ? Table::Holding : Table::Input, 1);
        quantityIn(r, r.read->quantity, kMaxReadRegisters);
        break;
    case 0x05: {
        const unsigned value = word(p + 3);
        r.write = Span{Table::Coils, word(p + 1), 1};
        // Stored before the check, so that a refused value still shows in the log.
        r.values = {value};
        if (value != 0xFF00 && value != 0x0000)
            refuse(r, false);
        break;
    }
    case 0x06:
        r.write = Span{Table::Holding, word(p + 1), 1};
        r.values = {word(p + 3)};
        break;
    case 0x0F: {
        r.write = span(Table::Coils, 1);
        quantityIn(r, r.write->quantity, kMaxWriteBits);
        // Rounds up to whole bytes: 10 coils need (10 + 7) / 8 = 2.
        if (p[5] != (r.write->quantity + 7) / 8)
            refuse(r, false);
        // Coils are packed lowest bit first: coil 9 of the request is bit 1 of the second data
        // byte. The byte count bounds the loop as well, since a mismatch has been noted but not
        // left the case, and the quantity may promise more bits than were sent.
        for (unsigned i = 0; i < r.write->quantity && i / 8 < p[5]; ++i)
            r.values.push_back((p[6 + i / 8] >> (i % 8)) & 1u);
        break;
    }
    case 0x10:
        r.write = span(Table::Holding, 1);
        quantityIn(r, r.write->quantity, kMaxWriteRegisters);
        if (p[5] != 2 * r.write->quantity)
            refuse(r, false);
        // Counted from the byte count, not the quantity, so after a mismatch values may hold more
        // or fewer entries than write->quantity. An odd count loses its last byte: 5 / 2 gives 2
        // registers.
        r.values = registersAt(p + 6, p[5] / 2);
        break;
    case 0x17:
        // The read range takes bytes 1 to 4, the write range 5 to 8, the byte count 9, and the
        // registers start at 10.
        r.read = span(Table::Holding, 1);
        r.write = span(Table::Holding, 5);
        quantityIn(r, r.read->quantity, kMaxReadWriteRead);
        quantityIn(r, r.write->quantity, kMaxReadWriteWrite);
        if (p[9] != 2 * r.write->quantity)
            refuse(r, false);
        r.values = registersAt(p + 10, p[9] / 2);
        break;
    case kMaskWrite:
        r.write = Span{Table::Holding, word(p + 1), 1};
        r.andMask = word(p + 3);
        r.orMask = word(p + 5);
        break;
    case kReadFifo:
        // The pointer; how many registers follow it is known only once it is read.
        r.read = Span{Table::Holding, word(p + 1), 1};
        break;
    case kDiagnostics:
        // A decoded sub-function is never negative, which keeps it apart from the default of -1
        // that the renderers test for.
        r.subFunction = static_cast<int>(word(p + 1));
        r.data.assign(r.pdu.begin() + 3, r.pdu.end());
        break;
    case kReadFileRecord: {
        const unsigned count = p[1];
        // A sub-request takes 7 bytes, so the count must be a multiple of 7; the upper bound 0xF5
        // is 245, or 35 of them. A refusal leaves records empty.
        if (count < 7 || count > 0xF5 || count % 7 != 0) {
            refuse(r, false);
            break;
        }
        // The count starts after byte 1, hence the end at 2 + count: for 14 the records start at 2
        // and 9, and the loop stops at 16.
        for (unsigned at = 2; at < 2 + count; at += 7)
            r.records.push_back({p[at], word(p + at + 1), word(p + at + 3), word(p + at + 5), {}});
        break;
    }
    case kWriteFileRecord: {
        const std::size_t end = 2u + p[1];
        // The least is one header of 7 bytes and a single register of 2.
        if (p[1] < 9 || p[1] > 0xFB) {
            refuse(r, false);
            break;
        }
        std::size_t at = 2;
        // Sub-requests vary in size, so each one's length tells where the next begins. With a
        // count of 20, a first record of one register covers bytes 2 to 10, and a second of two
        // registers covers 11 to 21, which reaches the end of 22 exactly.
        while (at < end) {
            // The header must be known to fit before its length field is read, and before 7 is
            // subtracted: the arithmetic is unsigned and would wrap to a huge number. Records
            // taken before a broken one stay in the list.
            if (end - at < 7 || end - at - 7 < 2u * word(p + at + 5)) {
                refuse(r, false);
                break;
            }
            FileRecord record{p[at], word(p + at + 1), word(p + at + 3), word(p + at + 5), {}};
            record.values = registersAt(p + at + 7, record.length);
            // Moves on by at least 7 even for a length of 0, so the loop ends.
            at += 7 + 2u * record.length;
            r.records.push_back(std::move(record));
        }
        break;
    }
    case kMei:
        r.meiType = p[1];
        r.readCode = p[2];
        r.objectId = p[3];
        if (r.readCode < 1 || r.readCode > 4)
            refuse(r, false);
        break;
    case kUserFunction:
        r.countBack = p[1];
        if (r.countBack > static_cast<int>(kMaxPdu) - 1)
            refuse(r, false);
        break;
    default:
        break;
    }
}

// Gives a JSON array such as "[1,2]", and "[]" for no values.
std::string list(const std::vector<unsigned>& values)
{
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? "," : "") + std::to_string(values[i]);
    return text + "]";
}

} // namespace

// The steps depend on their order: the function code is needed for served, and the length must
// hold before any field is read. The early returns leave the fields unset, and the PDU as it came.
Request decodeRequest(int unit, std::optional<uint16_t> tid, const Bytes& pdu)
{
    Request r;
    r.unit = unit;
    r.tid = tid;
    r.pdu = pdu;
    if (pdu.empty()) {
        r.served = false;
        return r;
    }
    r.function = pdu[0];
    r.served = served(pdu);
    if (!r.served)
        return r;
    // Above 0 it is the length the request must have, 0 means too few bytes to tell, and below 0
    // the function has no length of its own.
    const int length = requestPduLength(pdu.data(), pdu.size());
    // Functions without a length of their own need their first fields at the least.
    const std::size_t least = r.function == kUserFunction ? 2 : r.function == kDiagnostics ? 3 : 1;
    // The last test guards the functions with a negative length: decodeFields reads byte 1 of the
    // user function, and takes the data of diagnostics from byte 3 on.
    if (length == 0 || (length > 0 && pdu.size() < static_cast<std::size_t>(length)) || pdu.size() < least) {
        r.truncated = true;
        r.valueError = kIllegalValue;
        return r;
    }
    // Drops what follows the fields. Functions without a length of their own keep all their bytes,
    // which is how diagnostics gets its data.
    if (length > 0)
        r.pdu.resize(static_cast<std::size_t>(length));
    decodeFields(r);
    return r;
}

// Truncated requests are dealt with first, because their fields were never decoded and the cases
// below dereference read and write.
std::string describe(const Request& r)
{
    char text[200];
    if (r.truncated) {
        std::snprintf(text, sizeof text, "unit %d fc 0x%02X (%zu bytes, shorter than its fields)", r.unit, r.function,
            r.pdu.size());
        return text;
    }
    switch (r.function) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x0F:
    case 0x10: {
        const Span& s = r.read ? *r.read : *r.write;
        std::snprintf(text, sizeof text, "unit %d fc %02d addr 0x%04X qty %u", r.unit, r.function, s.address, s.quantity);
        break;
    }
    case 0x05:
    case 0x06:
        std::snprintf(text, sizeof text, "unit %d fc %02d addr 0x%04X value 0x%04X", r.unit, r.function,
            r.write->address, r.values.front());
        break;
    case 0x17:
        std::snprintf(text, sizeof text, "unit %d fc 23 read addr 0x%04X qty %u write addr 0x%04X qty %u", r.unit,
            r.read->address, r.read->quantity, r.write->address, r.write->quantity);
        break;
    case kMaskWrite:
        std::snprintf(text, sizeof text, "unit %d fc 22 addr 0x%04X and 0x%04X or 0x%04X", r.unit, r.write->address,
            r.andMask, r.orMask);
        break;
    case kReadFifo:
        std::snprintf(text, sizeof text, "unit %d fc 24 pointer 0x%04X", r.unit, r.read->address);
        break;
    case kDiagnostics:
        if (r.subFunction >= 0) {
            std::snprintf(text, sizeof text, "unit %d fc 08 sub 0x%04X (%zu data bytes)", r.unit,
                static_cast<unsigned>(r.subFunction), r.data.size());
            break;
        }
        [[fallthrough]];
    case kReadFileRecord:
    case kWriteFileRecord:
        // No records means the byte count or the first record was refused. The case then falls
        // through the next two, whose tests fail on the defaults readCode 0 and countBack -1, and
        // ends in the plain line of the default: "unit 1 fc 20".
        if (!r.records.empty()) {
            const FileRecord& f = r.records.front();
            std::snprintf(text, sizeof text, "unit %d fc %d file %u record %u len %u%s", r.unit, r.function, f.file,
                f.record, f.length, r.records.size() > 1 ? " (and more)" : "");
            break;
        }
        [[fallthrough]];
    case kMei:
        if (r.readCode) {
            std::snprintf(
                text, sizeof text, "unit %d fc 43/14 code %02d object 0x%02X", r.unit, r.readCode, r.objectId);
            break;
        }
        [[fallthrough]];
    case kUserFunction:
        if (r.countBack >= 0) {
            std::snprintf(text, sizeof text, "unit %d fc 0x41 bytes back %d", r.unit, r.countBack);
            break;
        }
        [[fallthrough]];
    default:
        // Served functions print in decimal as the cases above do; unserved ones, such as 43 with
        // another MEI type, print in hex.
        if (r.served && r.function != kMei && r.function != kUserFunction)
            std::snprintf(text, sizeof text, "unit %d fc %02d", r.unit, r.function);
        else
            std::snprintf(text, sizeof text, "unit %d fc 0x%02X", r.unit, r.function);
        break;
    }
    return text;
}

// Returns members without the enclosing braces. "fc" has to come first, as add puts a comma before
// whatever it appends; add also takes its value as finished JSON and quotes nothing.
std::string jsonFields(const Request& r)
{
    std::string text = "\"fc\":" + std::to_string(r.function);
    const auto add = [&text](const char* name, const std::string& value) {
        text += ",\"" + std::string(name) + "\":" + value;
    };
    if (r.truncated)
        add("truncated", "true");
    // The quantity of 1 stored for a FIFO read merely stands for its pointer, so it is left out.
    if (r.read && r.function != kReadFifo) {
        add("address", std::to_string(r.read->address));
        add("quantity", std::to_string(r.read->quantity));
    } else if (r.read) {
        add("address", std::to_string(r.read->address));
    }
    if (r.write) {
        // For 0x17 both ranges are present, and the write_ prefix keeps the names from appearing
        // twice.
        add(r.read ? "write_address" : "address", std::to_string(r.write->address));
        if (r.function != 0x05 && r.function != 0x06 && r.function != kMaskWrite)
            add(r.read ? "write_quantity" : "quantity", std::to_string(r.write->quantity));
    }
    // A coil value is shown as its state, 0xFF00 as [1]; a refused one is shown as sent, so 0x1234
    // gives [4660].
    if (r.function == 0x05 && !r.values.empty())
        add("values", r.values.front() == 0xFF00 ? "[1]" : r.values.front() == 0 ? "[0]" : list(r.values));
    else if (!r.values.empty() || (r.write && r.function != kMaskWrite))
        add("values", list(r.values));
    if (r.function == kMaskWrite) {
        add("and_mask", std::to_string(r.andMask));
        add("or_mask", std::to_string(r.orMask));
    }
    if (r.subFunction >= 0) {
        add("sub_function", std::to_string(r.subFunction));
        std::vector<unsigned> data(r.data.begin(), r.data.end());
        add("data", list(data));
    }
    if (r.readCode) {
        add("mei_type", std::to_string(r.meiType));
        add("read_code", std::to_string(r.readCode));
        add("object", std::to_string(r.objectId));
    }
    if (!r.records.empty()) {
        std::string records = "[";
        for (std::size_t i = 0; i < r.records.size(); ++i) {
            const FileRecord& f = r.records[i];
            records += (i ? ",{" : "{") + std::string("\"type\":") + std::to_string(f.referenceType)
                + ",\"file\":" + std::to_string(f.file) + ",\"record\":" + std::to_string(f.record)
                + ",\"length\":" + std::to_string(f.length);
            if (r.function == kWriteFileRecord)
                records += ",\"values\":" + list(f.values);
            records += "}";
        }
        add("records", records + "]");
    }
    if (r.countBack >= 0)
        add("bytes_back", std::to_string(r.countBack));
    return text;
}

} // namespace vantrel::slave
