// vantrel-cli's scan against peers of the test's own: a gateway that says which units it cannot
// reach (exceptions 0A and 0B), a server that answers a unit only once it has the request for
// the unit two further on (so that only a scan asking three units at once finds them all), and a
// server silent for every unit but three, scanned whole.
#include "tests/cli/Programme.h"
#include "tests/support/PairHostile.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <iostream>
#include <map>

using namespace vantrel::e2e;
using namespace vantrel::test;

namespace {

using Lignes = std::vector<std::string>;

uint8_t uniteTcp(const std::string& requete)
{
    return static_cast<uint8_t>(requete[6]);
}

std::string lectureTcp(const std::string& requete)
{
    return TrameTcp(requete, PduLecture(AdresseDe(requete, true), QuantiteDe(requete, true)));
}

std::string exceptionPdu(const std::string& requete, bool tcp, uint8_t code)
{
    const auto fonction = static_cast<uint8_t>(requete[tcp ? 7 : 1]);
    return std::string{static_cast<char>(fonction | 0x80), static_cast<char>(code)};
}

// A gateway in front of units 05 (there), 06 (no path: 0A), 07 (no answer from it: 0B) and 08
// (the gateway itself says nothing). The same over Modbus/TCP and on a serial line.
TEST(CliBalayage, AGatewaysExceptionsSayTheUnitIsAbsentBehindIt)
{
    const std::map<uint8_t, int> reponses{{0x05, 0}, {0x06, 0x0A}, {0x07, 0x0B}};
    const auto repondre = [&](bool tcp) {
        return [&, tcp](const std::string& q, int) {
            const uint8_t unite = tcp ? uniteTcp(q) : static_cast<uint8_t>(q[0]);
            const auto r = reponses.find(unite);
            if (r == reponses.end())
                return std::vector<EnvoiHostile>{};
            const std::string pdu = r->second == 0 ? PduLecture(AdresseDe(q, tcp), QuantiteDe(q, tcp))
                                                   : exceptionPdu(q, tcp, static_cast<uint8_t>(r->second));
            return std::vector<EnvoiHostile>{{tcp ? TrameTcp(q, pdu) : TrameRtu(unite, pdu)}};
        };
    };
    PairHostileTcp tcp(repondre(true));
    PairHostileRtu rtu(repondre(false));
    const struct {
        const char* nom;
        std::vector<std::string> lien;
        // The exceptions' lines start with their transaction identifier over Modbus/TCP.
        std::string avant06;
        std::string avant07;
    } cas[] = {{"tcp", {"tcp", "127.0.0.1:" + std::to_string(tcp.port())}, "0x0002 ", "0x0003 "},
        {"rtu", {"rtu", rtu.chemin(), "--baud", "115200"}, "", ""}};
    for (const auto& c : cas) {
        SCOPED_TRACE(c.nom);
        const ExecutionCli e = vantrelCli(avec(c.lien, {"scan", "05-08"}));
        EXPECT_EQ(e.statut, 0) << e;
        EXPECT_EQ(e.lignes(),
            (Lignes{"Esclave 0x05 : (0x0000) - 0x0000",
                "Esclave 0x06 : absent derrière la passerelle : " + c.avant06 + "(0x0A) Gateway Path Unavailable",
                "Esclave 0x07 : absent derrière la passerelle : " + c.avant07
                    + "(0x0B) Gateway Target Device Failed To Respond",
                "Esclaves trouvés: 1     Absents derrière la passerelle: 2"}))
            << e;
    }
}

// Units 01 to 08 answer, but each only once the request for the unit two further on has come
// (07 and 08 at once): asked three at a time, every unit is found, and the lines come in the
// order of the units though the answers do not (07's comes before 06's); asked one at a time,
// the first six are silent.
TEST(CliBalayage, OverModbusTcpUnitsAreAskedThreeAtATimeAndWrittenInTheirOrder)
{
    for (const std::string enVol : {"3", "1"}) {
        SCOPED_TRACE("--in-flight " + enVol);
        std::map<uint8_t, std::string> enAttente;
        PairHostileTcp pair([&](const std::string& q, int) {
            const uint8_t unite = uniteTcp(q);
            std::vector<EnvoiHostile> envois;
            if (const auto avant = enAttente.find(static_cast<uint8_t>(unite - 2)); avant != enAttente.end()) {
                envois.push_back({lectureTcp(avant->second)});
                enAttente.erase(avant);
            }
            if (unite >= 0x07)
                envois.push_back({lectureTcp(q)});
            else
                enAttente[unite] = q;
            return envois;
        });
        const ExecutionCli e
            = vantrelCli({"tcp", "127.0.0.1:" + std::to_string(pair.port()), "--in-flight", enVol, "scan", "01-08"});
        EXPECT_EQ(e.statut, 0) << e;
        Lignes attendues;
        for (const char* unite : enVol == "3" ? std::vector<const char*>{"01", "02", "03", "04", "05", "06", "07", "08"}
                                              : std::vector<const char*>{"07", "08"})
            attendues.push_back(std::string("Esclave 0x") + unite + " : (0x0000) - 0x0000");
        attendues.push_back("Esclaves trouvés: " + std::to_string(attendues.size()));
        EXPECT_EQ(e.lignes(), attendues) << e;
    }
}

// The whole range against a server silent for every unit but three: the three, in order. The
// time the scan took is reported, for the reader: absent units cost a response timeout each,
// shared by the units asked at once.
TEST(CliBalayage, AWholeScanOfAServerSilentForAbsentUnits)
{
    PairHostileTcp pair([](const std::string& q, int) {
        const uint8_t unite = uniteTcp(q);
        if (unite != 0x10 && unite != 0x80 && unite != 0xF0)
            return std::vector<EnvoiHostile>{};
        return std::vector<EnvoiHostile>{{lectureTcp(q)}};
    });
    const auto debut = std::chrono::steady_clock::now();
    const ExecutionCli e = vantrelCli({"tcp", "127.0.0.1:" + std::to_string(pair.port()), "scan"}, 120s);
    const double secondes = std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count();
    std::cout << "scan 01-F7, 244 units silent, 3 in flight: " << secondes << " s\n";
    testing::Test::RecordProperty("scan_01_F7_s", std::to_string(secondes));
    EXPECT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignes(),
        (Lignes{"Esclave 0x10 : (0x0000) - 0x0000", "Esclave 0x80 : (0x0000) - 0x0000",
            "Esclave 0xF0 : (0x0000) - 0x0000", "Esclaves trouvés: 3"}))
        << e;
    EXPECT_EQ(pair.requetes(), 0xF7) << "each unit asked once";
    const Compteurs c = lireCompteurs(e.erreurs.substr(0, e.erreurs.find('\n')));
    EXPECT_EQ(c.questions, 0xF7) << e;
    EXPECT_EQ(c.erreurs, 0xF7 - 3) << e;
}

} // namespace
