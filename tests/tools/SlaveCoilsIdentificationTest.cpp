// The simulators' coils and discrete inputs, Read Device Identification (43/14) and the units
// they answer (--units), on vantrel-slave and pymodbus_slave.py, over both links; and
// vantrel-cli's own requests for them (cli/protocole), built, sent and decoded against both.

#include "cli/protocole/Identification.h"
#include "tests/tools/SlaveFixture.h"
#include "tools/SlaveAddresses.h"

#include <gtest/gtest.h>
#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vantrel::slave;
using namespace vantrel::test;

// Adds nothing to its base: googletest ties TEST_P and its instantiation to a fixture class, so a
// class of its own gives these tests a suite name and a list of links apart from the other
// VantrelSlave tests.
class VantrelSlaveBits : public VantrelSlave {};

TEST_P(VantrelSlaveBits, CoilsAndDiscreteInputsHoldTheirPattern)
{
    // Coil n is 1 when n is a multiple of 3, discrete input n when n is odd.
    struct Case {
        int function;
        int address;
        std::vector<uint8_t> expected;
    };
    // 0xFFFD = 65533 leaves 1 when divided by 3 and 0xFFFF = 65535 leaves 0, hence {0, 0, 1};
    // 0xFFFE is even and 0xFFFF odd, hence {0, 1}. Both reads end on the last address there is, so
    // a span touching 0xFFFF must be accepted.
    const Case cases[] = {
        {1, 0x0000, {1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}},
        {1, 0xFFFD, {0, 0, 1}},
        {2, 0x0000, {0, 1, 0, 1, 0, 1, 0, 1, 0}},
        {2, 0xFFFE, {0, 1}},
        // Around the reserved addresses.
        {1, kLastExceptionAddress + 1, {1, 0, 0, 1}},
        {2, kLateAddress + 1, {1}},
    };
    for (const Case& c : cases) {
        // libmodbus stores one byte per bit, 0 or 1. Filling with 0xAA first makes an entry the
        // call left unwritten differ from both. The length of the expected list also sets the
        // quantity asked.
        std::vector<uint8_t> bits(c.expected.size(), 0xAA);
        const int count = static_cast<int>(bits.size());
        const int rc = c.function == 1 ? modbus_read_bits(client_.get(), c.address, count, bits.data())
                                       : modbus_read_input_bits(client_.get(), c.address, count, bits.data());
        EXPECT_EQ(rc, count) << "fc " << c.function << " at " << c.address << ": " << modbus_strerror(errno);
        EXPECT_EQ(bits, c.expected) << "fc " << c.function << " at " << c.address;
    }
    // The most a request may read, 2000 bits, in one answer.
    std::vector<uint8_t> many(2000);
    ASSERT_EQ(modbus_read_input_bits(client_.get(), 0x1000, 2000, many.data()), 2000) << modbus_strerror(errno);
    // The 2000 addresses run from 4096 to 6095, half of them odd, so 1000 inputs are on, and the
    // last one, 6095, is among them.
    EXPECT_EQ(std::count(many.begin(), many.end(), 1), 1000);
    EXPECT_EQ(many.back(), 1);
}

TEST_P(VantrelSlaveBits, CoilsAreWritableAndReadBack)
{
    // Both writes go against the pattern, or they would prove nothing: 16 is not a multiple of 3
    // and is turned on, 18 is one and is turned off. Coils 15 and 17, read back with them below,
    // must keep their 1 and 0.
    ASSERT_EQ(modbus_write_bit(client_.get(), 0x0010, 1), 1) << modbus_strerror(errno);
    ASSERT_EQ(modbus_write_bit(client_.get(), 0x0012, 0), 1) << modbus_strerror(errno);
    const uint8_t written[10] = {1, 0, 1, 1, 0, 0, 1, 1, 1, 0};
    // These coils are 256 to 265. The read below takes one more on each side: 255 is a multiple of
    // 3 and stays 1, 266 is not and stays 0, which shows that the write neither shifted nor
    // spilled over.
    ASSERT_EQ(modbus_write_bits(client_.get(), 0x0100, 10, written), 10) << modbus_strerror(errno);
    // The most a request may write, 1968 bits.
    const std::vector<uint8_t> ones(1968, 1);
    ASSERT_EQ(modbus_write_bits(client_.get(), 0x2000, 1968, ones.data()), 1968) << modbus_strerror(errno);

    uint8_t bits[12] = {};
    ASSERT_EQ(modbus_read_bits(client_.get(), 0x000F, 4, bits), 4);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
    ASSERT_EQ(modbus_read_bits(client_.get(), 0x00FF, 12, bits), 12);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 12), (std::vector<uint8_t>{1, 1, 0, 1, 1, 0, 0, 1, 1, 1, 0, 0}));
    std::vector<uint8_t> back(1970);
    ASSERT_EQ(modbus_read_bits(client_.get(), 0x1FFF, 1970, back.data()), 1970);
    EXPECT_EQ(back.front(), 0); // 0x1FFF = 8191, not a multiple of 3
    // Leaves out the two neighbours, so exactly coils 8192 to 10159 are counted. The pattern alone
    // would have put only 656 of them on.
    EXPECT_EQ(std::count(back.begin() + 1, back.end() - 1, 1), 1968);
    EXPECT_EQ(back.back(), 0); // 0x27B0 = 10160

    // Discrete inputs are a table of their own, and read only.
    ASSERT_EQ(modbus_read_input_bits(client_.get(), 0x0010, 1, bits), 1);
    // Coil 0x0010 was written to 1 above; the input of the same address is even and still reads 0,
    // so the write did not reach this table.
    EXPECT_EQ(bits[0], 0);
    // A coil at a reserved address behaves as a register there.
    EXPECT_EQ(modbus_write_bit(client_.get(), vantrel::slave::exceptionAddress(0x04), 1), -1);
    // libmodbus reports an exception answer as -1 with errno set to MODBUS_ENOBASE plus the
    // exception code, so this tells the exact code apart from a timeout or a bad frame.
    EXPECT_EQ(errno, MODBUS_ENOBASE + 0x04);
    EXPECT_EQ(modbus_read_input_bits(client_.get(), vantrel::slave::exceptionAddress(0x02), 8, bits), -1);
    EXPECT_EQ(errno, MODBUS_ENOBASE + 0x02);
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveBits, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

class VantrelSlaveIdentification : public VantrelSlave {};

TEST_P(VantrelSlaveIdentification, DeviceIdentificationByCategoryAndObject)
{
    const std::string version = VANTREL_VERSION;
    // The length is given because the value holds a zero byte: built from the literal alone, the
    // string would stop after "raw" and the comparison would miss the three bytes that are not
    // text.
    const std::string raw("raw\x00\x01\xFF", 6);
    struct Case {
        const char* what;
        int readCode;
        int object;
        Objects expected;
    };
    // Read codes 1, 2 and 3 list a category from the given object on, and 4 fetches a single
    // object. The larger categories include the smaller ones, so "extended from 05" gives the
    // regular object 05 and then 80. Object 03 is in no list, and asking for it alone is refused
    // below.
    const Case cases[] = {
        {"basic", 1, 0x00, {{0x00, "Vantrel"}, {0x01, "vantrel-slave"}, {0x02, version}}},
        {"basic from 01", 1, 0x01, {{0x01, "vantrel-slave"}, {0x02, version}}},
        // An object the category lacks starts it again from its first one.
        {"basic from 04", 1, 0x04, {{0x00, "Vantrel"}, {0x01, "vantrel-slave"}, {0x02, version}}},
        {"regular", 2, 0x00,
            {{0x00, "Vantrel"}, {0x01, "vantrel-slave"}, {0x02, version}, {0x04, "Vantrel slave simulator"},
                {0x05, "vantrel-slave"}}},
        {"extended from 05", 3, 0x05, {{0x05, "vantrel-slave"}, {0x80, raw}}},
        {"one object", 4, 0x80, {{0x80, raw}}},
    };
    for (const Case& c : cases) {
        const auto pdu = exchange(1, {0x2B, 0x0E, static_cast<uint8_t>(c.readCode), static_cast<uint8_t>(c.object)});
        // Stops the test rather than noting the failure, because the next line dereferences the
        // optional; the same holds for the parsed answer below.
        ASSERT_TRUE(pdu) << c.what;
        const auto id = parseDeviceId(*pdu);
        ASSERT_TRUE(id) << c.what;
        EXPECT_EQ(id->readCode, c.readCode) << c.what;
        // 0x83 is the conformity level for extended identification with both stream and single
        // object access. It describes the device, so it is the same whatever read code was asked.
        EXPECT_EQ(id->conformity, 0x83) << c.what;
        // The whole list fits in one answer here, so nothing follows and the next object must be
        // 0. The fixture with --id-split covers lists cut into several answers.
        EXPECT_EQ(id->moreFollows, 0x00) << c.what;
        EXPECT_EQ(id->nextObject, 0x00) << c.what;
        EXPECT_EQ(id->objects, c.expected) << c.what;
    }
    // One object it does not have: exception 02.
    EXPECT_EQ(exchange(1, {0x2B, 0x0E, 0x04, 0x03}), (std::optional<std::vector<uint8_t>>({0xAB, 0x02})));
    // Serving goes on.
    EXPECT_EQ(readHolding(0x0042, 1), std::vector<uint16_t>{0x0042});
}

TEST_P(VantrelSlaveIdentification, ABroadcastIsNotAnsweredAndAnAnswerGoesToItsUnit)
{
    if (GetParam() == Transport::Rtu) {
        // 43/14 to broadcast: nothing comes back.
        EXPECT_EQ(exchange(0, {0x2B, 0x0E, 0x01, 0x00}, 300ms), std::nullopt);
        // Unit 2 stays silent as well, but for another reason than unit 0: it is an ordinary
        // address on the line that this simulator does not answer. Silence takes the full wait to
        // establish, hence the 300 ms.
        EXPECT_EQ(exchange(2, {0x2B, 0x0E, 0x01, 0x00}, 300ms), std::nullopt);
    } else {
        // Every unit identifier is answered over Modbus/TCP, 0 and FF included.
        for (const int unit : {0x00, 0x11, 0xFF}) {
            const auto pdu = exchange(unit, {0x2B, 0x0E, 0x04, 0x00});
            ASSERT_TRUE(pdu) << unit;
            EXPECT_EQ(parseDeviceId(*pdu)->objects, (Objects{{0x00, "Vantrel"}})) << unit;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, VantrelSlaveIdentification, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

// vantrel-slave answering three units only.
class VantrelSlaveUnits : public VantrelSlave {
protected:
    // Mixes the notations the option takes: 0x11 is unit 17, and 32-33 is a decimal range with
    // both ends included, units 0x20 and 0x21.
    std::vector<std::string> extraOptions() const override { return {"--units", "0x11,32-33"}; }
};

// The units expected to stay silent sit next to the listed ones: 0x10 and 0x12 on each side of
// 0x11, and 0x22 = 34 just past the range. An off-by-one in reading the list would show here.
TEST_P(VantrelSlaveUnits, OnlyTheUnitsListedAnswer)
{
    // No answer at all for the others, not even an exception; 1 and 0 are no exception.
    onlyListedUnitsAnswer({0x01, 0x10, 0x12, 0x22}, 300ms);
    EXPECT_EQ(exchange(0x12, {0x2B, 0x0E, 0x01, 0x00}, 300ms), std::nullopt);
    // Unit 0 means different things on the two links. On Modbus/TCP it is one more unit that is
    // not listed, so it gets no answer; on the serial line it is a broadcast, never answered but
    // still executed, which only a later read can show.
    if (GetParam() == Transport::Tcp) {
        EXPECT_EQ(exchange(0x00, {0x2B, 0x0E, 0x01, 0x00}, 300ms), std::nullopt);
    } else {
        // An RTU broadcast is still carried out.
        const uint8_t broadcast[] = {0, 0x05, 0x00, 0x40, 0xFF, 0x00};
        // Sent raw because modbus_write_bit would wait for a confirmation that a broadcast never
        // gets. libmodbus takes the unit and the PDU and adds the CRC itself; FF 00 is the value
        // for "on".
        ASSERT_GT(modbus_send_raw_request(client_.get(), broadcast, sizeof broadcast), 0);
        // Nothing confirms a broadcast, so the pause gives the simulator time to carry it out, and
        // keeps the next frame apart from this one on the line.
        std::this_thread::sleep_for(100ms);
    }
    // The very next request to a listed unit is served.
    modbus_set_slave(client_.get(), 0x21);
    uint8_t bit = 0;
    ASSERT_EQ(modbus_read_bits(client_.get(), 0x0040, 1, &bit), 1) << modbus_strerror(errno);
    // Coil 0x40 = 64 is off in the pattern; a broadcast turned it on.
    EXPECT_EQ(bit, GetParam() == Transport::Rtu ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveUnits, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

// vantrel-slave giving one identification object per answer.
class VantrelSlaveIdSplit : public VantrelSlave {
protected:
    std::vector<std::string> extraOptions() const override { return {"--id-split", "1"}; }
};

TEST_P(VantrelSlaveIdSplit, ObjectsComeOneByOneWithMoreFollows)
{
    const std::string version = VANTREL_VERSION;
    struct Step {
        int asked;
        int moreFollows;
        int next;
        Objects objects;
    };
    // Each row asks for the object the row before named as next, as a client would: 00 gives next
    // 01, 01 gives next 02, and 02 ends the basic category with both fields at 0.
    const Step steps[] = {
        {0x00, 0xFF, 0x01, {{0x00, "Vantrel"}}},
        {0x01, 0xFF, 0x02, {{0x01, "vantrel-slave"}}},
        {0x02, 0x00, 0x00, {{0x02, version}}},
    };
    for (const Step& s : steps) {
        const auto pdu = exchange(1, {0x2B, 0x0E, 0x01, static_cast<uint8_t>(s.asked)});
        ASSERT_TRUE(pdu) << s.asked;
        const auto id = parseDeviceId(*pdu);
        ASSERT_TRUE(id) << s.asked;
        EXPECT_EQ(id->moreFollows, s.moreFollows) << s.asked;
        EXPECT_EQ(id->nextObject, s.next) << s.asked;
        EXPECT_EQ(id->objects, s.objects) << s.asked;
    }
}

TEST_P(VantrelSlaveIdSplit, TheCliFollowsUpUntilTheLastObject)
{
    using namespace vantrel::cli;
    // Holds the state of a chained read: Demande() gives the first object to ask for, Apres()
    // takes in each answer and returns the next object or an error, and Objets() returns what has
    // been gathered.
    SuiteIdentification suite;
    RequeteEtendue requete = FaireRequeteEtendue(FonctionCli::Identification, {});
    int answers = 0;
    // The limit of 10 only keeps a chain that never ends from hanging the test. In the expected
    // run the third answer leaves `next` empty and the loop stops at 3.
    for (std::optional<uint8_t> next = suite.Demande(); next && answers < 10; ++answers) {
        requete.objet = *next;
        const ReponseEtendue r = ask(requete);
        // Has to end the test on failure: r.identification is dereferenced next.
        ASSERT_EQ(r.issue, vantrel::Issue::Lecture) << r.erreur;
        const auto step = suite.Apres(*r.identification);
        EXPECT_TRUE(step.erreur.empty()) << step.erreur;
        next = step.suivant;
    }
    EXPECT_EQ(answers, 3);
    EXPECT_EQ(suite.Objets(),
        (std::vector<ObjetIdentification>{{0x00, "Vantrel"}, {0x01, "vantrel-slave"}, {0x02, VANTREL_VERSION}}));
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveIdSplit, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

// vantrel-slave that never moves on in its identification, as a faulty device.
class VantrelSlaveIdStuck : public VantrelSlave {
protected:
    // Two objects per answer, out of the three of the basic category, so that an answer can hold
    // more than one object and still point back to the object asked.
    std::vector<std::string> extraOptions() const override { return {"--id-stuck", "--id-split", "2"}; }
};

TEST_P(VantrelSlaveIdStuck, MoreFollowsNamesTheObjectAsked)
{
    // Asked from 01, the two objects left, 01 and 02, fit in the answer, and yet it announces more
    // and names 01 again. A client that trusted moreFollows alone would ask forever.
    for (const int asked : {0x00, 0x01}) {
        const auto pdu = exchange(1, {0x2B, 0x0E, 0x01, static_cast<uint8_t>(asked)});
        ASSERT_TRUE(pdu);
        const auto id = parseDeviceId(*pdu);
        ASSERT_TRUE(id);
        EXPECT_EQ(id->moreFollows, 0xFF);
        EXPECT_EQ(id->nextObject, asked);
        EXPECT_EQ(id->objects.size(), 2u);
    }
}

TEST_P(VantrelSlaveIdStuck, TheCliGivesUpOnADeviceThatDoesNotMoveOn)
{
    using namespace vantrel::cli;
    SuiteIdentification suite;
    const ReponseEtendue r = ask(FaireRequeteEtendue(FonctionCli::Identification, {}));
    // The answer by itself is well formed and counts as a successful read. Only the suite,
    // comparing the next object with the one asked, can find that the chain does not advance.
    ASSERT_EQ(r.issue, vantrel::Issue::Lecture) << r.erreur;
    const auto step = suite.Apres(*r.identification);
    // No next object together with an error text means giving up; at the normal end of a chain the
    // error is empty too. Demande() is not called here, and the message shows that a new suite
    // takes 0x00 as the object asked.
    EXPECT_EQ(step.suivant, std::nullopt);
    EXPECT_EQ(step.erreur,
        "Identification : l'esclave annonce encore l'objet 0x00 après avoir reçu la demande de l'objet 0x00, suite "
        "abandonnée");
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveIdStuck, testing::Values(Transport::Tcp), transportName);

class VantrelSlaveCli : public VantrelSlave {};

TEST_P(VantrelSlaveCli, RequestsOfTheCliAreUnderstood)
{
    cliRequestsAreUnderstood("vantrel-slave");
    // An exception as the core writes it, behind the transaction on Modbus/TCP.
    using namespace vantrel::cli;
    const ReponseEtendue r = ask(FaireRequeteEtendue(FonctionCli::LectureEntrees, {"FF02", "1"}));
    EXPECT_EQ(r.issue, vantrel::Issue::Exception);
    // The transaction identifier exists only on Modbus/TCP, so the prefix is expected there alone
    // and the rest of the text is the same on both links.
    EXPECT_EQ(r.erreur, (GetParam() == Transport::Tcp ? "0x0041 " : "") + std::string("(0x02) Illegal Data Address"));
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveCli, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

class PymodbusSlaveBits : public PymodbusSlave {};

TEST_P(PymodbusSlaveBits, CoilsAndDiscreteInputsAsVantrelSlaves)
{
    uint8_t bits[11] = {};
    ASSERT_EQ(modbus_read_bits(client_.get(), 0x0000, 11, bits), 11) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 11), (std::vector<uint8_t>{1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0}));
    // 0xFFFB = 65531 is odd, so the five inputs up to the last address read 1, 0, 1, 0, 1. The
    // buffer is shared by the reads of this test, and only the entries just read are compared.
    ASSERT_EQ(modbus_read_input_bits(client_.get(), 0xFFFB, 5, bits), 5) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 5), (std::vector<uint8_t>{1, 0, 1, 0, 1}));
    ASSERT_EQ(modbus_write_bit(client_.get(), 0x0010, 1), 1) << modbus_strerror(errno);
    const uint8_t written[3] = {0, 1, 1};
    ASSERT_EQ(modbus_write_bits(client_.get(), 0x0011, 3, written), 3) << modbus_strerror(errno);
    // Reads coils 15 to 20: 15 keeps its pattern value 1, 16 was written alone, 17 to 19 come from
    // the array, and 20 keeps its 0.
    ASSERT_EQ(modbus_read_bits(client_.get(), 0x000F, 6, bits), 6) << modbus_strerror(errno);
    EXPECT_EQ(std::vector<uint8_t>(bits, bits + 6), (std::vector<uint8_t>{1, 1, 0, 1, 1, 0}));
}

INSTANTIATE_TEST_SUITE_P(Links, PymodbusSlaveBits, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

class PymodbusSlaveIdentification : public PymodbusSlave {};

TEST_P(PymodbusSlaveIdentification, DeviceIdentificationNamesItself)
{
    const auto pdu = exchange(1, {0x2B, 0x0E, 0x01, 0x00}, 5000ms);
    ASSERT_TRUE(pdu);
    const auto id = parseDeviceId(*pdu);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->moreFollows, 0x00);
    // The count is checked first and ends the test when wrong, since the objects are then taken by
    // index.
    ASSERT_EQ(id->objects.size(), 3u);
    EXPECT_EQ(id->objects[0], (std::pair<int, std::string>{0x00, "Vantrel"}));
    EXPECT_EQ(id->objects[1], (std::pair<int, std::string>{0x01, "pymodbus-slave"}));
    EXPECT_EQ(id->objects[2].first, 0x02);
    // rfind with position 0 can only match at the start, so this tests for a prefix: "3.0.2"
    // passes and "13.0" does not. Only the start of the version is fixed.
    EXPECT_EQ(id->objects[2].second.rfind("3.0", 0), 0u) << id->objects[2].second;
}

INSTANTIATE_TEST_SUITE_P(
    Links, PymodbusSlaveIdentification, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

class PymodbusSlaveCli : public PymodbusSlave {};

TEST_P(PymodbusSlaveCli, RequestsOfTheCliAreUnderstood)
{
    cliRequestsAreUnderstood("pymodbus-slave");
}

INSTANTIATE_TEST_SUITE_P(Links, PymodbusSlaveCli, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

// pymodbus_slave.py answering three units only.
class PymodbusSlaveUnits : public PymodbusSlave {
protected:
    std::vector<std::string> extraOptions() const override { return {"--units", "0x11,32-33"}; }
};

TEST_P(PymodbusSlaveUnits, OnlyTheUnitsListedAnswer)
{
    onlyListedUnitsAnswer({0x01, 0x12, 0x22}, 500ms);
    uint16_t value = 0;
    // 0x20 = 32 is the lower end of the listed range. A register holds its own address until it is
    // written, so 0x0006 must read 6.
    modbus_set_slave(client_.get(), 0x20);
    EXPECT_EQ(modbus_read_registers(client_.get(), 0x0006, 1, &value), 1) << modbus_strerror(errno);
    EXPECT_EQ(value, 0x0006);
}

INSTANTIATE_TEST_SUITE_P(Links, PymodbusSlaveUnits, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

} // namespace
