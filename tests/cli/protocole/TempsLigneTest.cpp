// The times of a serial line: a character at its settings, the silence that ends an answer of no
// told length (3.5 characters, the adapter's latency_timer and 2 ms, 2 ms at least), and an
// answer heard before the request could have left the line.
#include "cli/protocole/TempsLigne.h"

#include <gtest/gtest.h>

using namespace vantrel::cli;
using std::chrono::microseconds;

namespace {

TEST(TempsLigne, ACharactersBitsAndTime)
{
    EXPECT_EQ(BitsParCaractere(8, false, 1), 10);
    EXPECT_EQ(BitsParCaractere(8, true, 1), kBitsCaractereRtu);
    EXPECT_EQ(BitsParCaractere(7, true, 2), 11);
    EXPECT_EQ(BitsParCaractere(8, false, 1.5), 10.5);
    EXPECT_NEAR(DureeCaractereUs(9600, 10), 1041.667, 0.001);
    EXPECT_NEAR(DureeCaractereUs(115200, 11), 95.486, 0.001);
    EXPECT_EQ(DureeCaractereUs(0, 10), 0);
    EXPECT_EQ(DureeEmission(8, DureeCaractereUs(9600, 10)), microseconds(8333));
}

struct CasSilence {
    int baud;
    double bits;
    std::optional<int> latenceMs;
    int64_t attenduUs;
};

class Silence : public testing::TestWithParam<CasSilence> {};

TEST_P(Silence, TheLargerOfThreeAndAHalfCharactersAndTheAdaptersLatency)
{
    const CasSilence& c = GetParam();
    EXPECT_EQ(SilenceFinReponse(DureeCaractereUs(c.baud, c.bits), c.latenceMs), microseconds(c.attenduUs))
        << c.baud << " baud, latency " << c.latenceMs.value_or(-1);
}

INSTANTIATE_TEST_SUITE_P(Table, Silence,
    testing::Values(CasSilence{9600, 10, std::nullopt, 3646}, CasSilence{9600, 11, std::nullopt, 4010},
        // Fast lines and a pseudo-terminal: 2 ms at least.
        CasSilence{115200, 10, std::nullopt, 2000}, CasSilence{0, 10, std::nullopt, 2000},
        // An FTDI adapter at its default 16 ms, and one set to 1 ms.
        CasSilence{9600, 10, 16, 18000}, CasSilence{115200, 10, 1, 3000}, CasSilence{9600, 10, 1, 3646},
        CasSilence{1200, 11, 16, 32083}));

struct CasPrecoce {
    int64_t ecouleUs;
    std::size_t octets;
    int baud;
    bool tropTot;
};

class Precoce : public testing::TestWithParam<CasPrecoce> {};

TEST_P(Precoce, AnAnswerBeforeTheRequestCouldLeaveTheLine)
{
    const CasPrecoce& c = GetParam();
    EXPECT_EQ(ReponseAvantRequete(microseconds(c.ecouleUs), c.octets, DureeCaractereUs(c.baud, 10)), c.tropTot)
        << c.ecouleUs << " µs, " << c.octets << " bytes at " << c.baud;
}

// Eight bytes at 9600 baud take 8333 µs: 5 % and 1 ms less is 6916 µs.
INSTANTIATE_TEST_SUITE_P(Table, Precoce,
    testing::Values(CasPrecoce{200, 8, 9600, true}, CasPrecoce{6900, 8, 9600, true}, CasPrecoce{6950, 8, 9600, false},
        CasPrecoce{9000, 8, 9600, false},
        // At 115200 baud eight bytes take 694 µs, within the clocks' tolerance: never too soon.
        CasPrecoce{0, 8, 115200, false},
        // A long request at a slow speed.
        CasPrecoce{100000, 256, 1200, true}, CasPrecoce{2100000, 256, 1200, false}));

} // namespace
