// The helpers every test of real peers stands on (tests/support): what they promise the tests
// that start children, where a fault would leave a process behind or hang a suite.
#include "tests/support/Esclaves.h"
#include "tests/support/PairePty.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vantrel::test;

// True once no process has this pid any more: it has ended and been reaped.
bool disparu(pid_t pid)
{
    return kill(pid, 0) == -1 && errno == ESRCH;
}

// A child that ignores SIGTERM (inherited through exec) and says when it does.
std::vector<std::string> sourdASigterm()
{
    return {"/bin/sh", "-c", "trap '' TERM; echo sourd; exec sleep 60"};
}

TEST(Processus, AChildThatIgnoresSigtermIsKilledAndReaped)
{
    {
        Processus p(sourdASigterm());
        ASSERT_TRUE(p.attendreLigne("sourd", 10s)) << p.rapport();
        const pid_t pid = p.pid();
        EXPECT_EQ(p.arreter(SIGTERM, 200ms), std::nullopt) << "SIGTERM should not have ended it";
        EXPECT_EQ(p.statut(), 128 + SIGKILL);
        EXPECT_TRUE(disparu(pid));
    }
    // The same when the test leaves it to the destructor.
    pid_t pid = -1;
    {
        Processus p(sourdASigterm());
        ASSERT_TRUE(p.attendreLigne("sourd", 10s)) << p.rapport();
        pid = p.pid();
    }
    EXPECT_TRUE(disparu(pid));
}

TEST(Processus, AChattyChildNeverBlocksAndItsLogKeepsEverything)
{
    // About 1 MB on each output, far more than a pipe holds; nobody reads while it writes.
    Processus p({"/bin/sh", "-c",
        "i=0; while [ $i -lt 40000 ]; do echo \"ligne $i du bavard, assez longue pour remplir\"; "
        "echo \"erreur $i\" >&2; i=$((i+1)); done; echo fin"});
    ASSERT_EQ(p.attendreFin(60s), 0) << p.rapport();
    const std::string journal = p.journal();
    EXPECT_NE(journal.find("ligne 0 du bavard"), std::string::npos);
    EXPECT_NE(journal.find("erreur 39999\n"), std::string::npos);
    EXPECT_TRUE(journal.ends_with("\nfin\n"));
    // The end shown under a failure is the end, and short.
    const std::string fin = p.finJournal(3);
    EXPECT_TRUE(fin.ends_with("\nfin\n")) << fin;
    EXPECT_EQ(std::count(fin.begin(), fin.end(), '\n'), 4) << fin;
    EXPECT_LT(p.rapport().size(), 8192u);
}

TEST(Processus, WaitsEndWithTheConditionOrWithTheChild)
{
    auto slave = Esclave::vantrel({"--tcp", "0", "--quiet"});
    ASSERT_TRUE(slave->pret()) << slave->rapport();
    EXPECT_TRUE(slave->attendrePort(slave->portTCP(), 5s));
    const PortFerme ferme;
    EXPECT_FALSE(portOuvert(ferme.port()));
    EXPECT_FALSE(slave->attendrePort(ferme.port(), 100ms));

    // A child that ends without the line: the wait stops with it, long before its delay.
    Processus court({"/bin/sh", "-c", "echo presque; echo ready-not; exit 3"});
    const auto debut = Horloge::now();
    EXPECT_FALSE(court.attendreLigne("ready", 120s));
    EXPECT_LT(Horloge::now() - debut, 60s);
    EXPECT_EQ(court.statut(), 3);
    EXPECT_FALSE(court.attendreChemins({"/nonexistent/vantrel"}, 120s));
}

TEST(Processus, APortIsTheFirstOneItsLogNames)
{
    // It says its port once the test lets it, and another address after.
    const DossierTemporaire dossier;
    const std::string feu = dossier.fichier("feu");
    Processus serveur({"/bin/sh", "-c",
        "i=0; while [ ! -e '" + feu
            + "' ] && [ $i -lt 3000 ]; do sleep 0.01; i=$((i+1)); done; "
              "echo 'listening on AF=2 127.0.0.1:4242'; echo 'from 127.0.0.1:5555'; exec sleep 60"});
    EXPECT_EQ(serveur.attendrePortTCP(100ms), 0);
    std::ofstream{feu};
    EXPECT_EQ(serveur.attendrePortTCP(10s), 4242) << serveur.rapport();

    // One that ends without saying: the wait stops with it.
    Processus muet({"/bin/sh", "-c", "echo 'sur 127.0.0.1'; exit 1"});
    const auto debut = Horloge::now();
    EXPECT_EQ(muet.attendrePortTCP(120s), 0);
    EXPECT_LT(Horloge::now() - debut, 60s);
}

struct CasExecution {
    const char* nom;
    std::vector<std::string> argv;
    std::chrono::milliseconds limite;
    int statut;
    std::string sortie;
    std::string erreurs;
};

void PrintTo(const CasExecution& c, std::ostream* os)
{
    *os << c.nom;
}

class Executer : public testing::TestWithParam<CasExecution> {};

TEST_P(Executer, GivesTheOutputsAndTheStatus)
{
    const CasExecution& c = GetParam();
    const Execution e = executer(c.argv, c.limite);
    EXPECT_EQ(e.statut, c.statut) << e;
    EXPECT_EQ(e.sortie, c.sortie) << e;
    EXPECT_EQ(e.erreurs, c.erreurs) << e;
}

INSTANTIATE_TEST_SUITE_P(Table, Executer,
    testing::Values(
        // Arguments reach the program as they are: no shell reads them.
        CasExecution{"no_shell", {"/bin/echo", "$(echo dedans)", "a;b", "*", "`echo dedans`"}, 10s, 0,
            "$(echo dedans) a;b * `echo dedans`\n", ""},
        // Its input is empty, not the test's.
        CasExecution{"input_is_empty", {"/bin/cat"}, 10s, 0, "", ""},
        CasExecution{
            "outputs_apart", {"/bin/sh", "-c", "echo dehors; echo dedans >&2; exit 3"}, 10s, 3, "dehors\n", "dedans\n"},
        CasExecution{"ended_by_a_signal", {"/bin/sh", "-c", "kill -KILL $$"}, 10s, 128 + SIGKILL, "", ""},
        CasExecution{"outlives_its_time", {"/bin/sleep", "60"}, 300ms, -1, "", ""}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(Processus, ItsOutputThroughAPipeComesWholeAsItIsWritten)
{
    // About 1 MB, far more than a pipe holds: the child writes only as fast as it is read.
    Processus p({"/bin/sh", "-c",
                    "echo debut >&2; i=0; while [ $i -lt 20000 ]; do echo \"ligne $i, assez longue pour remplir "
                    "un tube bien avant la fin\"; i=$((i+1)); done; echo fin >&2; exit 4"},
        Processus::Sorties::Tube);
    std::string sortie;
    int morceaux = 0;
    ASSERT_TRUE(p.lireTube(
        [&](std::string_view morceau) {
            sortie.append(morceau);
            ++morceaux;
        },
        60s))
        << p.rapport();
    EXPECT_EQ(p.attendreFin(10s), 4);
    EXPECT_TRUE(sortie.starts_with("ligne 0, ")) << sortie.substr(0, 40);
    EXPECT_TRUE(sortie.ends_with("ligne 19999, assez longue pour remplir un tube bien avant la fin\n"));
    EXPECT_EQ(std::count(sortie.begin(), sortie.end(), '\n'), 20000);
    EXPECT_GT(morceaux, 1);
    // The error output is the log.
    EXPECT_EQ(p.journal(), "debut\nfin\n");
    // Its processor time, once reaped: a busy loop of the shell's takes some.
    ASSERT_TRUE(p.tempsCpu().has_value());
    EXPECT_GT(*p.tempsCpu(), 0.0);

    // A child that keeps its output open: the reading stops with the time, not with it.
    Processus muet({"/bin/sleep", "60"}, Processus::Sorties::Tube);
    EXPECT_FALSE(muet.tempsCpu().has_value());
    const auto debut = Horloge::now();
    EXPECT_FALSE(muet.lireTube([](std::string_view) {}, 200ms));
    EXPECT_LT(Horloge::now() - debut, 30s);
    EXPECT_EQ(muet.arreter(), 128 + SIGTERM);
    EXPECT_TRUE(muet.tempsCpu().has_value());
}

TEST(Processus, KnowsTheVerdictOfTheTestInProgress)
{
    // Set by the tests' link alone; without it a failed test would not show its children's logs.
    ASSERT_NE(Processus::testEnEchec, nullptr);
    EXPECT_FALSE(Processus::testEnEchec());
}

TEST(Executer, AProgramThatIsNotThereIsAnError)
{
    EXPECT_THROW(executer({"/nonexistent/vantrel"}, 10s), std::runtime_error);
    // Found on no PATH: a bare name is a path like any other.
    EXPECT_THROW(executer({"sh", "-c", "true"}, 10s), std::runtime_error);
}

TEST(Processus, TheChildHoldsNoneOfTheTestsFiles)
{
    // A descriptor the test holds without close-on-exec, as openpty gives them: a child that
    // kept it would keep a pty end open after the test closed it.
    const int ouvert = open("/dev/null", O_RDONLY);
    ASSERT_GE(ouvert, 0);
    const int fd = fcntl(ouvert, F_DUPFD, 50);
    close(ouvert);
    ASSERT_GE(fd, 50);
    const Execution e = executer({"/bin/sh", "-c", "[ ! -e /proc/self/fd/" + std::to_string(fd) + " ]"}, 10s);
    close(fd);
    EXPECT_EQ(e.statut, 0) << e;
}

TEST(Processus, TheChildStartsWithTheUsualSignals)
{
    // A test run in the background of a shell ignores SIGINT; its children must not.
    struct sigaction ignorer {
    }, avant{};
    ignorer.sa_handler = SIG_IGN;
    sigaction(SIGINT, &ignorer, &avant);
    const Execution e = executer({"/bin/sleep", "60"}, 20s, 100ms);
    sigaction(SIGINT, &avant, nullptr);
    EXPECT_EQ(e.statut, 128 + SIGINT) << e;
}

TEST(PairePtySocat, TwoLinkedEndsInAFolderRemovedAfter)
{
    std::string dossier;
    {
        PairePtySocat pty;
        ASSERT_TRUE(pty.prete()) << pty.journal();
        dossier = std::filesystem::path(pty.esclave()).parent_path().string();
        const int esclave = open(pty.esclave().c_str(), O_RDWR | O_NOCTTY);
        const int maitre = open(pty.maitre().c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(esclave, 0);
        ASSERT_GE(maitre, 0);
        ASSERT_EQ(write(maitre, "\x01\x03", 2), 2);
        char recu[2] = {};
        pollfd attente{esclave, POLLIN, 0};
        ASSERT_EQ(poll(&attente, 1, 5000), 1);
        EXPECT_EQ(read(esclave, recu, 2), 2);
        EXPECT_EQ(std::string(recu, 2), "\x01\x03");
        close(esclave);
        close(maitre);
    }
    EXPECT_FALSE(std::filesystem::exists(dossier));
}

} // namespace
