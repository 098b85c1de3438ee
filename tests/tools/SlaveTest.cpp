// Smoke tests of the slave simulators: vantrel-slave over Modbus/TCP and over a socat pty pair,
// and pymodbus_slave.py, each driven by a libmodbus client.

#include "tests/support/Esclaves.h"
#include "tests/support/PairePty.h"
#include "tools/SlaveAddresses.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vantrel::slave;
using namespace vantrel::test;

struct ModbusDeleter {
    void operator()(modbus_t* ctx) const
    {
        modbus_close(ctx);
        modbus_free(ctx);
    }
};
using Modbus = std::unique_ptr<modbus_t, ModbusDeleter>;

void setTimeout(modbus_t* ctx, std::chrono::milliseconds timeout)
{
    modbus_set_response_timeout(
        ctx, static_cast<uint32_t>(timeout.count() / 1000), static_cast<uint32_t>(timeout.count() % 1000 * 1000));
}

Modbus tcpClient(int port)
{
    Modbus ctx(modbus_new_tcp("127.0.0.1", port));
    if (!ctx || modbus_connect(ctx.get()) != 0)
        return nullptr;
    modbus_set_slave(ctx.get(), 1);
    setTimeout(ctx.get(), 2000ms);
    return ctx;
}

Modbus rtuClient(const std::string& device)
{
    Modbus ctx(modbus_new_rtu(device.c_str(), 9600, 'N', 8, 1));
    if (!ctx)
        return nullptr;
    modbus_set_slave(ctx.get(), 1);
    if (modbus_connect(ctx.get()) != 0)
        return nullptr;
    setTimeout(ctx.get(), 2000ms);
    return ctx;
}

enum class Transport { Tcp, Rtu };

void PrintTo(Transport transport, std::ostream* out)
{
    *out << (transport == Transport::Tcp ? "Modbus/TCP" : "RTU over a pty pair");
}

std::string transportName(const testing::TestParamInfo<Transport>& info)
{
    return info.param == Transport::Tcp ? "Tcp" : "Rtu";
}

constexpr int kLateMs = 700;

// vantrel-slave on a free TCP port or on a fresh pty pair, and a libmodbus client talking to it.
class VantrelSlave : public testing::TestWithParam<Transport> {
protected:
    void SetUp() override
    {
        std::vector<std::string> options{"--late-ms", std::to_string(kLateMs), "--quiet"};
        if (GetParam() == Transport::Tcp) {
            options.insert(options.end(), {"--tcp", "0"});
        } else {
            pty_ = std::make_unique<PairePtySocat>();
            ASSERT_TRUE(pty_->prete()) << "socat did not create the pty links\n" << pty_->journal();
            options.insert(options.end(), {"--rtu", pty_->esclave()});
        }
        slave_ = Esclave::vantrel(options);
        ASSERT_TRUE(slave_->pret()) << "vantrel-slave did not get ready\n" << slave_->rapport();
        if (GetParam() == Transport::Tcp) {
            port_ = slave_->portTCP();
            ASSERT_GT(port_, 0);
        }
        client_ = connect();
        ASSERT_TRUE(client_) << modbus_strerror(errno);
    }

    void TearDown() override
    {
        client_.reset();
        // A clean stop on SIGTERM is part of the contract.
        if (slave_) {
            EXPECT_EQ(slave_->arreter(), std::optional<int>(0));
        }
    }

    Modbus connect() const { return GetParam() == Transport::Tcp ? tcpClient(port_) : rtuClient(pty_->maitre()); }

    std::vector<uint16_t> readHolding(int address, int count)
    {
        std::vector<uint16_t> values(static_cast<std::size_t>(count));
        if (modbus_read_registers(client_.get(), address, count, values.data()) != count)
            ADD_FAILURE() << "read 03 at " << address << ": " << modbus_strerror(errno);
        return values;
    }

    std::unique_ptr<PairePtySocat> pty_;
    std::unique_ptr<Esclave> slave_;
    int port_ = 0;
    Modbus client_;
};

TEST_P(VantrelSlave, RegistersHoldTheirPattern)
{
    struct Case {
        int function;
        int address;
        int count;
        std::vector<uint16_t> expected;
    };
    const Case cases[] = {
        {3, 0x0000, 4, {0x0000, 0x0001, 0x0002, 0x0003}},
        {3, 0x0FFE, 2, {0x0FFE, 0x0FFF}},
        {3, 0xFFFE, 2, {0xFFFE, 0xFFFF}},
        // Around the reserved addresses.
        {3, kLastExceptionAddress + 1, 4, {0xFF0C, 0xFF0D, 0xFF0E, 0xFF0F}},
        {3, kLateAddress + 1, 1, {0xFF11}},
        {4, 0x0000, 3, {0x1000, 0x1001, 0x1002}},
        {4, 0x0FFF, 1, {0x1FFF}},
        {4, 0xEFFF, 2, {0xFFFF, 0x0000}},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> values(c.expected.size());
        const int rc = c.function == 3 ? modbus_read_registers(client_.get(), c.address, c.count, values.data())
                                       : modbus_read_input_registers(client_.get(), c.address, c.count, values.data());
        EXPECT_EQ(rc, c.count) << "fc " << c.function << " at " << c.address << ": " << modbus_strerror(errno);
        EXPECT_EQ(values, c.expected) << "fc " << c.function << " at " << c.address;
    }
    std::vector<uint16_t> many(125);
    ASSERT_EQ(modbus_read_registers(client_.get(), 0x0100, 125, many.data()), 125);
    EXPECT_EQ(many.front(), 0x0100);
    EXPECT_EQ(many.back(), 0x0100 + 124);
}

TEST_P(VantrelSlave, WritesAreKeptAndReadBack)
{
    ASSERT_EQ(modbus_write_register(client_.get(), 0x0010, 0xBEEF), 1) << modbus_strerror(errno);
    const uint16_t block[] = {0x1111, 0x2222, 0x3333};
    ASSERT_EQ(modbus_write_registers(client_.get(), 0x0100, 3, block), 3) << modbus_strerror(errno);

    // 23 writes first, then reads, in the same request.
    const uint16_t written[] = {0xAAAA, 0xBBBB};
    uint16_t readBack[4] = {};
    ASSERT_EQ(modbus_write_and_read_registers(client_.get(), 0x0200, 2, written, 0x01FF, 4, readBack), 4)
        << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint16_t>(readBack, readBack + 4), (std::vector<uint16_t>{0x01FF, 0xAAAA, 0xBBBB, 0x0202}));

    EXPECT_EQ(readHolding(0x000F, 3), (std::vector<uint16_t>{0x000F, 0xBEEF, 0x0011}));
    EXPECT_EQ(readHolding(0x0100, 4), (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x0103}));

    // Input registers are a separate table.
    uint16_t input = 0;
    ASSERT_EQ(modbus_read_input_registers(client_.get(), 0x0010, 1, &input), 1);
    EXPECT_EQ(input, 0x1010);
}

TEST_P(VantrelSlave, ReservedAddressesAnswerTheirException)
{
    struct Case {
        const char* what;
        int expectedCode;
        std::function<int(modbus_t*)> request;
    };
    uint16_t values[8] = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD};
    const Case cases[] = {
        {"03 at 0xFF02", 0x02,
            [&](modbus_t* m) { return modbus_read_registers(m, exceptionAddress(0x02), 1, values); }},
        {"04 at 0xFF04", 0x04,
            [&](modbus_t* m) { return modbus_read_input_registers(m, exceptionAddress(0x04), 1, values); }},
        {"06 at 0xFF01", 0x01, [&](modbus_t* m) { return modbus_write_register(m, kFirstExceptionAddress, 5); }},
        {"03 at 0xFF07", 0x07,
            [&](modbus_t* m) { return modbus_read_registers(m, exceptionAddress(0x07), 1, values); }},
        // A range covering several reserved addresses behaves as the lowest one.
        {"16 over 0xFF03..0xFF04", 0x03,
            [&](modbus_t* m) { return modbus_write_registers(m, exceptionAddress(0x03), 2, values); }},
        {"03 over 0xFF0A..0xFF0D", 0x0A,
            [&](modbus_t* m) { return modbus_read_registers(m, exceptionAddress(0x0A), 4, values); }},
        {"23 writing at 0xFF02", 0x02,
            [&](modbus_t* m) {
                return modbus_write_and_read_registers(m, exceptionAddress(0x02), 1, values, 0x0000, 1, values + 4);
            }},
        {"23 reading over 0xFF04", 0x04,
            [&](modbus_t* m) {
                return modbus_write_and_read_registers(m, 0x0000, 1, values, exceptionAddress(0x04), 2, values + 4);
            }},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(c.request(client_.get()), -1) << c.what;
        // libmodbus reports the codes it knows as MODBUS_ENOBASE + code, the others as EMBBADEXC.
        const int expectedErrno
            = c.expectedCode <= MODBUS_EXCEPTION_GATEWAY_TARGET ? MODBUS_ENOBASE + c.expectedCode : EMBBADEXC;
        EXPECT_EQ(errno, expectedErrno) << c.what << ": " << modbus_strerror(errno);
    }
    // A refused 23 does not carry out its write either.
    EXPECT_EQ(readHolding(0x0000, 1), std::vector<uint16_t>{0x0000});
}

TEST_P(VantrelSlave, MalformedRequestsGetTheStandardException)
{
    uint16_t values[2] = {};
    EXPECT_EQ(modbus_read_registers(client_.get(), 0xFFFF, 2, values), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // Frames libmodbus would not build itself go raw: quantity 0, and coils, which are not served.
    const int pdu = modbus_get_header_length(client_.get());
    uint8_t response[MODBUS_MAX_ADU_LENGTH];
    const uint8_t zeroQuantity[] = {1, 0x03, 0x00, 0x00, 0x00, 0x00};
    ASSERT_GT(modbus_send_raw_request(client_.get(), zeroQuantity, sizeof zeroQuantity), 0);
    ASSERT_GT(modbus_receive_confirmation(client_.get(), response), pdu + 1) << modbus_strerror(errno);
    EXPECT_EQ(response[pdu], 0x83);
    EXPECT_EQ(response[pdu + 1], MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE);
    const uint8_t coils[] = {1, 0x01, 0x00, 0x00, 0x00, 0x01};
    ASSERT_GT(modbus_send_raw_request(client_.get(), coils, sizeof coils), 0);
    ASSERT_GT(modbus_receive_confirmation(client_.get(), response), pdu + 1) << modbus_strerror(errno);
    EXPECT_EQ(response[pdu], 0x81);
    EXPECT_EQ(response[pdu + 1], MODBUS_EXCEPTION_ILLEGAL_FUNCTION);
}

TEST_P(VantrelSlave, SilentAddressNeverAnswersAndServingGoesOn)
{
    setTimeout(client_.get(), 300ms);
    uint16_t value = 0;
    EXPECT_EQ(modbus_read_registers(client_.get(), kSilentAddress, 1, &value), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // A range that reaches into it is just as silent.
    uint16_t values[4] = {};
    EXPECT_EQ(modbus_read_registers(client_.get(), kSilentAddress - 2, 4, values), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(modbus_write_register(client_.get(), kSilentAddress, 1), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(readHolding(0x0042, 1), std::vector<uint16_t>{0x0042});
}

TEST_P(VantrelSlave, LateAddressAnswersOnlyAfterTheDelay)
{
    setTimeout(client_.get(), 300ms);
    uint16_t value = 0;
    EXPECT_EQ(modbus_read_registers(client_.get(), kLateAddress, 1, &value), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // Let that answer arrive, and drop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));
    modbus_flush(client_.get());

    setTimeout(client_.get(), 5000ms);
    const auto start = Horloge::now();
    ASSERT_EQ(modbus_read_registers(client_.get(), kLateAddress, 1, &value), 1) << modbus_strerror(errno);
    EXPECT_GE(Horloge::now() - start, std::chrono::milliseconds(kLateMs - 50));
    EXPECT_EQ(value, kLateAddress);
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlave, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

class VantrelSlaveTcp : public VantrelSlave {};

TEST_P(VantrelSlaveTcp, ServesSeveralClientsAtOnce)
{
    Modbus other = connect();
    ASSERT_TRUE(other);
    // The first client's late request must not hold up the second client.
    const uint8_t late[] = {1, 0x03, 0xFF, 0x10, 0x00, 0x01};
    ASSERT_GT(modbus_send_raw_request(client_.get(), late, sizeof late), 0);
    uint16_t value = 0;
    ASSERT_EQ(modbus_read_registers(other.get(), 0x0123, 1, &value), 1) << modbus_strerror(errno);
    EXPECT_EQ(value, 0x0123);
    pollfd firstClient{modbus_get_socket(client_.get()), POLLIN, 0};
    EXPECT_EQ(poll(&firstClient, 1, 0), 0) << "the late answer came early";

    uint8_t response[MODBUS_MAX_ADU_LENGTH];
    setTimeout(client_.get(), 5000ms);
    ASSERT_GT(modbus_receive_confirmation(client_.get(), response), 0) << modbus_strerror(errno);
    EXPECT_EQ(response[9], 0xFF);
    EXPECT_EQ(response[10], 0x10);
}

TEST_P(VantrelSlaveTcp, LateAnswerOfAClosedConnectionGoesNowhere)
{
    const uint8_t late[] = {1, 0x03, 0xFF, 0x10, 0x00, 0x01};
    ASSERT_GT(modbus_send_raw_request(client_.get(), late, sizeof late), 0);
    client_.reset();
    // Once the simulator has seen the close, the next connection gets the same descriptor there.
    std::this_thread::sleep_for(100ms);
    client_ = connect();
    ASSERT_TRUE(client_);
    EXPECT_EQ(readHolding(0x0007, 1), std::vector<uint16_t>{0x0007});
    pollfd p{modbus_get_socket(client_.get()), POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, kLateMs + 300), 0) << "a late answer reached another connection";
}

TEST_P(VantrelSlaveTcp, AnswersPipelinedRequestsInOrder)
{
    // Three requests in one segment, as a client with several requests in flight sends them.
    const uint8_t burst[] = {
        0x00,
        0x05,
        0,
        0,
        0,
        6,
        1,
        0x03,
        0x00,
        0x00,
        0x00,
        0x02,
        0x00,
        0x06,
        0,
        0,
        0,
        6,
        1,
        0x04,
        0x00,
        0x00,
        0x00,
        0x02,
        0x00,
        0x07,
        0,
        0,
        0,
        6,
        1,
        0x06,
        0x00,
        0x01,
        0x00,
        0x01,
    };
    const int fd = modbus_get_socket(client_.get());
    ASSERT_EQ(write(fd, burst, sizeof burst), static_cast<ssize_t>(sizeof burst));
    const std::vector<uint8_t> expected = {
        0x00,
        0x05,
        0,
        0,
        0,
        7,
        1,
        0x03,
        4,
        0x00,
        0x00,
        0x00,
        0x01,
        0x00,
        0x06,
        0,
        0,
        0,
        7,
        1,
        0x04,
        4,
        0x10,
        0x00,
        0x10,
        0x01,
        0x00,
        0x07,
        0,
        0,
        0,
        6,
        1,
        0x06,
        0x00,
        0x01,
        0x00,
        0x01,
    };
    std::vector<uint8_t> received;
    const auto deadline = Horloge::now() + 5s;
    while (received.size() < expected.size() && Horloge::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        uint8_t chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        ASSERT_GT(n, 0);
        received.insert(received.end(), chunk, chunk + n);
    }
    EXPECT_EQ(received, expected);
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveTcp, testing::Values(Transport::Tcp), transportName);

class VantrelSlaveRtu : public VantrelSlave {};

TEST_P(VantrelSlaveRtu, OtherUnitsAreIgnoredAndBroadcastsCarriedOut)
{
    setTimeout(client_.get(), 300ms);
    uint16_t value = 0;
    modbus_set_slave(client_.get(), 2);
    EXPECT_EQ(modbus_read_registers(client_.get(), 0x0001, 1, &value), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // The very next request to our unit is served (not taken for the other unit's answer).
    modbus_set_slave(client_.get(), 1);
    ASSERT_EQ(modbus_read_registers(client_.get(), 0x0001, 1, &value), 1) << modbus_strerror(errno);
    EXPECT_EQ(value, 0x0001);

    const uint8_t broadcast[] = {0, 0x06, 0x00, 0x20, 0x12, 0x34};
    ASSERT_GT(modbus_send_raw_request(client_.get(), broadcast, sizeof broadcast), 0);
    uint8_t response[MODBUS_MAX_ADU_LENGTH];
    EXPECT_EQ(modbus_receive_confirmation(client_.get(), response), -1) << "a broadcast was answered";
    EXPECT_EQ(readHolding(0x0020, 1), std::vector<uint16_t>{0x1234});
}

TEST_P(VantrelSlaveRtu, LineNoiseIsDroppedAndServingGoesOn)
{
    setTimeout(client_.get(), 300ms);
    const int fd = modbus_get_socket(client_.get());
    const char noise[] = "hello world\r\n";
    ASSERT_EQ(write(fd, noise, sizeof noise - 1), static_cast<ssize_t>(sizeof noise - 1));
    // The simulator waits out its byte timeout on a cut frame; give it time, then ask again.
    std::this_thread::sleep_for(800ms);
    modbus_flush(client_.get());
    setTimeout(client_.get(), 2000ms);
    EXPECT_EQ(readHolding(0x0003, 2), (std::vector<uint16_t>{0x0003, 0x0004}));
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveRtu, testing::Values(Transport::Rtu), transportName);

TEST(VantrelSlaveLog, EachRequestIsOneLine)
{
    auto slave = Esclave::vantrel({"--tcp", "0"});
    ASSERT_TRUE(slave->pret()) << slave->rapport();
    const int port = slave->portTCP();
    ASSERT_GT(port, 0);
    {
        Modbus client = tcpClient(port);
        ASSERT_TRUE(client);
        uint16_t values[10];
        ASSERT_EQ(modbus_read_registers(client.get(), 0x0000, 10, values), 10);
        EXPECT_EQ(modbus_write_register(client.get(), exceptionAddress(0x02), 7), -1);
        uint16_t written[3] = {0x00FF, 0x00FF, 0x00FF};
        ASSERT_EQ(modbus_write_and_read_registers(client.get(), 0x000E, 3, written, 0x0003, 6, values), 6);
    }
    EXPECT_EQ(slave->arreter(SIGINT), std::optional<int>(0));
    const std::string log = slave->journal();
    EXPECT_NE(log.find("tcp#1 unit 1 fc 03 addr 0x0000 qty 10 -> ok\n"), std::string::npos) << log;
    EXPECT_NE(log.find("tcp#1 unit 1 fc 06 addr 0xFF02 value 0x0007 -> exception 0x02"), std::string::npos) << log;
    EXPECT_NE(log.find("tcp#1 unit 1 fc 23 read addr 0x0003 qty 6 write addr 0x000E qty 3 -> ok\n"), std::string::npos)
        << log;
}

TEST(VantrelSlaveOptions, BadOptionsAreRefusedWithAMessage)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--tcp", "abc"}, "'abc' is not a number"},
        {{"--tcp", "70000"}, "out of range"},
        {{"--tcp", "5020", "--unit", "3"}, "--rtu only"},
        {{"--rtu", "/tmp/x", "--unit", "0"}, "out of range 1..247"},
        {{"--rtu"}, "--rtu needs a value"},
        {{"--late-ms", "-5"}, "not a number"},
        {{"--frob"}, "unknown option '--frob'"},
        {{"--rtu", "/nonexistent/vantrel-tty"}, "cannot open serial device /nonexistent/vantrel-tty"},
    };
    for (const Case& c : cases) {
        // Refused at once: it ends without getting ready.
        auto slave = Esclave::vantrel(c.args);
        const auto status = slave->attendreFin(5s);
        const std::string output = slave->journal();
        ASSERT_TRUE(status) << c.message;
        EXPECT_NE(*status, 0) << c.message;
        EXPECT_NE(output.find(c.message), std::string::npos) << output;
        EXPECT_EQ(output.find("ready"), std::string::npos) << output;
    }
}

class PymodbusSlave : public testing::TestWithParam<Transport> {};

TEST_P(PymodbusSlave, AnswersALibmodbusClient)
{
    std::unique_ptr<PairePtySocat> pty;
    std::vector<std::string> options;
    if (GetParam() == Transport::Tcp) {
        options = {"--tcp", "0"};
    } else {
        pty = std::make_unique<PairePtySocat>();
        ASSERT_TRUE(pty->prete()) << pty->journal();
        options = {"--rtu", pty->esclave()};
    }
    auto slave = Esclave::pymodbus(options);
    ASSERT_TRUE(slave->pret()) << "pymodbus_slave.py did not get ready\n" << slave->rapport();
    Modbus client = GetParam() == Transport::Tcp ? tcpClient(slave->portTCP()) : rtuClient(pty->maitre());
    ASSERT_TRUE(client) << modbus_strerror(errno);

    uint16_t values[4] = {};
    ASSERT_EQ(modbus_read_registers(client.get(), 0x0100, 4, values), 4) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint16_t>(values, values + 4), (std::vector<uint16_t>{0x0100, 0x0101, 0x0102, 0x0103}));
    ASSERT_EQ(modbus_read_input_registers(client.get(), 0x0FFF, 1, values), 1) << modbus_strerror(errno);
    EXPECT_EQ(values[0], 0x1FFF);
    const uint16_t written[] = {0xCAFE, 0xF00D};
    ASSERT_EQ(modbus_write_registers(client.get(), 0x0010, 2, written), 2) << modbus_strerror(errno);
    ASSERT_EQ(modbus_read_registers(client.get(), 0x000F, 4, values), 4) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint16_t>(values, values + 4), (std::vector<uint16_t>{0x000F, 0xCAFE, 0xF00D, 0x0012}));

    client.reset();
    EXPECT_EQ(slave->arreter(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Links, PymodbusSlave, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

} // namespace
