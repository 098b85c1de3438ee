// The machine's serial ports as cli/ports reads them: a fake tree laid out as Linux lays out
// sysfs, /dev, /proc and the lock folders, with a port of each kind (FausseArborescence.h); then
// real pseudo-terminals, whose driver has none of the serial ioctls.
#include "cli/ports/InventairePorts.h"
#include "tests/cli/ports/FausseArborescence.h"
#include "tests/support/PairePty.h"
#include "tests/support/Processus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace vantrel::cli::ports;
using vantrel::test::DossierTemporaire;
using vantrel::test::FausseArborescence;
using vantrel::test::MachineDeBanc;
using vantrel::test::PairePty;
using vantrel::test::ParId;
using vantrel::test::Usb;

namespace {

// The bench machine of FausseArborescence.h, as bob sees it: neither the devices' owner nor in
// their group.
class Machine : public testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(MachineDeBanc(t_)); }

    static Identite visiteur(std::string nom = "bob")
    {
        Identite qui;
        qui.uid = ::getuid() + 1000;
        qui.gid = ::getuid() + 1000;
        qui.nom = std::move(nom);
        return qui;
    }

    FausseArborescence t_;
};

TEST_F(Machine, ListsEachSerialPortWithWhatSysfsProcAndTheLocksSay)
{
    const std::vector<PortSerie> ports = InventorierPorts(t_.racine(), visiteur());
    ASSERT_EQ(ports.size(), 3u);

    // The board's port first, then the families in order. Its driver is the UART's, above the
    // serial core's own bus; its UART and low_latency come from sysfs, the port never opened.
    const PortSerie& s0 = ports[0];
    EXPECT_EQ(s0.chemin, "/dev/ttyS0");
    EXPECT_EQ(s0.peripherique, "/dev/ttyS0");
    EXPECT_EQ(s0.pilote, "serial");
    EXPECT_EQ(s0.uart, "16550A");
    EXPECT_EQ(s0.lowLatency, true);
    EXPECT_FALSE(s0.usb);
    EXPECT_FALSE(s0.latencyTimerMs);
    EXPECT_TRUE(s0.occupants.empty());
    EXPECT_FALSE(s0.verrou);

    const PortSerie& usb = ports[1];
    EXPECT_EQ(usb.nom, "ttyUSB0");
    EXPECT_EQ(usb.pilote, "ftdi_sio");
    ASSERT_TRUE(usb.usb);
    EXPECT_EQ(usb.usb->idVendeur, "0403");
    EXPECT_EQ(usb.usb->idProduit, "6001");
    EXPECT_EQ(usb.usb->fabricant, "FTDI");
    EXPECT_EQ(usb.usb->produit, "FT232R USB UART");
    EXPECT_EQ(usb.usb->numeroSerie, "A50285BI");
    EXPECT_EQ(usb.latencyTimerMs, 16);
    // A plain file has no driver to ask.
    EXPECT_FALSE(usb.lowLatency);
    EXPECT_FALSE(usb.uart);
    EXPECT_EQ(usb.occupants, (std::vector<Occupant>{{1234, "minicom"}}));
    ASSERT_TRUE(usb.verrou);
    EXPECT_EQ(usb.verrou->fichier, "/var/lock/LCK..ttyUSB0");
    EXPECT_EQ(usb.verrou->pid, 1234);
    EXPECT_TRUE(usb.verrou->vivant);

    const PortSerie& acm = ports[2];
    EXPECT_EQ(acm.nom, "ttyACM0");
    EXPECT_EQ(acm.pilote, "cdc_acm");
    ASSERT_TRUE(acm.usb);
    EXPECT_EQ(acm.usb->idVendeur + ":" + acm.usb->idProduit, "2341:0043");
    EXPECT_EQ(acm.usb->fabricant, "Arduino (www.arduino.cc)");
    EXPECT_FALSE(acm.usb->numeroSerie);
    EXPECT_FALSE(acm.latencyTimerMs);
    EXPECT_TRUE(acm.occupants.empty());
    ASSERT_TRUE(acm.verrou);
    EXPECT_EQ(acm.verrou->fichier, "/run/lock/LCK..ttyACM0");
    EXPECT_EQ(acm.verrou->pid, 999);
    EXPECT_FALSE(acm.verrou->vivant);

    // bob is not in dialout, which may read and write them all.
    for (const PortSerie& p : ports) {
        ASSERT_TRUE(p.acces) << p.nom;
        EXPECT_FALSE(p.acces->permis) << p.nom;
        EXPECT_TRUE(p.acces->groupeOuvre) << p.nom;
        EXPECT_EQ(p.acces->groupe, "dialout") << p.nom;
        EXPECT_EQ(p.acces->proprietaire, "admin") << p.nom;
        EXPECT_EQ(p.acces->mode, "0660") << p.nom;
    }
}

TEST_F(Machine, PathsGivenAreReportedInTheirOrderLinksFollowed)
{
    const std::vector<PortSerie> ports
        = InventorierPorts(t_.racine(), visiteur(), {ParId, "/dev/ttyS1", "/dev/ttyUSB7", "/dev/serial", "/dev/tty1"});
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].chemin, ParId);
    EXPECT_EQ(ports[0].peripherique, "/dev/ttyUSB0");
    EXPECT_EQ(ports[0].pilote, "ftdi_sio");
    EXPECT_EQ(ports[0].latencyTimerMs, 16);
    EXPECT_EQ(ports[0].occupants.size(), 1u);
    // Named, it is said to have no UART rather than left out.
    EXPECT_TRUE(ports[1].sansUart);
    EXPECT_EQ(ports[1].pilote, "serial8250");
    EXPECT_EQ(ports[2].absence, "introuvable");
    EXPECT_EQ(ports[3].absence, "n'est pas un périphérique");
    // A console has no driver in sysfs; the tree has no /proc/tty/drivers to name one.
    EXPECT_EQ(ports[4].absence, "");
    EXPECT_FALSE(ports[4].pilote);
}

TEST_F(Machine, AnEmptyMachineHasNoPort)
{
    const FausseArborescence vide;
    vide.dossier("/sys/class/tty");
    EXPECT_TRUE(InventorierPorts(vide.racine(), visiteur()).empty());
}

TEST_F(Machine, LatencyTimerOfADevicePathThroughItsLinks)
{
    EXPECT_EQ(LireLatencyTimer(t_.racine(), t_(ParId)), 16);
    EXPECT_EQ(LireLatencyTimer(t_.racine(), t_("/dev/ttyUSB0")), 16);
    EXPECT_EQ(LireLatencyTimer(t_.racine(), t_("/dev/ttyACM0")), std::nullopt);
    EXPECT_EQ(LireLatencyTimer(t_.racine(), t_("/dev/ttyUSB7")), std::nullopt);
}

// A real character device is found by its numbers (/sys/dev/char/MAJ:MIN), whatever its name:
// here a pseudo-terminal, with the latency_timer of an adapter in a fake sysfs.
TEST_F(Machine, LatencyTimerOfARealDeviceByItsNumbers)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    struct stat s {};
    ASSERT_EQ(::stat(pty.chemin.c_str(), &s), 0);
    const std::string numero = std::to_string(major(s.st_rdev)) + ":" + std::to_string(minor(s.st_rdev));
    t_.lienVers("/sys/dev/char/" + numero, Usb + "/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0");
    EXPECT_EQ(LireLatencyTimer(t_.racine(), pty.chemin), 16);
    // The machine's own sysfs has nothing for a pseudo-terminal.
    EXPECT_EQ(LireLatencyTimer({}, pty.chemin), std::nullopt);
}

// Who may open a port, by its owner, group and mode as the kernel checks them, and the way in.
struct CasAcces {
    const char* nom;
    mode_t mode;
    bool proprietaire; // the user owns it
    bool groupe;       // the session has its group
    const char* utilisateur;
    bool permis;
    bool groupeOuvre;
    bool membreHorsSession;
};

void PrintTo(const CasAcces& c, std::ostream* os)
{
    *os << c.nom;
}

class Acces : public testing::TestWithParam<CasAcces> {};

TEST_P(Acces, FollowsTheClassTheKernelLooksAt)
{
    const CasAcces& c = GetParam();
    FausseArborescence t;
    t.fichier("/etc/group", "dialout:x:20:alice\n");
    struct stat etat {};
    etat.st_mode = S_IFCHR | c.mode;
    etat.st_uid = 0;
    etat.st_gid = 20;
    Identite qui;
    qui.uid = c.proprietaire ? 0 : 1000;
    qui.gid = 1000;
    if (c.groupe)
        qui.groupes = {20};
    qui.nom = c.utilisateur;
    // Owner 0 is root only for the owner class: root itself may always.
    if (c.proprietaire) {
        etat.st_uid = 1000;
        qui.uid = 1000;
    }
    const AccesPort a = JugerAcces(t.racine(), "/nulle/part", etat, qui);
    EXPECT_EQ(a.permis, c.permis);
    EXPECT_EQ(a.groupeOuvre, c.groupeOuvre);
    EXPECT_EQ(a.membreHorsSession, c.membreHorsSession);
    EXPECT_EQ(a.groupe, "dialout");
}

INSTANTIATE_TEST_SUITE_P(Table, Acces,
    testing::Values(CasAcces{"OwnerReadWrite", 0600, true, false, "bob", true, false, false},
        CasAcces{"GroupMember", 0660, false, true, "bob", true, false, false},
        CasAcces{"NotInTheGroup", 0660, false, false, "bob", false, true, false},
        CasAcces{"JoinedSinceTheLastLogin", 0660, false, false, "alice", false, true, true},
        CasAcces{"GroupMayOnlyRead", 0640, false, true, "bob", false, false, false},
        CasAcces{"OwnerOnly", 0600, false, true, "bob", false, false, false},
        CasAcces{"Everyone", 0666, false, false, "bob", true, false, false},
        // The kernel stops at the owner's class, even when the group's would let in.
        CasAcces{"OwnerBitsDenyTheOwner", 0060, true, true, "bob", false, true, false}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(AccesRoot, RootMayAlways)
{
    struct stat etat {};
    etat.st_mode = S_IFCHR | 0600;
    etat.st_uid = 1000;
    etat.st_gid = 1000;
    EXPECT_TRUE(JugerAcces({}, "/nulle/part", etat, Identite{}).permis);
}

// A real pseudo-terminal: its driver from /proc/tty/drivers, no serial ioctl (nothing crashes,
// nothing is made up), and a child that holds it seen in /proc; the test itself is left out.
TEST(PortReel, APseudoTerminalAndTheProcessThatHoldsIt)
{
    PairePty pty;
    ASSERT_FALSE(pty.chemin.empty());
    const Identite moi = Identite::DuProcessus();

    auto ports = InventorierPorts({}, moi, {pty.chemin});
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].absence, "");
    EXPECT_EQ(ports[0].pilote, "pty_slave");
    EXPECT_FALSE(ports[0].lowLatency);
    EXPECT_FALSE(ports[0].uart);
    EXPECT_FALSE(ports[0].latencyTimerMs);
    EXPECT_FALSE(ports[0].exclusif);
    ASSERT_TRUE(ports[0].acces);
    EXPECT_TRUE(ports[0].acces->permis);
    EXPECT_TRUE(ports[0].occupants.empty());

    vantrel::test::Processus tenant({"/bin/sh", "-c", "exec sleep 30 <\"$0\"", pty.chemin});
    EXPECT_TRUE(tenant.attendre(
        [&] {
            ports = InventorierPorts({}, moi, {pty.chemin});
            return !ports[0].occupants.empty();
        },
        std::chrono::seconds(5)));
    EXPECT_EQ(ports[0].occupants, (std::vector<Occupant>{{tenant.pid(), "sleep"}}));
}

} // namespace
