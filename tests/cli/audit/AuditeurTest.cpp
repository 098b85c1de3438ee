// The audit's procedure against a model of a device (ModeleEsclave), no link, no process: what a
// conformant device gets (every check tried passes, the map is its ranges, nothing written outside
// the scratch ranges and every value written there back as it was, also when the audit is cut
// short), what the map's search finds on devices laid out in many ways and what it costs, and the
// checks each of a few faults fails.
#include "cli/audit/Auditeur.h"
#include "tests/cli/audit/ModeleEsclave.h"
#include "tests/cli/audit/VerdictsAudit.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace vantrel;
using namespace vantrel::cli;
using namespace vantrel::cli::audit;
using vantrel::test::ModeleEsclave;

namespace {

const std::map<uint8_t, std::vector<Plage>> kProfil = {
    {0x01, {{0x0000, 0x01FF}}},
    {0x02, {{0x0000, 0x00FF}}},
    {0x03, {{0x0000, 0x00FF}, {0x1000, 0x107F}}},
    {0x04, {{0x0000, 0x003F}}},
};

ReglagesAudit reglages()
{
    ReglagesAudit r;
    r.lancement.liaison = "tcp";
    r.lancement.unite = 0x01;
    r.timeoutMs = 100;
    r.pauseMs = 0;
    r.echantillons = 3;
    r.recouvrementS = 0;
    return r;
}

TEST(Auditeur, AConformantDeviceFailsNothingAndKeepsItsValues)
{
    ModeleEsclave m;
    m.plages = kProfil;
    ReglagesAudit r = reglages();
    r.registresTravail = Plage{0x0080, 0x00FF};
    r.bobinesTravail = Plage{0x0100, 0x01FF};
    r.robustesse = true;
    const RapportAudit rapport = vantrel::test::Auditer(r, m);

    EXPECT_EQ(vantrel::test::ParVerdict(rapport, Verdict::Echoue), std::set<std::string>{}) << vantrel::test::Constats(rapport);
    // A device that answers at once gives no late answer to provoke.
    EXPECT_EQ(vantrel::test::ParVerdict(rapport, Verdict::NonConcluant), std::set<std::string>{"concurrency.late-answer"});
    std::vector<TableCarte> carte;
    for (const auto& [f, p] : kProfil)
        carte.push_back({f, p});
    EXPECT_EQ(rapport.carte, carte);

    // Every check it plans, in its order, and nothing else.
    std::vector<std::string> ids;
    for (const Verification& c : rapport.verifications)
        ids.push_back(c.id);
    std::vector<std::string> prevus;
    for (const auto& [id, s] : Auditeur::Prevues(r))
        prevus.push_back(id);
    EXPECT_EQ(ids, prevus);

    ASSERT_FALSE(m.Ecritures().empty());
    for (const auto& e : m.Ecritures()) {
        const Plage& t = e.table == 0x01 ? *r.bobinesTravail : *r.registresTravail;
        EXPECT_GE(e.premier, t.premier) << int(e.table);
        EXPECT_LE(e.dernier, t.dernier) << int(e.table);
    }
    for (uint16_t a = 0x0080; a <= 0x00FF; ++a)
        EXPECT_EQ(m.Registre(a), a) << a;
    for (uint16_t a = 0x0100; a <= 0x01FF; ++a)
        EXPECT_EQ(m.Bobine(a), a % 3 == 0) << a;
}

TEST(Auditeur, WithoutScratchRangesNothingIsWritten)
{
    ModeleEsclave m;
    m.plages = kProfil;
    ReglagesAudit r = reglages();
    r.robustesse = true;
    const RapportAudit rapport = vantrel::test::Auditer(r, m);
    EXPECT_TRUE(m.Ecritures().empty());
    for (const char* id : {"function.05", "function.06", "function.15", "function.16", "function.21", "function.22",
             "function.23", "limits.23.zero", "limits.05.value", "pdu.write-echo"})
        EXPECT_THAT(vantrel::test::ParVerdict(rapport, Verdict::Omis), testing::Contains(std::string(id)));
}

TEST(Auditeur, CutShortItWritesBackWhatItChangedAndSaysSo)
{
    // Early, among the functions' writes, and among the limits'.
    for (const int apres : {30, 60, 150}) {
        ModeleEsclave m;
        m.plages = kProfil;
        ReglagesAudit r = reglages();
        r.registresTravail = Plage{0x0080, 0x00FF};
        r.bobinesTravail = Plage{0x0100, 0x01FF};
        Auditeur a(r, TramageTcp());
        a.Demarrer();
        for (int n = 0; n < 100000; ++n) {
            const Sonde* s = a.Prochaine();
            if (!s)
                break;
            if (n == apres)
                a.Interrompre(true);
            a.Recevoir(m.Repondre(*s));
        }
        EXPECT_TRUE(a.Finie()) << apres;
        EXPECT_TRUE(a.Rapport().lancement.interrompu) << apres;
        EXPECT_LT(a.Rapport().verifications.size(), Auditeur::Prevues(r).size()) << apres;
        EXPECT_TRUE(a.NonRetablies().empty()) << apres;
        for (uint16_t v = 0x0080; v <= 0x00FF; ++v)
            EXPECT_EQ(m.Registre(v), v) << apres;
        for (uint16_t v = 0x0100; v <= 0x01FF; ++v)
            EXPECT_EQ(m.Bobine(v), v % 3 == 0) << apres;
    }
}

// The ideal the benchmarks compare the search to: each range's length in reads of the largest
// quantity, and two probes at each of its two edges.
uint64_t ideal(const std::vector<Plage>& plages, uint32_t q)
{
    uint64_t n = 0;
    for (const Plage& p : plages)
        n += (uint32_t{p.dernier} - p.premier + q) / q + 4;
    return n;
}

TEST(Auditeur, TheMapIsFoundWhereverItsRangesLieAndCostsNearItsIdeal)
{
    const struct {
        const char* nom;
        std::vector<Plage> plages;
    } cas[] = {
        {"rien", {}},
        {"une plage qui finit sur une adresse ronde", {{0x0000, 0x00FF}}},
        {"une plage de cent registres", {{0x0000, 0x0063}}},
        {"des plages en grappe", {{0x0000, 0x0063}, {0x0100, 0x01FF}, {0x1000, 0x10FF}, {0xF000, 0xF2BF}}},
        {"une plage qui commence avant 0x1000", {{0x0F80, 0x107F}}},
        {"jusqu'au bout de l'espace", {{0xFF00, 0xFFFF}}},
        {"tout l'espace", {{0x0000, 0xFFFF}}},
        {"une seule adresse", {{0x2000, 0x2000}}},
        // Ends the search reaches by halving: where a block of 125 starts (250), one past it, at
        // no round address, and one short of FFFF.
        {"une plage de 250 registres", {{0x0000, 0x00F9}}},
        {"une plage de 251 registres", {{0x0000, 0x00FA}}},
        {"une plage qui finit sur une adresse quelconque", {{0x0000, 0x0102}, {0x3000, 0x3456}}},
        {"une plage qui finit juste avant FFFF", {{0xF000, 0xFFFE}}},
        {"deux plages à une adresse l'une de l'autre", {{0x0000, 0x0010}, {0x0012, 0x0020}}},
    };
    for (const auto& c : cas) {
        ModeleEsclave m;
        m.plages = {{0x03, c.plages}};
        ReglagesAudit r = reglages();
        r.sections = {Section::Carte};
        const RapportAudit rapport = vantrel::test::Auditer(r, m);
        const auto t = std::find_if(rapport.carte.begin(), rapport.carte.end(), [](const TableCarte& t) { return t.fonction == 3; });
        ASSERT_NE(t, rapport.carte.end()) << c.nom;
        // Two ranges one address apart are two ranges; the search looks where ranges start, so
        // the second is found only past the end of the first: at the next multiple of 0x100.
        if (std::string(c.nom).starts_with("deux plages")) {
            EXPECT_EQ(t->plages, std::vector<Plage>({{0x0000, 0x0010}})) << c.nom;
            continue;
        }
        EXPECT_EQ(t->plages, c.plages) << c.nom;
        EXPECT_EQ(vantrel::test::ParVerdict(rapport, Verdict::Echoue), std::set<std::string>{}) << c.nom << "\n" << vantrel::test::Constats(rapport);
        // The map's reads of holding registers, the straddle and end reads aside: near the ideal
        // beside the seventeen places where a range may start and one past each range, never
        // address by address.
        const uint64_t lectures = m.Requetes().at(0x03) - (c.plages.empty() || c.plages.back().dernier == 0xFFFF ? 1 : 2);
        EXPECT_LE(lectures, 2 * ideal(c.plages, 125) + 17 + c.plages.size()) << c.nom;
        // The search never asks what it was told already (an edge read alone during the
        // halving is not read again to check it).
        std::vector<ModeleEsclave::Lecture> recherche;
        std::copy_if(m.Lectures().begin(), m.Lectures().end(), std::back_inserter(recherche),
            [](const ModeleEsclave::Lecture& l) { return l.fonction == 0x03; });
        ASSERT_EQ(recherche.size(), m.Requetes().at(0x03)) << c.nom;
        recherche.resize(lectures);
        std::set<ModeleEsclave::Lecture> vues;
        for (const ModeleEsclave::Lecture& l : recherche)
            EXPECT_TRUE(vues.insert(l).second) << c.nom << ": " << l.adresse << " " << l.quantite;
    }
}

TEST(Auditeur, EachFaultOfTheModelFailsItsOwnChecks)
{
    const auto avec = [](auto faute) {
        ModeleEsclave m;
        m.plages = kProfil;
        faute(m);
        ReglagesAudit r = reglages();
        return vantrel::test::ParVerdict(vantrel::test::Auditer(r, m), Verdict::Echoue);
    };
    EXPECT_EQ(avec([](ModeleEsclave& m) { m.debordementPartiel = true; }),
        (std::set<std::string>{"map.01.straddle", "map.02.straddle", "map.03.straddle", "map.04.straddle"}));
    EXPECT_EQ(avec([](ModeleEsclave& m) { m.sansControleQuantite = true; }),
        (std::set<std::string>{"limits.01.zero", "limits.01.over", "limits.02.zero", "limits.02.over", "limits.03.zero",
            "limits.03.over", "limits.04.zero", "limits.04.over"}));
    EXPECT_EQ(avec([](ModeleEsclave& m) { m.refusesSeuls = {0x00FF}; }), (std::set<std::string>{"map.03"}));
}

// The manual page names every identifier, or its pattern: function.NN, concurrency.in-flight.N.
TEST(Auditeur, TheManualPageNamesEveryCheck)
{
    std::ifstream f(MANUEL);
    ASSERT_TRUE(f) << MANUEL;
    std::stringstream s;
    s << f.rdbuf();
    // Roff's escaped hyphens, as a reader sees them.
    const std::string manuel = std::regex_replace(s.str(), std::regex(R"(\\-)"), "-");
    ReglagesAudit r = reglages();
    for (const auto& [id, section] : Auditeur::Prevues(r)) {
        const std::string nn = std::regex_replace(id, std::regex(R"(\.\d+(\.|$))"), ".NN$1");
        const std::string n = std::regex_replace(id, std::regex(R"(\.\d+$)"), ".N");
        EXPECT_TRUE(manuel.find(id) != std::string::npos || manuel.find(nn) != std::string::npos
            || manuel.find(n) != std::string::npos)
            << id;
    }
}

} // namespace
