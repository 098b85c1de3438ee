// vantrel-slave's --ranges (which addresses exist, and the misbehaving ones only where a range
// holds them) and --log (one JSON line per request, written as it happens), over Modbus/TCP and
// RTU.

#include "tests/tools/SlaveFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using namespace vantrel::test;
using Pdu = std::vector<uint8_t>;

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

class VantrelSlaveLogged : public VantrelSlave {
protected:
    std::vector<std::string> extraOptions() const override { return {"--log", log()}; }
    std::string log() const { return dossier_.fichier("requests.jsonl"); }
    std::vector<std::string> logLines() const { return lines(lireFichier(log())); }

    // What the log says first of every line on this link.
    std::string head(int unit) const
    {
        const bool tcp = GetParam() == Transport::Tcp;
        return std::string("{\"wire\":\"") + (tcp ? "tcp\",\"link\":\"tcp#1\"" : "rtu\",\"link\":\"rtu\"")
            + ",\"unit\":" + std::to_string(unit) + (tcp ? ",\"tid\":16963" : "");
    }

    void expectAnswers(const std::vector<std::pair<Pdu, std::optional<Pdu>>>& cases)
    {
        for (const auto& [request, answer] : cases)
            EXPECT_EQ(exchange(1, request, answer ? 2000ms : 300ms), answer)
                << "request fc " << int(request[0]) << " at " << int(request[1]) << " " << int(request[2]);
    }

    DossierTemporaire dossier_{"vantrel-slave-log"};
};

class VantrelSlaveRanges : public VantrelSlaveLogged {
protected:
    std::vector<std::string> extraOptions() const override
    {
        return {"--log", log(), "--ranges",
            "holding=0000-007F,0080-00FF,1000-107F;input=0000-003F;coils=0000-01FF;discrete=0000-00FF,FF00-FF10"};
    }
};

TEST_P(VantrelSlaveRanges, OnlyTheAddressesOfTheRangesExist)
{
    Pdu block{0x03, 0xFA};
    for (unsigned a = 0x1000; a < 0x1000 + 125; ++a)
        block.insert(block.end(), {static_cast<uint8_t>(a >> 8), static_cast<uint8_t>(a)});
    expectAnswers({
        // Ranges that touch are one.
        {{0x03, 0x00, 0x7E, 0x00, 0x04}, Pdu{0x03, 8, 0x00, 0x7E, 0x00, 0x7F, 0x00, 0x80, 0x00, 0x81}},
        {{0x03, 0x00, 0xFF, 0x00, 0x02}, Pdu{0x83, 0x02}},
        {{0x03, 0x01, 0x00, 0x00, 0x01}, Pdu{0x83, 0x02}},
        {{0x03, 0x10, 0x00, 0x00, 125}, block},
        {{0x03, 0x10, 0x80, 0x00, 0x01}, Pdu{0x83, 0x02}},
        // The quantity first, wherever it points.
        {{0x03, 0x50, 0x00, 0x00, 0x00}, Pdu{0x83, 0x03}},
        {{0x04, 0x00, 0x3F, 0x00, 0x01}, Pdu{0x04, 2, 0x10, 0x3F}},
        {{0x04, 0x00, 0x3F, 0x00, 0x02}, Pdu{0x84, 0x02}},
        {{0x01, 0x01, 0xFF, 0x00, 0x01}, Pdu{0x01, 1, 0x00}},
        {{0x01, 0x01, 0xF8, 0x00, 0x10}, Pdu{0x81, 0x02}},
        {{0x02, 0x00, 0xFF, 0x00, 0x01}, Pdu{0x02, 1, 0x01}},
        {{0x02, 0x01, 0x00, 0x00, 0x01}, Pdu{0x82, 0x02}},
        // The misbehaving addresses: on where a range holds them, off (absent) elsewhere.
        {{0x02, 0xFF, 0x04, 0x00, 0x01}, Pdu{0x82, 0x04}},
        {{0x02, 0xFF, 0x00, 0x00, 0x01}, std::nullopt},
        {{0x03, 0xFF, 0x00, 0x00, 0x01}, Pdu{0x83, 0x02}},
        {{0x03, 0xFF, 0x04, 0x00, 0x01}, Pdu{0x83, 0x02}},
        // Writes outside, or straddling an end: refused, nothing written.
        {{0x06, 0x01, 0x00, 0x12, 0x34}, Pdu{0x86, 0x02}},
        {{0x10, 0x00, 0xFF, 0x00, 0x02, 4, 0xAA, 0xAA, 0xBB, 0xBB}, Pdu{0x90, 0x02}},
        {{0x05, 0x02, 0x00, 0xFF, 0x00}, Pdu{0x85, 0x02}},
        {{0x0F, 0x01, 0xFF, 0x00, 0x02, 1, 0x03}, Pdu{0x8F, 0x02}},
        {{0x17, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 2, 0x55, 0x55}, Pdu{0x97, 0x02}},
        {{0x17, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 2, 0x55, 0x55}, Pdu{0x97, 0x02}},
        {{0x16, 0x01, 0x00, 0x00, 0x00, 0xFF, 0xFF}, Pdu{0x96, 0x02}},
        // A FIFO whose values run out of the range.
        {{0x06, 0x10, 0x7E, 0x00, 0x03}, Pdu{0x06, 0x10, 0x7E, 0x00, 0x03}},
        {{0x18, 0x10, 0x7E}, Pdu{0x98, 0x02}},
        {{0x18, 0x01, 0x00}, Pdu{0x98, 0x02}},
        {{0x03, 0x00, 0xFE, 0x00, 0x02}, Pdu{0x03, 4, 0x00, 0xFE, 0x00, 0xFF}},
        {{0x03, 0x00, 0x00, 0x00, 0x01}, Pdu{0x03, 2, 0x00, 0x00}},
        {{0x01, 0x01, 0xFF, 0x00, 0x01}, Pdu{0x01, 1, 0x00}},
    });
    // The log says which were refused, and what they would have written.
    const std::vector<std::string> log = logLines();
    const std::string refused = ",\"outcome\":\"exception 02\",\"exception\":2}";
    for (const std::string& line : {
             head(1) + ",\"fc\":6,\"address\":256,\"values\":[4660]" + refused,
             head(1) + ",\"fc\":16,\"address\":255,\"quantity\":2,\"values\":[43690,48059]" + refused,
             head(1) + ",\"fc\":5,\"address\":512,\"values\":[1]" + refused,
             head(1) + ",\"fc\":15,\"address\":511,\"quantity\":2,\"values\":[1,1]" + refused,
             head(1) + ",\"fc\":23,\"address\":0,\"quantity\":1,\"write_address\":256,\"write_quantity\":1,\"values\":[21845]"
                 + refused,
             head(1) + ",\"fc\":22,\"address\":256,\"and_mask\":0,\"or_mask\":65535" + refused,
             head(1) + ",\"fc\":2,\"address\":65280,\"quantity\":1,\"outcome\":\"silent\",\"why\":\"address\"}",
             head(1) + ",\"fc\":3,\"address\":126,\"quantity\":4,\"outcome\":\"answered\"}",
         })
        EXPECT_NE(std::find(log.begin(), log.end(), line), log.end()) << line << "\nnot in\n" << lireFichier(this->log());
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveRanges, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

TEST_P(VantrelSlaveLogged, EachRequestIsOneJsonLineAsItHappens)
{
    expectAnswers({
        {{0x10, 0x00, 0x10, 0x00, 0x02, 4, 0x12, 0x34, 0x56, 0x78}, Pdu{0x10, 0x00, 0x10, 0x00, 0x02}},
        {{0x05, 0x00, 0x11, 0x00, 0x00}, Pdu{0x05, 0x00, 0x11, 0x00, 0x00}},
        {{0x03, 0xFF, 0x02, 0x00, 0x01}, Pdu{0x83, 0x02}},
        {{0x08, 0x00, 0x00, 0xAB, 0xCD}, Pdu{0x08, 0x00, 0x00, 0xAB, 0xCD}},
        {{0x15, 9, 6, 0x00, 0x02, 0x00, 0x07, 0x00, 0x01, 0xBE, 0xEF}, Pdu{0x15, 9, 6, 0x00, 0x02, 0x00, 0x07, 0x00, 0x01, 0xBE, 0xEF}},
        {{0x09}, Pdu{0x89, 0x01}},
    });
    // Each is in the file by the time its answer is back.
    const auto pdu = exchange(1, {0x2B, 0x0E, 0x04, 0x05});
    ASSERT_TRUE(pdu);
    std::vector<std::string> expected{
        head(1) + ",\"fc\":16,\"address\":16,\"quantity\":2,\"values\":[4660,22136],\"outcome\":\"answered\"}",
        head(1) + ",\"fc\":5,\"address\":17,\"values\":[0],\"outcome\":\"answered\"}",
        head(1) + ",\"fc\":3,\"address\":65282,\"quantity\":1,\"outcome\":\"exception 02\",\"exception\":2}",
        head(1) + ",\"fc\":8,\"sub_function\":0,\"data\":[171,205],\"outcome\":\"answered\"}",
        head(1) + ",\"fc\":21,\"records\":[{\"type\":6,\"file\":2,\"record\":7,\"length\":1,\"values\":[48879]}],"
                  "\"outcome\":\"answered\"}",
        head(1) + ",\"fc\":9,\"outcome\":\"exception 01\",\"exception\":1}",
        head(1) + ",\"fc\":43,\"mei_type\":14,\"read_code\":4,\"object\":5,\"outcome\":\"answered\"}",
    };
    if (GetParam() == Transport::Rtu) {
        // Serial: another unit, a broadcast, a frame whose CRC does not hold.
        EXPECT_EQ(exchange(9, {0x03, 0x00, 0x00, 0x00, 0x01}, 200ms), std::nullopt);
        EXPECT_EQ(exchange(0, {0x06, 0x00, 0x12, 0x00, 0x2A}, 200ms), std::nullopt);
        EXPECT_EQ(sendAndReceive({0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00}, 200ms), std::vector<uint8_t>{});
        expectAnswers({{{0x03, 0x00, 0x12, 0x00, 0x01}, Pdu{0x03, 2, 0x00, 0x2A}}});
        expected.push_back(head(9) + ",\"fc\":3,\"address\":0,\"quantity\":1,\"outcome\":\"silent\",\"why\":\"unit not served\"}");
        expected.push_back(head(0) + ",\"fc\":6,\"address\":18,\"values\":[42],\"outcome\":\"silent\",\"why\":\"broadcast\"}");
        expected.push_back("{\"wire\":\"rtu\",\"link\":\"rtu\",\"outcome\":\"silent\",\"why\":\"bad CRC\",\"bytes\":8}");
        expected.push_back(head(1) + ",\"fc\":3,\"address\":18,\"quantity\":1,\"outcome\":\"answered\"}");
    }
    EXPECT_EQ(logLines(), expected);
}

INSTANTIATE_TEST_SUITE_P(Links, VantrelSlaveLogged, testing::Values(Transport::Tcp, Transport::Rtu), transportName);

} // namespace
