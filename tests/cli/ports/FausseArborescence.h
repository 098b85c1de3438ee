#pragma once
// A fake system tree in a temporary folder, laid out as Linux lays out sysfs, /dev, /proc, the
// lock folders and /etc: folders, files and links made on demand, then read through a Racine.
// Its devices are plain files, owned by whoever runs the test.
#include "cli/ports/Arborescence.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::test {

class FausseArborescence {
public:
    cli::ports::Racine racine() const { return {dossier_.chemin()}; }
    std::string operator()(const std::string& chemin) const { return dossier_.chemin() + chemin; }

    // Every folder of the path.
    void dossier(const std::string& chemin) const { std::filesystem::create_directories((*this)(chemin)); }
    // A file with that text (sysfs writes a line break after a value), its folders made.
    void fichier(const std::string& chemin, const std::string& texte, mode_t mode = 0644) const
    {
        dossier(chemin.substr(0, chemin.rfind('/')));
        std::ofstream((*this)(chemin), std::ios::binary) << texte;
        ::chmod((*this)(chemin).c_str(), mode);
    }
    // A symbolic link holding `cible` as written (relative, as sysfs and udev write them, or
    // absolute, as /proc/PID/fd shows a file).
    void lien(const std::string& chemin, const std::string& cible) const
    {
        dossier(chemin.substr(0, chemin.rfind('/')));
        std::filesystem::create_symlink(cible, (*this)(chemin));
    }

    // A link to another path of the tree, written relative to the link's folder.
    void lienVers(const std::string& chemin, const std::string& autre) const
    {
        const std::filesystem::path depuis = std::filesystem::path(chemin).parent_path();
        lien(chemin, std::filesystem::path(autre).lexically_relative(depuis).string());
    }

private:
    DossierTemporaire dossier_{"vantrel-racine"};
};

inline const std::string Usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1";
inline const std::string ParId = "/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0";

// The group the devices belong to: dialout's usual number where the test may give it, else the
// test's own group.
inline gid_t gidDialout()
{
    return ::getuid() == 0 ? 20 : ::getgid();
}

// The tty NAME below a device: its class folder, its link to the device, its class entry.
inline void tty(const FausseArborescence& t, const std::string& appareil, const std::string& nom)
{
    const std::string classe = appareil + "/tty/" + nom;
    t.lienVers(classe + "/device", appareil);
    t.lienVers(classe + "/subsystem", "/sys/class/tty");
    t.lienVers("/sys/class/tty/" + nom, classe);
}

// A USB device's attributes, as sysfs names them: idVendor, idProduct, manufacturer, product,
// serial (none where empty).
inline void usb(const FausseArborescence& t, const std::string& appareil, const std::array<std::string, 5>& valeurs)
{
    const char* const noms[] = {"idVendor", "idProduct", "manufacturer", "product", "serial"};
    for (size_t i = 0; i < valeurs.size(); ++i) {
        if (!valeurs[i].empty())
            t.fichier(appareil + "/" + noms[i], valeurs[i] + "\n");
    }
}

// A bench machine: an FTDI adapter (latency_timer 16 ms, a /dev/serial/by-id link) that minicom
// (pid 1234) holds and has locked, an Arduino whose lock outlived its program, the board's
// 16550A with low_latency, a ttyS the 8250 driver found nothing behind, a placeholder ttyS and
// a console; the devices owned by whoever runs the test, in group dialout, mode 0660.
inline void MachineDeBanc(const FausseArborescence& t)
{
    // The FTDI adapter: the USB device, its interface bound to ftdi_sio, the usb-serial port
    // with its latency_timer, the tty below it.
    usb(t, Usb + "/1-1", {"0403", "6001", "FTDI", "FT232R USB UART", "A50285BI"});
    t.lien(Usb + "/1-1/1-1:1.0/driver", "../../../../../../bus/usb/drivers/ftdi_sio");
    t.lien(Usb + "/1-1/1-1:1.0/ttyUSB0/driver", "../../../../../../../bus/usb-serial/drivers/ftdi_sio");
    t.fichier(Usb + "/1-1/1-1:1.0/ttyUSB0/latency_timer", "16\n");
    tty(t, Usb + "/1-1/1-1:1.0/ttyUSB0", "ttyUSB0");

    // The Arduino: cdc_acm on the interface, no serial number string.
    usb(t, Usb + "/1-2", {"2341", "0043", "Arduino (www.arduino.cc)", "Arduino Uno", ""});
    t.lien(Usb + "/1-2/1-2:1.0/driver", "../../../../../../bus/usb/drivers/cdc_acm");
    tty(t, Usb + "/1-2/1-2:1.0", "ttyACM0");

    // The board's UART, as Linux 6.5 and later show it: the PNP device bound to the 8250
    // driver, then the serial core's ctrl and port devices on their serial-base bus.
    const std::string pnp = "/sys/devices/pnp0/00:04";
    t.lien(pnp + "/driver", "../../../bus/pnp/drivers/serial");
    t.lien(pnp + "/00:04:0/driver", "../../../../bus/serial-base/drivers/ctrl");
    t.lien(pnp + "/00:04:0/subsystem", "../../../../bus/serial-base");
    t.lien(pnp + "/00:04:0/00:04:0.0/driver", "../../../../../bus/serial-base/drivers/port");
    t.lien(pnp + "/00:04:0/00:04:0.0/subsystem", "../../../../../bus/serial-base");
    tty(t, pnp + "/00:04:0/00:04:0.0", "ttyS0");
    t.fichier(pnp + "/00:04:0/00:04:0.0/tty/ttyS0/type", "4\n");
    t.fichier(pnp + "/00:04:0/00:04:0.0/tty/ttyS0/flags", "0x10002040\n");

    // A legacy port of the 8250 driver with no UART behind it.
    t.lien("/sys/devices/platform/serial8250/driver", "../../../bus/platform/drivers/serial8250");
    tty(t, "/sys/devices/platform/serial8250", "ttyS1");
    t.fichier("/sys/devices/platform/serial8250/tty/ttyS1/type", "0\n");
    // A ttyS with no device at all, and a console: neither is a serial port.
    t.fichier("/sys/devices/virtual/tty/ttyS2/dev", "4:66\n");
    t.lienVers("/sys/class/tty/ttyS2", "/sys/devices/virtual/tty/ttyS2");
    t.fichier("/sys/devices/virtual/tty/tty1/dev", "4:1\n");
    t.lienVers("/sys/class/tty/tty1", "/sys/devices/virtual/tty/tty1");

    for (const char* nom : {"ttyUSB0", "ttyACM0", "ttyS0", "ttyS1", "ttyS2", "tty1"}) {
        t.fichier(std::string("/dev/") + nom, "", 0660);
        ASSERT_EQ(::chown(t(std::string("/dev/") + nom).c_str(), static_cast<uid_t>(-1), gidDialout()), 0);
    }
    t.lien(ParId, "../../ttyUSB0");

    // minicom holds the FTDI adapter twice over, and its lock; a shell holds a terminal.
    t.lien("/proc/1234/fd/3", "/dev/ttyUSB0");
    t.lien("/proc/1234/fd/4", "/dev/ttyUSB0");
    t.lien("/proc/1234/fd/5", "/dev/null");
    t.fichier("/proc/1234/comm", "minicom\n");
    t.lien("/proc/1300/fd/0", "/dev/pts/1");
    t.fichier("/proc/1300/comm", "bash\n");
    t.fichier("/var/lock/LCK..ttyUSB0", "      1234\n");
    // The Arduino's lock names a process that is gone.
    t.fichier("/run/lock/LCK..ttyACM0", "       999\n");

    t.fichier("/etc/group", "root:x:0:\ndialout:x:" + std::to_string(gidDialout()) + ":alice,carol\n");
    t.fichier("/etc/passwd", "admin:x:" + std::to_string(::getuid()) + ":0::/:/bin/sh\n");
}

} // namespace vantrel::test
