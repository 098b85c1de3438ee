// A scan's plan over Modbus/TCP: several units asked at once, what they give written in the
// order of the units whatever order the answers come in; the gateway's exceptions that say a unit
// is absent behind it.
#include "cli/deroulement/PlanBalayage.h"
#include "cli/deroulement/PlanTours.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <vector>

using vantrel::Issue;
using vantrel::cli::Demande;
using vantrel::cli::PlanBalayage;
using vantrel::cli::PlanTours;
using vantrel::cli::RequeteCli;
using vantrel::cli::Resultat;

namespace {

// A scan of units 01 to `unites`, each asked `parUnite` requests, in up to three places as the
// session fills them.
class Scan {
public:
    Scan(std::size_t parUnite, int unites, int places = 3)
        : requetes_(parUnite)
        , plan_(std::make_unique<PlanTours>(requetes_, places, PlanTours::Rythme::Chevauche, unites,
                    [](uint64_t tour) { return vantrel::EntierEnHexa(static_cast<int>(tour), 2); }),
              parUnite)
    {}

    // The units that take the free places now, in place order ("01", "02"...).
    std::vector<std::string> Remplir()
    {
        std::vector<std::string> pris;
        for (auto& v : vols_) {
            if (v)
                continue;
            std::optional<Demande> d = plan_.Suivante();
            if (!d)
                break;
            pris.push_back(d->unite);
            v = d;
        }
        return pris;
    }
    // The outcome of the request in place k, then its place freed, as the session does; what the
    // output may have now.
    std::vector<std::string> Finir(int k, Resultat r)
    {
        std::optional<Demande>& v = vols_[static_cast<std::size_t>(k - 1)];
        const Demande d = *v;
        v.reset();
        r.unite = d.unite;
        EXPECT_FALSE(plan_.Voir(d, std::move(r))) << "held back, for the order of the units";
        plan_.Liberee(d);
        return lignes(plan_.Retenus(false));
    }
    std::vector<std::string> Fin() { return lignes(plan_.Retenus(true)); }
    PlanBalayage& Plan() { return plan_; }

private:
    // "unit: line" for each line of each result let go.
    static std::vector<std::string> lignes(const std::vector<Resultat>& resultats)
    {
        std::vector<std::string> l;
        for (const Resultat& r : resultats) {
            for (const auto* ls : {&r.registres, &r.erreurs}) {
                for (const std::string& ligne : *ls)
                    l.push_back(r.unite + ": " + ligne);
            }
        }
        return l;
    }

    std::vector<RequeteCli> requetes_;
    PlanBalayage plan_;
    std::array<std::optional<Demande>, 3> vols_;
};

Resultat lecture(const std::string& valeur = "0x0000")
{
    Resultat r;
    r.issue = Issue::Lecture;
    r.registres = {"(0x0000) - " + valeur};
    return r;
}

Resultat timeout()
{
    Resultat r;
    r.issue = Issue::Timeout;
    r.erreurs = {"(0x0001) Erreur Timeout"};
    return r;
}

Resultat exception(int code, const std::string& libelle)
{
    Resultat r;
    r.issue = Issue::Exception;
    r.exception = code;
    r.erreurs = {"0x0002 (0x" + vantrel::EntierEnHexa(code, 2) + ") " + libelle};
    return r;
}

using Lignes = std::vector<std::string>;

TEST(Balayage, OverModbusTcpThreeUnitsAreAskedAtOnceAndWrittenInTheirOrder)
{
    Scan scan(1, 5);
    EXPECT_EQ(scan.Remplir(), (Lignes{"01", "02", "03"}));
    // Unit 03 answers first, then 02: both wait for unit 01, the first asked.
    EXPECT_EQ(scan.Finir(3, lecture("0x0003")), Lignes{});
    EXPECT_EQ(scan.Remplir(), (Lignes{"04"}));
    EXPECT_EQ(scan.Finir(2, lecture("0x0002")), Lignes{});
    EXPECT_EQ(scan.Remplir(), (Lignes{"05"}));
    // Unit 01 is silent: nothing of its own, and the others go out in their order.
    EXPECT_EQ(scan.Finir(1, timeout()), (Lignes{"02: (0x0000) - 0x0002", "03: (0x0000) - 0x0003"}));
    EXPECT_EQ(scan.Remplir(), Lignes{}) << "every unit has been asked";
    EXPECT_EQ(scan.Finir(2, lecture("0x0005")), Lignes{});
    EXPECT_EQ(scan.Finir(3, lecture("0x0004")), (Lignes{"04: (0x0000) - 0x0004", "05: (0x0000) - 0x0005"}));
    EXPECT_TRUE(scan.Plan().Termine());
    EXPECT_EQ(scan.Plan().LigneFin(), "Esclaves trouvés: 4");
}

// A unit's lines wait until every request of the units before it is done with, its own included.
TEST(Balayage, AUnitsRequestsStayTogetherBeforeTheNextUnits)
{
    Scan scan(2, 2);
    EXPECT_EQ(scan.Remplir(), (Lignes{"01", "01", "02"}));
    EXPECT_EQ(scan.Finir(1, lecture("0x0010")), Lignes{});
    EXPECT_EQ(scan.Finir(3, lecture("0x0020")), Lignes{});
    EXPECT_EQ(scan.Remplir(), (Lignes{"02"}));
    EXPECT_EQ(scan.Finir(2, lecture("0x0011")), (Lignes{"01: (0x0000) - 0x0010", "01: (0x0000) - 0x0011"}));
    EXPECT_EQ(scan.Finir(1, timeout()), (Lignes{"02: (0x0000) - 0x0020"}));
}

// A gateway answers 0A or 0B for a unit it cannot reach: the unit is absent behind it, not found;
// any other exception is an answer from the unit itself.
TEST(Balayage, GatewayExceptionsSayTheUnitIsAbsentBehindTheGateway)
{
    Scan scan(1, 4);
    EXPECT_EQ(scan.Remplir(), (Lignes{"01", "02", "03"}));
    EXPECT_EQ(scan.Finir(1, exception(0x0A, "Gateway Path Unavailable")),
        (Lignes{"01: absent derrière la passerelle : 0x0002 (0x0A) Gateway Path Unavailable"}));
    EXPECT_EQ(scan.Finir(2, exception(0x0B, "Gateway Target Device Failed To Respond")),
        (Lignes{"02: absent derrière la passerelle : 0x0002 (0x0B) Gateway Target Device Failed To Respond"}));
    EXPECT_EQ(scan.Finir(3, exception(0x02, "Illegal Data Address")),
        (Lignes{"03: 0x0002 (0x02) Illegal Data Address"}));
    EXPECT_EQ(scan.Remplir(), (Lignes{"04"}));
    EXPECT_EQ(scan.Finir(1, lecture()), (Lignes{"04: (0x0000) - 0x0000"}));
    EXPECT_EQ(scan.Plan().EsclavesTrouves(), 2);
    EXPECT_EQ(scan.Plan().LigneFin(), "Esclaves trouvés: 2     Absents derrière la passerelle: 2");
    EXPECT_EQ(scan.Plan().Reussite(), true);
}

// A unit the gateway cannot reach for one request but that answers another is there.
TEST(Balayage, AUnitThatAnswersOneRequestIsFoundWhateverTheGatewaySaidOfAnother)
{
    Scan scan(2, 1);
    EXPECT_EQ(scan.Remplir(), (Lignes{"01", "01"}));
    scan.Finir(1, exception(0x0B, "Gateway Target Device Failed To Respond"));
    scan.Finir(2, lecture());
    EXPECT_EQ(scan.Plan().LigneFin(), "Esclaves trouvés: 1");
}

// A run that ends (SIGTERM) or is interrupted with a unit half asked: what is held is written, in
// order, once nothing is awaited.
TEST(Balayage, AtTheEndWhatIsHeldIsWrittenInOrder)
{
    for (const bool interrompu : {false, true}) {
        SCOPED_TRACE(interrompu ? "interrupted" : "ended");
        Scan scan(2, 3);
        EXPECT_EQ(scan.Remplir(), (Lignes{"01", "01", "02"}));
        EXPECT_EQ(scan.Finir(3, lecture("0x0020")), Lignes{});
        EXPECT_EQ(scan.Finir(2, timeout()), Lignes{});
        if (interrompu)
            scan.Plan().Interrompre();
        const Lignes fin = scan.Finir(1, lecture("0x0010"));
        if (interrompu) {
            EXPECT_EQ(fin, (Lignes{"01: (0x0000) - 0x0010", "02: (0x0000) - 0x0020"}));
            EXPECT_EQ(scan.Fin(), Lignes{});
        } else {
            // Unit 02's second request has not gone out: its lines wait.
            EXPECT_EQ(fin, (Lignes{"01: (0x0000) - 0x0010"}));
            EXPECT_EQ(scan.Fin(), (Lignes{"02: (0x0000) - 0x0020"}));
        }
    }
}

} // namespace
