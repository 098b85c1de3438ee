#pragma once
// The machine's serial ports as Linux shows them, one record each: the driver, the USB adapter
// (vendor:product, its strings), the UART of a ttyS, latency_timer, low_latency, whether the
// user may open it, and who holds it.
#include "cli/ports/Arborescence.h"
#include "cli/ports/DroitsPort.h"
#include "cli/ports/Occupants.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::cli::ports {

// What sysfs says of the USB device behind an adapter.
struct IdentiteUsb {
    // Four hex digits each, as sysfs writes them: "0403", "6001".
    std::string idVendeur;
    std::string idProduit;
    // The device's own strings, any bytes: escape them before showing them.
    std::optional<std::string> fabricant;
    std::optional<std::string> produit;
    std::optional<std::string> numeroSerie;
};

struct PortSerie {
    // As given or as found: "/dev/ttyUSB0", "/dev/serial/by-id/usb-FTDI_...".
    std::string chemin;
    // The device it is, links followed, as the system names it: "/dev/ttyUSB0".
    std::string peripherique;
    // "ttyUSB0"
    std::string nom;
    // A path given that names no device: why ("introuvable"...); empty otherwise.
    std::string absence;
    // A ttyS whose 8250 driver found no UART there: nothing to open.
    bool sansUart = false;

    std::optional<std::string> pilote;
    // The UART of a serial_core port: "16550A".
    std::optional<std::string> uart;
    std::optional<IdentiteUsb> usb;
    std::optional<int> latencyTimerMs;
    // TIOCGSERIAL's ASYNC_LOW_LATENCY, when the driver says.
    std::optional<bool> lowLatency;
    std::optional<AccesPort> acces;
    std::vector<Occupant> occupants;
    // No process seen, but some could not be looked into.
    bool occupantsIncomplets = false;
    // The open was refused as busy: another program holds it exclusively (TIOCEXCL).
    bool exclusif = false;
    std::optional<Verrou> verrou;
};

// The ports of these paths (under the root when absolute), one record each, in order; without
// a path, every ttyS with a UART, ttyUSB and ttyACM the machine has, in sysfs order. Opens each
// port it may a moment, for what only its driver tells (TIOCGSERIAL).
std::vector<PortSerie> InventorierPorts(
    const Racine& racine, const Identite& qui, const std::vector<std::string>& chemins = {});

// The sysfs folder of the tty behind a file (links followed): by its device numbers for a
// character device (/sys/dev/char/MAJ:MIN), else by its name (/sys/class/tty/NAME).
std::optional<std::string> DossierSysfs(const Racine& racine, const std::string& fichier);

// latency_timer in milliseconds of the USB adapter behind a file (an open port's device path, a
// /dev/serial/by-id link): nullopt when its driver has none.
std::optional<int> LireLatencyTimer(const Racine& racine, const std::string& fichier);

// "16550A" for a serial_core port type (TIOCGSERIAL's, sysfs's `type`).
std::string NomUart(int type);

} // namespace vantrel::cli::ports
