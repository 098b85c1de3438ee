// The controls of an open line: on real pseudo-terminals, whose driver has no RS-485 mode and
// no modem lines (said as such, nothing crashes, nothing is written), but drains and queues
// bytes; and the order of the steps of a request sent with RTS driven, on a recording line.
#include "cli/ports/CommandesLigne.h"
#include "tests/support/PairePty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace vantrel::cli::ports;
using vantrel::test::PairePty;

namespace {

// Both ends of a pseudo-terminal pair: the one a program opens by its path, and the master.
class Pty : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(pty_.chemin.empty());
        esclave_ = ::open(pty_.chemin.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(esclave_, 0);
    }
    void TearDown() override
    {
        if (esclave_ >= 0)
            ::close(esclave_);
    }

    // What the master end has received once n bytes are there, or after two seconds.
    std::string recu(std::size_t n) const
    {
        std::string octets;
        for (int i = 0; i < 200 && octets.size() < n; ++i) {
            pollfd p{pty_.master, POLLIN, 0};
            ::poll(&p, 1, 10);
            octets += pty_.lire();
        }
        return octets;
    }

    PairePty pty_;
    int esclave_ = -1;
};

TEST_F(Pty, NeitherEndHasTheRs485ModeNorModemLines)
{
    for (const int fd : {esclave_, pty_.master}) {
        const auto lu = LireRs485(fd);
        ASSERT_TRUE(std::holds_alternative<EchecLigne>(lu));
        EXPECT_TRUE(std::get<EchecLigne>(lu).NonPrisEnCharge());
        EXPECT_EQ(std::get<EchecLigne>(lu).appel, "TIOCGRS485");

        ReglageRs485 voulu;
        voulu.actif = voulu.rtsEnEmission = true;
        const auto ecrit = EcrireRs485(fd, voulu);
        ASSERT_TRUE(ecrit);
        EXPECT_TRUE(ecrit->NonPrisEnCharge());
        EXPECT_EQ(ecrit->Texte(), "TIOCSRS485 : " + std::string(std::strerror(ENOTTY)));

        for (const bool leve : {true, false}) {
            const auto rts = CommanderRts(fd, leve);
            ASSERT_TRUE(rts);
            EXPECT_TRUE(rts->NonPrisEnCharge());
            EXPECT_EQ(rts->appel, leve ? "TIOCMBIS" : "TIOCMBIC");
        }
        EXPECT_FALSE(AttendreEmission(fd));
    }
    EXPECT_EQ(pty_.lire(), "");
}

TEST_F(Pty, BytesWaitingAreDroppedAndCounted)
{
    pty_.ecrire("\x01\x83\x02\xC0\xF1");
    // The bytes cross to the other end at once, but not within the write.
    for (int i = 0; i < 100; ++i) {
        int n = 0;
        if (::ioctl(esclave_, FIONREAD, &n) == 0 && n == 5)
            break;
        ::usleep(1000);
    }
    const auto jetes = JeterOctetsEnAttente(esclave_);
    ASSERT_TRUE(std::holds_alternative<std::size_t>(jetes));
    EXPECT_EQ(std::get<std::size_t>(jetes), 5u);
    EXPECT_EQ(std::get<std::size_t>(JeterOctetsEnAttente(esclave_)), 0u);
}

TEST_F(Pty, AClosedDescriptorIsAFaultNotAMissingControl)
{
    const int fd = ::dup(esclave_);
    ::close(fd);
    const auto jetes = JeterOctetsEnAttente(fd);
    ASSERT_TRUE(std::holds_alternative<EchecLigne>(jetes));
    EXPECT_FALSE(std::get<EchecLigne>(jetes).NonPrisEnCharge());
    EXPECT_EQ(std::get<EchecLigne>(jetes).numero, EBADF);
    EXPECT_FALSE(CommanderRts(fd, true)->NonPrisEnCharge());
}

// On a pseudo-terminal RTS cannot be raised: the frame never reaches the line.
TEST_F(Pty, RtsThatCannotBeRaisedSendsNothing)
{
    LigneFd ligne(esclave_);
    const uint8_t trame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01, 0x84, 0x0A};
    const auto e = EmettreAvecRts(ligne, {2, 2}, trame, sizeof trame);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->appel, "TIOCMBIS");
    EXPECT_EQ(pty_.lire(), "");
}

TEST_F(Pty, TheWriteOfTheLineGetsEveryByteThrough)
{
    LigneFd ligne(esclave_);
    const std::string trame("\x01\x10\x00\x00\x00\x02\x04\x00\x0A\x01\x02\x92\x30", 13);
    EXPECT_FALSE(ligne.Ecrire(reinterpret_cast<const uint8_t*>(trame.data()), trame.size()));
    EXPECT_FALSE(ligne.Vider());
    EXPECT_EQ(recu(trame.size()), trame);
}

// A line that records each step, and fails the one it is told to.
class LigneEnregistree final : public CommandesLigne {
public:
    std::vector<std::string> pas;
    std::string enEchec;

    std::optional<EchecLigne> Rts(bool leve) override { return pas_(leve ? "RTS+" : "RTS-"); }
    void Attendre(uint32_t ms) override { pas.push_back("attendre " + std::to_string(ms)); }
    std::optional<EchecLigne> Ecrire(const uint8_t*, std::size_t n) override
    {
        return pas_("écrire " + std::to_string(n));
    }
    std::optional<EchecLigne> Vider() override { return pas_("tcdrain"); }

private:
    std::optional<EchecLigne> pas_(const std::string& p)
    {
        pas.push_back(p);
        if (p.rfind(enEchec, 0) == 0 && !enEchec.empty())
            return EchecLigne{p, EIO};
        return std::nullopt;
    }
};

struct CasRts {
    const char* nom;
    DelaisRts delais;
    std::string enEchec;
    std::vector<std::string> pas;
};

void PrintTo(const CasRts& c, std::ostream* os)
{
    *os << c.nom;
}

class SequenceRts : public testing::TestWithParam<CasRts> {};

// RTS is never left raised after it was: whatever fails, it is lowered last.
TEST_P(SequenceRts, RaisesWaitsWritesDrainsWaitsAndLowers)
{
    const CasRts& c = GetParam();
    LigneEnregistree ligne;
    ligne.enEchec = c.enEchec;
    const uint8_t trame[8] = {};
    const auto e = EmettreAvecRts(ligne, c.delais, trame, sizeof trame);
    EXPECT_EQ(ligne.pas, c.pas);
    EXPECT_EQ(e.has_value(), !c.enEchec.empty());
    if (e) {
        EXPECT_EQ(e->appel.rfind(c.enEchec, 0), 0u) << e->appel;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SequenceRts,
    testing::Values(
        CasRts{"WithDelays", {2, 3}, "", {"RTS+", "attendre 2", "écrire 8", "tcdrain", "attendre 3", "RTS-"}},
        CasRts{"WithoutDelays", {0, 0}, "", {"RTS+", "écrire 8", "tcdrain", "RTS-"}},
        CasRts{"RtsRefusedWritesNothing", {2, 3}, "RTS+", {"RTS+"}},
        CasRts{"AFailedWriteStillLowersRts", {2, 3}, "écrire", {"RTS+", "attendre 2", "écrire 8", "RTS-"}},
        CasRts{"AFailedDrainStillLowersRts", {0, 3}, "tcdrain", {"RTS+", "écrire 8", "tcdrain", "RTS-"}},
        CasRts{"LoweringThatFailsIsSaid", {0, 0}, "RTS-", {"RTS+", "écrire 8", "tcdrain", "RTS-"}}),
    [](const auto& info) { return std::string(info.param.nom); });

} // namespace
