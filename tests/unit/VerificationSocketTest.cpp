/*
 * Checks how a socket address typed as four parts and a port is validated. The checks run in order
 * and the first failure ends them: one message goes to the callback, and the returned
 * VerificationSocket names the field to empty, if there is one. Text that is no integer leaves by
 * an ErreurConversion instead, without a message.
 */
#include "modbus/request/VerificationSocket.h"
#include "modbus/text/Texte.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vantrel;
using testing::ElementsAre;
using testing::IsEmpty;

namespace {

const std::string IP = "Entrez une adresse Ip valide !!!";
const std::string PORT = "Entrez un port valide !!!";

struct SocketCase {
    const char* nom;
    AdresseSocket adresse;
    std::vector<std::string> messages; // empty: valid
    // Stays at Aucun for valid rows and for an empty part, which is reported but leaves nothing to
    // empty.
    ChampSocket aEffacer = ChampSocket::Aucun;
};

void PrintTo(const SocketCase& c, std::ostream* os)
{
    *os << c.nom;
}

class VerificationSocketTest : public testing::TestWithParam<SocketCase> {};

TEST_P(VerificationSocketTest, OneReportForTheFirstFailedCheck)
{
    const SocketCase& c = GetParam();
    std::vector<std::string> messages;
    const VerificationSocket v = VerifierAdresseSocket(c.adresse, [&](const std::string& m) { messages.push_back(m); });
    EXPECT_EQ(messages, c.messages);
    // Validity is derived from the messages, so a row cannot expect a valid address together with
    // a report.
    EXPECT_EQ(v.valide, c.messages.empty());
    EXPECT_EQ(v.aEffacer, c.aEffacer);
}

// A part may go from 0 to 999, not just 255, and a port from 0 to 65535: 999 and 65535 pass, 1000
// and 65536 fail.
INSTANTIATE_TEST_SUITE_P(Table, VerificationSocketTest,
    testing::Values(SocketCase{"Valid", {{"127", "0", "0", "1"}, "502"}, {}},
        SocketCase{"BoundsIncluded", {{"0", "999", "0", "999"}, "65535"}, {}},
        SocketCase{"PortZero", {{"1", "2", "3", "4"}, "0"}, {}},
        SocketCase{"FirstPartEmpty", {{"", "168", "0", "1"}, "502"}, {IP}},
        SocketCase{"LastPartEmpty", {{"192", "168", "0", ""}, "502"}, {IP}},
        // Every part must be typed before any is converted: nothing is emptied.
        SocketCase{"EmptyBeforeOutOfRange", {{"1000", "168", "0", ""}, "502"}, {IP}},
        SocketCase{"PartAboveRange", {{"192", "168", "1000", "1"}, "502"}, {IP}, ChampSocket::Ip3},
        SocketCase{"NegativePart", {{"-1", "168", "0", "1"}, "502"}, {IP}, ChampSocket::Ip1},
        SocketCase{"FirstOutOfRangeWins", {{"1", "2000", "0", "-5"}, "502"}, {IP}, ChampSocket::Ip2},
        SocketCase{"LastPartOutOfRange", {{"1", "2", "3", "1000"}, "502"}, {IP}, ChampSocket::Ip4},
        // The parts are checked before the port.
        SocketCase{"PartBeforePort", {{"1", "2", "3", "1000"}, "70000"}, {IP}, ChampSocket::Ip4},
        SocketCase{"PortAboveRange", {{"127", "0", "0", "1"}, "65536"}, {PORT}, ChampSocket::Port},
        SocketCase{"NegativePort", {{"127", "0", "0", "1"}, "-1"}, {PORT}, ChampSocket::Port}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(VerificationSocket, TheAddressGoesAsTypedAndThePortAsItsValue)
{
    // "0x7F" and " 0" count as integers but are joined with dots exactly as typed. The port is
    // converted: $1F6 is hexadecimal, 256 + 240 + 6 = 502.
    const VerificationSocket v = VerifierAdresseSocket(
        {{"0x7F", " 0", "00", "1"}, "$1F6"}, [](const std::string&) { ADD_FAILURE() << "no report expected"; });
    ASSERT_TRUE(v.valide);
    EXPECT_EQ(v.adresse, "0x7F. 0.00.1");
    EXPECT_EQ(v.port, 502);
}

// A part or port that is no integer stops the validation with the conversion error, after
// the reports of the checks before it (none: the first failed check ends it).
TEST(VerificationSocket, NoIntegerRaisesTheConversionErrorWithoutAReport)
{
    std::vector<std::string> messages;
    auto signaler = [&](const std::string& m) { messages.push_back(m); };
    EXPECT_THROW(VerifierAdresseSocket({{"127", "0", "zero", "1"}, "502"}, signaler), ErreurConversion);
    // An empty port raises, unlike an empty part, which is reported with a message. The next port,
    // "5O2", has a letter O in the middle.
    EXPECT_THROW(VerifierAdresseSocket({{"127", "0", "0", "1"}, ""}, signaler), ErreurConversion);
    EXPECT_THROW(VerifierAdresseSocket({{"127", "0", "0", "1"}, "5O2"}, signaler), ErreurConversion);
    EXPECT_THAT(messages, IsEmpty());
    // An out-of-range part before a part that is no integer ends the validation first.
    const VerificationSocket v = VerifierAdresseSocket({{"1000", "x", "0", "1"}, "502"}, signaler);
    EXPECT_EQ(v.aEffacer, ChampSocket::Ip1);
    EXPECT_THAT(messages, ElementsAre(IP));
}

} // namespace
