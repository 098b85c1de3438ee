// The port the rtu link's send steps write to, over the real serial line on a pseudo-terminal:
// as the line itself by default; with RTS driven, a line whose RTS cannot be raised gets
// nothing, and the reason goes to whoever watches (the link, which is then lost).
#include "cli/liens/PortDirige.h"
#include "tests/support/PairePty.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

using vantrel::ComSettings;
using vantrel::QtSerialLine;
using vantrel::cli::PortDirige;
using vantrel::test::PairePty;

namespace {

class PortDirigeSurPty : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!QCoreApplication::instance()) {
            static int argc = 1;
            static char nom[] = "vantrel_cli_unit_tests";
            static char* argv[] = {nom, nullptr};
            app_ = std::make_unique<QCoreApplication>(argc, argv);
        }
    }
    // Before the statics go: Qt's own are gone by then.
    static void TearDownTestSuite() { app_.reset(); }
    void SetUp() override
    {
        ASSERT_FALSE(pty_.chemin.empty());
        ComSettings reglages;
        reglages.port = pty_.chemin;
        ligne_.SetSettings(reglages);
        ligne_.SetConnected(true);
        ASSERT_TRUE(ligne_.Connected());
    }

    // What the master end has received once n bytes are there, or after `essais` times 10 ms.
    std::string recu(size_t n, int essais = 200) const
    {
        std::string octets;
        for (int i = 0; i < essais && octets.size() < n; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            octets += pty_.lire();
        }
        return octets;
    }

    static inline std::unique_ptr<QCoreApplication> app_;
    PairePty pty_;
    QtSerialLine ligne_;
    PortDirige port_{ligne_};
};

const uint8_t Trame[] = {0x01, 0x03, 0x00, 0x10, 0x00, 0x01, 0x85, 0xCF};

TEST_F(PortDirigeSurPty, WritesAsTheLineItselfByDefault)
{
    EXPECT_EQ(port_.Write(Trame, sizeof Trame), static_cast<int>(sizeof Trame));
    EXPECT_EQ(recu(sizeof Trame), std::string(reinterpret_cast<const char*>(Trame), sizeof Trame));
}

TEST_F(PortDirigeSurPty, WithRtsARefusedLineGetsNothingAndTheReasonIsGiven)
{
    std::string raison;
    port_.SurEchec = [&](const std::string& r) { raison = r; };
    port_.Diriger(vantrel::cli::ports::DelaisRts{1, 1});
    EXPECT_EQ(port_.Write(Trame, sizeof Trame), 0);
    EXPECT_EQ(raison, "TIOCMBIS : " + std::string(std::strerror(ENOTTY)));
    EXPECT_EQ(recu(1, 20), "");

    // Back to the line itself.
    port_.Diriger(std::nullopt);
    EXPECT_EQ(port_.Write(Trame, sizeof Trame), static_cast<int>(sizeof Trame));
    EXPECT_EQ(recu(sizeof Trame).size(), sizeof Trame);
}

} // namespace
