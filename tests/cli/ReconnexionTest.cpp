// vantrel-cli --reconnect against a slave that goes away and comes back at the same place:
// vantrel-slave stopped and started again on the same port of 127.0.0.1, or a socat pseudo
// serial line whose links vanish and are made again at the same paths (an adapter unplugged and
// plugged back). The request in flight at the loss, the run going on where it was, the end
// line's figures, a link that does not open at the start, Ctrl-C while the link is awaited, the
// capture across connections; and without --reconnect, the run ending as it always has.
#include "tests/cli/Programme.h"
#include "tests/cli/Tshark.h"
#include "tests/support/Esclaves.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <thread>

using namespace vantrel::e2e;
using testing::HasSubstr;

namespace {

// A slave that can be cut off and started again where it was: its port, or its serial line's
// paths. Each start writes its own log of the requests it received.
class Appareil {
public:
    explicit Appareil(Liaison liaison)
        : liaison_(liaison)
    {}

    bool demarrer()
    {
        journal_ = dossier_.fichier("esclave-" + std::to_string(++demarrages_) + ".log");
        if (liaison_ == Liaison::Rtu) {
            socat_ = std::make_unique<Processus>(std::vector<std::string>{
                SOCAT_PROGRAM, "pty,raw,echo=0,link=" + cote("esclave"), "pty,raw,echo=0,link=" + cote("maitre")});
            if (!socat_->attendreChemins({cote("esclave"), cote("maitre")}, 5s))
                return false;
            esclave_ = Esclave::vantrel({"--rtu", cote("esclave"), "--quiet", "--log", journal_});
            return esclave_->pret();
        }
        // The port it took the first time; the old socket's end may hold it a moment.
        for (int essai = 0; essai < 20; ++essai) {
            esclave_ = Esclave::vantrel({"--tcp", std::to_string(port_), "--quiet", "--log", journal_});
            if (esclave_->pret() && esclave_->portTCP() > 0) {
                port_ = esclave_->portTCP();
                return true;
            }
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }
    // The slave stops; a serial line's links go with socat, as a device node with its adapter.
    void couper()
    {
        esclave_.reset();
        socat_.reset();
    }

    std::vector<std::string> lien() const
    {
        if (liaison_ == Liaison::Rtu)
            return {"rtu", cote("maitre")};
        return {"tcp", nom()};
    }
    // As the messages name the link.
    std::string nom() const { return liaison_ == Liaison::Rtu ? cote("maitre") : "127.0.0.1:" + std::to_string(port_); }
    // The requests the slave of the last start received, one JSON line each.
    std::string journal() const { return lireFichier(journal_); }
    std::string rapport() const { return esclave_ ? esclave_->rapport() : socat_ ? socat_->rapport() : "(arrêté)"; }

private:
    std::string cote(const std::string& nom) const { return dossier_.fichier(nom + "-" + dossier_.suffixe()); }

    Liaison liaison_;
    DossierTemporaire dossier_{"vantrel-coupure"};
    int port_ = 0;
    int demarrages_ = 0;
    std::string journal_;
    std::unique_ptr<Processus> socat_;
    std::unique_ptr<Esclave> esclave_;
};

std::unique_ptr<Processus> lancer(const std::vector<std::string>& arguments)
{
    return std::make_unique<Processus>(avec({VANTREL_CLI}, arguments), Processus::Sorties::Separees);
}

std::vector<std::string> lignes(const std::string& texte)
{
    return Execution{0, texte, ""}.lignes();
}

// The "outcome" of each JSON line, in order.
std::vector<std::string> issues(const std::string& sortie)
{
    static const std::regex issue(R"re("outcome":"([a-z_]+)")re");
    std::vector<std::string> resultat;
    for (const std::string& ligne : lignes(sortie)) {
        std::smatch m;
        resultat.push_back(std::regex_search(ligne, m, issue) ? m[1].str() : "? " + ligne);
    }
    return resultat;
}

bool contient(const std::string& texte, const std::string& morceau)
{
    return texte.find(morceau) != std::string::npos;
}

// "vantrel-cli: 10:42:07 " then the rest: a line of the program dated by the time of day.
bool ligneDatee(const std::string& erreurs, const std::string& suite)
{
    for (const std::string& ligne : lignes(erreurs)) {
        static const std::regex forme(R"(^vantrel-cli: \d\d:\d\d:\d\d (.*)$)");
        std::smatch m;
        if (std::regex_match(ligne, m, forme) && std::regex_match(m[1].str(), std::regex(suite)))
            return true;
    }
    return false;
}

std::string echapper(const std::string& texte)
{
    return std::regex_replace(texte, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

// The address the slave never answers, 0xFF00, as its log writes it.
const std::string SilenceJournal = "\"address\":65280";

// Three requests, the second to the address that never answers.
const std::vector<std::string> TroisRequetes{
    "read-holding", "0010", "1", "read-holding", "FF00", "1", "read-holding", "0011", "1"};

// The slave is cut off once it has the request it never answers, and started again once a first
// attempt has failed, so that the next one finds it ready; the run's exit status at its end.
std::optional<int> couperPuisRendre(Appareil& appareil, Processus& cli)
{
    if (!cli.attendre([&] { return contient(appareil.journal(), SilenceJournal); }, 10s)) {
        ADD_FAILURE() << "the slave never had the request it does not answer\n" << cli.rapport();
        return std::nullopt;
    }
    appareil.couper();
    if (!cli.attendre([&] { return contient(cli.erreurs(), "nouvel essai dans 2 s"); }, 10s)) {
        ADD_FAILURE() << "no second attempt\n" << cli.rapport();
        return std::nullopt;
    }
    if (!appareil.demarrer()) {
        ADD_FAILURE() << appareil.rapport();
        return std::nullopt;
    }
    const std::optional<int> statut = cli.attendreFin(20s);
    if (!statut)
        ADD_FAILURE() << "still running\n" << cli.rapport();
    return statut;
}

class Coupure : public testing::TestWithParam<Liaison> {};

// Three requests one at a time, the second to the address that never answers: once the slave has
// it, the slave goes away. That request ends as lost, counted; the link comes back at the same
// place and the third request goes out over it.
TEST_P(Coupure, TheRequestInFlightIsLostAndTheRunGoesOnOnceTheSlaveIsBack)
{
    Appareil appareil(GetParam());
    ASSERT_TRUE(appareil.demarrer()) << appareil.rapport();
    std::vector<std::string> arguments = avec(appareil.lien(), {"--reconnect", "--json", "--timeout", "5000"});
    if (GetParam() == Liaison::Tcp)
        arguments = avec(arguments, {"--in-flight", "1"});
    const auto cli = lancer(avec(arguments, TroisRequetes));
    const std::optional<int> statut = couperPuisRendre(appareil, *cli);
    ASSERT_TRUE(statut);

    const std::string sortie = cli->journal();
    const std::string erreurs = cli->erreurs();
    EXPECT_EQ(*statut, 1) << erreurs;
    EXPECT_EQ(issues(sortie), (std::vector<std::string>{"read", "lost", "read"})) << sortie;
    const std::string perdue = GetParam() == Liaison::Tcp ? "(0x0002) Requête perdue" : "Requête perdue";
    EXPECT_THAT(lignes(sortie).at(1), HasSubstr("\"address\":\"0xFF00\"")) << sortie;
    EXPECT_THAT(lignes(sortie).at(1), HasSubstr("\"error\":\"" + perdue + "\"")) << sortie;
    EXPECT_THAT(lignes(sortie).at(2), HasSubstr("\"values\":[\"0x0011\"]")) << sortie;
    // The slave started again had the third request, over the link opened again.
    EXPECT_THAT(appareil.journal(), HasSubstr("\"address\":17")) << appareil.journal();

    const std::string nom = echapper(appareil.nom());
    EXPECT_TRUE(ligneDatee(erreurs, "liaison perdue avec " + nom + " : .+")) << erreurs;
    EXPECT_TRUE(ligneDatee(erreurs, R"(nouvel essai dans 1 s \(--reconnect ; Ctrl-C arrête\))")) << erreurs;
    EXPECT_TRUE(ligneDatee(erreurs, "liaison rétablie avec " + nom + R"( après \d+,\d s sans liaison)")) << erreurs;
    const Compteurs c = lireCompteurs(lignes(erreurs).back());
    EXPECT_EQ(c.questions, 3) << erreurs;
    EXPECT_EQ(c.erreurs, 1) << erreurs;
    EXPECT_EQ(c.reconnexions, 1) << erreurs;
    // Two attempts at least, 1 s then 2 s apart.
    EXPECT_GE(c.sansLiaison, 30) << erreurs;
}

// Without --reconnect the loss ends the run as it always has: the request in flight ends in its
// timeout, the line is not dated, the counters line has no figures of reconnection.
TEST_P(Coupure, WithoutReconnectTheLossEndsTheRun)
{
    Appareil appareil(GetParam());
    ASSERT_TRUE(appareil.demarrer()) << appareil.rapport();
    const auto cli = lancer(avec(appareil.lien(), {"--timeout", "1000", "read-holding", "FF00", "1", "read-holding",
                                                      "0011", "1"}));
    ASSERT_TRUE(cli->attendre([&] { return contient(appareil.journal(), SilenceJournal); }, 10s)) << cli->rapport();
    appareil.couper();
    const std::optional<int> statut = cli->attendreFin(20s);
    ASSERT_TRUE(statut) << cli->rapport();
    const std::string erreurs = cli->erreurs();
    EXPECT_EQ(*statut, 1) << erreurs;
    EXPECT_THAT(erreurs, HasSubstr("vantrel-cli: liaison perdue avec " + appareil.nom() + " : ")) << erreurs;
    EXPECT_THAT(erreurs, testing::Not(HasSubstr("nouvel essai"))) << erreurs;
    EXPECT_THAT(cli->journal(), HasSubstr("Erreur Timeout")) << cli->journal();
    const Compteurs c = lireCompteurs(lignes(cli->journal()).back());
    EXPECT_GE(c.questions, 1) << cli->journal();
    EXPECT_EQ(c.reconnexions, -1) << cli->journal();
}

INSTANTIATE_TEST_SUITE_P(Liaisons, Coupure, testing::Values(Liaison::Tcp, Liaison::Rtu),
    [](const testing::TestParamInfo<Liaison>& info) { return info.param == Liaison::Tcp ? "tcp" : "rtu"; });

// A cycle of --duration through an outage: the rounds go on over the link opened again, or, when
// the slave stays away, the run ends at its duration all the same, without its link. Every
// request has its record, and the counters line agrees with them.
struct CasCycle {
    const char* nom;
    bool revient;
};

class CycleCoupe : public testing::TestWithParam<CasCycle> {};

TEST_P(CycleCoupe, TheDurationCountsWallTimeAndTheEndLineTheOutage)
{
    Appareil appareil(Liaison::Tcp);
    ASSERT_TRUE(appareil.demarrer()) << appareil.rapport();
    const auto cli = lancer(avec(appareil.lien(),
        {"--reconnect", "--json", "--cycle", "100", "--duration", "6", "--timeout", "500", "read-holding", "0010", "2"}));
    ASSERT_TRUE(cli->attendre([&] { return lignes(cli->journal()).size() >= 3; }, 10s)) << cli->rapport();
    appareil.couper();
    ASSERT_TRUE(cli->attendre([&] { return contient(cli->erreurs(), "nouvel essai dans 2 s"); }, 10s))
        << cli->rapport();
    const size_t avantRetour = lignes(cli->journal()).size();
    if (GetParam().revient) {
        ASSERT_TRUE(appareil.demarrer()) << appareil.rapport();
    }
    const std::optional<int> statut = cli->attendreFin(30s);
    ASSERT_TRUE(statut) << cli->rapport();

    const std::string erreurs = cli->erreurs();
    const std::vector<std::string> toutes = issues(cli->journal());
    const auto lues = std::count(toutes.begin(), toutes.end(), "read");
    const auto perdues = std::count(toutes.begin(), toutes.end(), "lost");
    EXPECT_EQ(lues + perdues, static_cast<long>(toutes.size())) << cli->journal();
    const Compteurs c = lireCompteurs(lignes(erreurs).back());
    EXPECT_EQ(c.questions, static_cast<long>(toutes.size())) << erreurs;
    EXPECT_EQ(c.erreurs, perdues) << erreurs;
    EXPECT_GE(c.enRetard, 0) << erreurs;
    EXPECT_GE(c.sansLiaison, 30) << erreurs;
    if (GetParam().revient) {
        EXPECT_GT(toutes.size(), avantRetour) << "no round after the link came back\n" << cli->journal();
        EXPECT_EQ(c.reconnexions, 1) << erreurs;
        EXPECT_EQ(*statut, perdues > 0 ? 1 : 0) << erreurs;
    } else {
        EXPECT_EQ(toutes.size(), avantRetour) << cli->journal();
        EXPECT_EQ(c.reconnexions, 0) << erreurs;
        EXPECT_EQ(*statut, 1) << erreurs;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CycleCoupe,
    testing::Values(CasCycle{"TheSlaveComesBack", true}, CasCycle{"TheSlaveStaysAway", false}),
    [](const testing::TestParamInfo<CasCycle>& info) { return std::string(info.param.nom); });

// A slave not there yet when the run starts is awaited, and the run is whole once it is.
TEST(Reconnexion, ALinkThatDoesNotOpenAtTheStartIsAwaited)
{
    int port = 0;
    {
        const PortFerme ferme;
        port = ferme.port();
    }
    const std::string nom = "127.0.0.1:" + std::to_string(port);
    const auto cli = lancer({"tcp", nom, "--reconnect", "--count", "2", "read-holding", "0010", "1"});
    ASSERT_TRUE(cli->attendre([&] { return contient(cli->erreurs(), "nouvel essai dans 2 s"); }, 10s))
        << cli->rapport();
    std::unique_ptr<Esclave> esclave;
    for (int essai = 0; essai < 20 && !(esclave && esclave->pret()); ++essai) {
        esclave = Esclave::vantrel({"--tcp", std::to_string(port), "--quiet"});
        if (!esclave->pret())
            std::this_thread::sleep_for(100ms);
    }
    ASSERT_TRUE(esclave->pret()) << esclave->rapport();
    const std::optional<int> statut = cli->attendreFin(20s);
    ASSERT_TRUE(statut) << cli->rapport();
    const std::string erreurs = cli->erreurs();
    EXPECT_EQ(*statut, 0) << erreurs;
    EXPECT_THAT(erreurs, HasSubstr("vantrel-cli: connexion impossible à " + nom + " : Connection refused")) << erreurs;
    EXPECT_TRUE(ligneDatee(erreurs, R"(nouvel essai dans 1 s \(--reconnect ; Ctrl-C arrête\))")) << erreurs;
    EXPECT_TRUE(ligneDatee(erreurs, "liaison ouverte avec " + echapper(nom))) << erreurs;
    EXPECT_EQ(lignes(cli->journal()),
        (std::vector<std::string>{"(0x0010) - 0x0010", "(0x0010) - 0x0010", lignes(cli->journal()).back()}));
    const Compteurs c = lireCompteurs(lignes(cli->journal()).back());
    EXPECT_EQ(c.questions, 2);
    EXPECT_EQ(c.erreurs, 0);
    // The wait before the first opening is no reconnection, nor time the run went without it.
    EXPECT_EQ(c.reconnexions, 0);
    EXPECT_EQ(c.sansLiaison, 0);
}

// Ctrl-C while the link is awaited ends the run at once, with its counters: 2 when the link never
// opened, 1 when it was lost.
struct CasAttente {
    const char* nom;
    bool ouverteAvant;
    int statut;
};

class AttenteInterrompue : public testing::TestWithParam<CasAttente> {};

TEST_P(AttenteInterrompue, CtrlCEndsTheRunAtOnceWithItsCounters)
{
    Appareil appareil(Liaison::Tcp);
    ASSERT_TRUE(appareil.demarrer()) << appareil.rapport();
    if (!GetParam().ouverteAvant)
        appareil.couper();
    const auto cli = lancer(avec(appareil.lien(), {"--reconnect", "--cycle", "100", "read-holding", "0010", "1"}));
    if (GetParam().ouverteAvant) {
        ASSERT_TRUE(cli->attendre([&] { return !cli->journal().empty(); }, 10s)) << cli->rapport();
        appareil.couper();
    }
    ASSERT_TRUE(cli->attendre([&] { return contient(cli->erreurs(), "nouvel essai dans 2 s"); }, 10s))
        << cli->rapport();
    cli->signaler(SIGINT);
    // Long before the next attempt, 4 s after the last.
    const std::optional<int> statut = cli->attendreFin(3s);
    ASSERT_TRUE(statut) << cli->rapport();
    EXPECT_EQ(*statut, GetParam().statut) << cli->erreurs();
    const Compteurs c = lireCompteurs(lignes(cli->journal()).back());
    EXPECT_EQ(c.reconnexions, 0) << cli->journal();
    EXPECT_EQ(c.questions > 0, GetParam().ouverteAvant) << cli->journal();
    EXPECT_EQ(c.sansLiaison > 0, GetParam().ouverteAvant) << cli->journal();
}

INSTANTIATE_TEST_SUITE_P(Table, AttenteInterrompue,
    testing::Values(CasAttente{"AtTheStart", false, 2}, CasAttente{"AfterALoss", true, 1}),
    [](const testing::TestParamInfo<CasAttente>& info) { return std::string(info.param.nom); });

// The capture of a run that lost its link and found it again: each connection with its own
// handshake between its own ports, every frame of both decoded in order, nothing tshark finds
// wrong, one file header only.
TEST(ReconnexionPcap, EachConnectionIsInTheSameCapture)
{
    Appareil appareil(Liaison::Tcp);
    ASSERT_TRUE(appareil.demarrer()) << appareil.rapport();
    const DossierTemporaire d;
    const std::string pcap = d.fichier("f.pcap");
    const auto cli = lancer(avec(
        avec(appareil.lien(), {"--reconnect", "--pcap", pcap, "--in-flight", "1", "--timeout", "5000"}), TroisRequetes));
    const std::optional<int> statut = couperPuisRendre(appareil, *cli);
    ASSERT_TRUE(statut);
    EXPECT_EQ(*statut, 1) << cli->erreurs();

    const Options decodage{"-o", "mbtcp.tcp.port:" + appareil.nom().substr(appareil.nom().rfind(':') + 1)};
    const Execution syn = tshark(d, pcap, decodage + Options{"-Y", "tcp.flags.syn == 1 && tcp.flags.ack == 0", "-T",
                                                              "fields", "-e", "tcp.srcport"});
    ASSERT_EQ(syn.statut, 0) << syn;
    ASSERT_EQ(syn.lignes().size(), 2u) << syn;
    EXPECT_NE(syn.lignes()[0], syn.lignes()[1]) << syn;
    const Execution fonctions
        = tshark(d, pcap, decodage + Options{"-Y", "mbtcp", "-T", "fields", "-e", "tcp.stream", "-e", "mbtcp.trans_id"});
    ASSERT_EQ(fonctions.statut, 0) << fonctions;
    // 0010 asked and answered, FF00 asked, on the first connection; 0011 both ways on the second.
    EXPECT_EQ(fonctions.lignes(), (std::vector<std::string>{"0\t1", "0\t1", "0\t2", "1\t3", "1\t3"})) << fonctions;
    EXPECT_EQ(plaintes(d, pcap, decodage), std::vector<std::string>{});
}

} // namespace
