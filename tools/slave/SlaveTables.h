#pragma once
// The data vantrel-slave serves: the four tables (a libmodbus mapping, filled with their
// patterns), the file records of 20 and 21, and libmodbus's own answers over the tables.
#include "tools/slave/SlaveFraming.h"
#include "tools/slave/SlaveRanges.h"

#include <modbus.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::slave {

class Tables {
public:
    Tables() = default;
    ~Tables();
    Tables(const Tables&) = delete;
    Tables& operator=(const Tables&) = delete;

    // False, and why in `error`, when it cannot be set up.
    bool start(std::string& error);

    // Bits as 0 or 1, registers as they are.
    unsigned get(Table table, unsigned address) const;
    void set(Table table, unsigned address, unsigned value);

    static constexpr unsigned kFiles = 4;
    static constexpr unsigned kRecords = 10000;
    // Files 1 to kFiles.
    static bool fileExists(unsigned file) { return file >= 1 && file <= kFiles; }
    unsigned record(unsigned file, unsigned n) const;
    void setRecord(unsigned file, unsigned n, unsigned value);

    // libmodbus's answer to a request it serves (01 to 06, 15, 16, 22, 23), whose checks the
    // simulator has made already: the answer's PDU, or nothing when libmodbus gave none.
    std::optional<Bytes> libmodbusAnswer(const Bytes& pdu);

private:
    modbus_mapping_t* map_ = nullptr;
    // libmodbus answers on a socket only: a Modbus/TCP context on one end of a socket pair,
    // the answer read back from the other end, so that every wire frames it its own way.
    modbus_t* ctx_ = nullptr;
    int pair_[2] = {-1, -1};
    std::vector<uint16_t> files_;
};

} // namespace vantrel::slave
