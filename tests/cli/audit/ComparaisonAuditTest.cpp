// What --compare finds between two audits of one device: exactly what differs (a verdict, a
// check run by one of them only, a range that appeared and one that went, a percentile beyond
// 20 % and not one within, an identity object), nothing for the same addresses written another
// way, and nothing for a table or a timing only one of them has.
#include "cli/audit/ComparaisonAudit.h"
#include "cli/audit/JsonAudit.h"
#include "tests/cli/audit/ExempleAudit.h"

#include <gtest/gtest.h>

using namespace vantrel::cli::audit;

namespace {

Verification verification(const char* id, Section s, Verdict v)
{
    return {id, s, v, "attendu", "constaté", {}, {}, {}};
}

TempsFonction temps(uint8_t fonction, int64_t p50, int64_t p90, int64_t p99)
{
    TempsFonction t;
    t.fonction = fonction;
    t.echantillons = 100;
    t.minUs = p50 / 2;
    t.p50Us = p50;
    t.p90Us = p90;
    t.p99Us = p99;
    t.maxUs = p99 * 2;
    return t;
}

RapportAudit ancien()
{
    RapportAudit r;
    r.lancement.debut = std::chrono::system_clock::time_point(std::chrono::seconds(1769683329));
    r.identite.objets = {{0x00, "Acme"}, {0x02, "1.0"}, {0x04, "Régulateur"}};
    r.verifications = {verification("function.03", Section::Fonctions, Verdict::Reussi),
        verification("function.07", Section::Fonctions, Verdict::Reussi),
        verification("limits.03.over", Section::Limites, Verdict::Echoue),
        verification("serial.gap", Section::Silence, Verdict::NonConcluant)};
    r.carte = {{0x01, {{0x0000, 0x0009}, {0x000A, 0x0013}}}, {0x03, {{0x0000, 0x0063}, {0x0200, 0x020F}}},
        {0x04, {{0x0000, 0x0009}, {0x0020, 0x002F}}}};
    r.temps = {temps(0x03, 1000, 2000, 3000), temps(0x04, 1000, 2000, 3000), temps(0x01, 500, 600, 700)};
    return r;
}

RapportAudit nouveau()
{
    RapportAudit r = ancien();
    r.lancement.debut += std::chrono::hours(24 * 30);
    r.identite.objets = {{0x00, "Acme"}, {0x02, "1.1"}, {0x05, "RX"}};
    r.verifications[1].verdict = Verdict::Echoue;
    r.verifications.erase(r.verifications.begin() + 3);
    r.verifications.push_back(verification("function.unassigned", Section::Fonctions, Verdict::Reussi));
    // The same addresses as one range: no change there.
    r.carte[0].plages = {{0x0000, 0x0013}};
    // 0100-010F appears; 0200-020F shrinks to 0200-0207; 04's 0020-002F goes.
    r.carte[1].plages = {{0x0000, 0x0063}, {0x0100, 0x010F}, {0x0200, 0x0207}};
    r.carte[2].plages = {{0x0000, 0x0009}};
    // A table explored this time only is no change.
    r.carte.push_back({0x02, {{0x0000, 0x0007}}});
    // 03: p50 exactly 20 % more and p90 15 % more stay; p99 23 % more moved. 04: p50 21 % less
    // moved. 01: timed before only.
    r.temps = {temps(0x03, 1200, 2300, 3700), temps(0x04, 790, 2000, 3000)};
    return r;
}

TEST(ComparaisonAudit, ListsExactlyWhatDiffers)
{
    Comparaison attendu;
    attendu.ancien = ancien().lancement;
    attendu.identite = {{0x02, "1.0", "1.1"}, {0x04, "Régulateur", std::nullopt}, {0x05, std::nullopt, "RX"}};
    attendu.verdicts = {{"function.07", Section::Fonctions, Verdict::Reussi, Verdict::Echoue},
        {"function.unassigned", Section::Fonctions, std::nullopt, Verdict::Reussi},
        {"serial.gap", Section::Silence, Verdict::NonConcluant, std::nullopt}};
    attendu.carte = {{0x03, {{0x0100, 0x010F}}, {{0x0208, 0x020F}}}, {0x04, {}, {{0x0020, 0x002F}}}};
    attendu.temps = {{0x03, "p99", 3000, 3700}, {0x04, "p50", 1000, 790}};
    EXPECT_EQ(Comparer(ancien(), nouveau()), attendu);
    EXPECT_FALSE(attendu.Vide());
}

TEST(ComparaisonAudit, AnAuditReadBackFromItsJsonIsNoChange)
{
    const RapportAudit r = vantrel::test::RapportExemple();
    const auto lu = LireJsonAudit(JsonAudit(r));
    ASSERT_TRUE(std::holds_alternative<RapportAudit>(lu)) << std::get<std::string>(lu);
    const Comparaison c = Comparer(std::get<RapportAudit>(lu), r);
    EXPECT_TRUE(c.Vide());
    EXPECT_EQ(c.ancien, r.lancement);
}

TEST(ComparaisonAudit, RangesDifferAddressByAddress)
{
    const auto plages = [](std::vector<Plage> avant, std::vector<Plage> apres) {
        RapportAudit a, n;
        a.carte = {{0x03, std::move(avant)}};
        n.carte = {{0x03, std::move(apres)}};
        const Comparaison c = Comparer(a, n);
        return c.carte.empty() ? CarteChange{} : c.carte[0];
    };
    // Everything readable that went, one address at each end of the space.
    EXPECT_EQ(plages({{0x0000, 0xFFFF}}, {{0x0001, 0xFFFE}}), (CarteChange{0x03, {}, {{0x0000, 0x0000}, {0xFFFF, 0xFFFF}}}));
    EXPECT_EQ(plages({{0x0001, 0xFFFE}}, {{0x0000, 0xFFFF}}), (CarteChange{0x03, {{0x0000, 0x0000}, {0xFFFF, 0xFFFF}}, {}}));
    // A hole made in the middle, ranges given out of order and overlapping.
    EXPECT_EQ(plages({{0x0100, 0x01FF}}, {{0x0180, 0x01FF}, {0x0100, 0x0110}, {0x0105, 0x017E}}),
        (CarteChange{0x03, {}, {{0x017F, 0x017F}}}));
    EXPECT_EQ(plages({}, {{0x0010, 0x0010}}), (CarteChange{0x03, {{0x0010, 0x0010}}, {}}));
    EXPECT_EQ(plages({{0x0010, 0x0020}}, {{0x0010, 0x0020}}), CarteChange{});
}

TEST(ComparaisonAudit, HowFarAPercentileMoved)
{
    EXPECT_EQ(TexteEcart(1000, 1670), "+67 %");
    EXPECT_EQ(TexteEcart(1000, 750), "-25 %");
    EXPECT_EQ(TexteEcart(3, 4), "+33 %");
    EXPECT_EQ(TexteEcart(0, 5), "+∞");
    // From zero, any time is a move; zero to zero is none.
    RapportAudit a, n;
    a.temps = {temps(0x03, 0, 0, 0)};
    n.temps = {temps(0x03, 0, 1, 0)};
    EXPECT_EQ(Comparer(a, n).temps, (std::vector<TempsChange>{{0x03, "p90", 0, 1}}));
}

} // namespace
