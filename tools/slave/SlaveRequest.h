#pragma once
// A request decoded far enough to check it, to answer it, to apply the misbehaving addresses and
// the ranges to it, and to log it.
#include "tools/slave/SlaveFraming.h"
#include "tools/slave/SlaveRanges.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::slave {

// The exception codes used here.
inline constexpr int kIllegalFunction = 0x01;
inline constexpr int kIllegalAddress = 0x02;
inline constexpr int kIllegalValue = 0x03;

// Function codes that have no name in libmodbus.
inline constexpr int kReadExceptionStatus = 0x07;
inline constexpr int kDiagnostics = 0x08;
inline constexpr int kCommEventCounter = 0x0B;
inline constexpr int kCommEventLog = 0x0C;
inline constexpr int kReportServerId = 0x11;
inline constexpr int kReadFileRecord = 0x14;
inline constexpr int kWriteFileRecord = 0x15;
inline constexpr int kMaskWrite = 0x16;
inline constexpr int kReadFifo = 0x18;
inline constexpr int kMei = 0x2B;
inline constexpr int kMeiDeviceIdentification = 0x0E;
// A user-defined function code, whose answer's length its request does not tell.
inline constexpr int kUserFunction = 0x41;

// Addresses of one table that a request reads or writes.
struct Span {
    Table table = Table::Holding;
    unsigned address = 0;
    unsigned quantity = 0;
};

// One sub-request of 20 or 21.
struct FileRecord {
    unsigned referenceType = 0;
    unsigned file = 0;
    unsigned record = 0;
    unsigned length = 0;
    // 21: what is written.
    std::vector<unsigned> values;
};

struct Request {
    int unit = 0;
    int function = 0;
    std::optional<uint16_t> tid;
    // Exactly the bytes of its fields (what follows them is left out).
    Bytes pdu;
    // The function is one this simulator serves.
    bool served = true;
    // The PDU is shorter than its fields.
    bool truncated = false;
    // The standard exception 03 the request earns (quantity, byte count, value, length); 0 if none.
    int valueError = 0;
    // That 03 comes from a quantity limit alone, which no-quantity-check lets through.
    bool quantityOnly = false;

    std::optional<Span> read;
    std::optional<Span> write;
    // Written: 0 or 1 per coil, one per register.
    std::vector<unsigned> values;
    unsigned andMask = 0;
    unsigned orMask = 0;
    // 08: the sub-function and its data.
    int subFunction = -1;
    Bytes data;
    // 43: MEI type; for 14, read code and object.
    int meiType = -1;
    int readCode = 0;
    int objectId = 0;
    std::vector<FileRecord> records;
    // 0x41: the bytes asked back.
    int countBack = -1;
};

// What a function gives back: the PDU of its answer, an exception code, or no answer at all;
// `note` is for the log line ("3 objects").
struct Reply {
    int exception = 0;
    bool silent = false;
    Bytes pdu;
    std::string note;

    static Reply answer(Bytes pdu, std::string note = {}) { return {0, false, std::move(pdu), std::move(note)}; }
    static Reply refused(int code) { return {code, false, {}, {}}; }
    static Reply none(std::string why) { return {0, true, {}, std::move(why)}; }
};

Request decodeRequest(int unit, std::optional<uint16_t> tid, const Bytes& pdu);

// As the log line says it: "unit 1 fc 03 addr 0x0000 qty 10".
std::string describe(const Request& r);
// Its fields as members of a JSON object: "\"fc\":3,\"address\":0,...".
std::string jsonFields(const Request& r);

} // namespace vantrel::slave
