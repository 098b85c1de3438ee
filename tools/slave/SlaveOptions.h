#pragma once
// vantrel-slave's options: the wires it serves, their units, the data it holds, its faults and
// its logs, from the command line, with --help.
#include "tools/slave/SlaveFaults.h"
#include "tools/slave/SlaveRanges.h"

#include <array>
#include <cstdio>
#include <optional>
#include <string>

namespace vantrel::slave {

inline constexpr int kDefaultPort = 5020;
inline constexpr int kDefaultBaud = 9600;
inline constexpr int kDefaultUnit = 1;
inline constexpr int kDefaultLateMs = 1500;

struct SerialSettings {
    int baud = kDefaultBaud;
    char parity = 'N';
    int dataBits = 8;
    int stopBits = 1;
};

struct Options {
    std::optional<int> tcpPort;
    // Modbus/TCP on the IPv6 loopback [::1] instead of 127.0.0.1.
    bool ipv6 = false;
    std::optional<int> udpPort;
    std::optional<int> asciiTcpPort;
    std::optional<std::string> rtuDevice;
    std::optional<std::string> asciiDevice;
    int baud = kDefaultBaud;
    // Given: the same for every serial device; otherwise 8N1 on RTU, 7E1 on ASCII.
    std::optional<char> parity;
    std::optional<int> dataBits;
    std::optional<int> stopBits;
    int unit = kDefaultUnit;
    // From --units: the units answered, on every wire.
    std::optional<std::array<bool, 256>> units;
    int lateMs = kDefaultLateMs;
    int idSplit = 0;
    bool idStuck = false;
    // Private identification objects 0x81.. beyond 0x80.
    int idPrivate = 0;
    bool quiet = false;
    Ranges ranges;
    Faults faults;
    std::optional<std::string> logPath;

    SerialSettings serial(bool ascii) const;
    // Whether a unit is served: on a serial wire (RTU, ASCII) the one --unit names, on the
    // others every one; --units on all.
    bool serves(int unit, bool serialUnits) const;
    // "every unit identifier", "unit 1", "units 1,17,32-40": for the banner.
    std::string unitsText(bool serialUnits) const;
};

Options parseOptions(int argc, char** argv);
void usage(FILE* out);

} // namespace vantrel::slave
