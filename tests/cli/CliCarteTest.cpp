// vantrel-cli by the names of a register map, by addresses as people write them, over a list of
// units, and with its log beside the output, against the slave simulators on 127.0.0.1 (and a
// socat pseudo serial line): what reaches the device is read in vantrel-slave's own log of the
// requests it served (--log, one JSON object per request).
#include "tests/cli/Programme.h"
#include "tests/cli/protocole/CartesExemples.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

using namespace vantrel::e2e;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

namespace {

const std::string CarteSimulateur = std::string(CARTES) + "/vantrel-slave.csv";
const std::string CartePymodbus = std::string(CARTES) + "/pymodbus-slave.csv";

vantrel::cli::Carte carte(const std::string& chemin)
{
    auto lue = vantrel::cli::LireFichierCarte(chemin);
    if (const auto* e = std::get_if<vantrel::cli::ErreursCarte>(&lue)) {
        ADD_FAILURE() << e->messages.at(0);
        return {};
    }
    return std::get<vantrel::cli::Carte>(lue);
}

// "tension - 3.2 V [0x0020]": the name and what stands between " - " and the raw registers.
std::map<std::string, std::string> valeursDesLignes(const std::vector<std::string>& lignes)
{
    static const std::regex forme(R"(^([A-Za-z_][A-Za-z0-9_.-]*) - (.*?)( \[0x[0-9A-F]{4}( 0x[0-9A-F]{4})*\])?$)");
    std::map<std::string, std::string> valeurs;
    for (const std::string& l : lignes) {
        std::smatch m;
        if (std::regex_match(l, m, forme))
            valeurs[m[1]] = m[2];
        else
            ADD_FAILURE() << "pas une ligne de valeur : " << l;
    }
    return valeurs;
}

// vantrel-slave with its log of requests in a file of the test's own.
class SimulateurJournalise {
public:
    explicit SimulateurJournalise(const std::vector<std::string>& options = {})
    {
        std::vector<std::string> argv{"--tcp", "0", "--quiet", "--log", dossier_.fichier("requetes.jsonl")};
        argv.insert(argv.end(), options.begin(), options.end());
        esclave_ = Esclave::vantrel(argv);
    }
    bool pret() const { return esclave_->pret(); }
    std::string rapport() const { return esclave_->rapport(); }
    std::vector<std::string> lien() const { return {"tcp", "127.0.0.1:" + std::to_string(esclave_->portTCP())}; }
    ExecutionCli cli(const std::vector<std::string>& arguments) const { return vantrelCli(avec(lien(), arguments)); }

    // The requests it logged since the last call, once `n` have come (within a bound).
    std::vector<std::string> requetes(size_t n)
    {
        std::vector<std::string> nouvelles;
        esclave_->attendre(
            [&] {
                nouvelles = lignesDuJournal();
                return nouvelles.size() >= lues_ + n;
            },
            5s);
        nouvelles.erase(nouvelles.begin(), nouvelles.begin() + static_cast<long>(std::min(lues_, nouvelles.size())));
        lues_ += nouvelles.size();
        return nouvelles;
    }
    size_t toutes() const { return lignesDuJournal().size(); }

private:
    std::vector<std::string> lignesDuJournal() const
    {
        std::ifstream flux(dossier_.fichier("requetes.jsonl"));
        std::vector<std::string> l;
        for (std::string ligne; std::getline(flux, ligne);)
            if (!ligne.empty())
                l.push_back(ligne);
        return l;
    }

    DossierTemporaire dossier_;
    std::unique_ptr<Esclave> esclave_;
    size_t lues_ = 0;
};

// Every entry of each example map read by name (read --all) through vantrel-cli gives the value
// its description says; values written by name in their unit read back as written; both peers.
TEST(CliCarte, TheExampleMapsReadAndWrittenByNameAgainstTheirSimulators)
{
    struct Cas {
        Simulateur simulateur;
        const std::string* carte;
        std::vector<std::pair<std::string, std::string>> ecritures;
    };
    const Cas cas[] = {
        {Simulateur::Vantrel, &CarteSimulateur,
            {{"tension=230.0", "230.0 V"}, {"temperature=21.5", "21.5 °C"}, {"courant=-1.25", "-1.25 A"},
                {"consigne=3.1415927", "3.1415927 bar"}, {"nom_appareil=Vantrel", "\"Vantrel\\x00\""},
                {"registre_10=0xBEEF", "48879"}, {"pompe=0", "0"}, {"vanne=1", "1"}}},
        {Simulateur::Pymodbus, &CartePymodbus,
            {{"haut_de_table=12.34", "12.34 %"}, {"double_mot=305419896", "305419896"},
                {"reel_64=-2.5e-300", "-2.5e-300"}, {"avant_derniers=-2", "-2"}, {"bobine_1=1", "1"}}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(testing::PrintToString(c.simulateur));
        const Banc banc(c.simulateur, Liaison::Tcp);
        ASSERT_TRUE(banc.pret()) << banc.journal();
        const vantrel::cli::Carte lue = carte(*c.carte);

        const ExecutionCli tout = banc.cli({"--map", *c.carte, "read", "--all"});
        ASSERT_EQ(tout.statut, 0) << tout;
        const auto valeurs = valeursDesLignes(tout.lignesSansCompteurs());
        EXPECT_EQ(valeurs.size(), vantrel::cli::ToutesLesLectures(lue).size()) << tout;
        for (const vantrel::cli::EntreeCarte& e : lue.entrees) {
            if (const auto attendue = vantrel::test::ValeurAuDemarrage(e); attendue && e.Lisible()) {
                EXPECT_EQ(valeurs.count(e.nom) ? valeurs.at(e.nom) : "(absente)", *attendue) << e.nom;
            }
        }

        // Each write, then each entry read back, in one run: one request at a time, in order.
        std::vector<std::string> arguments{"--map", *c.carte, "--in-flight", "1", "write"};
        for (const auto& [affectation, attendu] : c.ecritures)
            arguments.push_back(affectation);
        arguments.push_back("read");
        for (const auto& [affectation, attendu] : c.ecritures)
            arguments.push_back(affectation.substr(0, affectation.find('=')));
        const ExecutionCli relues = banc.cli(arguments);
        ASSERT_EQ(relues.statut, 0) << relues;
        const auto apres = valeursDesLignes(relues.lignesSansCompteurs());
        for (const auto& [affectation, attendu] : c.ecritures) {
            const std::string nom = affectation.substr(0, affectation.find('='));
            EXPECT_EQ(apres.count(nom) ? apres.at(nom) : "(absente)", attendu) << affectation;
        }
    }
}

// The same values as CSV rows and JSON Lines: name, scaled value, unit of measure, raw registers;
// a value the read could not give says why, on its own line; --count works with names.
TEST(CliCarte, CsvAndJsonCarryTheNameTheValueItsUnitAndTheRawRegisters)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();

    const ExecutionCli csv = banc.cli({"--map", CarteSimulateur, "--csv", "--count", "2", "read", "energie", "pompe"});
    ASSERT_EQ(csv.statut, 0) << csv;
    const auto lignes = csv.lignes();
    ASSERT_EQ(lignes.size(), 5u) << csv;
    EXPECT_EQ(lignes[0], "heure,unite,transaction,fonction,adresse,valeurs,latence_us,erreur,nom,unite_mesure,brut");
    EXPECT_THAT(lignes[1], testing::MatchesRegex(R"(.*Z,01,0x0001,1,0x0000,1,[0-9]+,,pompe,,)"));
    EXPECT_THAT(lignes[2], testing::MatchesRegex(R"(.*Z,01,0x0002,3,0x0030,3145.777,[0-9]+,,energie,kWh,0x0030 0x0031)"));

    const ExecutionCli json = banc.cli({"--map", CarteSimulateur, "--json", "read", "temperature", "porte_ouverte"});
    ASSERT_EQ(json.statut, 0) << json;
    DossierTemporaire d;
    std::ofstream(d.fichier("j.jsonl")) << json.sortie;
    const Execution lu = executer({JQ, "-c", "[.unit, .request, (.values[] | [.name, .table, .address, .value, .unit, "
                                             ".raw, .error])]",
        d.fichier("j.jsonl")});
    ASSERT_EQ(lu.statut, 0) << lu;
    EXPECT_EQ(lu.lignes(), (std::vector<std::string>{R"(["01","read-discrete",["porte_ouverte","discrete","0x0001",1,null,[],null]])",
                               R"(["01","read-holding",["temperature","holding","0x0022",-36.6,"°C",["0x0022"],null]])"}));

    // 0xFF00 never answers in vantrel-slave: the entry says why it has no value, each value on its
    // own line, and the run fails.
    const std::string sans = d.fichier("sans.csv");
    std::ofstream(sans) << "nom,table,adresse,echelle,unite\nmuet,holding,0xFF00,0.5,W\nmuet2,holding,0xFF01,,\n";
    const ExecutionCli muet = banc.cli({"--map", sans, "--timeout", "200", "read", "--all"});
    EXPECT_EQ(muet.statut, 1) << muet;
    EXPECT_EQ(muet.lignesSansCompteurs(), (std::vector<std::string>{"muet - sans valeur : (0x0001) Erreur Timeout",
                                              "muet2 - sans valeur : (0x0001) Erreur Timeout"}))
        << muet;
    EXPECT_EQ(lireCompteurs(muet.compteurs()).erreurs, 1) << muet;
}

// A map with an error of each kind is refused with every error by line and column, exit 2, and
// nothing reaches the device; so are names and values the map does not allow.
TEST(CliCarte, AMapOrANameItRefusesSendsNothing)
{
    SimulateurJournalise simulateur;
    ASSERT_TRUE(simulateur.pret()) << simulateur.rapport();
    DossierTemporaire d;
    const std::string fautive = d.fichier("fautive.csv");
    std::ofstream(fautive) << "nom,table,adresse,type,echelle,acces\n"
                              "ok,holding,0x0010,u16,,\n"
                              "4x,holding,0x0011,u16,,\n"       // a name that does not start with a letter
                              "b,tableau,0x0012,u16,,\n"        // no such table
                              "c,holding,4x12,u16,,\n"          // no such address
                              "d,holding,0x0013,u17,,\n"        // no such type
                              "e,holding,0x0014,u16,zero,\n"    // a scale that is no number
                              "f,input,0x0015,u16,,rw\n"        // an input register written
                              "ok,holding,0x0016,u16,,\n"       // a name given twice
                              "g,holding,0x0010,u32,,\n";       // overlaps ok
    const ExecutionCli e = simulateur.cli({"--map", fautive, "read", "ok"});
    EXPECT_EQ(e.statut, 2) << e;
    for (int ligne = 3; ligne <= 10; ++ligne)
        EXPECT_THAT(e.erreurs, HasSubstr("fautive.csv, ligne " + std::to_string(ligne) + ", colonne")) << e;
    EXPECT_THAT(e.erreurs, Not(HasSubstr("ligne 2,"))) << e;

    const std::pair<std::vector<std::string>, std::string> refus[] = {
        {{"--map", d.fichier("absente.csv"), "read", "x"}, "absente.csv » ne se lit pas"},
        {{"--map", CarteSimulateur, "read", "tensoin"}, "« tensoin » n'est pas un nom de la carte : tension ?"},
        {{"--map", CarteSimulateur, "read", "commande"}, "s'écrit seulement"},
        {{"--map", CarteSimulateur, "write", "energie=1"}, "energie se lit seulement (acces r)"},
        {{"--map", CarteSimulateur, "write", "tension=7000"}, "hors des limites de tension"},
        {{"--map", CarteSimulateur, "write", "tension"}, "write attend NOM=VALEUR"},
        {{"--map", CarteSimulateur, "--type", "f32", "read", "tension"}, "--type et --order ne valent pas"},
        {{"read", "tension"}, "avec --map FICHIER les noms de la carte"},
        {{"read", "--all"}, "--map FICHIER la donne"},
    };
    for (const auto& [arguments, message] : refus) {
        const ExecutionCli r = simulateur.cli(arguments);
        EXPECT_EQ(r.statut, 2) << r;
        EXPECT_THAT(r.erreurs, HasSubstr(message)) << r;
    }
    EXPECT_EQ(simulateur.toutes(), 0u);
}

struct CasAdresse {
    const char* nom;
    std::vector<std::string> arguments;
    // What vantrel-slave logs of the request: its members unit, fc, address and, where there is
    // one, quantity or values.
    std::string requete;
};

void PrintTo(const CasAdresse& c, std::ostream* os)
{
    *os << c.nom;
}

class Adresses : public testing::TestWithParam<CasAdresse> {
protected:
    static void SetUpTestSuite() { simulateur_ = new SimulateurJournalise(); }
    static void TearDownTestSuite()
    {
        delete simulateur_;
        simulateur_ = nullptr;
    }
    static SimulateurJournalise* simulateur_;
};
SimulateurJournalise* Adresses::simulateur_ = nullptr;

// Each form of an address, a unit and DATA reaches the register, unit and value it means.
TEST_P(Adresses, EachFormReachesTheRegisterItMeans)
{
    ASSERT_TRUE(simulateur_->pret()) << simulateur_->rapport();
    const ExecutionCli e = simulateur_->cli(GetParam().arguments);
    EXPECT_EQ(e.statut, 0) << e;
    const std::vector<std::string> vues = simulateur_->requetes(1);
    ASSERT_EQ(vues.size(), 1u) << e;
    EXPECT_THAT(vues[0], HasSubstr(GetParam().requete));
}

INSTANTIATE_TEST_SUITE_P(Table, Adresses,
    testing::Values(CasAdresse{"four_hex_digits", {"read-holding", "0010", "1"}, R"("unit":1,"tid":1,"fc":3,"address":16,"quantity":1)"},
        CasAdresse{"two_hex_digits", {"read-holding", "10", "1"}, R"("fc":3,"address":16,"quantity":1)"},
        CasAdresse{"hex_with_0x", {"read-input", "0x0010", "2"}, R"("fc":4,"address":16,"quantity":2)"},
        CasAdresse{"lower_case_hex", {"read-holding", "0x1f", "1"}, R"("fc":3,"address":31,)"},
        CasAdresse{"decimal", {"--decimal", "read-holding", "16", "1"}, R"("fc":3,"address":16,)"},
        CasAdresse{"0x_stays_hex_with_decimal", {"--decimal", "read-holding", "0x10", "1"}, R"("fc":3,"address":16,)"},
        CasAdresse{"plc_in_a_word_of_its_table", {"read-holding", "40017", "1"}, R"("fc":3,"address":16,)"},
        CasAdresse{"plc_six_digits_with_decimal", {"--decimal", "read-input", "300017", "1"}, R"("fc":4,"address":16,)"},
        CasAdresse{"plc_coil_in_read_coils", {"read-coils", "00017", "3"}, R"("fc":1,"address":16,"quantity":3)"},
        CasAdresse{"read_plc_holding", {"read", "40001", "2"}, R"("fc":3,"address":0,"quantity":2)"},
        CasAdresse{"read_plc_input", {"read", "30017", "1"}, R"("fc":4,"address":16,"quantity":1)"},
        CasAdresse{"read_plc_coil", {"read", "00017", "4"}, R"("fc":1,"address":16,"quantity":4)"},
        CasAdresse{"read_plc_discrete", {"read", "100001", "2"}, R"("fc":2,"address":0,"quantity":2)"},
        CasAdresse{"read_plc_last_register", {"read", "465536", "1"}, R"("fc":3,"address":65535,)"},
        CasAdresse{"write_plc_one_register", {"write", "40033", "1234"}, R"("fc":6,"address":32,"values":[4660])"},
        CasAdresse{"write_plc_registers", {"write", "40033", "0x12", "34"}, R"("fc":16,"address":32,"quantity":2,"values":[18,52])"},
        CasAdresse{"write_plc_decimal_registers", {"--decimal", "write", "400033", "1000", "2"},
            R"("fc":16,"address":32,"quantity":2,"values":[1000,2])"},
        CasAdresse{"write_plc_typed", {"--type", "f32", "write", "40513", "2.5"}, R"("fc":16,"address":512,"quantity":2,"values":[16416,0])"},
        CasAdresse{"write_plc_coil", {"write", "00033", "1"}, R"("fc":5,"address":32,"values":[1])"},
        CasAdresse{"write_plc_coils", {"write", "00033", "1", "0", "1"}, R"("fc":15,"address":32,"quantity":3,"values":[1,0,1])"},
        CasAdresse{"decimal_data", {"--decimal", "write-single", "32", "1000"}, R"("fc":6,"address":32,"values":[1000])"},
        CasAdresse{"decimal_data_registers", {"--decimal", "write-multiple", "32", "1,65535"}, R"("fc":16,"address":32,"quantity":2,"values":[1,65535])"},
        CasAdresse{"unit_one_digit", {"--unit", "5", "read-holding", "0010", "1"}, R"("unit":5,"tid":1,"fc":3,)"},
        CasAdresse{"unit_with_0x", {"--unit", "0x1F", "read-holding", "0010", "1"}, R"("unit":31,"tid":1,"fc":3,)"},
        CasAdresse{"unit_decimal", {"--decimal", "--unit", "17", "read-holding", "16", "1"}, R"("unit":17,"tid":1,"fc":3,"address":16,)"}),
    [](const auto& info) { return std::string(info.param.nom); });

// A field in no form it takes says the form it expects, with an example, and nothing is sent.
TEST(CliAdresses, AFieldOfNoFormSaysTheFormItExpectsAndSendsNothing)
{
    SimulateurJournalise simulateur;
    ASSERT_TRUE(simulateur.pret()) << simulateur.rapport();
    const std::pair<std::vector<std::string>, std::string> cas[] = {
        {{"read-holding", "4x12", "1"}, "« 4x12 » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou 40001 en notation automate"},
        {{"read-holding", "00010", "1"}, "« 00010 » est une bobine en notation automate (0x), pas un registre de maintien"},
        {{"read-input", "40001", "1"}, "pas un registre d'entrée"},
        {{"--decimal", "read-holding", "70000", "1"}, "« 70000 » n'est pas une adresse : en décimal de 0 à 65535"},
        {{"--decimal", "write-single", "0010", "70000"}, "n'est pas un registre : de 0 à 65535 en décimal"},
        {{"read", "0010", "1"}, "« 0010 » ne dit pas sa table : en notation automate, 40001"},
        {{"read", "20001", "1"}, "le premier chiffre dit la table"},
        {{"read", "40000", "1"}, "les registres comptent à partir de 1"},
        {{"read", "40001"}, "read attend REF LONG"},
        {{"write", "30001", "5"}, "« 30001 » est un registre d'entrée : il se lit seulement"},
        {{"write", "00001", "2"}, "une bobine vaut 0 ou 1"},
        {{"write", "40001", "12345"}, "« 12345 » n'est pas un registre : 1 à 4 chiffres hexa"},
        {{"--unit", "1FF", "read-holding", "0", "1"}, "« 1FF » n'est pas un identifiant d'unité : 1, 01 ou 0x01"},
        {{"--unit", "01,,02", "read-holding", "0", "1"}, "liste d'unités vide entre deux virgules"},
        {{"--decimal", "--unit", "300", "read-holding", "0", "1"}, "0 à 255 en décimal"},
    };
    for (const auto& [arguments, message] : cas) {
        const ExecutionCli e = simulateur.cli(arguments);
        EXPECT_EQ(e.statut, 2) << e;
        EXPECT_THAT(e.erreurs, HasSubstr(message)) << e;
    }
    EXPECT_EQ(simulateur.toutes(), 0u);
}

// --unit 01,02,05: every unit answers in every round, each line naming its unit (lines, CSV's
// unite, JSON's unit); one that stays silent times out alone, on TCP and on a serial line.
class Unites : public testing::TestWithParam<Liaison> {};

TEST_P(Unites, EachListedUnitIsAskedInEveryRound)
{
    const Banc banc(Simulateur::Vantrel, GetParam(), {"--units", "1,2,5"});
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e = banc.cli({"--unit", "01,02,05", "--count", "2", "read-holding", "0010", "1"});
    ASSERT_EQ(e.statut, 0) << e;
    const std::vector<std::string> tour{"Esclave 0x01 : (0x0010) - 0x0010", "Esclave 0x02 : (0x0010) - 0x0010",
        "Esclave 0x05 : (0x0010) - 0x0010"};
    EXPECT_EQ(e.lignesSansCompteurs(), avec(tour, tour)) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).questions, 6) << e;

    const ExecutionCli json = banc.cli({"--unit", "1-2", "--json", "read-coils", "0000", "1"});
    ASSERT_EQ(json.statut, 0) << json;
    ASSERT_EQ(json.lignes().size(), 2u) << json;
    EXPECT_THAT(json.lignes()[0], HasSubstr(R"("unit":"01")"));
    EXPECT_THAT(json.lignes()[1], HasSubstr(R"("unit":"02")"));

    const ExecutionCli csv = banc.cli({"--unit", "05,01", "--csv", "read-input", "0000", "1"});
    ASSERT_EQ(csv.statut, 0) << csv;
    ASSERT_EQ(csv.lignes().size(), 3u) << csv;
    EXPECT_THAT(csv.lignes()[1], testing::MatchesRegex(R"(.*Z,05,.*,0x1000,.*)"));
    EXPECT_THAT(csv.lignes()[2], testing::MatchesRegex(R"(.*Z,01,.*,0x1000,.*)"));

    // 03 is not served: its request times out, the others are answered (over Modbus/TCP, while it
    // waits: its line comes last).
    const ExecutionCli muette = banc.cli({"--unit", "01,03,05", "--timeout", "300", "read-holding", "0010", "1"});
    EXPECT_EQ(muette.statut, 1) << muette;
    EXPECT_THAT(muette.lignesSansCompteurs(),
        testing::UnorderedElementsAre("Esclave 0x01 : (0x0010) - 0x0010", "Esclave 0x05 : (0x0010) - 0x0010",
            testing::MatchesRegex(R"(Esclave 0x03 : (\(0x000[0-9]\) )?Erreur Timeout)")))
        << muette;
    const Compteurs c = lireCompteurs(muette.compteurs());
    EXPECT_EQ(c.questions, 3) << muette;
    EXPECT_EQ(c.erreurs, 1) << muette;
}

INSTANTIATE_TEST_SUITE_P(Liaisons, Unites, testing::Values(Liaison::Tcp, Liaison::Rtu),
    [](const auto& info) { return testing::PrintToString(info.param); });

// A device identification in parts (one object an answer) asked of two units in one round:
// each unit's follow-ups stay its own, its objects gathered under it.
TEST(CliUnites, EachUnitsIdentificationFollowsUpOnItsOwn)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp, {"--id-split", "1"});
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e = banc.cli({"--unit", "01,02", "read-device-id"});
    ASSERT_EQ(e.statut, 0) << e;
    std::vector<std::string> attendues;
    for (const char* unite : {"0x01", "0x02"}) {
        for (const char* objet : {"VendorName: Vantrel", "ProductCode: vantrel-slave", "MajorMinorRevision: 3.0"})
            attendues.push_back(std::string("Esclave ") + unite + " : " + objet);
    }
    EXPECT_EQ(e.lignesSansCompteurs(), attendues) << e;
    EXPECT_EQ(lireCompteurs(e.compteurs()).questions, 6) << e;
}

// Names of a map over a list of units: each value's line behind its unit.
TEST(CliCarte, NamesOverAListOfUnits)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e = banc.cli({"--map", CarteSimulateur, "--unit", "01,02", "read", "tension", "pompe"});
    ASSERT_EQ(e.statut, 0) << e;
    EXPECT_EQ(e.lignesSansCompteurs(),
        (std::vector<std::string>{"Esclave 0x01 : pompe - 1", "Esclave 0x01 : tension - 3.2 V [0x0020]",
            "Esclave 0x02 : pompe - 1", "Esclave 0x02 : tension - 3.2 V [0x0020]"}))
        << e;
}

// The files a Python program reads whole: each JSON line, each CSV row under its header.
const char* kLireJournaux = "import csv, io, json, sys\n"
                            "n = 0\n"
                            "for f in sys.argv[2:]:\n"
                            "    data = open(f, 'rb').read()\n"
                            "    assert data.endswith(b'\\n'), f\n"
                            "    if sys.argv[1] == 'json':\n"
                            "        for l in data.decode('utf-8').split('\\n')[:-1]:\n"
                            "            r = json.loads(l)\n"
                            "            assert r['values'][0]['name'] == 'tension' and r['values'][0]['value'] == 3.2, r\n"
                            "            n += 1\n"
                            "    else:\n"
                            "        rows = list(csv.reader(io.StringIO(data.decode('utf-8'), newline='')))\n"
                            "        assert rows[0][-3:] == ['nom', 'unite_mesure', 'brut'], (f, rows[0])\n"
                            "        assert all(len(r) == len(rows[0]) and r[8] == 'tension' and r[5] == '3.2' for r in rows[1:]), f\n"
                            "        n += len(rows) - 1\n"
                            "print(len(sys.argv) - 2, n)\n";

// A log rotated by size: every file whole (Python reads each one), every record there once,
// while the output shows its lines.
TEST(CliJournal, ALogRotatedBySizeKeepsEveryRecordInWholeFiles)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    for (const std::string forme : {"json", "csv"}) {
        SCOPED_TRACE(forme);
        DossierTemporaire d;
        const std::string journal = d.fichier("essai." + forme);
        std::vector<std::string> arguments{"--map", CarteSimulateur, "--count", "300", "--log", journal,
            "--log-rotation", "10k", "read", "tension"};
        if (forme == "csv")
            arguments.insert(arguments.begin(), "--csv");
        const ExecutionCli e = banc.cli(arguments);
        ASSERT_EQ(e.statut, 0) << e;
        if (forme == "json") {
            EXPECT_EQ(e.lignesSansCompteurs(), std::vector<std::string>(300, "tension - 3.2 V [0x0020]"));
        }
        std::vector<std::string> fichiers{journal};
        for (int n = 1; std::ifstream(journal + "." + std::to_string(n)).good(); ++n)
            fichiers.push_back(journal + "." + std::to_string(n));
        EXPECT_GE(fichiers.size(), 3u);
        std::vector<std::string> argv{"/usr/bin/python3", "-c", kLireJournaux, forme};
        argv.insert(argv.end(), fichiers.begin(), fichiers.end());
        const Execution lu = executer(argv);
        ASSERT_EQ(lu.statut, 0) << lu;
        EXPECT_EQ(lu.sortie, std::to_string(fichiers.size()) + " 300\n");
        for (const std::string& f : fichiers)
            EXPECT_LE(std::filesystem::file_size(f), 10u * 1024) << f;
    }
}

// A full disk, or a file size limit, is said once and the run goes on to its end, its output
// whole; the exit status says that the log is not all there.
TEST(CliJournal, AFullDiskIsSaidOnceAndTheRunGoesOn)
{
    const Banc banc(Simulateur::Vantrel, Liaison::Tcp);
    ASSERT_TRUE(banc.pret()) << banc.journal();
    const ExecutionCli e = banc.cli({"--log", "/dev/full", "--count", "2000", "read-holding", "0010", "1"});
    EXPECT_EQ(e.statut, 1) << e;
    EXPECT_EQ(e.lignesSansCompteurs().size(), 2000u) << e.erreurs;
    EXPECT_EQ(lireCompteurs(e.compteurs()).erreurs, 0) << e;
    const std::string dit = "--log : « /dev/full » ne s'écrit plus (No space left on device)";
    const size_t premier = e.erreurs.find(dit);
    ASSERT_NE(premier, std::string::npos) << e;
    EXPECT_EQ(e.erreurs.find(dit, premier + 1), std::string::npos) << e;

    // A file size limit: the write past it fails (SIGXFSZ is ignored) and is said, the log keeps
    // its whole records.
    DossierTemporaire d;
    const std::string journal = d.fichier("limite.jsonl");
    const Execution limite = executer(avec({"/bin/sh", "-c", "ulimit -f 4 && exec \"$0\" \"$@\"", VANTREL_CLI},
        avec(banc.lien(), {"--log", journal, "--count", "500", "read-holding", "0010", "1"})));
    EXPECT_EQ(limite.statut, 1) << limite;
    EXPECT_THAT(limite.erreurs, HasSubstr("limite.jsonl » ne s'écrit plus (File too large)")) << limite;
    EXPECT_LE(std::filesystem::file_size(journal), 4u * 1024);
    const Execution lu = executer({"/usr/bin/python3", "-c",
        "import json, sys\nd = open(sys.argv[1], 'rb').read()\nassert d.endswith(b'\\n')\n"
        "print(len([json.loads(l) for l in d.decode().split('\\n')[:-1]]) > 0)",
        journal});
    EXPECT_EQ(lu.sortie, "True\n") << lu;

    const ExecutionCli refuse = banc.cli({"--log", "/nulle/part/essai.jsonl", "read-holding", "0010", "1"});
    EXPECT_EQ(refuse.statut, 2) << refuse;
    EXPECT_THAT(refuse.erreurs, HasSubstr("« /nulle/part/essai.jsonl » ne peut être créé")) << refuse;
    const ExecutionCli rotation = banc.cli({"--log-rotation", "1h", "read-holding", "0010", "1"});
    EXPECT_EQ(rotation.statut, 2) << rotation;
    EXPECT_THAT(rotation.erreurs, HasSubstr("--log-rotation va avec --log FICHIER")) << rotation;
}

} // namespace
