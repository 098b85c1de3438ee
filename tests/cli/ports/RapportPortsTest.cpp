// What `vantrel-cli ports` writes of the ports found: the blocks in French, the advice on a
// latency_timer above 2 ms, the way into a refused port; no control character of the system's
// texts ever in the output; and the same as one JSON document that Python reads back.
#include "cli/ports/RapportPorts.h"
#include "tests/support/Processus.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

using namespace vantrel::cli::ports;
using testing::HasSubstr;
using testing::Not;

namespace {

// A refused USB adapter with identity, latency, occupant and lock filled in, so a test changes
// only the field it is about. Its 16 ms is above the 2 ms threshold, so the advice follows unless
// a test lowers it.
PortSerie ftdi()
{
    PortSerie p;
    // With both paths equal the heading prints one path; when they differ, as for a by-id link, it
    // prints "chemin -> peripherique".
    p.chemin = p.peripherique = "/dev/ttyUSB0";
    p.nom = "ttyUSB0";
    p.pilote = "ftdi_sio";
    p.usb = IdentiteUsb{"0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"};
    p.latencyTimerMs = 16;
    p.lowLatency = false;
    // Filled by position: the first value is permis and the last is membreHorsSession, so swapping
    // the two booleans at the end would change the advice without a compile error.
    p.acces = AccesPort{false, "root", "dialout", "0660", true, false};
    p.occupants = {{1234, "minicom"}};
    p.verrou = Verrou{"/var/lock/LCK..ttyUSB0", 1234, true};
    return p;
}

// A port with no USB side: usb, latencyTimerMs and lowLatency stay unset, so the text leaves their
// lines out and the JSON gives null for them. With no occupants its block ends on "personne".
PortSerie uart()
{
    PortSerie p;
    p.chemin = p.peripherique = "/dev/ttyS0";
    p.nom = "ttyS0";
    p.pilote = "serial";
    p.uart = "16550A";
    p.acces = AccesPort{true, "root", "dialout", "0660", true, false};
    return p;
}

TEST(RapportPorts, OneBlockPerPortThenHowToLowerTheLatencyTimer)
{
    // The whole text is compared, which fixes the order of the lines, the blank line after each
    // block and the place of the advice, once, after the last block. The advice takes its ttyUSB0
    // and ftdi_sio from the port.
    EXPECT_EQ(TexteRapport({ftdi(), uart()}, true),
        "/dev/ttyUSB0  ftdi_sio  0403:6001 FTDI FT232R USB UART  série A50285BI\n"
        "  latency_timer 16 ms (conseil : 1 ms, voir ci-dessous)\n"
        "  low_latency non\n"
        "  accès : refusé (groupe dialout : sudo usermod -aG dialout $USER, puis se reconnecter)\n"
        "  utilisé par : 1234 minicom\n"
        "  verrou : /var/lock/LCK..ttyUSB0 (pid 1234)\n"
        "\n"
        "/dev/ttyS0  serial  UART 16550A\n"
        "  accès : lecture et écriture\n"
        "  utilisé par : personne\n"
        "\n"
        "latency_timer : l'adaptateur USB garde les octets reçus jusqu'à ce délai avant de les remettre,\n"
        "ce qui retarde chaque réponse d'autant. À 1 ms, jusqu'au débranchement :\n"
        "  echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer\n"
        "et à chaque branchement, une règle udev (/etc/udev/rules.d/99-latency-timer.rules) :\n"
        "  ACTION==\"add\", SUBSYSTEM==\"usb-serial\", DRIVERS==\"ftdi_sio\", ATTR{latency_timer}=\"1\"\n"
        "puis : sudo udevadm control --reload-rules, et rebrancher l'adaptateur.\n");
}

TEST(RapportPorts, TheAdviceComesAboveTwoMillisecondsOnly)
{
    // 2 and 3 stand on either side of the threshold: 2 ms is still accepted without advice, 3 ms
    // is not.
    for (const int ms : {1, 2, 3, 255}) {
        PortSerie p = ftdi();
        p.latencyTimerMs = ms;
        const std::string texte = TexteRapport({p}, true);
        const bool conseil = ms > 2;
        // The newline in the searched text matters: at 3 ms the line goes on with " (conseil", so
        // the search fails exactly when advice is given.
        EXPECT_EQ(texte.find("  latency_timer " + std::to_string(ms) + " ms\n") != std::string::npos, !conseil) << ms;
        EXPECT_EQ(texte.find("echo 1 | sudo tee") != std::string::npos, conseil) << ms;
        EXPECT_EQ(JsonRapport({p}).find("sudo tee") != std::string::npos, conseil) << ms;
    }
}

TEST(RapportPorts, NoPortFoundIsSaid)
{
    EXPECT_EQ(TexteRapport({}, true), "Aucun port série trouvé (ttyS avec une UART, ttyUSB, ttyACM).\n");
}

TEST(RapportPorts, WhatCannotBeLookedAtIsSaidOnItsLine)
{
    PortSerie absent;
    absent.chemin = absent.peripherique = "/dev/ttyUSB9";
    absent.nom = "ttyUSB9";
    // An absence replaces the rest of the block: the expected text goes straight from this word to
    // the blank line.
    absent.absence = "introuvable";
    PortSerie vide = uart();
    // uart() names a chip, so it has to be cleared before sansUart can describe a port whose
    // driver found no hardware.
    vide.uart.reset();
    vide.sansUart = true;
    PortSerie lien = ftdi();
    lien.chemin = "/dev/serial/by-id/usb-FTDI-if00-port0";
    lien.occupants.clear();
    // An empty list alone reads as "personne". With this flag the report may only say that none of
    // the readable processes holds the port.
    lien.occupantsIncomplets = true;
    // The false at the end marks the process as gone, which turns the plain "(pid 999)" into the
    // stale wording.
    lien.verrou = Verrou{"/run/lock/LCK..ttyUSB0", 999, false};
    PortSerie exclusif = uart();
    exclusif.exclusif = true;

    const std::string texte = TexteRapport({absent, vide, lien, exclusif}, false);
    EXPECT_THAT(texte, HasSubstr("/dev/ttyUSB9  introuvable\n\n"));
    EXPECT_THAT(
        texte, HasSubstr("/dev/ttyS0  serial  aucune UART : le pilote n'a pas trouvé de matériel derrière ce port\n"));
    EXPECT_THAT(texte, HasSubstr("/dev/serial/by-id/usb-FTDI-if00-port0 -> /dev/ttyUSB0  ftdi_sio  0403:6001"));
    EXPECT_THAT(texte,
        HasSubstr("  utilisé par : aucun des processus lisibles (ceux d'autres utilisateurs ne se lisent pas "
                  "sans droits)\n"));
    EXPECT_THAT(texte, HasSubstr("  verrou : /run/lock/LCK..ttyUSB0 (pid 999, périmé : ce processus n'existe plus)\n"));
    EXPECT_THAT(texte, HasSubstr("  utilisé par : un autre programme, qui l'a ouvert en exclusivité\n"));
}

TEST(RapportPorts, TheWayIntoARefusedPort)
{
    AccesPort a{false, "root", "dialout", "0660", true, false};
    EXPECT_EQ(ConseilAcces(a), "groupe dialout : sudo usermod -aG dialout $USER, puis se reconnecter");
    a.membreHorsSession = true;
    EXPECT_EQ(ConseilAcces(a), "groupe dialout, où vous êtes inscrit depuis votre dernière connexion : se reconnecter");
    // Mode 0600 gives the group no rights, so joining it would not help and the advice turns to a
    // udev rule instead of usermod.
    a = AccesPort{false, "root", "root", "0600", false, false};
    EXPECT_EQ(ConseilAcces(a),
        "mode 0600, propriétaire root, groupe root : aucun groupe ne l'ouvre ; une règle udev "
        "peut le donner au groupe dialout, GROUP=\"dialout\", MODE=\"0660\"");
    // The other fields still describe a closed port: permis alone decides that there is nothing to
    // advise.
    a.permis = true;
    EXPECT_EQ(ConseilAcces(a), std::nullopt);
}

// A device's strings, a command name, a path: any byte, never raw on the terminal.
TEST(RapportPorts, NoControlCharacterOfTheSystemReachesTheOutput)
{
    PortSerie p = ftdi();
    p.chemin = p.peripherique = "/dev/tty\x1b]0;x\x07USB0";
    // The literal is cut after \x9b because D is a hex digit: written in one piece, the escape
    // would take it in.
    p.usb->fabricant = std::string("FT\x1b[2J\x9b"
                                   "DI\r\n");
    // The length is given because the text holds a NUL: built from the pointer alone, the string
    // would stop at "A5".
    p.usb->numeroSerie = std::string("A5\0B", 4);
    p.occupants = {{1234, "mini\tcom\x7f"}};
    p.acces->groupe = "dial\nout";
    const std::string texte = TexteRapport({p}, true);
    for (const char c : texte) {
        // Where char is signed, 0x9B and the bytes of accented letters are negative and would fail
        // the 0x20 test, hence the cast.
        const auto o = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (o >= 0x20 && o != 0x7F && o != 0x9B)) << static_cast<int>(o);
    }
    EXPECT_THAT(texte, HasSubstr("FT\\x1B[2J\\x9BDI\\x0D\\x0A"));
    EXPECT_THAT(texte, HasSubstr("série A5\\x00B"));
    EXPECT_THAT(texte, HasSubstr("1234 mini\\x09com\\x7F"));
    EXPECT_THAT(texte, HasSubstr("groupe dial\\x0Aout : sudo usermod -aG dial\\x0Aout"));
    EXPECT_THAT(texte, Not(HasSubstr("\x1b")));

    const std::string json = JsonRapport({p});
    ASSERT_FALSE(json.empty());
    EXPECT_EQ(json.back(), '\n');
    // The bound i + 1 leaves out the final newline, the one control character allowed. The ASSERT
    // above keeps back() off an empty string.
    for (size_t i = 0; i + 1 < json.size(); ++i)
        EXPECT_GE(static_cast<unsigned char>(json[i]), 0x20) << i;
}

// Python's json module reads the document back, each member where the man page says.
TEST(RapportPorts, JsonReadsBackAsOneDocument)
{
    PortSerie p = ftdi();
    p.usb->fabricant = "F\x1bTDI";
    const vantrel::test::DossierTemporaire dossier;
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before Python opens it.
    std::ofstream(dossier.fichier("rapport.json"), std::ios::binary) << JsonRapport({p, uart()});
    const vantrel::test::Execution e = vantrel::test::executer({PYTHON3, "-c",
        "import json, sys\n"
        "d = json.load(open(sys.argv[1], encoding='utf-8'))\n"
        "u, s = d['ports']\n"
        "print(u['path'], u['driver'], u['usb']['vendor_id'], u['usb']['product_id'], repr(u['usb']['manufacturer']))\n"
        "print(u['latency_timer_ms'], u['low_latency'], u['access']['read_write'], u['access']['group'])\n"
        "print(u['access']['advice'])\n"
        "print(u['in_use_by'], u['in_use_unknown'], u['exclusive'], u['lock'])\n"
        "print(s['uart'], s['usb'], s['latency_timer_ms'], s['low_latency'], s['access']['advice'], s['error'])\n"
        "print(len(d['latency_timer_advice']), d['latency_timer_advice'][0])\n",
        dossier.fichier("rapport.json")});
    // The output lines mean nothing if Python failed, for example on a missing key, so the test
    // stops here and prints the execution.
    ASSERT_EQ(e.statut, 0) << e;
    // The None values show that the members of a port without USB are present as null: an absent
    // one would raise KeyError.
    EXPECT_EQ(e.lignes(),
        (std::vector<std::string>{"/dev/ttyUSB0 ftdi_sio 0403 6001 'F\\x1bTDI'", "16 False False dialout",
            "groupe dialout : sudo usermod -aG dialout $USER, puis se reconnecter",
            "[{'pid': 1234, 'command': 'minicom'}] False False {'file': '/var/lock/LCK..ttyUSB0', 'pid': 1234, "
            "'stale': False}",
            "16550A None None None None None",
            "2 echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer"}));
}

} // namespace
