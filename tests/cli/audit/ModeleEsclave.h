#pragma once
// A device as the audit's procedure meets it, in the test's own code: Modbus/TCP frames in, what
// comes back out, with no link and no clock. The four tables hold what the simulators' do (holding
// register n holds n, input register n 0x1000 + n, coil n is on when n is a multiple of 3,
// discrete input n when n is odd) over the ranges it is given; the functions a device usually
// serves, the quantity and address checks in Modbus's order, a basic identification; and a few
// faults a test switches on. It notes every write, to hold the audit to its scratch ranges.
#include "cli/audit/Audit.h"
#include "cli/audit/Auditeur.h"
#include "cli/protocole/Sonde.h"

#include <array>
#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vantrel::test {

class ModeleEsclave {
public:
    // The readable (and, for coils and holding registers, writable) ranges of each table, by the
    // function code that reads it: 1 coils, 2 discrete inputs, 3 holding, 4 input registers.
    std::map<uint8_t, std::vector<cli::audit::Plage>> plages;
    // A read that runs past the end of a range answers the part that exists.
    bool debordementPartiel = false;
    // A quantity of 0 or past the maximum is served as far as a byte count holds.
    bool sansControleQuantite = false;
    // These holding registers read in a block but not alone.
    std::vector<uint16_t> refusesSeuls;

    // What came back for a probe.
    cli::RecuSonde Repondre(const cli::Sonde& sonde);

    struct Ecriture {
        uint8_t table = 0;
        uint16_t premier = 0;
        uint16_t dernier = 0;
    };
    // Every write carried out, or that would have been without the checks, by table (1 or 3).
    const std::vector<Ecriture>& Ecritures() const { return ecritures_; }
    // The requests of each function code.
    const std::map<uint8_t, uint64_t>& Requetes() const { return requetes_; }
    // Every read of a table (codes 1 to 4) in its order: function, address, quantity.
    struct Lecture {
        uint8_t fonction = 0;
        uint16_t adresse = 0;
        uint16_t quantite = 0;
        auto operator<=>(const Lecture&) const = default;
    };
    const std::vector<Lecture>& Lectures() const { return lectures_; }
    uint16_t Registre(uint16_t adresse) const;
    bool Bobine(uint16_t adresse) const;

private:
    std::string pdu(const std::string& requete);
    bool existe(uint8_t table, uint32_t adresse, uint32_t quantite) const;
    // One past the last address of the range holding `adresse`, or 0.
    uint32_t finDe(uint8_t table, uint32_t adresse) const;
    std::string lire(uint8_t fonction, uint16_t adresse, uint16_t quantite) const;

    std::vector<Ecriture> ecritures_;
    std::vector<Lecture> lectures_;
    std::map<uint8_t, uint64_t> requetes_;
    std::map<uint16_t, uint16_t> registres_;
    std::map<uint16_t, bool> bobines_;
};

// The audit of such a device, from its first probe to its report.
cli::audit::RapportAudit Auditer(const cli::audit::ReglagesAudit& reglages, ModeleEsclave& esclave);

} // namespace vantrel::test
