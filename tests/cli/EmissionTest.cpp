// The core's requests and vantrel-cli's own in one run: each answer reaches the request it
// answers, once, whatever the answers glued in one read or split byte by byte around it; a
// read-device-id that says more follows asks again in the next free place; a broadcast awaits
// nothing. The run's pieces without Qt: the send step and the decoding (Emission), the view over
// the core (Attribution), the records of the places, and a plan.
#include "cli/deroulement/Attribution.h"
#include "cli/deroulement/Emission.h"
#include "cli/deroulement/PlanSuites.h"
#include "cli/deroulement/PlanTours.h"
#include "cli/protocole/TrameAscii.h"
#include "modbus/exchange/Transactions.h"
#include "modbus/frame/Crc.h"
#include "modbus/text/Hexa.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;

namespace {

// What the output got of each outcome, in short.
struct Annonce {
    int k = 0;
    Issue issue = Issue::Lecture;
    bool fin = true;
    std::vector<std::string> lignes;
    std::string erreur;
    // The detail of an answer to one of vantrel-cli's own requests: bit values, objects.
    std::vector<std::string> bits;
    size_t objets = 0;
    // raw: the answer's PDU.
    std::optional<std::string> pdu;
};

class Minuterie final : public Timer {
public:
    bool Enabled() const override { return actif_; }
    void SetEnabled(bool actif) override { actif_ = actif; }
    uint32_t Interval() const override { return 1000; }
    void SetInterval(uint32_t) override {}

private:
    bool actif_ = false;
};

class FauxEmetteur final : public Emetteur {
public:
    bool EnvoyerHexa(const std::string& requete) override
    {
        trames.push_back(requete);
        return true;
    }
    void RedemarrerTimer(int k) override { timers.push_back(k); }

    std::vector<std::string> trames;
    std::vector<int> timers;
};

// A run's pieces over a framing, glued as the session glues them: the free places take the
// plan's requests, each outcome goes through the plan to the output, and a place freed goes back
// to the plan.
struct Essai {
    Essai(const Tramage& t, OptionsCli o)
        : options(std::move(o))
        , tramage(t)
        , attribution(options, etat, vols, tramage, {&minuteries[0], &minuteries[1], &minuteries[2]}, false, false)
        , emission(etat, tramage, attribution)
    {
        emission.ChoisirPage();
        attribution.SurResultat = [this](int k, Resultat&& r) { resultat(k, std::move(r)); };
        attribution.SurIgnores = [this](const Ignores& i) {
            ignores.push_back(i.quoi == Ignores::Quoi::Identifiant ? "identifiant " + std::string(i.identifiant)
                                                                   : std::to_string(i.octets) + " sans trame");
        };
    }

    // The places given, each to `unite`, in one step; true for a broadcast.
    bool emettre(const std::array<const RequeteCli*, 3>& requetes, std::string unite = "01")
    {
        std::array<std::optional<Demande>, 3> nouvelles;
        for (size_t i = 0; i < 3; ++i) {
            if (requetes[i])
                nouvelles[i] = Demande{requetes[i], unite, static_cast<size_t>(requetes[i] - options.requetes.data()), 1};
        }
        return envoyer(nouvelles);
    }
    bool envoyer(const std::array<std::optional<Demande>, 3>& nouvelles)
    {
        const bool diffusion = emission.Envoyer(nouvelles, emetteur);
        for (size_t i = 0; i < 3; ++i) {
            if (nouvelles[i]) {
                vols[i].demande = nouvelles[i];
                vols[i].numero = etat.TransactionsEnCours[i].numero;
            }
        }
        if (diffusion) {
            etat.TransactionsEnCours[0] = Transaction{};
            vols[0].demande.reset();
        }
        return diffusion;
    }
    // With a plan: the free places take what it gives, as after every event of a run.
    void remplir()
    {
        std::array<std::optional<Demande>, 3> nouvelles;
        bool une = false;
        for (int k = 1; k <= tramage.PlacesMax(); ++k) {
            if (!vols[static_cast<size_t>(k - 1)].Libre())
                continue;
            std::optional<Demande> d = plan->Suivante();
            if (!d)
                break;
            nouvelles[static_cast<size_t>(k - 1)] = d;
            une = true;
        }
        if (une)
            envoyer(nouvelles);
    }
    // A read that brought these characters.
    void lire(const std::string& morceau)
    {
        etat.TamponReception += morceau;
        emission.Decoder(vols[0].demande ? vols[0].demande->unite : "01");
        if (plan)
            remplir();
    }
    // A read of these bytes of the wire, as the link appends them, cut by the framing.
    void lireFil(const std::string& octets)
    {
        const size_t avant = etat.TamponReception.size();
        AjouterTexteHexa(etat.TamponReception, reinterpret_cast<const uint8_t*>(octets.data()), octets.size());
        emission.Decoder(vols[0].demande ? vols[0].demande->unite : "01", avant);
        if (plan)
            remplir();
    }
    void resultat(int k, Resultat&& r)
    {
        Vol& v = vols[static_cast<size_t>(k - 1)];
        const std::optional<Demande> d = v.demande;
        const bool fin = r.fin && d;
        if (fin)
            v.demande.reset();
        std::optional<Resultat> sortie = plan && d ? plan->Voir(*d, std::move(r)) : std::optional(std::move(r));
        if (sortie) {
            Annonce a{k, sortie->issue, sortie->fin, sortie->registres,
                sortie->erreurs.empty() ? std::string() : sortie->erreurs.back(), {}, sortie->objets.size()};
            for (const ValeurLue& v : sortie->valeurs)
                a.bits.push_back(v.texte);
            a.pdu = sortie->pdu;
            annonces.push_back(std::move(a));
        }
        if (fin && plan)
            plan->Liberee(*d);
    }

    OptionsCli options;
    const Tramage& tramage;
    Etat etat;
    Vols vols;
    std::array<Minuterie, 3> minuteries;
    Attribution attribution;
    Emission emission;
    FauxEmetteur emetteur;
    std::unique_ptr<Plan> plan;
    std::vector<Annonce> annonces;
    std::vector<std::string> ignores;
};

OptionsCli options(std::vector<const char*> mots)
{
    mots.insert(mots.begin(), {"vantrel-cli", "tcp", "127.0.0.1"});
    auto lues = LireOptions(static_cast<int>(mots.size()), mots.data());
    if (const auto* e = std::get_if<ErreurUsage>(&lues)) {
        ADD_FAILURE() << e->message;
        return {};
    }
    return std::get<OptionsCli>(lues);
}

// A Modbus/TCP answer from unit 01: identifier, protocol 0, length, unit, PDU.
std::string tcp(const std::string& identifiant, const std::string& pdu)
{
    return identifiant + "0000" + EntierEnHexa(1 + pdu.size() / 2, 4) + "01" + pdu;
}

std::string rtu(const std::string& trame)
{
    return trame + CrcTexte(trame);
}

const std::vector<std::string> LignesRegistres{"(0x0010) - 0x0010", "(0x0011) - 0x0011"};
// read-coils 0000 5 answered 09: bits 1 0 0 1 0.
const std::vector<std::string> LignesBobines{
    "(0x0000) - 1", "(0x0001) - 0", "(0x0002) - 0", "(0x0003) - 1", "(0x0004) - 0"};
const std::vector<std::string> LignesObjets{"VendorName: ABC", "ProductCode: X"};
// 43/14 answers: both objects at once; or the first, "more follows" from object 01, then it.
const std::string IdentificationEntiere = "2B0E018300000200034142430101"
                                          "58";
const std::string IdentificationDebut = "2B0E0183FF01010003414243";
const std::string IdentificationSuite = "2B0E0183000001"
                                        "010158";

enum class Decoupe { EnUneLecture, OctetParOctet, EnDeuxLectures };

struct CasMelange {
    const char* nom;
    // The answers in the order they come, by the request they answer (0, 1, 2); -1 is a late
    // answer to a request nobody awaits any more, -2 a stray byte.
    std::vector<int> ordre;
    Decoupe decoupe;
};

void PrintTo(const CasMelange& c, std::ostream* os)
{
    *os << c.nom;
}

class Melange : public testing::TestWithParam<CasMelange> {};

// read-holding 0010 2, read-coils 0000 5 and read-device-id in flight at once over Modbus/TCP.
TEST_P(Melange, EachAnswerReachesItsRequestOnce)
{
    const CasMelange& c = GetParam();
    Essai essai(TramageTcp(), options({"read-holding", "0010", "2", "read-coils", "0000", "5", "read-device-id"}));
    const auto& r = essai.options.requetes;
    ASSERT_EQ(r.size(), 3u);
    EXPECT_FALSE(essai.emettre({&r[0], &r[1], &r[2]}));
    ASSERT_EQ(essai.emetteur.trames,
        (std::vector<std::string>{"000100000006010300100002", "000200000006010100000005", "000300000005012B0E0100"}));
    EXPECT_EQ(essai.emetteur.timers, (std::vector<int>{1, 2, 3}));

    const std::vector<std::string> reponses{
        tcp("0001", "030400100011"), tcp("0002", "010109"), tcp("0003", IdentificationEntiere)};
    std::string flux;
    for (const int i : c.ordre) {
        if (i == -1)
            flux += tcp("0999", "0302ABCD");
        else if (i == -2)
            flux += "FF";
        else
            flux += reponses[static_cast<size_t>(i)];
    }
    switch (c.decoupe) {
    case Decoupe::EnUneLecture:
        essai.lire(flux);
        break;
    case Decoupe::OctetParOctet:
        for (size_t i = 0; i < flux.size(); i += 2)
            essai.lire(flux.substr(i, 2));
        break;
    case Decoupe::EnDeuxLectures:
        essai.lire(flux.substr(0, flux.size() / 2 + 1));
        essai.lire(flux.substr(flux.size() / 2 + 1));
        break;
    }

    std::vector<std::vector<std::string>> lignes(3);
    int annonces = 0;
    for (const Annonce& a : essai.annonces) {
        EXPECT_EQ(a.issue, Issue::Lecture) << a.k << " " << a.erreur;
        EXPECT_TRUE(a.fin);
        ASSERT_GE(a.k, 1);
        EXPECT_TRUE(lignes[static_cast<size_t>(a.k - 1)].empty()) << "entry " << a.k << " announced twice";
        lignes[static_cast<size_t>(a.k - 1)] = a.lignes;
        if (a.k == 2) {
            EXPECT_EQ(a.bits, (std::vector<std::string>{"1", "0", "0", "1", "0"}));
        }
        if (a.k == 3) {
            EXPECT_EQ(a.objets, 2u);
        }
        ++annonces;
    }
    EXPECT_EQ(annonces, 3);
    EXPECT_EQ(lignes[0], LignesRegistres);
    EXPECT_EQ(lignes[1], LignesBobines);
    EXPECT_EQ(lignes[2], LignesObjets);
    EXPECT_EQ(essai.etat.TamponReception, "");
    EXPECT_EQ(essai.etat.CompteurErreurs, 0);
    for (const Transaction& t : essai.etat.TransactionsEnCours)
        EXPECT_FALSE(t.attendReponse);
}

INSTANTIATE_TEST_SUITE_P(Table, Melange,
    testing::Values(CasMelange{"InOrderInOneRead", {0, 1, 2}, Decoupe::EnUneLecture},
        CasMelange{"InOrderByteByByte", {0, 1, 2}, Decoupe::OctetParOctet},
        CasMelange{"OursFirstInOneRead", {2, 1, 0}, Decoupe::EnUneLecture},
        CasMelange{"OursFirstByteByByte", {1, 2, 0}, Decoupe::OctetParOctet},
        CasMelange{"CoreBetweenOursInTwoReads", {1, 0, 2}, Decoupe::EnDeuxLectures},
        CasMelange{"ALateAnswerAndAStrayByteInBetween", {1, -1, 0, -2, 2}, Decoupe::EnUneLecture},
        CasMelange{"ALateAnswerAndAStrayByteByteByByte", {-1, 2, -2, 0, 1}, Decoupe::OctetParOctet}),
    [](const auto& info) { return std::string(info.param.nom); });

// Answers of ours that go wrong end their own exchange, and the core's answer behind them is
// still decoded.
TEST(Emission, AWrongAnswerOfOursLeavesTheCoresAnswerBehindItDecoded)
{
    Essai essai(TramageTcp(), options({"read-holding", "0010", "2", "read-coils", "0000", "5", "write-coil", "0020", "1"}));
    const auto& r = essai.options.requetes;
    essai.emettre({&r[0], &r[1], &r[2]});
    // A byte count for 2 bytes of bits where 5 bits take 1; an echo with another value; then
    // the core's answer.
    essai.lire(tcp("0002", "01020900")
        + tcp("0003",
            "050020"
            "0000")
        + tcp("0001", "030400100011"));
    const auto& annonces = essai.annonces;
    ASSERT_EQ(annonces.size(), 3u);
    EXPECT_EQ(annonces[0].k, 2);
    EXPECT_EQ(annonces[0].issue, Issue::MalFormee);
    EXPECT_EQ(annonces[0].erreur, "0x0002 Réponse mal formée : 2 octets de bits pour 5 bits demandés (1 attendus)");
    EXPECT_EQ(annonces[1].k, 3);
    EXPECT_EQ(annonces[1].issue, Issue::EchoDifferent);
    EXPECT_EQ(annonces[2].k, 1);
    EXPECT_EQ(annonces[2].lignes, LignesRegistres);
    EXPECT_EQ(essai.etat.CompteurErreurs, 2);
}

// Another function code keeps the request awaited, as the core does: its own answer still
// ends it.
TEST(Emission, AnotherFunctionCodeKeepsOurRequestAwaited)
{
    Essai essai(TramageTcp(), options({"read-coils", "0000", "5"}));
    const auto& r = essai.options.requetes;
    essai.emettre({&r[0], nullptr, nullptr});
    essai.lire(tcp("0001", "0302ABCD") + tcp("0001", "8302") + tcp("0001", "010109"));
    const auto& annonces = essai.annonces;
    ASSERT_EQ(annonces.size(), 3u);
    EXPECT_EQ(annonces[0].issue, Issue::CodeCommandeInconnu);
    EXPECT_FALSE(annonces[0].fin);
    EXPECT_EQ(annonces[0].erreur, "0x0001 Code Commande Inconnu");
    EXPECT_EQ(annonces[1].issue, Issue::CodeErreurInconnu);
    EXPECT_FALSE(annonces[1].fin);
    EXPECT_EQ(annonces[2].issue, Issue::Lecture);
    EXPECT_EQ(annonces[2].lignes, LignesBobines);
    EXPECT_EQ(essai.etat.CompteurErreurs, 2);
}

// "More follows": the next request goes out at once in the same place, under the next number,
// and the exchange ends once, with every object.
TEST(Emission, ReadDeviceIdAsksAgainUntilTheDeviceIsDone)
{
    Essai essai(TramageTcp(), options({"read-holding", "0010", "2", "read-device-id"}));
    essai.plan = std::make_unique<PlanSuites>(std::make_unique<PlanTours>(
        essai.options.requetes, 3, PlanTours::Rythme::UneFois, std::nullopt, [](uint64_t) { return "01"; }));
    essai.remplir();
    ASSERT_EQ(essai.emetteur.trames.size(), 2u);
    essai.lire(tcp("0002", IdentificationDebut) + tcp("0001", "030400100011"));
    // The next request goes out at once, under the next number, asking from the object named.
    ASSERT_EQ(essai.emetteur.trames.size(), 3u);
    EXPECT_EQ(essai.emetteur.trames[2], "000300000005012B0E0101");
    EXPECT_EQ(essai.emetteur.timers.size(), 3u);
    ASSERT_EQ(essai.annonces.size(), 1u);
    EXPECT_EQ(essai.annonces[0].k, 1);
    EXPECT_EQ(essai.annonces[0].lignes, LignesRegistres);

    essai.lire(tcp("0003", IdentificationSuite));
    ASSERT_EQ(essai.annonces.size(), 2u);
    EXPECT_EQ(essai.annonces[1].lignes, LignesObjets);
    EXPECT_EQ(essai.annonces[1].objets, 2u);
    EXPECT_EQ(essai.etat.NombreQuestions, 3u);
    EXPECT_TRUE(essai.plan->Termine());
}

// The timeout of a follow-up shows what came before it.
TEST(Emission, ATimeoutAfterMoreFollowsShowsTheObjectsGathered)
{
    Essai essai(TramageTcp(), options({"read-device-id"}));
    essai.plan = std::make_unique<PlanSuites>(std::make_unique<PlanTours>(
        essai.options.requetes, 3, PlanTours::Rythme::UneFois, std::nullopt, [](uint64_t) { return "01"; }));
    essai.remplir();
    essai.lire(tcp("0001", IdentificationDebut));
    ASSERT_EQ(essai.emetteur.trames.size(), 2u);
    TimeoutReponse(essai.etat, 1, essai.attribution);
    ASSERT_EQ(essai.annonces.size(), 1u);
    EXPECT_EQ(essai.annonces[0].issue, Issue::Timeout);
    EXPECT_EQ(essai.annonces[0].objets, 1u);
    EXPECT_EQ(essai.annonces[0].erreur, "(0x0002) Erreur Timeout");
    EXPECT_TRUE(essai.plan->Termine());
}

// RTU, one place: our answer split byte by byte, a follow-up, then the core's requests.
TEST(Emission, RtuTakesOursAndTheCoresInTheOnePlace)
{
    Essai essai(TramageRtu(), options({"read-device-id", "read-holding", "0010", "2", "read-coils", "0000", "5"}));
    essai.plan = std::make_unique<PlanSuites>(std::make_unique<PlanTours>(
        essai.options.requetes, 1, PlanTours::Rythme::UneFois, std::nullopt, [](uint64_t) { return "01"; }));
    const auto octetParOctet = [&](const std::string& flux) {
        for (size_t i = 0; i < flux.size(); i += 2)
            essai.lire(flux.substr(i, 2));
    };
    essai.remplir();
    EXPECT_EQ(essai.emetteur.trames.back(), rtu("012B0E0100"));
    octetParOctet(rtu("01" + IdentificationDebut));
    EXPECT_EQ(essai.emetteur.trames.back(), rtu("012B0E0101"));
    EXPECT_TRUE(essai.annonces.empty());
    // Another slave's answer is no answer.
    essai.lire(rtu("02" + IdentificationSuite));
    EXPECT_EQ(essai.etat.TamponReception, "");
    EXPECT_TRUE(essai.annonces.empty());
    octetParOctet(rtu("01" + IdentificationSuite));
    ASSERT_EQ(essai.annonces.size(), 1u);
    EXPECT_EQ(essai.annonces[0].lignes, LignesObjets);

    EXPECT_EQ(essai.emetteur.trames.back(), rtu("010300100002"));
    octetParOctet(rtu("0103040010"
                      "0011"));
    EXPECT_EQ(essai.emetteur.trames.back(), rtu("010100000005"));
    octetParOctet(rtu("01010109"));
    ASSERT_EQ(essai.annonces.size(), 3u);
    EXPECT_EQ(essai.annonces[1].lignes, LignesRegistres);
    EXPECT_EQ(essai.annonces[2].lignes, LignesBobines);
    EXPECT_EQ(essai.etat.CompteurErreurs, 0);
    EXPECT_TRUE(essai.plan->Termine());
}

// Diagnostic 04 is never answered: on RTU it goes out as a broadcast does; over Modbus/TCP its
// place starts no timer and nothing is decoded against it, while the others' answers come in.
// Its outcome, once its turnaround is over, is the run's to give (Attribution::SansReponse).
TEST(Emission, ListenOnlyModeGoesOutAwaitingNoAnswer)
{
    {
        Essai essai(TramageRtu(), options({"diagnostic", "04"}));
        EXPECT_TRUE(essai.emettre({&essai.options.requetes[0], nullptr, nullptr}));
        EXPECT_EQ(essai.emetteur.trames, std::vector<std::string>{rtu("010800040000")});
        EXPECT_TRUE(essai.emetteur.timers.empty());
        EXPECT_EQ(essai.etat.NombreQuestions, 1u);
    }
    Essai essai(TramageTcp(), options({"diagnostic", "04", "read-holding", "0010", "2", "read-exception-status"}));
    const auto& r = essai.options.requetes;
    EXPECT_FALSE(essai.emettre({&r[0], &r[1], &r[2]}));
    EXPECT_EQ(essai.emetteur.trames,
        (std::vector<std::string>{"000100000006010800040000", "000200000006010300100002", "0003000000020107"}));
    EXPECT_EQ(essai.emetteur.timers, (std::vector<int>{2, 3}));
    // What the session does for a place that awaits nothing.
    essai.etat.TransactionsEnCours[0] = Transaction{};
    essai.lire(tcp("0003", "0749") + tcp("0001", "08000400") + tcp("0002", "030400100011"));
    essai.attribution.SansReponse(1);
    ASSERT_EQ(essai.annonces.size(), 3u);
    EXPECT_EQ(essai.annonces[0].k, 3);
    EXPECT_EQ(essai.annonces[0].lignes, std::vector<std::string>{"Statut d'exception: 0x49 (bits 7 à 0 : 01001001)"});
    EXPECT_EQ(essai.annonces[1].k, 2);
    EXPECT_EQ(essai.annonces[1].lignes, LignesRegistres);
    EXPECT_EQ(essai.annonces[2].k, 1);
    EXPECT_EQ(essai.annonces[2].issue, Issue::SansReponseAttendue);
    EXPECT_TRUE(essai.annonces[2].lignes.empty());
    EXPECT_EQ(essai.annonces[2].erreur, "");
    EXPECT_EQ(essai.etat.CompteurErreurs, 0);
}

// Our answers of several kinds and the core's, in flight together and split byte by byte: each
// reaches its request; a differing echo of ours says which echo it is.
TEST(Emission, TheOtherFunctionCodesMixInFlightWithTheCores)
{
    Essai essai(TramageTcp(),
        options({"--type", "u32", "read-fifo", "0003", "read-holding", "0010", "2", "diagnostic", "00", "1234"}));
    const auto& r = essai.options.requetes;
    essai.emettre({&r[0], &r[1], &r[2]});
    const std::string flux = tcp("0003", "0800001235") + tcp("0001", "18000600020004" "0005")
        + tcp("0002", "030400100011");
    for (size_t i = 0; i < flux.size(); i += 2)
        essai.lire(flux.substr(i, 2));
    ASSERT_EQ(essai.annonces.size(), 3u);
    EXPECT_EQ(essai.annonces[0].k, 3);
    EXPECT_EQ(essai.annonces[0].issue, Issue::EchoDifferent);
    EXPECT_EQ(essai.annonces[0].erreur, "0x0003 Écho du diagnostic différent");
    EXPECT_EQ(essai.annonces[1].k, 1);
    EXPECT_EQ(essai.annonces[1].lignes, (std::vector<std::string>{"Nombre: 2", "[0] - 262149"}));
    EXPECT_EQ(essai.annonces[2].k, 2);
    EXPECT_EQ(essai.annonces[2].lignes, (std::vector<std::string>{"(0x0010) - 1048593"}));
    EXPECT_EQ(essai.etat.CompteurErreurs, 1);
}

// Unit 00 on RTU: sent, counted as a question, no timer, nothing awaited; either kind of write.
TEST(Emission, ABroadcastIsSentAndAwaitsNothing)
{
    const OptionsCli o = options({"write-single", "0020", "0007", "write-coils", "0000", "101", "raw", "0600200007"});
    for (const RequeteCli& requete : o.requetes) {
        Essai essai(TramageRtu(), o);
        const RequeteCli* q = &essai.options.requetes[static_cast<size_t>(&requete - o.requetes.data())];
        EXPECT_TRUE(essai.emettre({q, nullptr, nullptr}, "00")) << requete.texte;
        ASSERT_EQ(essai.emetteur.trames.size(), 1u);
        EXPECT_EQ(essai.emetteur.trames[0].substr(0, 2), "00");
        EXPECT_TRUE(essai.emetteur.timers.empty());
        EXPECT_FALSE(essai.etat.TransactionsEnCours[0].attendReponse);
        EXPECT_EQ(essai.etat.NombreQuestions, 1u);
        EXPECT_FALSE(essai.emettre({q, nullptr, nullptr}));
        EXPECT_TRUE(essai.annonces.empty()) << "the broadcast is not reported as written over";
    }
}

// raw on RTU, of a code whose answers' length nothing tells: its bytes wait, whatever pieces they
// come in, until the run says the line fell silent; then the answer is judged once, whole.
TEST(EmissionBrute, AnAnswerOfNoToldLengthEndsAtTheSilence)
{
    Essai essai(TramageRtu(), options({"raw", "4103"}));
    const auto& r = essai.options.requetes;
    essai.emettre({&r[0], nullptr, nullptr});
    ASSERT_EQ(essai.emetteur.trames, std::vector<std::string>{rtu("014103")});
    const std::string reponse = rtu("0141000102");
    // Noise in front, then the answer in three pieces, each read restarting the silence.
    for (const std::string& morceau : {std::string("FF"), reponse.substr(0, 4), reponse.substr(4, 6), reponse.substr(10)}) {
        essai.etat.TamponReception += morceau;
        EXPECT_EQ(essai.emission.Decoder("01"), morceau != "FF") << morceau;
    }
    EXPECT_TRUE(essai.annonces.empty());
    essai.emission.Silence("01");
    ASSERT_EQ(essai.annonces.size(), 1u);
    EXPECT_EQ(essai.annonces[0].issue, Issue::Lecture);
    EXPECT_EQ(essai.annonces[0].lignes, std::vector<std::string>{"Réponse : 41 00 01 02"});
    EXPECT_EQ(essai.annonces[0].pdu, "41000102");
    EXPECT_EQ(essai.etat.TamponReception, "");
    EXPECT_EQ(essai.etat.CompteurErreurs, 0);
    EXPECT_FALSE(essai.etat.TransactionsEnCours[0].attendReponse);
    // A silence after the exchange is over judges nothing more.
    essai.emission.Silence("01");
    EXPECT_EQ(essai.annonces.size(), 1u);
}

// A public code sent raw ends by its length, byte by byte, never asking for a silence; and it is
// given as bytes, not read as its code's row would read it.
TEST(EmissionBrute, APublicCodeEndsByItsLengthAndIsGivenAsBytes)
{
    Essai essai(TramageRtu(), options({"raw", "0100000005"}));
    const auto& r = essai.options.requetes;
    essai.emettre({&r[0], nullptr, nullptr});
    const std::string reponse = rtu("01010109");
    for (size_t i = 0; i < reponse.size(); i += 2) {
        essai.etat.TamponReception += reponse.substr(i, 2);
        EXPECT_FALSE(essai.emission.Decoder("01")) << i;
    }
    ASSERT_EQ(essai.annonces.size(), 1u);
    EXPECT_EQ(essai.annonces[0].lignes, std::vector<std::string>{"Réponse : 01 01 09"});
    EXPECT_TRUE(essai.annonces[0].bits.empty());
}

// Over Modbus/TCP, raw 01 and read-coils in flight at once: each answer read by its own request's
// row, though both carry function code 01.
TEST(EmissionBrute, OverModbusTcpEachIsReadByItsOwnRow)
{
    Essai essai(TramageTcp(), options({"raw", "0100000005", "read-coils", "0000", "5", "raw", "4101"}));
    const auto& r = essai.options.requetes;
    essai.emettre({&r[0], &r[1], &r[2]});
    ASSERT_EQ(essai.emetteur.trames,
        (std::vector<std::string>{"000100000006010100000005", "000200000006010100000005", "0003000000030141" "01"}));
    essai.lire(tcp("0003", "C101") + tcp("0002", "010109") + tcp("0001", "010109"));
    ASSERT_EQ(essai.annonces.size(), 3u);
    EXPECT_EQ(essai.annonces[0].k, 3);
    EXPECT_EQ(essai.annonces[0].issue, Issue::Exception);
    EXPECT_EQ(essai.annonces[0].erreur, "0x0003 (0x01) Illegal Function");
    EXPECT_EQ(essai.annonces[0].pdu, "C101");
    EXPECT_EQ(essai.annonces[1].lignes, LignesBobines);
    EXPECT_EQ(essai.annonces[1].pdu, std::nullopt);
    EXPECT_EQ(essai.annonces[2].lignes, std::vector<std::string>{"Réponse : 01 01 09"});
    EXPECT_EQ(essai.etat.CompteurErreurs, 1);
}

// A device that never falls silent: past an RTU frame's 256 bytes its answer is none, said and
// counted at once, without waiting for the timeout.
TEST(EmissionBrute, AnAnswerPastAnRtuFrameIsMalformed)
{
    Essai essai(TramageRtu(), options({"raw", "4103"}));
    const auto& r = essai.options.requetes;
    essai.emettre({&r[0], nullptr, nullptr});
    essai.etat.TamponReception = "0141" + std::string(2 * 200, '5');
    EXPECT_TRUE(essai.emission.Decoder("01"));
    essai.etat.TamponReception += std::string(2 * 100, '5');
    EXPECT_FALSE(essai.emission.Decoder("01"));
    ASSERT_EQ(essai.annonces.size(), 1u);
    EXPECT_EQ(essai.annonces[0].issue, Issue::MalFormee);
    EXPECT_EQ(essai.annonces[0].erreur, "Réponse mal formée : la réponse dépasse les 256 octets d'une trame RTU");
    EXPECT_EQ(essai.annonces[0].pdu, std::nullopt);
    EXPECT_EQ(essai.etat.CompteurErreurs, 1);
    EXPECT_EQ(essai.etat.TamponReception, "");
}

// The bytes a hex text spells, as the wire carries them.
std::string brut(const std::string& hexa)
{
    const std::vector<uint8_t> o = OctetsDeTexteHexa(hexa);
    return std::string(o.begin(), o.end());
}

// The characters of a Modbus ASCII frame of this address and PDU (hex text).
std::string ascii(const std::string& hexa)
{
    const std::vector<uint8_t> o = OctetsDeTexteHexa(hexa);
    return EnvelopperAscii(VueOctets(o.data(), o.size()));
}

std::string hexaDe(const std::string& texte)
{
    std::string h;
    AjouterTexteHexa(h, reinterpret_cast<const uint8_t*>(texte.data()), texte.size());
    return h;
}

// Modbus ASCII: every request goes out as its characters, ours and the core's alike; the
// answers, in characters cut anywhere, decode as on RTU.
TEST(Emission, AsciiSendsCharactersAndDecodesAsRtu)
{
    Essai essai(TramageAscii(), options({"read-holding", "0010", "2", "read-coils", "0000", "5"}));
    essai.plan = std::make_unique<PlanTours>(
        essai.options.requetes, 1, PlanTours::Rythme::UneFois, std::nullopt, [](uint64_t) { return "01"; });
    essai.remplir();
    ASSERT_EQ(essai.emetteur.trames.size(), 1u);
    EXPECT_EQ(essai.emetteur.trames[0], hexaDe(":010300100002EA\r\n"));
    // What the decoder reads of the request: its RTU form.
    EXPECT_EQ(essai.etat.TransactionsEnCours[0].requete, rtu("010300100002"));
    const std::string reponse = ascii("0103040010" "0011");
    for (size_t i = 0; i < reponse.size(); i += 4)
        essai.lireFil(reponse.substr(i, 4));
    ASSERT_EQ(essai.annonces.size(), 1u);
    EXPECT_EQ(essai.annonces[0].lignes, LignesRegistres);
    ASSERT_EQ(essai.emetteur.trames.size(), 2u);
    EXPECT_EQ(essai.emetteur.trames[1], hexaDe(":010100000005F9\r\n"));
    essai.lireFil(ascii("01010109"));
    ASSERT_EQ(essai.annonces.size(), 2u);
    EXPECT_EQ(essai.annonces[1].bits, (std::vector<std::string>{"1", "0", "0", "1", "0"}));
    EXPECT_EQ(essai.etat.CompteurErreurs, 0);
    EXPECT_TRUE(essai.ignores.empty());
}

// raw on Modbus ASCII: the CR LF ends an answer whose length nothing else tells; no silence is
// awaited.
TEST(Emission, AsciiEndsARawAnswerAtItsLineEnd)
{
    Essai essai(TramageAscii(), options({"raw", "4105"}));
    essai.emettre({&essai.options.requetes[0], nullptr, nullptr});
    EXPECT_EQ(essai.emetteur.trames, std::vector<std::string>{hexaDe(":014105B9\r\n")});
    const std::string reponse = ascii("01410001020304");
    for (size_t i = 0; i < reponse.size(); i += 5)
        essai.lireFil(reponse.substr(i, 5));
    ASSERT_EQ(essai.annonces.size(), 1u);
    EXPECT_EQ(essai.annonces[0].lignes, std::vector<std::string>{"Réponse : 41 00 01 02 03 04"});
    EXPECT_EQ(essai.etat.CompteurErreurs, 0);
    EXPECT_TRUE(essai.ignores.empty());
}

// What goes wrong on an ASCII line: each outcome, the bytes let go said in characters.
struct CasAscii {
    const char* nom;
    std::vector<std::string> lectures;
    Issue issue;
    std::string erreur;
    long erreurs;
    std::vector<std::string> ignores;
    bool fini = true;
};

void PrintTo(const CasAscii& c, std::ostream* os)
{
    *os << c.nom;
}

class EmissionAscii : public testing::TestWithParam<CasAscii> {};

TEST_P(EmissionAscii, EachAnswerEndsAsItShould)
{
    const CasAscii& c = GetParam();
    for (const char* mot : {"read-holding", "read-coils"}) {
        SCOPED_TRACE(mot);
        const bool notre = std::string(mot) == "read-coils";
        Essai essai(TramageAscii(), options({mot, "0010", notre ? "32" : "2"}));
        essai.emettre({&essai.options.requetes[0], nullptr, nullptr});
        for (std::string l : c.lectures) {
            // Our request reads 32 coils: frames of the same lengths, of its function code.
            if (notre)
                for (const auto& [de, vers] : std::vector<std::pair<std::string, std::string>>{
                         {ascii("0103040010" "0011"), ascii("0101040010" "0011")},
                         {":010304001000117C\r\n", ":010104001000117C\r\n"}, {ascii("018302"), ascii("018102")}})
                    for (size_t at = l.find(de); at != std::string::npos; at = l.find(de, at + vers.size()))
                        l.replace(at, de.size(), vers);
            essai.lireFil(l);
        }
        ASSERT_EQ(essai.annonces.size(), 1u) << essai.ignores.size();
        EXPECT_EQ(essai.annonces[0].issue, c.issue);
        EXPECT_EQ(essai.annonces[0].erreur, c.erreur);
        EXPECT_EQ(essai.etat.CompteurErreurs, c.erreurs);
        EXPECT_EQ(essai.ignores, c.ignores);
        EXPECT_EQ(essai.etat.TransactionsEnCours[0].attendReponse, !c.fini);
        EXPECT_EQ(essai.etat.TamponReception, "");
    }
}

const std::string ReponseAscii = ascii("0103040010" "0011");

INSTANTIATE_TEST_SUITE_P(Table, EmissionAscii,
    testing::Values(CasAscii{"Answer", {ReponseAscii}, Issue::Lecture, "", 0, {}},
        CasAscii{"BadLrc", {":010304001000117C\r\n"}, Issue::ErreurLrc, "Erreur LRC", 1, {}},
        CasAscii{"Exception", {ascii("018302")}, Issue::Exception, "(0x02) Illegal Data Address", 1, {}},
        // Noise, a frame cut by a ':' and another slave's frame in front: said, the answer read.
        CasAscii{"NoiseAround", {"\x13\x37\r\n:0103", ascii("0203040010" "0011") + ReponseAscii}, Issue::Lecture, "", 0,
            {"4 sans trame", "24 sans trame"}},
        // What comes behind the answer is no answer: said, and the frame under way let go.
        CasAscii{"BehindTheAnswer", {ReponseAscii + ReponseAscii + ":0103"}, Issue::Lecture, "", 0,
            {"24 sans trame"}},
        CasAscii{"BehindABadLrc", {":010304001000117C\r\n" + ReponseAscii}, Issue::ErreurLrc, "Erreur LRC", 1,
            {"19 sans trame"}}),
    [](const testing::TestParamInfo<CasAscii>& info) { return info.param.nom; });

// UDP: each datagram is decoded alone, whole; a datagram that is no ADU is let go whole and
// never glued to the next one.
TEST(Emission, UdpDecodesEachDatagramAloneAndWhole)
{
    Essai essai(TramageUdp(), options({"read-holding", "0010", "2", "read-coils", "0000", "5", "read-holding", "0020", "1"}));
    const auto& r = essai.options.requetes;
    essai.emettre({&r[0], &r[1], &r[2]});
    ASSERT_EQ(essai.emetteur.trames,
        (std::vector<std::string>{"000100000006010300100002", "000200000006010100000005", "000300000006010300200001"}));
    // Two answers in one datagram; the first with a length field past its end, then whole.
    essai.lireFil(brut(tcp("0001", "030400100011") + tcp("0002", "010109")));
    std::string courte = tcp("0003", "0302" "0020");
    courte[11] = 'A';
    essai.lireFil(brut(courte));
    // An answer no request awaits, another protocol, a datagram too short.
    essai.lireFil(brut(tcp("0999", "0302ABCD")));
    std::string protocole = tcp("0001", "030400100011");
    protocole[7] = '1';
    essai.lireFil(brut(protocole));
    essai.lireFil(brut("00020000"));
    EXPECT_TRUE(essai.annonces.empty());
    EXPECT_EQ(essai.ignores, (std::vector<std::string>{"23 sans trame", "11 sans trame", "identifiant 0999",
                                 "13 sans trame", "4 sans trame"}));
    EXPECT_EQ(essai.etat.TamponReception, "");
    // Then each answer, one a datagram, in any order.
    essai.lireFil(brut(tcp("0003", "0302" "0020")));
    essai.lireFil(brut(tcp("0002", "010109")));
    essai.lireFil(brut(tcp("0001", "030400100011")));
    ASSERT_EQ(essai.annonces.size(), 3u);
    EXPECT_EQ(essai.annonces[0].k, 3);
    EXPECT_EQ(essai.annonces[0].lignes, std::vector<std::string>{"(0x0020) - 0x0020"});
    EXPECT_EQ(essai.annonces[1].bits, (std::vector<std::string>{"1", "0", "0", "1", "0"}));
    EXPECT_EQ(essai.annonces[2].lignes, LignesRegistres);
    EXPECT_EQ(essai.etat.CompteurErreurs, 0);
}

} // namespace
