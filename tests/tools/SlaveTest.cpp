// Smoke tests of the slave simulators: vantrel-slave over Modbus/TCP and over a socat pty pair,
// and pymodbus_slave.py, each driven by a libmodbus client: registers, reserved addresses,
// framing, the log and the options. Coils, identification and units: SlaveCoilsIdentificationTest.cpp.

#include "tests/tools/SlaveFixture.h"
#include "tools/SlaveAddresses.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vantrel::slave;
using namespace vantrel::test;

// In a fresh simulator a holding register reads as its own address, and an input register as its
// address plus 0x1000 modulo 0x10000. So input 0x0FFF gives 0x1FFF, while input 0xF000, the second
// one of the last row, wraps to 0x0000.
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
        // The buffer is sized from the expected list, but libmodbus fills in count registers. A
        // row must therefore list exactly count values, or a read would run past the end of the
        // buffer.
        std::vector<uint16_t> values(c.expected.size());
        const int rc = c.function == 3 ? modbus_read_registers(client_.get(), c.address, c.count, values.data())
                                       : modbus_read_input_registers(client_.get(), c.address, c.count, values.data());
        EXPECT_EQ(rc, c.count) << "fc " << c.function << " at " << c.address << ": " << modbus_strerror(errno);
        EXPECT_EQ(values, c.expected) << "fc " << c.function << " at " << c.address;
    }
    // 125 is the largest quantity the protocol allows for function 03. The block ends at 0x0100 +
    // 124 = 0x017C, which again holds its own address.
    std::vector<uint16_t> many(125);
    ASSERT_EQ(modbus_read_registers(client_.get(), 0x0100, 125, many.data()), 125);
    EXPECT_EQ(many.front(), 0x0100);
    EXPECT_EQ(many.back(), 0x0100 + 124);
}

// Each write is read back with a neighbour before or after it. The neighbours must still hold
// their own addresses, which shows that a write touches its range and nothing beside it.
TEST_P(VantrelSlave, WritesAreKeptAndReadBack)
{
    ASSERT_EQ(modbus_write_register(client_.get(), 0x0010, 0xBEEF), 1) << modbus_strerror(errno);
    const uint16_t block[] = {0x1111, 0x2222, 0x3333};
    ASSERT_EQ(modbus_write_registers(client_.get(), 0x0100, 3, block), 3) << modbus_strerror(errno);

    // 23 writes first, then reads, in the same request.
    const uint16_t written[] = {0xAAAA, 0xBBBB};
    uint16_t readBack[4] = {};
    // The read covers 0x01FF to 0x0202 and the write 0x0200 to 0x0201. The two middle values come
    // back as 0xAAAA and 0xBBBB; had the read gone first, they would be 0x0200 and 0x0201.
    ASSERT_EQ(modbus_write_and_read_registers(client_.get(), 0x0200, 2, written, 0x01FF, 4, readBack), 4)
        << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint16_t>(readBack, readBack + 4), (std::vector<uint16_t>{0x01FF, 0xAAAA, 0xBBBB, 0x0202}));

    EXPECT_EQ(readHolding(0x000F, 3), (std::vector<uint16_t>{0x000F, 0xBEEF, 0x0011}));
    EXPECT_EQ(readHolding(0x0100, 4), (std::vector<uint16_t>{0x1111, 0x2222, 0x3333, 0x0103}));

    // Input registers are a separate table.
    uint16_t input = 0;
    ASSERT_EQ(modbus_read_input_registers(client_.get(), 0x0010, 1, &input), 1);
    // Holding register 0x0010 has just been set to 0xBEEF, yet the input register of the same
    // number still shows 0x0010 + 0x1000.
    EXPECT_EQ(input, 0x1010);
}

// The low byte of a reserved address is the exception code it answers: 0xFF02 gives 0x02, for
// reads and writes alike.
TEST_P(VantrelSlave, ReservedAddressesAnswerTheirException)
{
    struct Case {
        const char* what;
        int expectedCode;
        // Holding each request as a function lets one table mix libmodbus calls with different
        // parameters. Each returns the result of its libmodbus call, -1 when the slave answers
        // with an exception.
        std::function<int(modbus_t*)> request;
    };
    // The requests share this buffer by reference. Data to write is taken from its start, while
    // the values read by 23 would go to values + 4, so the two halves of a 23 do not overlap.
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
                // The read half is an ordinary address, so the 0x02 can come from the write
                // address alone.
                return modbus_write_and_read_registers(m, exceptionAddress(0x02), 1, values, 0x0000, 1, values + 4);
            }},
        {"23 reading over 0xFF04", 0x04,
            [&](modbus_t* m) {
                // Here it is the reverse: the write half is ordinary, and the read covers 0xFF04
                // and 0xFF05, of which the lower one decides.
                return modbus_write_and_read_registers(m, 0x0000, 1, values, exceptionAddress(0x04), 2, values + 4);
            }},
    };
    for (const Case& c : cases) {
        // Clearing errno keeps a code left by the previous row from passing for the answer to this
        // one.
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
    // Two registers from 0xFFFF would need an address 0x10000. libmodbus checks the quantity but
    // not the end of the range, so this request can go through the normal call, and the refusal
    // comes from the slave as exception 0x02.
    EXPECT_EQ(modbus_read_registers(client_.get(), 0xFFFF, 2, values), -1);
    EXPECT_EQ(errno, EMBXILADD);
    // Frames libmodbus would not build itself go raw: bad quantities, values and byte counts,
    // functions that are not served.
    struct Case {
        const char* what;
        std::vector<uint8_t> request;
        int code;
    };
    // Each request starts with the unit and then the function; libmodbus adds the MBAP header or
    // the CRC. The values sit just outside the limits: 0x07D1 is 2001 bits where 2000 are allowed,
    // 17 bits from 0xFFF0 end at 0x10000, a coil value must be 0x0000 or 0xFF00, and 10 bits need
    // two data bytes.
    const Case cases[] = {
        {"03 quantity 0", {1, 0x03, 0x00, 0x00, 0x00, 0x00}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"01 2001 bits", {1, 0x01, 0x00, 0x00, 0x07, 0xD1}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"02 past 0xFFFF", {1, 0x02, 0xFF, 0xF0, 0x00, 0x11}, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS},
        {"05 value 1234", {1, 0x05, 0x00, 0x10, 0x12, 0x34}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"15 one byte for 10 bits", {1, 0x0F, 0x00, 0x00, 0x00, 0x0A, 0x01, 0xFF}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
        {"09 not assigned", {1, 0x09}, MODBUS_EXCEPTION_ILLEGAL_FUNCTION},
        {"43/13 not served", {1, 0x2B, 0x0D, 0x00, 0x00}, MODBUS_EXCEPTION_ILLEGAL_FUNCTION},
        {"43/14 read code 5", {1, 0x2B, 0x0E, 0x05, 0x00}, MODBUS_EXCEPTION_ILLEGAL_DATA_VALUE},
    };
    // The header before the function code is 7 bytes on TCP and 1 byte on RTU. Taking its length
    // from the context lets the same checks run on both links.
    const int pdu = modbus_get_header_length(client_.get());
    uint8_t response[MODBUS_MAX_ADU_LENGTH];
    for (const Case& c : cases) {
        ASSERT_GT(modbus_send_raw_request(client_.get(), c.request.data(), static_cast<int>(c.request.size())), 0);
        // The frame comes back raw, with no check against a request. Asking for more than pdu + 1
        // bytes makes sure that both the function and the exception code were received before they
        // are read.
        ASSERT_GT(modbus_receive_confirmation(client_.get(), response), pdu + 1)
            << c.what << ": " << modbus_strerror(errno);
        // An exception answer carries the requested function with its high bit set, so 0x03 comes
        // back as 0x83 and 0x2B as 0xAB.
        EXPECT_EQ(response[pdu], c.request[1] | 0x80) << c.what;
        EXPECT_EQ(response[pdu + 1], c.code) << c.what;
    }
    // Nothing was written by the refused writes.
    uint8_t bits[10] = {};
    // Among these ten coils, those whose address is a multiple of 3 start as 1. Had the refused 15
    // been carried out, its 0xFF would have set the first eight.
    ASSERT_EQ(modbus_read_bits(client_.get(), 0x0000, 10, bits), 10);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 10), (std::vector<uint8_t>{1, 0, 0, 1, 0, 0, 1, 0, 0, 1}));
}

TEST_P(VantrelSlave, SilentAddressNeverAnswersAndServingGoesOn)
{
    // Three requests below are meant to run out of time, so the short timeout bounds what each of
    // them costs.
    setTimeout(client_.get(), 300ms);
    uint16_t value = 0;
    EXPECT_EQ(modbus_read_registers(client_.get(), kSilentAddress, 1, &value), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // A range that reaches into it is just as silent.
    uint16_t values[4] = {};
    // Four registers from two below the silent address reach one past it, so it lies inside the
    // range rather than at its start.
    EXPECT_EQ(modbus_read_registers(client_.get(), kSilentAddress - 2, 4, values), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    EXPECT_EQ(modbus_write_register(client_.get(), kSilentAddress, 1), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // An ordinary read on the same connection must still succeed within the same 300 ms.
    EXPECT_EQ(readHolding(0x0042, 1), std::vector<uint16_t>{0x0042});
}

// The first request is abandoned before its answer is due, the second waits for it. Between the
// two, the abandoned answer has to be cleared away.
TEST_P(VantrelSlave, LateAddressAnswersOnlyAfterTheDelay)
{
    setTimeout(client_.get(), 300ms);
    uint16_t value = 0;
    EXPECT_EQ(modbus_read_registers(client_.get(), kLateAddress, 1, &value), -1);
    EXPECT_EQ(errno, ETIMEDOUT);
    // Let that answer arrive, and drop it.
    std::this_thread::sleep_for(std::chrono::milliseconds(kLateMs));
    // Without this flush, the next read would find the old answer in the queue. RTU frames carry
    // no transaction number, so there it could pass for the new one, and far too early.
    modbus_flush(client_.get());

    setTimeout(client_.get(), 5000ms);
    const auto start = Horloge::now();
    ASSERT_EQ(modbus_read_registers(client_.get(), kLateAddress, 1, &value), 1) << modbus_strerror(errno);
    // The lower bound leaves 50 ms for timer inaccuracy. The upper bound is the 5000 ms timeout,
    // which must stay well above kLateMs.
    EXPECT_GE(Horloge::now() - start, std::chrono::milliseconds(kLateMs - 50));
    EXPECT_EQ(value, kLateAddress);
}

// This runs the VantrelSlave tests once per link. GoogleTest does not pass tests on to derived
// fixtures, so the suites below run their own tests and not these again.
INSTANTIATE_TEST_SUITE_P(Links, VantrelSlave, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

// A separate fixture name gives the tests that need TCP their own instantiation, without repeating
// any set-up.
class VantrelSlaveTcp : public VantrelSlave {};

TEST_P(VantrelSlaveTcp, ServesSeveralClientsAtOnce)
{
    Modbus other = connect();
    ASSERT_TRUE(other);
    // The first client's late request must not hold up the second client.
    const uint8_t late[] = {1, 0x03, 0xFF, 0x10, 0x00, 0x01};
    // A raw send returns without waiting for the answer. modbus_read_registers would block here,
    // and the late request has to be pending while the other client asks.
    ASSERT_GT(modbus_send_raw_request(client_.get(), late, sizeof late), 0);
    uint16_t value = 0;
    ASSERT_EQ(modbus_read_registers(other.get(), 0x0123, 1, &value), 1) << modbus_strerror(errno);
    EXPECT_EQ(value, 0x0123);
    pollfd firstClient{modbus_get_socket(client_.get()), POLLIN, 0};
    // With a zero timeout, poll reports just what has arrived already. Nothing yet on the first
    // client means the second was served during the delay and not after it.
    EXPECT_EQ(poll(&firstClient, 1, 0), 0) << "the late answer came early";

    uint8_t response[MODBUS_MAX_ADU_LENGTH];
    setTimeout(client_.get(), 5000ms);
    ASSERT_GT(modbus_receive_confirmation(client_.get(), response), 0) << modbus_strerror(errno);
    // On TCP the header takes bytes 0 to 6, the function is byte 7 and the byte count byte 8, so
    // the register value is in bytes 9 and 10: 0xFF10, the late address itself.
    EXPECT_EQ(response[9], 0xFF);
    EXPECT_EQ(response[10], 0x10);
}

TEST_P(VantrelSlaveTcp, LateAnswerOfAClosedConnectionGoesNowhere)
{
    const uint8_t late[] = {1, 0x03, 0xFF, 0x10, 0x00, 0x01};
    ASSERT_GT(modbus_send_raw_request(client_.get(), late, sizeof late), 0);
    // The connection is closed while its late answer is still due.
    client_.reset();
    // Once the simulator has seen the close, the next connection gets the same descriptor there.
    std::this_thread::sleep_for(100ms);
    client_ = connect();
    ASSERT_TRUE(client_);
    EXPECT_EQ(readHolding(0x0007, 1), std::vector<uint16_t>{0x0007});
    pollfd p{modbus_get_socket(client_.get()), POLLIN, 0};
    // The read above has taken its own answer, so the socket should be empty. 100 ms have already
    // passed since the close, and waiting kLateMs + 300 goes beyond the moment the old answer was
    // due.
    EXPECT_EQ(poll(&p, 1, kLateMs + 300), 0) << "a late answer reached another connection";
}

// 11's status is FFFF exactly while a late answer is held back: until it is sent, or until its
// connection closes and takes it away.
TEST_P(VantrelSlaveTcp, EventCounterIsBusyWhileALateAnswerIsHeld)
{
    // The answer is five bytes: the function, two of status and two of event count. Status bytes
    // FF FF become 0xFF << 8 | 0xFF = 0xFFFF. A missing answer or one of another shape gives an
    // empty optional, which equals none of the expected values, so the check fails without reading
    // out of bounds.
    const auto status = [this] {
        const auto pdu = exchange(1, {0x0B});
        return pdu && pdu->size() == 5 && (*pdu)[0] == 0x0B ? std::optional<unsigned>((*pdu)[1] << 8 | (*pdu)[2])
                                                            : std::nullopt;
    };
    const uint8_t late[] = {1, 0x03, 0xFF, 0x10, 0x00, 0x01};
    EXPECT_EQ(status(), 0x0000u);

    Modbus other = connect();
    ASSERT_TRUE(other);
    ASSERT_GT(modbus_send_raw_request(other.get(), late, sizeof late), 0);
    // The pause lets the simulator take in the late request before it is asked for its status. It
    // must stay shorter than kLateMs, or the answer would already have been sent.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(status(), 0xFFFFu) << "while the late answer is held";
    uint8_t response[MODBUS_MAX_ADU_LENGTH];
    setTimeout(other.get(), 5000ms);
    ASSERT_GT(modbus_receive_confirmation(other.get(), response), 0) << modbus_strerror(errno);
    EXPECT_EQ(status(), 0x0000u) << "once it is sent";

    // The second round holds an answer in the same way, but ends it by closing the connection
    // instead of receiving.
    ASSERT_GT(modbus_send_raw_request(other.get(), late, sizeof late), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(status(), 0xFFFFu);
    other.reset();
    // Both pauses of this round together must stay below kLateMs. Otherwise the delay would have
    // run out by itself, and the status would say nothing about the close.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(status(), 0x0000u) << "once its connection is closed";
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
    // Writing to the socket directly puts all 36 bytes out in one call; libmodbus would wait for
    // each answer before the next request.
    ASSERT_EQ(write(fd, burst, sizeof burst), static_cast<ssize_t>(sizeof burst));
    // The answers take 13 + 13 + 12 = 38 bytes and carry identifiers 5, 6 and 7 in the order of
    // the requests. A length of 7 counts the unit, function, byte count and four data bytes; the
    // answer to 06 repeats its request.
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
    // TCP may deliver the answers in pieces of any size, so they are gathered until 38 bytes are
    // there or five seconds have passed. The 100 ms polls let the deadline be checked even when
    // nothing comes.
    while (received.size() < expected.size() && Horloge::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        uint8_t chunk[256];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        // A readable socket that yields 0 bytes has been closed by the other side, so the test
        // stops here instead of looping until the deadline.
        ASSERT_GT(n, 0);
        received.insert(received.end(), chunk, chunk + n);
    }
    EXPECT_EQ(received, expected);
}

TEST_P(VantrelSlaveTcp, FramesAreCutByTheirMbapLength)
{
    const int fd = modbus_get_socket(client_.get());
    // One request in three pieces is answered once, when it is whole.
    const uint8_t request[] = {0x00, 0x09, 0, 0, 0, 6, 1, 0x01, 0x00, 0x00, 0x00, 0x04};
    // The first cut falls inside the length field itself, after its high byte. The second comes
    // after 9 bytes, when 3 of the 6 bytes that the length announces are still to come.
    ASSERT_EQ(write(fd, request, 5), 5);
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(write(fd, request + 5, 4), 4);
    std::this_thread::sleep_for(50ms);
    pollfd nothingYet{fd, POLLIN, 0};
    EXPECT_EQ(poll(&nothingYet, 1, 0), 0) << "answered before the request was whole";
    ASSERT_EQ(write(fd, request + 9, 3), 3);
    // Coils 0 to 3 are 1, 0, 0, 1. Packed with the lowest address in bit 0, they make 0x09.
    EXPECT_EQ(receive(3s), (std::vector<uint8_t>{0x00, 0x09, 0, 0, 0, 4, 1, 0x01, 1, 0x09}));

    // A frame too short for its function's fields gets 03; one that is not Modbus is dropped.
    const uint8_t shortRead[] = {0x00, 0x0A, 0, 0, 0, 3, 1, 0x03, 0x00};
    // The length of 3 is true to the frame, so it is cut correctly; but after unit and function a
    // single byte is left where 03 needs four.
    ASSERT_EQ(write(fd, shortRead, sizeof shortRead), static_cast<ssize_t>(sizeof shortRead));
    EXPECT_EQ(receive(3s), (std::vector<uint8_t>{0x00, 0x0A, 0, 0, 0, 3, 1, 0x83, 0x03}));
    // The protocol field, bytes 2 and 3, is 0 for Modbus; here it is 0x1234.
    const uint8_t notModbus[] = {0x00, 0x0B, 0x12, 0x34, 0, 6, 1, 0x03, 0x00, 0x00, 0x00, 0x01};
    ASSERT_EQ(write(fd, notModbus, sizeof notModbus), static_cast<ssize_t>(sizeof notModbus));
    std::this_thread::sleep_for(100ms);
    // The connection must still be usable, and an answer to the dropped frame would have come
    // ahead of the one to this read.
    EXPECT_EQ(readHolding(0x0007, 1), std::vector<uint16_t>{0x0007});
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveTcp, testing::Values(Transport::Tcp), transportName);

class VantrelSlaveRtu : public VantrelSlave {};

// On a serial line, a unit that is not addressed must stay silent, and a broadcast to unit 0 is
// carried out but never answered. Silence is seen as a timeout, hence the short one.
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
    // The first byte of a raw request is its unit, so this goes to unit 0 although the context is
    // set to unit 1.
    ASSERT_GT(modbus_send_raw_request(client_.get(), broadcast, sizeof broadcast), 0);
    uint8_t response[MODBUS_MAX_ADU_LENGTH];
    EXPECT_EQ(modbus_receive_confirmation(client_.get(), response), -1) << "a broadcast was answered";
    // Reading the register back is the one way to see that the broadcast took effect.
    EXPECT_EQ(readHolding(0x0020, 1), std::vector<uint16_t>{0x1234});
}

TEST_P(VantrelSlaveRtu, LineNoiseIsDroppedAndServingGoesOn)
{
    setTimeout(client_.get(), 300ms);
    const int fd = modbus_get_socket(client_.get());
    const char noise[] = "hello world\r\n";
    // The 13 characters are sent without the string's closing zero.
    ASSERT_EQ(write(fd, noise, sizeof noise - 1), static_cast<ssize_t>(sizeof noise - 1));
    // The simulator waits out its byte timeout on a cut frame; give it time, then ask again.
    std::this_thread::sleep_for(800ms);
    // Whatever came back during the pause is dropped, so the next read starts on an empty line.
    modbus_flush(client_.get());
    setTimeout(client_.get(), 2000ms);
    EXPECT_EQ(readHolding(0x0003, 2), (std::vector<uint16_t>{0x0003, 0x0004}));
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveRtu, testing::Values(Transport::Rtu), transportName);

// The test starts its own simulator instead of using the fixture, as it has to stop the process
// and then read its log.
TEST(VantrelSlaveLog, EachRequestIsOneLine)
{
    auto slave = Esclave::vantrel({"--tcp", "0"});
    ASSERT_TRUE(slave->pret()) << slave->rapport();
    // Port 0 lets the system choose a free port, so the real one must be asked for before
    // connecting.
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
        uint8_t bits[5];
        ASSERT_EQ(modbus_read_bits(client.get(), 0x0000, 5, bits), 5);
        ASSERT_EQ(modbus_write_bit(client.get(), 0x0010, 1), 1);
        // Last, as libmodbus cannot read its answer.
        const uint8_t identification[] = {1, 0x2B, 0x0E, 0x01, 0x00};
        ASSERT_GT(modbus_send_raw_request(client.get(), identification, sizeof identification), 0);
        // No answer is awaited for the raw request, so the pause gives the simulator time to
        // handle and log it before the client closes at the end of this block.
        std::this_thread::sleep_for(100ms);
    }
    // The simulator is stopped before its log is read, and SIGINT must count as a normal end with
    // exit status 0.
    EXPECT_EQ(slave->arreter(SIGINT), std::optional<int>(0));
    const std::string log = slave->journal();
    // The newline in the expected text shows that nothing follows "ok" on the line. The exception
    // line below is matched without one, so more text may follow the code there.
    EXPECT_NE(log.find("tcp#1 unit 1 fc 03 addr 0x0000 qty 10 -> ok\n"), std::string::npos) << log;
    EXPECT_NE(log.find("tcp#1 unit 1 fc 06 addr 0xFF02 value 0x0007 -> exception 0x02"), std::string::npos) << log;
    EXPECT_NE(log.find("tcp#1 unit 1 fc 23 read addr 0x0003 qty 6 write addr 0x000E qty 3 -> ok\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("tcp#1 unit 1 fc 01 addr 0x0000 qty 5 -> ok\n"), std::string::npos) << log;
    // The log shows the value as sent on the wire: setting a coil to 1 sends 0xFF00.
    EXPECT_NE(log.find("tcp#1 unit 1 fc 05 addr 0x0010 value 0xFF00 -> ok\n"), std::string::npos) << log;
    EXPECT_NE(log.find("tcp#1 unit 1 fc 43/14 code 01 object 0x00 -> ok (3 objects)\n"), std::string::npos) << log;
}

TEST(VantrelSlaveOptions, BadOptionsAreRefusedWithAMessage)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The rows cover values that are no number or out of range, options that belong to the other
    // link or exclude each other, unknown options, and a device that cannot be opened. "5-3" is
    // refused because a range must run upwards, and "1,,2" because of its empty item.
    const Case cases[] = {
        {{"--tcp", "abc"}, "'abc' is not a number"},
        {{"--tcp", "70000"}, "out of range"},
        {{"--tcp", "5020", "--unit", "3"}, "--rtu only"},
        {{"--rtu", "/tmp/x", "--unit", "0"}, "out of range 1..247"},
        {{"--rtu"}, "--rtu needs a value"},
        {{"--late-ms", "-5"}, "not a number"},
        {{"--frob"}, "unknown option '--frob'"},
        {{"--units", "1,,2"}, "--units: '' is not a unit"},
        {{"--units", "256"}, "--units: '256' is not a unit"},
        {{"--units", "0x1G"}, "--units: '0x1G' is not a unit"},
        {{"--units", "5-3"}, "--units: '5-3' is not a unit 0..255 (decimal or 0x hex) nor a range of them (1-5)"},
        {{"--rtu", "/tmp/x", "--unit", "3", "--units", "3"}, "--unit and --units exclude each other"},
        {{"--id-split", "0"}, "--id-split: 0 is out of range 1..255"},
        {{"--id-stuck=1"}, "unknown option '--id-stuck=1'"},
        {{"--rtu", "/tmp/x", "--ipv6"}, "--ipv6 applies to --tcp only"},
        {{"--rtu", "/nonexistent/vantrel-tty"}, "cannot open serial device /nonexistent/vantrel-tty"},
    };
    for (const Case& c : cases)
        expectRefused(c.args, c.message);
}

// The pymodbus slave must show the same initial pattern as the other simulator: holding registers
// hold their address, input registers their address plus 0x1000.
TEST_P(PymodbusSlave, AnswersALibmodbusClient)
{
    uint16_t values[4] = {};
    ASSERT_EQ(modbus_read_registers(client_.get(), 0x0100, 4, values), 4) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint16_t>(values, values + 4), (std::vector<uint16_t>{0x0100, 0x0101, 0x0102, 0x0103}));
    ASSERT_EQ(modbus_read_input_registers(client_.get(), 0x0FFF, 1, values), 1) << modbus_strerror(errno);
    EXPECT_EQ(values[0], 0x1FFF);
    const uint16_t written[] = {0xCAFE, 0xF00D};
    ASSERT_EQ(modbus_write_registers(client_.get(), 0x0010, 2, written), 2) << modbus_strerror(errno);
    // Reading from one register before the written pair to one after it shows that 0x000F and
    // 0x0012 were left alone.
    ASSERT_EQ(modbus_read_registers(client_.get(), 0x000F, 4, values), 4) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint16_t>(values, values + 4), (std::vector<uint16_t>{0x000F, 0xCAFE, 0xF00D, 0x0012}));
}

INSTANTIATE_TEST_SUITE_P(Links, PymodbusSlave, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

} // namespace
