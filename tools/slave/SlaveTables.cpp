/*
 * Holds the simulator's data, the four Modbus tables and the file records, and can have libmodbus
 * answer a request from the tables. start must succeed before anything else is used: it allocates
 * the mapping, fills it with predictable patterns and ties a libmodbus context to one end of a
 * socket pair. libmodbusAnswer then lets modbus_reply write into that end and reads the answer
 * from the other.
 */
#include "tools/slave/SlaveTables.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::slave {

namespace {

// Covers 0 to 0xFFFF, so a 16-bit address is always a valid index.
constexpr unsigned kAddresses = 0x10000;

// Coil n is on when n is a multiple of 3, discrete input n when n is odd.
bool coilPattern(unsigned n)
{
    return n % 3 == 0;
}

bool discretePattern(unsigned n)
{
    return n % 2 == 1;
}

} // namespace

Tables::~Tables()
{
    // modbus_free does not close the socket, so both ends of the pair are closed here.
    if (ctx_)
        modbus_free(ctx_);
    for (const int fd : pair_) {
        if (fd >= 0)
            close(fd);
    }
    if (map_)
        modbus_mapping_free(map_);
}

bool Tables::start(std::string& error)
{
    map_ = modbus_mapping_new_start_address(0, kAddresses, 0, kAddresses, 0, kAddresses, 0, kAddresses);
    if (!map_) {
        error = std::string("cannot allocate registers: ") + modbus_strerror(errno);
        return false;
    }
    for (unsigned n = 0; n < kAddresses; ++n) {
        map_->tab_bits[n] = coilPattern(n) ? 1 : 0;
        map_->tab_input_bits[n] = discretePattern(n) ? 1 : 0;
        map_->tab_registers[n] = static_cast<uint16_t>(n);
        // Wraps at 16 bits: input register 0xF000 holds 0.
        map_->tab_input_registers[n] = static_cast<uint16_t>(0x1000 + n);
    }
    files_.resize(kFiles * kRecords);
    for (unsigned f = 1; f <= kFiles; ++f) {
        // Files count from 1 and records from 0: record 3 of file 2 is at kRecords + 3 and holds
        // 0x0203.
        for (unsigned n = 0; n < kRecords; ++n)
            files_[(f - 1) * kRecords + n] = static_cast<uint16_t>(f * 0x100 + n);
    }
    // Never connected: its socket is set below.
    ctx_ = modbus_new_tcp("127.0.0.1", 502);
    if (!ctx_ || socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair_) != 0) {
        error = std::string("cannot set up libmodbus: ") + std::strerror(errno);
        return false;
    }
    modbus_set_socket(ctx_, pair_[0]);
    return true;
}

unsigned Tables::get(Table table, unsigned address) const
{
    switch (table) {
    case Table::Coils:
        return map_->tab_bits[address];
    case Table::Discrete:
        return map_->tab_input_bits[address];
    case Table::Holding:
        return map_->tab_registers[address];
    case Table::Input:
        return map_->tab_input_registers[address];
    }
    return 0;
}

// Any nonzero value turns a coil on, and registers keep the low 16 bits. The two read-only tables
// are left as they are.
void Tables::set(Table table, unsigned address, unsigned value)
{
    if (table == Table::Coils)
        map_->tab_bits[address] = value ? 1 : 0;
    else if (table == Table::Holding)
        map_->tab_registers[address] = static_cast<uint16_t>(value);
}

// No bounds are checked, and a file number of 0 would wrap; callers check the range first.
unsigned Tables::record(unsigned file, unsigned n) const
{
    return files_[(file - 1) * kRecords + n];
}

void Tables::setRecord(unsigned file, unsigned n, unsigned value)
{
    files_[(file - 1) * kRecords + n] = static_cast<uint16_t>(value);
}

std::optional<Bytes> Tables::libmodbusAnswer(const Bytes& pdu)
{
    Bytes adu;
    // The TCP header libmodbus expects: transaction 0, protocol 0, the length counting the unit
    // and the PDU, then the unit. A PDU of 5 gives length 6 and 12 bytes in all.
    putWord(adu, 0);
    putWord(adu, 0);
    putWord(adu, static_cast<unsigned>(1 + pdu.size()));
    adu.push_back(0xFF);
    adu.insert(adu.end(), pdu.begin(), pdu.end());
    // Works on map_ directly, so a write request changes the tables as well.
    if (modbus_reply(ctx_, adu.data(), static_cast<int>(adu.size()), map_) < 0)
        return std::nullopt;
    uint8_t answer[MODBUS_TCP_MAX_ADU_LENGTH + 16];
    // The answer is already in the socket when modbus_reply returns; not waiting avoids a hang if
    // none was sent.
    const ssize_t n = recv(pair_[1], answer, sizeof answer, MSG_DONTWAIT);
    // Covers a failed read and an answer with nothing after its 7-byte header.
    if (n <= 7)
        return std::nullopt;
    return Bytes(answer + 7, answer + n);
}

} // namespace vantrel::slave
