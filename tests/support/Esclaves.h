#pragma once
// The slave simulators as peers of a test: vantrel-slave (libmodbus) and pymodbus_slave.py
// (pymodbus, written independently of libmodbus), each started and waited for until it prints
// "ready". Over Modbus/TCP they are given port 0 and say which port they took, so two tests
// at once never race for one.
#include "tests/support/Processus.h"

#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

class Esclave : public Processus {
public:
    // vantrel-slave with the given options.
    static std::unique_ptr<Esclave> vantrel(const std::vector<std::string>& options);
    // tools/pymodbus_slave.py with the given options; its start-up is slower.
    static std::unique_ptr<Esclave> pymodbus(const std::vector<std::string>& options);
    // Another build of a simulator that says "ready" as these do: its path, then its options.
    static std::unique_ptr<Esclave> programme(const std::vector<std::string>& argv);

    // Said "ready" in time; over Modbus/TCP, portTCP() is then the port it took.
    bool pret() const { return pret_; }
    // The port of 127.0.0.1 its banner gives for one of its servers ("Modbus/TCP", "Modbus/UDP",
    // "Modbus ASCII over TCP"), when it serves several at once; 0 when it names none.
    int port(const std::string& serveur) const;

private:
    Esclave(const std::vector<std::string>& argv, std::chrono::milliseconds delai);

    bool pret_ = false;
};

} // namespace vantrel::test
