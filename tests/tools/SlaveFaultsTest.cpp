// vantrel-slave's deliberate faults (--fault): each observable, and each changing only what it
// names. A battery of requests over Modbus/TCP is answered as the protocol says without a fault;
// under each fault, only the answers that fault names differ, as it says. The faults of units,
// serial frames, connections and timing are shown on their own.

#include "tests/tools/SlaveFixture.h"
#include "tools/SlaveAddresses.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vantrel::slave;
using namespace vantrel::test;
using Bytes = std::vector<uint8_t>;

// A plain Modbus/TCP connection to 127.0.0.1, closed with the object.
class Connexion {
public:
    explicit Connexion(int port)
    {
        // SOCK_CLOEXEC keeps the descriptor out of simulators started later. A child that
        // inherited it would hold the connection open after this object closed it, and the other
        // side would not see the end.
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(port));
        // A refused connection is not reported here: fd_ goes back to -1, ok() turns false, and
        // the destructor then has nothing to close.
        if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~Connexion()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    // The object owns its descriptor; a copy would close the same number twice, perhaps after it
    // had been given to another connection.
    Connexion(const Connexion&) = delete;
    Connexion& operator=(const Connexion&) = delete;

    bool ok() const { return fd_ >= 0; }
    // An ASSERT needs a function returning void, and it leaves only this function: after a failed
    // write the failure is recorded but the calling test goes on.
    void send(const Bytes& bytes) const { ASSERT_EQ(write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size())); }
    // Up to the end the MBAP length gives, or until 150 ms pass without a byte once some have
    // come, or `timeout`.
    Bytes receive(std::chrono::milliseconds timeout = 1500ms)
    {
        Bytes in;
        const auto end = Horloge::now() + timeout;
        while (Horloge::now() < end) {
            // Bytes 4 and 5 give the number of bytes after the first six. A one-register answer
            // has length 5, the unit and four bytes of PDU, so it is complete at 11 bytes.
            if (in.size() >= 6 && in.size() >= 6u + ((in[4] << 8) | in[5]))
                break;
            pollfd p{fd_, POLLIN, 0};
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Horloge::now()).count();
            // Before the first byte the wait may use all the time left, held at 0 or more because
            // poll takes a negative value as "forever". After it, 150 ms of silence ends the
            // answer: that is how one announcing a byte more than it holds is still returned, 11
            // bytes where the length promises 12.
            if (poll(&p, 1, in.empty() ? static_cast<int>(std::max<long>(left, 0)) : 150) <= 0) {
                if (!in.empty())
                    break;
                continue;
            }
            uint8_t chunk[1024];
            const ssize_t n = read(fd_, chunk, sizeof chunk);
            if (n <= 0) {
                // A result of 0 is the other side closing, a negative one an error such as a
                // reset; both count as closed. What had been received before is still returned.
                closed_ = true;
                break;
            }
            in.insert(in.end(), chunk, chunk + n);
        }
        return in;
    }
    // Whether the other side closed it (seen by receive()).
    bool closed() const { return closed_; }

private:
    int fd_ = -1;
    bool closed_ = false;
};

// Puts the MBAP header before a PDU, for requests and expected answers alike. The length counts
// the unit and the PDU, so kRead, 5 bytes, gives 6. `lengthError` is added to that field alone and
// leaves the bytes as they are, so an expected answer can carry a wrong length.
Bytes adu(unsigned tid, int unit, const Bytes& pdu, int lengthError = 0)
{
    const unsigned length = static_cast<unsigned>(static_cast<int>(pdu.size()) + 1 + lengthError);
    Bytes a{static_cast<uint8_t>(tid >> 8), static_cast<uint8_t>(tid), 0, 0, static_cast<uint8_t>(length >> 8),
        static_cast<uint8_t>(length), static_cast<uint8_t>(unit)};
    a.insert(a.end(), pdu.begin(), pdu.end());
    return a;
}

// The battery depends on these bounds: holding registers end at 00FF, so four registers from 00FE
// straddle the end and 0100 lies outside. Changing a range means changing the probes with it.
const char* const kRanges = "holding=0000-00FF;input=0000-003F;coils=0000-01FF;discrete=0000-00FF";

// Request and answer are bare PDUs, without header; adu() adds it with the transaction and unit of
// the moment. The name is also the key by which a FaultCase replaces the answer.
struct Probe {
    const char* name;
    Bytes request;
    Bytes answer;
};

// Builds the answer to a read of registers still holding their own addresses. The byte count is
// passed in instead of computed so that it can be wrong: registers(0x10, 2, 4) is 03 04 00 10 00
// 11, and with 5 only the second byte changes.
Bytes registers(unsigned first, unsigned count, uint8_t byteCount)
{
    Bytes pdu{0x03, byteCount};
    for (unsigned a = first; a < first + count; ++a)
        pdu.insert(pdu.end(), {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)});
    return pdu;
}

// The battery, and what the protocol has each answered.
const std::vector<Probe>& battery()
{
    // An exception answer is the function with its top bit set, then the code: 0x09 gives 89 01.
    // Coils 0 to 2 are 1, 0, 0, packed from the lowest bit up into 01. The read of 126 registers
    // lies inside the range, so only its quantity, above the limit of 125, can have it refused.
    static const std::vector<Probe> probes{
        {"unassigned function", {0x09}, {0x89, 0x01}},
        {"08 sub-function not served", {0x08, 0x00, 0x03, 0x00, 0x00}, {0x88, 0x01}},
        {"quantity 0", {0x03, 0x00, 0x00, 0x00, 0x00}, {0x83, 0x03}},
        {"quantity 126", {0x03, 0x00, 0x00, 0x00, 126}, {0x83, 0x03}},
        {"read straddling the range's end", {0x03, 0x00, 0xFE, 0x00, 0x04}, {0x83, 0x02}},
        {"read outside", {0x03, 0x01, 0x00, 0x00, 0x01}, {0x83, 0x02}},
        {"registers", {0x03, 0x00, 0x10, 0x00, 0x02}, registers(0x10, 2, 4)},
        {"coils", {0x01, 0x00, 0x00, 0x00, 0x03}, {0x01, 0x01, 0x01}},
        {"write", {0x06, 0x00, 0x20, 0x00, 0x07}, {0x06, 0x00, 0x20, 0x00, 0x07}},
        {"mask write", {0x16, 0x00, 0x21, 0xFF, 0x00, 0x00, 0x12}, {0x16, 0x00, 0x21, 0xFF, 0x00, 0x00, 0x12}},
    };
    return probes;
}

// How a fault bends the battery's answers: a PDU in place of some, and the header.
struct FaultCase {
    std::string fault;
    // Keyed by Probe::name. A key that matches no probe is never looked up, so a misspelt one
    // would leave the normal answer expected.
    std::map<std::string, Bytes> answers;
    bool laggingTid = false;
    bool unitZero = false;
    int lengthError = 0;
};

// googletest finds this by its name and the parameter's namespace, and prints the fault instead of
// the raw bytes of the structure when a case fails.
void PrintTo(const FaultCase& c, std::ostream* out)
{
    *out << c.fault;
}

class VantrelSlaveFault : public testing::TestWithParam<FaultCase> {};

TEST_P(VantrelSlaveFault, ChangesOnlyWhatItNames)
{
    const FaultCase& c = GetParam();
    // Port 0 lets the system pick a free one, which portTCP() then gives, so that tests running
    // side by side do not collide.
    std::vector<std::string> options{"--tcp", "0", "--quiet", "--ranges", kRanges};
    if (!c.fault.empty())
        options.insert(options.end(), {"--fault", c.fault});
    auto slave = Esclave::vantrel(options);
    ASSERT_TRUE(slave->pret()) << slave->rapport();
    Connexion link(slave->portTCP());
    ASSERT_TRUE(link.ok());
    // Starts near the top so that the identifiers wrap during the run: FFF0, FFF7, FFFE, then
    // 0005. Both bytes change on the way, and no two requests of the battery share one.
    unsigned tid = 0xFFF0;
    std::optional<unsigned> previous;
    for (const Probe& p : battery()) {
        link.send(adu(tid, 0x11, p.request));
        const auto bent = c.answers.find(p.name);
        const Bytes& pdu = bent == c.answers.end() ? p.answer : bent->second;
        // With the lagging fault, an answer carries the transaction of the request before it. The
        // first request has none before it, so it is expected with its own.
        const unsigned answerTid = c.laggingTid && previous ? *previous : tid;
        // Compares the whole frame, so a fault that also touched a field or a probe it does not
        // name would fail here.
        EXPECT_EQ(link.receive(), adu(answerTid, c.unitZero ? 0 : 0x11, pdu, c.lengthError)) << p.name;
        previous = tid;
        tid = (tid + 7) & 0xFFFF;
    }
    EXPECT_EQ(slave->arreter(), std::optional<int>(0));
}

std::vector<FaultCase> faultCases()
{
    // 126 registers take 252 bytes, which still fits the one-byte count. Each value is its
    // address, 0 to 125, so the high byte is always 0.
    Bytes many{0x03, 252};
    for (unsigned a = 0; a < 126; ++a)
        many.insert(many.end(), {0x00, static_cast<uint8_t>(a)});
    // The values after the answers follow the field order of FaultCase: laggingTid, unitZero,
    // lengthError. The partial straddle keeps registers FE and FF with a count of 4, and the bad
    // count for coils says 2 before a single byte of data. The first case, with no fault, checks
    // the battery itself.
    return {
        {"", {}},
        {"wrong-exception", {{"unassigned function", {0x89, 0x02}}, {"08 sub-function not served", {0x88, 0x02}}}},
        {"no-quantity-check", {{"quantity 0", {0x03, 0x00}}, {"quantity 126", many}}},
        {"partial-straddle", {{"read straddling the range's end", registers(0xFE, 2, 4)}}},
        {"bad-byte-count", {{"registers", registers(0x10, 2, 5)}, {"coils", {0x01, 0x02, 0x01}}}},
        {"lagging-tid", {}, true},
        {"unit-zero", {}, false, true},
        {"wrong-mbap-length", {}, false, false, 1},
        // Nothing of the battery is theirs.
        {"foreign-unit", {}},
        {"stuck-after-truncated", {}},
        {"one-client", {}},
        {"ignore-extra-clients", {}},
        {"slow-fc=03:100", {}},
        {"late-breaks", {}},
    };
}

std::string faultName(const testing::TestParamInfo<FaultCase>& info)
{
    // googletest accepts only letters, digits and underscores in a test name, and not an empty
    // one: "slow-fc=03:100" becomes slow_fc_03_100, and the case without fault is called none.
    std::string name = info.param.fault.empty() ? "none" : info.param.fault;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Faults, VantrelSlaveFault, testing::ValuesIn(faultCases()), faultName);

// A simulator with a fault and its own options, and a way to connect to it.
struct AvecFaute {
    // Cannot use ASSERT, which a constructor does not allow, so each test checks pret() itself
    // before it connects.
    explicit AvecFaute(std::vector<std::string> options)
    {
        options.insert(options.begin(), {"--tcp", "0", "--quiet"});
        slave = Esclave::vantrel(options);
    }
    // Runs at the end of each scope, after the connections declared later in it have closed, and
    // requires the simulator to exit with status 0 whatever the fault.
    ~AvecFaute() { EXPECT_EQ(slave->arreter(), std::optional<int>(0)); }
    std::unique_ptr<Connexion> connect() const { return std::make_unique<Connexion>(slave->portTCP()); }

    std::unique_ptr<Esclave> slave;
};

const Bytes kRead{0x03, 0x00, 0x05, 0x00, 0x01};
const Bytes kReadAnswer{0x03, 0x02, 0x00, 0x05};

TEST(VantrelSlaveFaults, StuckAfterATruncatedRequestUntilTheClientReconnects)
{
    // The run without the fault is the control: it shows that the same bytes are normally
    // answered, so the silence in the second run comes from the fault.
    for (const bool fault : {false, true}) {
        AvecFaute s(fault ? std::vector<std::string>{"--fault", "stuck-after-truncated"} : std::vector<std::string>{});
        ASSERT_TRUE(s.slave->pret()) << s.slave->rapport();
        auto link = s.connect();
        // 03 with its quantity left out, the MBAP length saying so.
        link->send({0x00, 0x01, 0, 0, 0, 4, 0x01, 0x03, 0x00, 0x05});
        // An answer may take up to 1500 ms, but expected silence uses up its whole wait, so it is
        // given only 300 ms. Without the fault the short request is refused with exception 03.
        EXPECT_EQ(link->receive(fault ? 300ms : 1500ms), fault ? Bytes{} : adu(1, 1, {0x83, 0x03})) << fault;
        link->send(adu(2, 1, kRead));
        EXPECT_EQ(link->receive(fault ? 300ms : 1500ms), fault ? Bytes{} : adu(2, 1, kReadAnswer)) << fault;
        // The new connection is made before the assignment destroys the old one, so the two
        // overlap for a moment. The fault must therefore belong to the connection, and the new one
        // is served at once.
        link = s.connect();
        link->send(adu(3, 1, kRead));
        EXPECT_EQ(link->receive(), adu(3, 1, kReadAnswer)) << fault;
    }
}

TEST(VantrelSlaveFaults, OneClientAtATimeTheNewestWins)
{
    AvecFaute s({"--fault", "one-client"});
    ASSERT_TRUE(s.slave->pret()) << s.slave->rapport();
    auto first = s.connect();
    first->send(adu(1, 1, kRead));
    EXPECT_EQ(first->receive(), adu(1, 1, kReadAnswer));
    auto second = s.connect();
    second->send(adu(2, 1, kRead));
    // Waiting for this answer before going back to the first connection makes sure the simulator
    // has already taken the second one in.
    EXPECT_EQ(second->receive(), adu(2, 1, kReadAnswer));
    first->send(adu(3, 1, kRead));
    // The write just before can still succeed locally on a connection the other side has closed;
    // it is the read that finds the end and sets closed().
    EXPECT_EQ(first->receive(), Bytes{});
    EXPECT_TRUE(first->closed()) << "the oldest connection was not closed";
}

TEST(VantrelSlaveFaults, ClientsBeyondTheLimitAreAcceptedAndNeverAnswered)
{
    for (const bool fault : {false, true}) {
        AvecFaute s(fault ? std::vector<std::string>{"--fault", "ignore-extra-clients=2"} : std::vector<std::string>{});
        ASSERT_TRUE(s.slave->pret()) << s.slave->rapport();
        std::vector<std::unique_ptr<Connexion>> links;
        // All three are opened before anything is sent, and the vector keeps them open, so the
        // limit is met by connections and not by requests. With a limit of 2, numbers 0 and 1 are
        // answered and number 2 is not.
        for (int n = 0; n < 3; ++n)
            links.push_back(s.connect());
        for (unsigned n = 0; n < links.size(); ++n) {
            ASSERT_TRUE(links[n]->ok());
            links[n]->send(adu(n, 1, kRead));
            const bool answered = !fault || n < 2;
            EXPECT_EQ(links[n]->receive(answered ? 1500ms : 300ms), answered ? adu(n, 1, kReadAnswer) : Bytes{})
                << fault << " " << n;
            // The extra client is ignored, not cut off, which is what sets this fault apart from
            // one-client.
            EXPECT_FALSE(links[n]->closed());
        }
    }
}

TEST(VantrelSlaveFaults, ASlowFunctionIsAnsweredLateAndTheOthersAtOnce)
{
    AvecFaute s({"--fault", "slow-fc=0x03:400"});
    ASSERT_TRUE(s.slave->pret()) << s.slave->rapport();
    auto link = s.connect();
    link->send(adu(1, 1, kRead));
    // Half of the 400 ms delay, so silence here shows that the answer is being held back and
    // leaves time for the next request to overtake it.
    EXPECT_EQ(link->receive(200ms), Bytes{}) << "answered before its delay";
    link->send(adu(2, 1, {0x04, 0x00, 0x05, 0x00, 0x01}));
    // The later request is answered first, so the delay does not block the connection; the
    // transaction identifiers 2 and then 1 tell the answers apart.
    EXPECT_EQ(link->receive(), adu(2, 1, {0x04, 0x02, 0x10, 0x05}));
    EXPECT_EQ(link->receive(), adu(1, 1, kReadAnswer));
}

// After an answer gone out late, once the client had given up on it (another request came
// before it), each request gets the answer to the one before it.
TEST(VantrelSlaveFaults, ALateAnswerShiftsEveryLaterOne)
{
    const Bytes reads[] = {{0x03, 0x00, 0x05, 0x00, 0x01}, {0x03, 0x00, 0x06, 0x00, 0x01}, {0x03, 0x00, 0x07, 0x00, 0x01},
        {0x03, 0x00, 0x08, 0x00, 0x01}};
    const Bytes answers[] = {{0x03, 0x02, 0x00, 0x05}, {0x03, 0x02, 0x00, 0x06}, {0x03, 0x02, 0x00, 0x07},
        {0x03, 0x02, 0x00, 0x08}};
    for (const bool fault : {false, true}) {
        std::vector<std::string> options{"--late-ms", "200"};
        if (fault)
            options.insert(options.end(), {"--fault", "late-breaks"});
        AvecFaute s(options);
        ASSERT_TRUE(s.slave->pret()) << s.slave->rapport();
        auto link = s.connect();
        link->send(adu(1, 1, {0x03, 0xFF, 0x10, 0x00, 0x01}));
        // Sent before the late answer: answered in its turn, the fault or not.
        link->send(adu(2, 1, reads[0]));
        EXPECT_EQ(link->receive(), adu(2, 1, answers[0])) << fault;
        EXPECT_EQ(link->receive(), adu(1, 1, {0x03, 0x02, 0xFF, 0x10})) << fault;
        for (unsigned n = 1; n < 4; ++n) {
            link->send(adu(2 + n, 1, reads[n]));
            // With the fault, the request after the late answer (n = 1) gets nothing. From then on
            // each is one behind: n = 2 sends transaction 4 for register 7 and receives
            // transaction 3 with the value 6, and n = 3 receives transaction 4 with 7.
            const Bytes expected = !fault ? adu(2 + n, 1, answers[n]) : n == 1 ? Bytes{} : adu(1 + n, 1, answers[n - 1]);
            EXPECT_EQ(link->receive(n == 1 && fault ? 300ms : 1500ms), expected) << fault << " " << n;
        }
    }
}

// A late answer the client waited for is no reason to fall behind.
TEST(VantrelSlaveFaults, ALateAnswerWaitedForShiftsNothing)
{
    AvecFaute s({"--late-ms", "200", "--fault", "late-breaks"});
    ASSERT_TRUE(s.slave->pret()) << s.slave->rapport();
    auto link = s.connect();
    link->send(adu(1, 1, {0x03, 0xFF, 0x10, 0x00, 0x01}));
    // Received before the next request is sent, so nothing overtakes the late answer, and the
    // second read must get its own transaction and value.
    EXPECT_EQ(link->receive(), adu(1, 1, {0x03, 0x02, 0xFF, 0x10}));
    link->send(adu(2, 1, {0x03, 0x00, 0x05, 0x00, 0x01}));
    EXPECT_EQ(link->receive(), adu(2, 1, {0x03, 0x02, 0x00, 0x05}));
}

TEST(VantrelSlaveFaults, ForeignUnitAnswersUnitsNotServed)
{
    for (const bool fault : {false, true}) {
        std::vector<std::string> options{"--units", "1"};
        if (fault)
            options.insert(options.end(), {"--fault", "foreign-unit"});
        AvecFaute s(options);
        ASSERT_TRUE(s.slave->pret()) << s.slave->rapport();
        auto link = s.connect();
        link->send(adu(1, 7, kRead));
        // The answer bears unit 7, the one asked, as if that unit existed. Without the fault there
        // is silence, and unit 1 is served in both runs.
        EXPECT_EQ(link->receive(fault ? 1500ms : 300ms), fault ? adu(1, 7, kReadAnswer) : Bytes{}) << fault;
        link->send(adu(2, 1, kRead));
        EXPECT_EQ(link->receive(), adu(2, 1, kReadAnswer)) << fault;
    }
}

// The faults that show on a serial line.
class VantrelSlaveSerialFault : public VantrelSlave {
protected:
    std::vector<std::string> extraOptions() const override
    {
        // Several faults are joined by commas and act together. The value 600 ends the silence
        // after that many milliseconds, since a serial line has no reconnection to end it.
        return {"--fault", "foreign-unit,unit-zero,bad-byte-count,stuck-after-truncated=600"};
    }
};

// A normal answer from unit 1 would be 01 03 02 00 05. Here the unit becomes 00 and the count 3,
// still with two bytes of data, and the CRC is computed over the altered frame.
TEST_P(VantrelSlaveSerialFault, AnswersEveryUnitAsUnitZeroWithABadByteCountUnderASoundCrc)
{
    // Unit 2 is not served, 0 is a broadcast: both answered, as unit 0; the CRC holds.
    for (const uint8_t unit : {0x02, 0x00, 0x01})
        EXPECT_EQ(sendAndReceive(withCrc({unit, 0x03, 0x00, 0x05, 0x00, 0x01}), 1500ms),
            withCrc({0x00, 0x03, 0x03, 0x00, 0x05}))
            << int(unit);
    // A write to all is carried out, and answered.
    EXPECT_EQ(sendAndReceive(withCrc({0x00, 0x06, 0x00, 0x05, 0x12, 0x34}), 1500ms),
        withCrc({0x00, 0x06, 0x00, 0x05, 0x12, 0x34}));
    // A frame cut short: then silent for 600 ms, then served again.
    EXPECT_EQ(sendAndReceive({0x01, 0x03, 0x00, 0x05}, 150ms), std::vector<uint8_t>{});
    // Still inside the silence: the 150 ms waited above and the 200 ms here make about 350 of the
    // 600 ms. The pause after it goes well past the end.
    EXPECT_EQ(sendAndReceive(withCrc({0x01, 0x03, 0x00, 0x05, 0x00, 0x01}), 200ms), std::vector<uint8_t>{});
    std::this_thread::sleep_for(600ms);
    // The value read, 12 34, is the one written to unit 0 above, which proves that the broadcast
    // was carried out and not merely echoed.
    EXPECT_EQ(
        sendAndReceive(withCrc({0x01, 0x03, 0x00, 0x05, 0x00, 0x01}), 1500ms), withCrc({0x00, 0x03, 0x03, 0x12, 0x34}));
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveSerialFault, testing::Values(Transport::Rtu), transportName);

// Each fault, as --fault takes it, is in --help, the manual page and the README.
TEST(VantrelSlaveFaults, EveryFaultIsDocumented)
{
    const Execution help = executer({VANTREL_SLAVE_PROGRAM, "--help"});
    ASSERT_EQ(help.statut, 0) << help;
    // The manual page writes a dash as "\-".
    std::string man = lireFichier(SLAVE_MAN_PAGE);
    // Removes only the backslash, so "late\-breaks" becomes "late-breaks" and the plain names can
    // be searched for. The search resumes at the dash that has moved to `at`.
    for (std::size_t at = man.find("\\-"); at != std::string::npos; at = man.find("\\-", at))
        man.erase(at, 1);
    const std::string readme = lireFichier(SLAVE_README);
    for (const char* fault : {"wrong-exception", "no-quantity-check", "partial-straddle", "lagging-tid", "unit-zero",
             "foreign-unit", "bad-byte-count", "wrong-mbap-length", "stuck-after-truncated", "one-client",
             "ignore-extra-clients", "slow-fc=", "late-breaks"}) {
        EXPECT_NE(help.sortie.find(std::string("  ") + fault), std::string::npos) << fault;
        EXPECT_NE(man.find(fault), std::string::npos) << fault;
        EXPECT_NE(readme.find(std::string("`") + fault), std::string::npos) << fault;
        // slow-fc= is listed with its equals sign and needs a value to be accepted; the others are
        // tried bare. Starting a simulator with each one ties the documented names to what the
        // program really takes.
        const std::string option = std::string(fault) + (std::string(fault) == "slow-fc=" ? "03:10" : "");
        auto slave = Esclave::vantrel({"--tcp", "0", "--fault", option});
        EXPECT_TRUE(slave->pret()) << option << "\n" << slave->rapport();
    }
}

TEST(VantrelSlaveFaults, BadFaultsAreRefusedWithAMessage)
{
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // Some messages are given only in part. The refusals cover unknown names, values missing,
    // unexpected or out of bounds, a range written backwards, options that do not suit the chosen
    // link, and files or devices that cannot be opened.
    const Case cases[] = {
        {{"--fault", "frob"}, "--fault: unknown fault 'frob'"},
        {{"--fault", "lagging-tid=1"}, "--fault: 'lagging-tid' takes no value"},
        {{"--fault", "slow-fc=3"}, "--fault: slow-fc=NN:MS: '3' is not a function code"},
        {{"--fault", "slow-fc=200:5"}, "slow-fc=NN:MS: '200:5'"},
        {{"--fault", "ignore-extra-clients=0"}, "ignore-extra-clients=N: '0' is not a number of clients 1..1000"},
        {{"--fault", "stuck-after-truncated=x"}, "stuck-after-truncated=MS: 'x' is not a delay"},
        {{"--ranges", "holding=0000-00FF;holding=0100"}, "--ranges: holding is given twice"},
        {{"--ranges", "registers=0000"}, "--ranges: 'registers=0000' is not TABLE=RANGES"},
        {{"--ranges", "coils=0100-00FF"}, "--ranges: '0100-00FF' is not an address 0000..FFFF (hex) nor a range"},
        {{"--ranges", "coils=10000"}, "--ranges: '10000' is not an address"},
        {{"--udp", "--unit", "2"}, "--unit applies to --ascii, --ascii-tcp and --rtu only"},
        {{"--tcp", "0", "--parity", "E"}, "--baud, --parity, --data-bits and --stop-bits apply to --ascii and --rtu only"},
        {{"--rtu", "/tmp/x", "--data-bits", "7"}, "--rtu needs 8 data bits"},
        {{"--ascii", "/tmp/x", "--parity", "X"}, "--parity: 'X' is not N, E or O"},
        {{"--udp", "0", "--ipv6"}, "--ipv6 applies to --tcp only"},
        {{"--id-private", "128"}, "--id-private: 128 is out of range 0..127"},
        {{"--log", ""}, "--log needs a file"},
        {{"--log", "/nonexistent/vantrel/log"}, "cannot write the log /nonexistent/vantrel/log"},
        {{"--ascii", "/nonexistent/vantrel-tty"}, "cannot open serial device /nonexistent/vantrel-tty"},
    };
    for (const Case& c : cases)
        expectRefused(c.args, c.message);
}

} // namespace
