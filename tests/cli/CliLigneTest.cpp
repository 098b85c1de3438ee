// vantrel-cli's rtu link on a pseudo-terminal whose master end the test holds: bytes waiting at
// open dropped before the first request, --rs485 and --rts refused by a driver without them
// (exit 2, nothing written), and the adapter's latency_timer as the trace's first line.
#include "cli/ports/Arborescence.h"
#include "tests/cli/Programme.h"
#include "tests/cli/ports/FausseArborescence.h"
#include "tests/support/Octets.h"
#include "tests/support/PairePty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <thread>

#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

using namespace vantrel::e2e;
using testing::HasSubstr;

namespace {

std::string texte(const Octets& o)
{
    return std::string(o.begin(), o.end());
}

// What the master end has received once n bytes are there, or once the time is up.
std::string recu(const PairePty& pty, size_t n, std::chrono::milliseconds delai = 5s)
{
    std::string octets;
    const auto fin = Horloge::now() + delai;
    while (octets.size() < n && Horloge::now() < fin) {
        pollfd p{pty.master, POLLIN, 0};
        ::poll(&p, 1, 10);
        octets += pty.lire();
    }
    return octets;
}

// The bytes written to the master end wait in the other end's input queue: a moment for them
// to cross.
void enAttente(const PairePty& pty, const std::string& octets)
{
    pty.ecrire(octets);
    std::this_thread::sleep_for(50ms);
}

const Octets Requete = avecCrc({0x01, 0x03, 0x00, 0x10, 0x00, 0x01});
const Octets Reponse = avecCrc({0x01, 0x03, 0x02, 0x00, 0x10});

// A device that spoke before the run (or the end of an earlier run's answer) is not the answer
// to the first request: without the drop, its bytes and the answer make one bad frame.
TEST(CliLigne, BytesWaitingAtOpenAreDroppedBeforeTheFirstRequestAndSaid)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    enAttente(pty, texte({0x01, 0x03, 0x02, 0x12}));
    Processus cli({VANTREL_CLI, "rtu", pty.chemin, "--timeout", "3000", "read-holding", "0010", "1"},
        Processus::Sorties::Separees);
    ASSERT_EQ(recu(pty, Requete.size()), texte(Requete));
    pty.ecrire(texte(Reponse));
    ASSERT_EQ(cli.attendreFin(10s), 0) << cli.rapport();
    EXPECT_THAT(cli.journal(), testing::StartsWith("(0x0010) - 0x0010\nQuestions: 1     Erreurs: 0 ")) << cli.rapport();
    EXPECT_EQ(cli.erreurs(), "vantrel-cli: Octets en attente à l'ouverture ignorés : 4\n");
}

TEST(CliLigne, NothingWaitingSaysNothing)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    Processus cli({VANTREL_CLI, "rtu", pty.chemin, "--timeout", "3000", "read-holding", "0010", "1"},
        Processus::Sorties::Separees);
    ASSERT_EQ(recu(pty, Requete.size()), texte(Requete));
    pty.ecrire(texte(Reponse));
    ASSERT_EQ(cli.attendreFin(10s), 0) << cli.rapport();
    EXPECT_EQ(cli.erreurs(), "");
}

// A pseudo-terminal has neither the kernel's RS-485 mode nor an RTS line: each option is refused
// once the port is open, with the reason and the other way, before anything is written.
struct CasDirection {
    const char* nom;
    std::vector<std::string> options;
    std::string message;
};

void PrintTo(const CasDirection& c, std::ostream* os)
{
    *os << c.nom;
}

class Direction : public testing::TestWithParam<CasDirection> {};

TEST_P(Direction, ADriverWithoutItSaysSoExitsWithTwoAndWritesNothing)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    std::vector<std::string> arguments{"rtu", pty.chemin, "--timeout", "100"};
    arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
    arguments.insert(arguments.end(), {"write-single", "0020", "0007", "read-holding", "0010", "1"});
    const ExecutionCli e = vantrelCli(arguments, 10s);
    EXPECT_EQ(e.statut, 2) << e;
    EXPECT_EQ(e.sortie, "") << e;
    std::string message = GetParam().message;
    const size_t ici = message.find("%s");
    message.replace(ici, 2, pty.chemin);
    EXPECT_EQ(e.erreurs, message) << e;
    EXPECT_EQ(recu(pty, 1, 200ms), "");
}

INSTANTIATE_TEST_SUITE_P(Table, Direction,
    testing::Values(CasDirection{"Rs485", {"--rs485"},
                        "vantrel-cli: --rs485 : le pilote de %s n'a pas de mode RS-485 (TIOCGRS485 : "
                            + std::string(std::strerror(ENOTTY))
                            + ") ; --rts fait lever RTS par vantrel-cli autour de chaque requête\n"},
        CasDirection{"Rs485WithDelays", {"--rs485", "--rs485-delays", "1,2"},
            "vantrel-cli: --rs485 : le pilote de %s n'a pas de mode RS-485 (TIOCGRS485 : "
                + std::string(std::strerror(ENOTTY))
                + ") ; --rts fait lever RTS par vantrel-cli autour de chaque requête\n"},
        CasDirection{"Rts", {"--rts", "--rts-delays", "1,2"},
            "vantrel-cli: --rts : RTS de %s ne se commande pas (TIOCMBIC : " + std::string(std::strerror(ENOTTY))
                + ") : ce périphérique n'a pas de ligne RTS (un pseudo-terminal n'en a pas)\n"}),
    [](const auto& info) { return std::string(info.param.nom); });

// The trace's first line gives the USB adapter's latency_timer, found by the device's numbers in
// sysfs (a fake one here, its adapter at 16 ms); a line without one starts with its first frame.
TEST(CliLigne, TheTraceStartsWithTheAdaptersLatencyTimer)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    struct stat s {};
    ASSERT_EQ(::stat(pty.chemin.c_str(), &s), 0);
    FausseArborescence t;
    const std::string adaptateur = "/sys/devices/usb1/1-1/1-1:1.0/ttyUSB0";
    t.fichier(adaptateur + "/latency_timer", "16\n");
    t.lienVers(adaptateur + "/tty/ttyUSB0/device", adaptateur);
    t.lienVers("/sys/dev/char/" + std::to_string(major(s.st_rdev)) + ":" + std::to_string(minor(s.st_rdev)),
        adaptateur + "/tty/ttyUSB0");

    const std::vector<std::string> run{"rtu", pty.chemin, "--trace", "--timeout", "50", "read-holding", "0010", "1"};
    std::vector<std::string> argv{
        "/usr/bin/env", std::string(vantrel::cli::ports::kVariableRacine) + "=" + t.racine().prefixe, VANTREL_CLI};
    argv.insert(argv.end(), run.begin(), run.end());
    const Execution avec = executer(argv, 10s);
    EXPECT_EQ(avec.statut, 1) << avec;
    const std::vector<std::string> lignes = Execution{0, avec.erreurs, ""}.lignes();
    ASSERT_GE(lignes.size(), 2u) << avec;
    const std::string heure = R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{6}Z)";
    EXPECT_TRUE(std::regex_match(lignes[0], std::regex(heure + " -- latency_timer 16 ms"))) << lignes[0];
    EXPECT_TRUE(std::regex_match(lignes[1], std::regex(heure + " >> 01 03 00 10 00 01 .. .."))) << lignes[1];

    const ExecutionCli sans = vantrelCli(run, 10s);
    EXPECT_EQ(sans.statut, 1) << sans;
    EXPECT_THAT(sans.erreurs, testing::Not(HasSubstr("latency_timer"))) << sans;
    EXPECT_TRUE(std::regex_search(sans.erreurs, std::regex("^" + heure + " >> 01 03 00 10 00 01"))) << sans;
}

} // namespace
