#pragma once
// What the simulator tests share: a libmodbus client, and a fixture that starts a simulator
// (vantrel-slave or pymodbus_slave.py) through tests/support, over Modbus/TCP or UDP on a port
// of its choosing or over a fresh socat pty pair (RTU or ASCII), and connects a client to it: a
// libmodbus one over Modbus/TCP and RTU, a plain descriptor over UDP and ASCII, where the
// fixture frames requests itself; vantrel-cli's own requests (cli/protocole) can be sent through
// that client's link too.
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "tests/support/Esclaves.h"
#include "tests/support/PairePty.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test {

struct ModbusDeleter {
    void operator()(modbus_t* ctx) const
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Modbus = std::unique_ptr<modbus_t, ModbusDeleter>;

void setTimeout(modbus_t* ctx, std::chrono::milliseconds timeout);
// Unit 1, a 2 s response timeout; nothing when it cannot connect.
Modbus tcpClient(int port);
Modbus rtuClient(const std::string& device);

enum class Transport { Tcp, Rtu, Ascii, Udp };

void PrintTo(Transport transport, std::ostream* out);
std::string transportName(const testing::TestParamInfo<Transport>& info);

// The objects of a Read Device Identification answer: id and value.
using Objects = std::vector<std::pair<int, std::string>>;

// A Read Device Identification answer, from its PDU.
struct DeviceId {
    int readCode = 0;
    int conformity = 0;
    int moreFollows = 0;
    int nextObject = 0;
    Objects objects;
};

// Nothing when the PDU is not a whole 43/14 answer, or holds more than its objects.
std::optional<DeviceId> parseDeviceId(const std::vector<uint8_t>& pdu);

// vantrel-slave with these options ends at once, without getting ready, saying `message`.
void expectRefused(const std::vector<std::string>& args, const std::string& message);

inline constexpr int kLateMs = 700;

// The Modbus ASCII frame of an address and a PDU (LRC, CR LF), and the address and PDU of one,
// nothing when it is not a whole frame whose LRC holds.
std::vector<uint8_t> asciiFrame(int unit, const std::vector<uint8_t>& pdu);
std::optional<std::vector<uint8_t>> asciiBytes(const std::vector<uint8_t>& frame);
// An address and a PDU with their RTU CRC after them, low byte first.
std::vector<uint8_t> withCrc(std::vector<uint8_t> adu);

// vantrel-slave on a free TCP or UDP port or on a fresh pty pair (RTU or ASCII), and a client
// talking to it: libmodbus over Modbus/TCP and RTU. Stopped with SIGTERM at the end, which it
// must obey with status 0.
class VantrelSlave : public testing::TestWithParam<Transport> {
protected:
    void SetUp() override;
    void TearDown() override;

    // The simulator and its own options; a fixture for the other simulator overrides both.
    virtual std::unique_ptr<Esclave> start(const std::vector<std::string>& options) const;
    virtual std::vector<std::string> baseOptions() const;
    // What a fixture adds to them.
    virtual std::vector<std::string> extraOptions() const { return {}; }

    // A libmodbus client, over Modbus/TCP and RTU.
    Modbus connect() const;
    // The descriptor the client reads and writes.
    int link() const;
    bool serial() const { return GetParam() == Transport::Rtu || GetParam() == Transport::Ascii; }

    // What comes back on the client's link: on Modbus/TCP up to the end its MBAP length gives,
    // over UDP one datagram, on RTU until the line stays silent 100 ms, on ASCII up to its LF;
    // what has come when the time is up.
    std::vector<uint8_t> receive(std::chrono::milliseconds timeout);
    // Bytes written to the client's link as they are, and what comes back.
    std::vector<uint8_t> sendAndReceive(const std::vector<uint8_t>& adu, std::chrono::milliseconds timeout);

    // A PDU sent to `unit` as raw bytes over the client's link, framed here, and the PDU of the
    // answer; nothing when none comes in time. For what libmodbus cannot receive (43/14), and
    // on every link.
    std::optional<std::vector<uint8_t>> exchange(
        int unit, const std::vector<uint8_t>& pdu, std::chrono::milliseconds timeout = std::chrono::seconds(2));

    std::vector<uint16_t> readHolding(int address, int count);

    // A request of vantrel-cli's own (cli/protocole) sent to unit 01, and its answer decoded there.
    cli::ReponseEtendue ask(const cli::RequeteEtendue& requete);
    // The requests only vantrel-cli sends, built and decoded by cli/protocole, against the slave.
    void cliRequestsAreUnderstood(const std::string& productCode);

    // With --units 0x11,32-33: units 0x11, 0x20 and 0x21 answer a read; `others` get nothing
    // back within `timeout`, not even an exception.
    void onlyListedUnitsAnswer(const std::vector<int>& others, std::chrono::milliseconds timeout);

    std::unique_ptr<PairePtySocat> pty_;
    std::unique_ptr<Esclave> slave_;
    int port_ = 0;
    Modbus client_;
    // Over UDP and ASCII: the client's descriptor, a connected UDP socket or the pty's end.
    int raw_ = -1;
};

// pymodbus_slave.py, the peer independent of libmodbus, in the same fixture: the same tables.
class PymodbusSlave : public VantrelSlave {
protected:
    std::unique_ptr<Esclave> start(const std::vector<std::string>& options) const override;
    std::vector<std::string> baseOptions() const override { return {}; }
};

} // namespace vantrel::test
