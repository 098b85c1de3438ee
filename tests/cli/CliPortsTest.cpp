// `vantrel-cli ports` run as a user runs it: on the fake bench machine of
// tests/cli/ports/FausseArborescence.h (VANTREL_RACINE_SYSTEME in front of every system path),
// as text and as JSON, on an empty machine, and on real pseudo-terminals of this one.
#include "cli/ports/Arborescence.h"
#include "tests/cli/Programme.h"
#include "tests/cli/ports/FausseArborescence.h"
#include "tests/support/PairePty.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include <unistd.h>

using namespace vantrel::e2e;
using testing::HasSubstr;

namespace {

// vantrel-cli with the fake tree as the system's root.
ExecutionCli surLaRacine(const FausseArborescence& t, const std::vector<std::string>& arguments)
{
    // The env program sets the variable for the child alone, so the test process's own environment
    // stays unchanged. The assignment has to stand before the program's path, because env takes
    // the first word without an equals sign as the command to run.
    std::vector<std::string> argv{
        "/usr/bin/env", std::string(vantrel::cli::ports::kVariableRacine) + "=" + t.racine().prefixe, VANTREL_CLI};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return {executer(argv, 10s)};
}

// The devices are the test's own, mode 0660: whoever runs it may open them.
TEST(CliPorts, TheBenchMachinesPortsOneBlockEachThenTheLatencyAdvice)
{
    FausseArborescence t;
    // A fatal assertion inside a helper only returns from that helper. This wrapper stops the test
    // as well, instead of letting it run on a half-built tree.
    ASSERT_NO_FATAL_FAILURE(MachineDeBanc(t));
    const ExecutionCli e = surLaRacine(t, {"ports"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.erreurs, "");
    // Only the start of the output is pinned, since the advice goes on after the echo line. The
    // two locks cover both cases: pid 1234 is also listed as the port's user, while pid 999 is
    // reported stale and the port as used by nobody.
    EXPECT_THAT(e.sortie,
        testing::StartsWith(
            "/dev/ttyS0  serial  UART 16550A\n"
            "  low_latency oui\n"
            "  accès : lecture et écriture\n"
            "  utilisé par : personne\n"
            "\n"
            "/dev/ttyUSB0  ftdi_sio  0403:6001 FTDI FT232R USB UART  série A50285BI\n"
            "  latency_timer 16 ms (conseil : 1 ms, voir ci-dessous)\n"
            "  accès : lecture et écriture\n"
            "  utilisé par : 1234 minicom\n"
            "  verrou : /var/lock/LCK..ttyUSB0 (pid 1234)\n"
            "\n"
            "/dev/ttyACM0  cdc_acm  2341:0043 Arduino (www.arduino.cc) Arduino Uno\n"
            "  accès : lecture et écriture\n"
            "  utilisé par : personne\n"
            "  verrou : /run/lock/LCK..ttyACM0 (pid 999, périmé : ce processus n'existe plus)\n"
            "\n"
            "latency_timer : l'adaptateur USB garde les octets reçus jusqu'à ce délai avant de les remettre,\n"
            "ce qui retarde chaque réponse d'autant. À 1 ms, jusqu'au débranchement :\n"
            "  echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer\n"));
    // The rest of the advice, the udev rule, is RapportPortsTest's.
    EXPECT_THAT(e.sortie, HasSubstr("DRIVERS==\"ftdi_sio\", ATTR{latency_timer}=\"1\"\n"));
}

TEST(CliPorts, JsonIsOneDocumentOfThePortsGiven)
{
    FausseArborescence t;
    ASSERT_NO_FATAL_FAILURE(MachineDeBanc(t));
    // One argument per case: a path that resolves to another device, a port without a UART, and a
    // name that doesn't exist. The last yields an error entry, yet the exit status stays 0.
    const ExecutionCli e = surLaRacine(t, {"ports", "--json", ParId, "/dev/ttyS1", "/dev/ttyUSB7"});
    ASSERT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.erreurs, "");
    const DossierTemporaire dossier;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Python opens it.
    std::ofstream(dossier.fichier("ports.json"), std::ios::binary) << e.sortie;
    // json.load raises on anything that follows the first document, and a missing key raises too,
    // so either one shows up as a non-zero status below.
    const Execution lu = executer({"/usr/bin/python3", "-c",
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "for p in d['ports']:\n"
        "    print(p['path'], p['device'], p['error'], p['driver'], p['uart_absent'], p['latency_timer_ms'],\n"
        "          [u['command'] for u in p['in_use_by']])\n"
        "print(d['latency_timer_advice'])\n",
        dossier.fichier("ports.json")});
    ASSERT_EQ(lu.statut, 0) << lu;
    // Python prints null as None. The path stays as given while the device is the resolved one,
    // and only ttyUSB0, at 16 ms, brings advice.
    EXPECT_EQ(lu.lignes(),
        (std::vector<std::string>{ParId + " /dev/ttyUSB0 None ftdi_sio False 16 ['minicom']",
            "/dev/ttyS1 /dev/ttyS1 None serial8250 True None []",
            "/dev/ttyUSB7 /dev/ttyUSB7 introuvable None False None []",
            "['echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer', 'ACTION==\"add\", "
            "SUBSYSTEM==\"usb-serial\", DRIVERS==\"ftdi_sio\", ATTR{latency_timer}=\"1\"']"}));
}

TEST(CliPorts, NoPortFoundIsSaidAndIsNoFailure)
{
    FausseArborescence vide;
    vide.dossier("/sys/class/tty");
    const ExecutionCli e = surLaRacine(vide, {"ports"});
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.sortie, "Aucun port série trouvé (ttyS avec une UART, ttyUSB, ttyACM).\n");
    // Here --json comes before the subcommand, and after it in the test above, so both positions
    // are covered.
    const ExecutionCli json = surLaRacine(vide, {"--json", "ports"});
    EXPECT_EQ(json.statut, 0) << json;
    EXPECT_EQ(json.sortie, "{\"ports\":[],\"latency_timer_advice\":[]}\n");
}

// On this machine: a pseudo-terminal that this test holds, and a path that names nothing.
TEST(CliPorts, APseudoTerminalOfThisMachine)
{
    // The pair must stay open during the run, because this process is expected as the port's user.
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    const ExecutionCli e = vantrelCli({"ports", pty.chemin, "/dev/ttyUSB-absent"}, 10s);
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.erreurs, "");
    // The trailing space ends the pid, so 123 can't match 1234, and leaves the command name after
    // it unchecked.
    EXPECT_THAT(e.sortie,
        HasSubstr(pty.chemin
            + "  pty_slave\n  accès : lecture et écriture\n  utilisé par : " + std::to_string(::getpid()) + " "));
    EXPECT_THAT(e.sortie, HasSubstr("\n\n/dev/ttyUSB-absent  introuvable\n"));
    EXPECT_THAT(e.sortie, testing::Not(HasSubstr("latency_timer")));
}

} // namespace
