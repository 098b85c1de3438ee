// vantrel-slave's function codes beyond the tables' reads and writes, on every wire (Modbus/TCP,
// UDP, RTU and ASCII over pty pairs): each answered as Modbus has it, the
// checks it makes (the quantity before the address), and the diagnostics of the serial line
// (counters, event counter and log, listen only mode).

#include "tests/tools/SlaveFixture.h"
#include "tools/SlaveAddresses.h"

#include <gtest/gtest.h>

#include <modbus.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vantrel::slave;
using namespace vantrel::test;
using Pdu = std::vector<uint8_t>;

// One request and the answer expected, both as bare PDUs: the unit, the header and the checks are
// left to exchange. The text names the case in failure messages.
struct Case {
    const char* what;
    Pdu request;
    Pdu answer;
};

Pdu withText(Pdu pdu, const std::string& text)
{
    pdu.insert(pdu.end(), text.begin(), text.end());
    return pdu;
}

// The answer 24 gives at a pointer whose count is `count`, the registers after it holding their
// addresses.
Pdu fifoAnswer(unsigned pointer, unsigned count)
{
    // The byte count covers the two bytes of the FIFO count and two per register. Three registers
    // at 0x0003 give 18 00 08 00 03, then 00 04 00 05 00 06; 31 of them give 2 + 62 = 64, which
    // still fits the low byte, the high one being fixed at 0.
    Pdu pdu{0x18, 0, static_cast<uint8_t>(2 + 2 * count), 0, static_cast<uint8_t>(count)};
    // The values start one past the pointer, because the register at the pointer holds the count
    // itself.
    for (unsigned a = pointer + 1; a <= pointer + count; ++a) {
        pdu.push_back(static_cast<uint8_t>(a >> 8));
        pdu.push_back(static_cast<uint8_t>(a));
    }
    return pdu;
}

// Runs tables of cases through the fixture's exchange, always as unit 1.
class VantrelSlaveFunctions : public VantrelSlave {
protected:
    // The cases in order: some write what a later one reads.
    void expectAnswers(const std::vector<Case>& cases)
    {
        for (const Case& c : cases) {
            const auto pdu = exchange(1, c.request);
            // A missing answer ends the table, since there is no PDU to compare; a wrong one is
            // recorded and the run goes on. The ASSERT returns from this helper, not from the test
            // that called it.
            ASSERT_TRUE(pdu) << c.what << ": no answer";
            EXPECT_EQ(*pdu, c.answer) << c.what;
        }
    }
};

TEST_P(VantrelSlaveFunctions, EveryPublicFunctionCodeIsAnswered)
{
    // VANTREL_VERSION has to be a string literal, as it is joined to the one before it at compile
    // time.
    const std::string id = "vantrel-slave " VANTREL_VERSION;
    // The order matters: 20 reads back what 21 wrote, with an untouched record on either side, and
    // 03 reads what 22 left. An answer to 20 nests its lengths: three records take 6 bytes, 7 with
    // the reference type, and 8 with that length byte. The length of 17 adds the three bytes
    // before the text to the text. For 0x41, 0xFD asks for 253 bytes, which with the function code
    // makes 254, one more than a PDU can hold.
    expectAnswers({
        // Coils 0 to 7 (1 0 0 1 0 0 1 0), coil 0 the lowest bit.
        {"07 exception status", {0x07}, {0x07, 0x49}},
        {"08/00 return query data", {0x08, 0x00, 0x00, 0xA5, 0x5A, 0x01}, {0x08, 0x00, 0x00, 0xA5, 0x5A, 0x01}},
        {"08/02 diagnostic register after a start", {0x08, 0x00, 0x02, 0x00, 0x00}, {0x08, 0x00, 0x02, 0x00, 0x01}},
        {"08/03 not served", {0x08, 0x00, 0x03, 0x3A, 0x00}, {0x88, 0x01}},
        {"08/15 not served", {0x08, 0x00, 0x15, 0x00, 0x00}, {0x88, 0x01}},
        {"08/0B with data other than 0000", {0x08, 0x00, 0x0B, 0x00, 0x01}, {0x88, 0x03}},
        {"17 report server id", {0x11},
            withText({0x11, static_cast<uint8_t>(3 + id.size()), 0x56, 0x54, 0xFF}, id)},
        {"20 one record", {0x14, 7, 6, 0, 1, 0, 0, 0, 3}, {0x14, 8, 7, 6, 0x01, 0x00, 0x01, 0x01, 0x01, 0x02}},
        // Record 9998 of file 4 holds 4 * 0x100 + 9998 = 0x2B0E.
        {"20 two sub-requests", {0x14, 14, 6, 0, 4, 0x27, 0x0E, 0, 1, 6, 0, 2, 0, 5, 0, 1},
            {0x14, 8, 3, 6, 0x2B, 0x0E, 3, 6, 0x02, 0x05}},
        {"20 file 5 does not exist", {0x14, 7, 6, 0, 5, 0, 0, 0, 1}, {0x94, 0x02}},
        {"20 file 0 does not exist", {0x14, 7, 6, 0, 0, 0, 0, 0, 1}, {0x94, 0x02}},
        {"20 past the last record", {0x14, 7, 6, 0, 1, 0x27, 0x0F, 0, 2}, {0x94, 0x02}},
        {"20 reference type 5", {0x14, 7, 5, 0, 1, 0, 0, 0, 1}, {0x94, 0x03}},
        {"20 length 0", {0x14, 7, 6, 0, 1, 0, 0, 0, 0}, {0x94, 0x03}},
        {"20 byte count not a multiple of 7", {0x14, 6, 6, 0, 1, 0, 0, 0}, {0x94, 0x03}},
        {"21 two records", {0x15, 11, 6, 0, 3, 0, 0x10, 0, 2, 0xBE, 0xEF, 0xCA, 0xFE},
            {0x15, 11, 6, 0, 3, 0, 0x10, 0, 2, 0xBE, 0xEF, 0xCA, 0xFE}},
        {"20 reads them back", {0x14, 7, 6, 0, 3, 0, 0x0F, 0, 4},
            {0x14, 10, 9, 6, 0x03, 0x0F, 0xBE, 0xEF, 0xCA, 0xFE, 0x03, 0x12}},
        {"21 record 10000", {0x15, 9, 6, 0, 1, 0x27, 0x10, 0, 1, 0, 0}, {0x95, 0x02}},
        {"21 data shorter than its length", {0x15, 9, 6, 0, 1, 0, 0, 0, 2, 0, 0}, {0x95, 0x03}},
        // 0x12 AND 0xF2 OR (0x25 AND NOT 0xF2) is 0x17.
        {"22 mask write", {0x16, 0x00, 0x12, 0x00, 0xF2, 0x00, 0x25}, {0x16, 0x00, 0x12, 0x00, 0xF2, 0x00, 0x25}},
        {"03 reads the masked register", {0x03, 0x00, 0x12, 0x00, 0x01}, {0x03, 0x02, 0x00, 0x17}},
        {"24 FIFO of 3 at 0x0003", {0x18, 0x00, 0x03}, fifoAnswer(0x0003, 3)},
        {"24 empty FIFO at 0x0000", {0x18, 0x00, 0x00}, fifoAnswer(0x0000, 0)},
        {"24 FIFO of 31 at 0x001F", {0x18, 0x00, 0x1F}, fifoAnswer(0x001F, 31)},
        {"24 FIFO count 32", {0x18, 0x00, 0x20}, {0x98, 0x03}},
        {"0x41 five bytes back", {0x41, 5, 0xAA}, {0x41, 0, 1, 2, 3, 4}},
        {"0x41 none back", {0x41, 0}, {0x41}},
        {"0x41 more than a PDU holds", {0x41, 0xFD}, {0xC1, 0x03}},
        {"09 unassigned", {0x09}, {0x89, 0x01}},
        {"0x64 unassigned", {0x64, 0x01, 0x02}, {0xE4, 0x01}},
    });
}

TEST_P(VantrelSlaveFunctions, TheQuantityIsCheckedBeforeTheAddress)
{
    // 1969 is 0x07B1, one above the 1968 coils Modbus allows in a write. The byte count of 247 is
    // right for that quantity, so the quantity is the one thing wrong.
    Pdu coils1969{0x0F, 0x00, 0x00, 0x07, 0xB1, 247};
    // With its 6 byte head and 247 bytes of data the PDU has 253 bytes, the largest Modbus allows,
    // so its size gives no other reason to refuse it.
    coils1969.resize(coils1969.size() + 247, 0xFF);
    // Requests such as 122 registers written at 0xFFFF break both rules, and the expected 03 shows
    // that the quantity was looked at first. With a valid quantity, two registers from 0xFFFF run
    // past the end and get 02. The reads at the end find the starting values: coils 0, 3, 6 and 9
    // set give 0x49 0x02.
    expectAnswers({
        {"01 2001 bits at 0xFFFF", {0x01, 0xFF, 0xFF, 0x07, 0xD1}, {0x81, 0x03}},
        {"02 no bit at 0xFFFF", {0x02, 0xFF, 0xFF, 0x00, 0x00}, {0x82, 0x03}},
        {"03 126 registers", {0x03, 0x00, 0x00, 0x00, 126}, {0x83, 0x03}},
        {"04 no register at 0xFFFF", {0x04, 0xFF, 0xFF, 0x00, 0x00}, {0x84, 0x03}},
        {"15 1969 coils", coils1969, {0x8F, 0x03}},
        // libmodbus takes a byte count larger than the quantity needs.
        {"15 one byte too many", {0x0F, 0x00, 0x00, 0x00, 10, 3, 0xFF, 0xFF, 0xFF}, {0x8F, 0x03}},
        {"16 124 registers", {0x10, 0x00, 0x00, 0x00, 124, 0}, {0x90, 0x03}},
        {"16 byte count for one register", {0x10, 0x00, 0x00, 0x00, 2, 2, 0x00, 0x01}, {0x90, 0x03}},
        {"23 126 read", {0x17, 0x00, 0x00, 0x00, 126, 0x00, 0x00, 0x00, 1, 2, 0x00, 0x01}, {0x97, 0x03}},
        {"23 122 written at 0xFFFF", {0x17, 0x00, 0x00, 0x00, 1, 0xFF, 0xFF, 0x00, 122, 0}, {0x97, 0x03}},
        {"05 value 0x1234", {0x05, 0x00, 0x00, 0x12, 0x34}, {0x85, 0x03}},
        {"03 past 0xFFFF", {0x03, 0xFF, 0xFF, 0x00, 0x02}, {0x83, 0x02}},
        {"16 past 0xFFFF", {0x10, 0xFF, 0xFF, 0x00, 0x02, 4, 0x00, 0x01, 0x00, 0x02}, {0x90, 0x02}},
        {"23 reading past 0xFFFF", {0x17, 0xFF, 0xFF, 0x00, 2, 0x00, 0x00, 0x00, 1, 2, 0x12, 0x34}, {0x97, 0x02}},
        // None of them wrote anything.
        {"coils 0 to 9", {0x01, 0x00, 0x00, 0x00, 10}, {0x01, 2, 0x49, 0x02}},
        {"registers 0 and 1", {0x03, 0x00, 0x00, 0x00, 2}, {0x03, 4, 0x00, 0x00, 0x00, 0x01}},
        {"register 0xFFFF", {0x03, 0xFF, 0xFF, 0x00, 1}, {0x03, 2, 0xFF, 0xFF}},
    });
}

// The counters of the serial line, by 08/0B to 08/12, after a known run: each request counted
// on arrival, the reading request too.
TEST_P(VantrelSlaveFunctions, DiagnosticCountersFollowWhatCameAndWent)
{
    // A counter is read with a zero data field; value builds the answer, which has the same
    // sub-function and the count high byte first.
    const auto counter = [](uint8_t sub) { return Pdu{0x08, 0x00, sub, 0x00, 0x00}; };
    const auto value = [](uint8_t sub, unsigned v) {
        return Pdu{0x08, 0x00, sub, static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    };
    // The clear comes first so that the counts below start from zero; it is not counted itself.
    // Four requests follow, three of them ending in an exception, one with code 06 and one with
    // 07, which the busy and NAK counters pick up.
    expectAnswers({
        {"08/0A clears", counter(0x0A), counter(0x0A)},
        {"03", {0x03, 0x00, 0x00, 0x00, 0x01}, {0x03, 2, 0x00, 0x00}},
        {"03 at 0xFF02", {0x03, 0xFF, 0x02, 0x00, 0x01}, {0x83, 0x02}},
        {"03 at 0xFF06, busy", {0x03, 0xFF, 0x06, 0x00, 0x01}, {0x83, 0x06}},
        {"03 at 0xFF07, NAK", {0x03, 0xFF, 0x07, 0x00, 0x01}, {0x83, 0x07}},
    });
    const bool serialLine = serial();
    // These two need a serial line: over MBAP unit 0 is an ordinary unit and gets an answer, as
    // VantrelSlaveMbap checks.
    if (serialLine) {
        // Another unit's request, a broadcast: neither answered.
        EXPECT_EQ(exchange(2, {0x03, 0x00, 0x00, 0x00, 0x01}, 200ms), std::nullopt);
        // The broadcast is carried out in silence, so it counts as a server message and as one
        // without response. The request to unit 2 counts as a bus message alone.
        EXPECT_EQ(exchange(0, {0x06, 0x00, 0x20, 0x12, 0x34}, 200ms), std::nullopt);
    }
    // Noise: one frame whose check does not hold, or that is no Modbus/TCP frame.
    std::vector<uint8_t> noise;
    // RTU gets a CRC of zeros, which does not match. In ASCII the last LRC digit changes from B to
    // C, still a hexadecimal digit, so it is the LRC that fails. Over TCP and UDP the protocol id
    // is 1 instead of 0, while the length stays right.
    if (GetParam() == Transport::Rtu)
        noise = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00};
    else if (GetParam() == Transport::Ascii)
        noise = asciiFrame(1, {0x03, 0x00, 0x00, 0x00, 0x01}), noise[noise.size() - 3] ^= 0x01;
    else
        noise = {0x00, 0x01, 0x00, 0x01, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    // The noise must draw no answer; it shows up below as the one communication error and is left
    // out of the bus messages.
    EXPECT_EQ(sendAndReceive(noise, 200ms), std::vector<uint8_t>{});
    // Four requests since the clear, and on a serial line the one for unit 2 and the broadcast as
    // well.
    const unsigned bus = serialLine ? 6 : 4;
    // The request for unit 2 is not among these, as it was not for this slave.
    const unsigned server = serialLine ? 5 : 4;
    // Reading a counter is itself a request that is counted. The bus messages are read first,
    // hence bus + 1. The server messages are read fourth, hence server + 4, which makes 9 on a
    // serial line and 8 elsewhere. Adding or moving a case changes these numbers, and the 9 used
    // for the events and the log below.
    expectAnswers({
        {"bus messages", counter(0x0B), value(0x0B, bus + 1)},
        {"bus communication errors", counter(0x0C), value(0x0C, 1)},
        {"exceptions", counter(0x0D), value(0x0D, 3)},
        {"server messages", counter(0x0E), value(0x0E, server + 4)},
        {"no response", counter(0x0F), value(0x0F, serialLine ? 1 : 0)},
        {"NAK", counter(0x10), value(0x10, 1)},
        {"busy", counter(0x11), value(0x11, 1)},
        {"character overrun", counter(0x12), value(0x12, 0)},
        {"diagnostic register, cleared", {0x08, 0x00, 0x02, 0x00, 0x00}, value(0x02, 0)},
    });
    // Events: every completed request since the clear but the exceptions (11 does not count).
    const unsigned events = 1 + (serialLine ? 1 : 0) + 9;
    const auto word = [](unsigned v) { return std::vector<uint8_t>{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; };
    // 0x0B is function 11: its answer is a status word, 0 here, and the event count. That count is
    // 10 over TCP and UDP and 11 on a serial line, where the broadcast adds one.
    Pdu counterAnswer{0x0B};
    for (const unsigned v : {0u, events})
        for (const uint8_t b : word(v))
            counterAnswer.push_back(b);
    // The latest first: receive events (0x80, a broadcast 0xC0, an error 0x82) and send events
    // (0x40, with the bit of the exception sent: 01-03, 06, 07).
    Pdu log{0x80, 0x40, 0x80};
    // One pair for each of the nine diagnostic requests above. The three bytes before them are the
    // receive event of 12 itself and the pair of 11.
    for (int n = 0; n < 9; ++n)
        log.insert(log.end(), {0x40, 0x80});
    // The noise was received but led to no send event, so it leaves a single byte.
    log.push_back(0x82);
    // The broadcast logs a send event although nothing went out. The request for unit 2 leaves no
    // trace here.
    if (serialLine)
        log.insert(log.end(), {0x40, 0xC0});
    // Back in time: NAK, busy, the exception 02, the plain 03, and last the 08/0A, which the log
    // keeps although the counters do not include it.
    log.insert(log.end(), {0x48, 0x80, 0x44, 0x80, 0x41, 0x80, 0x40, 0x80, 0x40, 0x80});
    // The length counts three words, status, events and messages, then the log: 6 + 34 = 40 on a
    // serial line and 6 + 32 = 38 elsewhere.
    Pdu logAnswer{0x0C, static_cast<uint8_t>(6 + log.size()), 0x00, 0x00};
    // The message count adds the nine diagnostics, 11 and 12 itself to bus: 17 on a serial line,
    // 15 elsewhere.
    for (const unsigned v : {events, bus + 9 + 2})
        for (const uint8_t b : word(v))
            logAnswer.push_back(b);
    logAnswer.insert(logAnswer.end(), log.begin(), log.end());
    // 11 has to go before 12, whose expected log and message count include it.
    expectAnswers({{"11 comm event counter", {0x0B}, counterAnswer}, {"12 comm event log", {0x0C}, logAnswer}});
}

TEST_P(VantrelSlaveFunctions, ListenOnlyModeIsLeftByARestartOnly)
{
    // The request that turns listen only mode on gets no answer either.
    EXPECT_EQ(exchange(1, {0x08, 0x00, 0x04, 0x00, 0x00}, 200ms), std::nullopt) << "08/04 was answered";
    // This write must be dropped, not just left unanswered: register 0x0030 is read after the
    // restart and must still hold its address.
    EXPECT_EQ(exchange(1, {0x06, 0x00, 0x30, 0x12, 0x34}, 200ms), std::nullopt) << "answered in listen only mode";
    EXPECT_EQ(exchange(1, {0x08, 0x00, 0x0B, 0x00, 0x00}, 200ms), std::nullopt) << "answered in listen only mode";
    // A restart that clears the log too ends it, with no answer.
    EXPECT_EQ(exchange(1, {0x08, 0x00, 0x01, 0xFF, 0x00}, 200ms), std::nullopt) << "answered in listen only mode";
    // The log answer is 12 bytes long: three words and six events. Its event count is 2, for the
    // two requests before it, while the message count is 3 because it includes the log request.
    // The last restart, sent with data 0000 outside listen only mode, is answered and resets the
    // counters, so 08/0E then finds itself alone.
    expectAnswers({
        // The write was not carried out.
        {"03 after the restart", {0x03, 0x00, 0x30, 0x00, 0x01}, {0x03, 2, 0x00, 0x30}},
        {"08/02 set by the restart", {0x08, 0x00, 0x02, 0x00, 0x00}, {0x08, 0x00, 0x02, 0x00, 0x01}},
        // Events since: the restart (0x00), then two requests and this one.
        {"12 comm event log", {0x0C}, {0x0C, 12, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x80, 0x40, 0x80, 0x40, 0x80, 0x00}},
        {"08/01 with other data", {0x08, 0x00, 0x01, 0x12, 0x34}, {0x88, 0x03}},
        {"08/01 out of listen only mode is answered", {0x08, 0x00, 0x01, 0x00, 0x00}, {0x08, 0x00, 0x01, 0x00, 0x00}},
        {"08/0E counted from the restart", {0x08, 0x00, 0x0E, 0x00, 0x00}, {0x08, 0x00, 0x0E, 0x00, 0x01}},
    });
}

// SetUp and TearDown run for every test on every wire, so each of them has a slave of its own with
// fresh tables and counters.
INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveFunctions,
    testing::Values(Transport::Tcp, Transport::Udp, Transport::Rtu, Transport::Ascii), transportName);

// A suite of its own, so that it can be instantiated on the wires that carry an MBAP header.
class VantrelSlaveMbap : public VantrelSlave {};

// The frames are built here because exchange uses one fixed transaction id.
TEST_P(VantrelSlaveMbap, AnswersCarryTheRequestsTransactionAndUnit)
{
    // The two extremes, and a value whose bytes differ, so that swapped bytes would show.
    for (const unsigned tid : {0x0000u, 0xFFFFu, 0x1234u}) {
        // Without a unit option the slave answers whatever unit is asked over MBAP, 0 included,
        // and must give the same one back.
        for (const uint8_t unit : {0x00, 0x11, 0xFF}) {
            const std::vector<uint8_t> request{static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid), 0, 0, 0, 6,
                unit, 0x03, 0x00, 0x07, 0x00, 0x01};
            // The length falls from 6 to 5: unit, function, byte count and the two bytes of
            // register 7, which holds its address.
            EXPECT_EQ(sendAndReceive(request, 2s),
                (std::vector<uint8_t>{static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid), 0, 0, 0, 5, unit,
                    0x03, 2, 0x00, 0x07}))
                << tid << " " << int(unit);
        }
    }
}

// A Modbus/TCP frame shorter than its function's fields: exception 03, said on the output and in
// the log, which must not read the fields it lacks.
class VantrelSlaveTruncated : public VantrelSlave {
protected:
    // This replaces the base options rather than adding to them, so --quiet is gone: the test
    // reads the line the slave prints about the frame.
    std::vector<std::string> baseOptions() const override { return {"--log", dossier_.fichier("log")}; }
    // Built with the fixture, before SetUp asks for the options, so the path is there in time.
    // TearDown stops the slave before this member is destroyed.
    DossierTemporaire dossier_{"vantrel-slave-truncated"};
};

TEST_P(VantrelSlaveTruncated, AFrameShorterThanItsFieldsGets03)
{
    // One byte after the function code is too short for any of these. The exception sets the top
    // bit of the function: 0x05 comes back as 0x85.
    for (const uint8_t function : {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x08, 0x0F, 0x10, 0x14, 0x15, 0x16, 0x17, 0x18}) {
        EXPECT_EQ(exchange(1, {function, 0x00}), (std::optional<Pdu>({static_cast<uint8_t>(function | 0x80), 0x03})))
            << int(function);
    }
    // The object id is missing after the read code; next, 0x41 comes without its count byte.
    EXPECT_EQ(exchange(1, {0x2B, 0x0E, 0x01}), (std::optional<Pdu>({0xAB, 0x03})));
    EXPECT_EQ(exchange(1, {0x41}), (std::optional<Pdu>({0xC1, 0x03})));
    // The 2 bytes are the function code and the single 0x00 sent after it.
    EXPECT_NE(slave_->journal().find("tcp#1 unit 1 fc 0x05 (2 bytes, shorter than its fields) -> exception 0x03"),
        std::string::npos)
        << slave_->journal();
    EXPECT_NE(lireFichier(dossier_.fichier("log"))
                  .find("\"fc\":5,\"truncated\":true,\"outcome\":\"exception 03\""),
        std::string::npos);
}

// TCP alone, as the printed line looked for names the tcp link.
INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveTruncated, testing::Values(Transport::Tcp), transportName);

// RTU and ASCII frames have no transaction id to check.
INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveMbap, testing::Values(Transport::Tcp, Transport::Udp), transportName);

// Private objects that do not fit one answer.
class VantrelSlaveIdPrivate : public VantrelSlave {
protected:
    // Eight private objects of 40 bytes, each with an id and a length byte, take 8 * 42 = 336
    // bytes, more than the 253 of a PDU, so the slave has to split its answer. They are added to
    // the base options.
    std::vector<std::string> extraOptions() const override { return {"--id-private", "8"}; }
};

TEST_P(VantrelSlaveIdPrivate, TheExtendedCategoryTakesSeveralAnswers)
{
    std::vector<int> ids;
    int answers = 0;
    // Each turn asks from the object the last answer pointed to. The bound of 10 ends the loop
    // should the slave keep saying that more follows.
    for (int next = 0x00; answers < 10; ++answers) {
        // Read code 3 is the extended category, streamed from the object id in the last byte.
        const auto pdu = exchange(1, {0x2B, 0x0E, 0x03, static_cast<uint8_t>(next)});
        ASSERT_TRUE(pdu);
        const auto id = parseDeviceId(*pdu);
        ASSERT_TRUE(id);
        for (const auto& [object, value] : id->objects) {
            ids.push_back(object);
            // 0x80 is left out of the length check; 0x81 to 0x88 are the eight that the option
            // adds.
            if (object > 0x80) {
                EXPECT_EQ(value.size(), 40u) << object;
            }
        }
        if (id->moreFollows == 0x00)
            break;
        EXPECT_EQ(id->moreFollows, 0xFF);
        next = id->nextObject;
    }
    // The break skips the increment, so answers is one less than the number received: two answers
    // leave it at 1.
    EXPECT_EQ(answers + 1, 2);
    // The ids must come in order, with no repeat or gap where one answer ends and the next begins.
    EXPECT_EQ(ids, (std::vector<int>{0x00, 0x01, 0x02, 0x04, 0x05, 0x80, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88}));
    // One of them alone.
    const auto one = exchange(1, {0x2B, 0x0E, 0x04, 0x88});
    // Read code 4 asks for a single object, so the answer holds 0x88 and nothing else.
    ASSERT_TRUE(one);
    EXPECT_EQ(parseDeviceId(*one)->objects,
        (Objects{{0x88, std::string("private object 0x88 of vantrel-slave....", 40)}}));
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveIdPrivate, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

// Modbus ASCII over TCP, as a serial-to-Ethernet gateway carries it: frames from ':' to CR LF,
// units as on a serial line, along with Modbus/TCP on its own port.
TEST(VantrelSlaveAsciiOverTcp, AnswersItsUnitOnlyAndResynchronisesOnAColon)
{
    // Two listeners on ports the system picks, and unit 7, so that the default unit 1 can serve as
    // a foreign one.
    auto slave = Esclave::vantrel({"--tcp", "0", "--ascii-tcp", "0", "--unit", "7", "--quiet"});
    ASSERT_TRUE(slave->pret()) << slave->rapport();
    // Each listener is looked up by the label the slave gives it.
    const int port = slave->port("Modbus ASCII over TCP");
    ASSERT_GT(port, 0);
    EXPECT_NE(port, slave->port("Modbus/TCP"));
    // libmodbus is used for its TCP connection alone; the ASCII frames go straight through the
    // socket, which the context owns and closes.
    Modbus tcp = tcpClient(port);
    ASSERT_TRUE(tcp);
    const int fd = modbus_get_socket(tcp.get());
    const auto ask = [fd](const std::vector<uint8_t>& bytes, std::chrono::milliseconds timeout) {
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        std::vector<uint8_t> in;
        const auto end = Horloge::now() + timeout;
        // A line feed ends the answer, as in the fixture's receive. Polling in slices of 50 ms
        // brings the loop back to the time limit, and the silent cases run to that limit.
        while ((in.empty() || in.back() != '\n') && Horloge::now() < end) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0)
                continue;
            uint8_t chunk[512];
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            in.insert(in.end(), chunk, chunk + n);
        }
        return in;
    };
    const Pdu read{0x03, 0x00, 0x09, 0x00, 0x01};
    // Register 9 holds its own address until the broadcast below changes it.
    EXPECT_EQ(ask(asciiFrame(7, read), 2s), asciiFrame(7, {0x03, 2, 0x00, 0x09}));
    // Another unit's request stays unanswered over this link too, unlike over MBAP.
    EXPECT_EQ(ask(asciiFrame(1, read), 300ms), std::vector<uint8_t>{});
    // A broadcast gets no answer but is carried out: it sets register 9 to 0x2A, which the last
    // read finds.
    EXPECT_EQ(ask(asciiFrame(0, {0x06, 0x00, 0x09, 0x00, 0x2A}), 300ms), std::vector<uint8_t>{});
    // Noise, and half a frame: the next ':' starts over.
    std::vector<uint8_t> noisy{'x', 'y', ':', '0', '7', '0'};
    const std::vector<uint8_t> frame = asciiFrame(7, read);
    // The whole frame follows the broken one directly, so the slave has to drop the pending 070
    // when it meets the second colon.
    noisy.insert(noisy.end(), frame.begin(), frame.end());
    // One answer with 0x2A shows both that the frame was found again and that the broadcast was
    // obeyed.
    EXPECT_EQ(ask(noisy, 2s), asciiFrame(7, {0x03, 2, 0x00, 0x2A}));
}

// pymodbus_slave.py on every wire, with what Debian's pymodbus answers beyond the tables.
class PymodbusSlaveWires : public PymodbusSlave {};

TEST_P(PymodbusSlaveWires, AnswersAsPymodbusDoes)
{
    // Several answers differ from vantrel-slave's: 07 gives 0, 24 an empty queue at 0x0003, and
    // 0x41 is refused as an illegal function. The mask write has to precede its read: 0x12 AND
    // 0xF2 is 0x12, 0x25 AND NOT 0xF2 is 0x05, together 0x17.
    const Case cases[] = {
        {"03", {0x03, 0x00, 0x10, 0x00, 0x02}, {0x03, 4, 0x00, 0x10, 0x00, 0x11}},
        {"07, nothing behind it", {0x07}, {0x07, 0x00}},
        {"08/00 return query data", {0x08, 0x00, 0x00, 0x12, 0x34}, {0x08, 0x00, 0x00, 0x12, 0x34}},
        {"11, nothing counted", {0x0B}, {0x0B, 0x00, 0x00, 0x00, 0x00}},
        {"22 mask write", {0x16, 0x00, 0x12, 0x00, 0xF2, 0x00, 0x25}, {0x16, 0x00, 0x12, 0x00, 0xF2, 0x00, 0x25}},
        {"03 reads the masked register", {0x03, 0x00, 0x12, 0x00, 0x01}, {0x03, 2, 0x00, 0x17}},
        {"24, an empty queue", {0x18, 0x00, 0x03}, {0x18, 0x00, 0x02, 0x00, 0x00}},
        {"0x41", {0x41, 0x05}, {0xC1, 0x01}},
    };
    for (const Case& c : cases) {
        // Five seconds here instead of the 2 that exchange allows by default.
        const auto pdu = exchange(1, c.request, 5000ms);
        ASSERT_TRUE(pdu) << c.what << ": no answer";
        EXPECT_EQ(*pdu, c.answer) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Links, PymodbusSlaveWires,
    testing::Values(Transport::Tcp, Transport::Udp, Transport::Rtu, Transport::Ascii), transportName);

// Debian's pymodbus client reads what vantrel-slave answers, on each wire, as this test does.
TEST(VantrelSlaveReadByPymodbus, TheAnswersDecodeAsAnIndependentClientReadsThem)
{
    // Declared before the slave, so the pty pairs are destroyed after it.
    PairePtySocat rtu;
    PairePtySocat ascii;
    ASSERT_TRUE(rtu.prete() && ascii.prete());
    // One process serves all four wires at once, so what one run writes to the tables may already
    // be there for the next.
    auto slave = Esclave::vantrel({"--tcp", "0", "--udp", "0", "--rtu", rtu.esclave(), "--ascii", ascii.esclave(), "--quiet"});
    ASSERT_TRUE(slave->pret()) << slave->rapport();
    std::string id;
    for (const char c : std::string("vantrel-slave " VANTREL_VERSION)) {
        char hex[3];
        // The cast keeps a negative char from being widened and printed with more than two digits;
        // the buffer has room for two and the terminator.
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(c));
        id += hex;
    }
    // The lines follow the order of the reader's requests: 08/0B is the fourth and counts itself,
    // 12 is the sixth and logs five pairs after its own receive event. The same list has to hold
    // on all four wires, so the counters must start afresh on each. The writes can be repeated:
    // masking 0x17 again gives 0x12 OR 0x05, which is 0x17, or 23. The 20 line shows records 8 to
    // 10 of file 3 with the written cafe in the middle.
    const std::vector<std::string> expected{
        "07: 0x49",
        "08/00: 0x1234",
        "08/02: 1",
        "08/0B: 4",
        "11: 4 True",
        "12: 4 6 8040804080408040804080",
        "17: 5654ff" + id,
        "21: 3/9/cafe",
        "20: 0308cafe030a",
        "22: 18 242 37",
        "03: 23",
        "43/14: 0x00=Vantrel 0x01=vantrel-slave 0x02=" VANTREL_VERSION
        " 0x04=Vantrel slave simulator 0x05=vantrel-slave",
    };
    // The second value is a port number for the network wires and the client's end of the pty for
    // the serial ones.
    const std::pair<std::string, std::string> wires[] = {
        {"tcp", std::to_string(slave->port("Modbus/TCP"))},
        {"udp", std::to_string(slave->port("Modbus/UDP"))},
        {"rtu", rtu.maitre()},
        {"ascii", ascii.maitre()},
    };
    for (const auto& [wire, where] : wires) {
        // The wires are read one after the other, each by a new Python process given at most 60
        // seconds.
        const Execution e = executer({"/usr/bin/python3", PYMODBUS_READER, wire, where}, 60s);
        EXPECT_EQ(e.statut, 0) << wire << "\n" << e;
        // The whole output is compared, so an extra, missing or reordered line fails as a wrong
        // value does.
        EXPECT_EQ(e.lignes(), expected) << wire << "\n" << e;
    }
}

} // namespace
