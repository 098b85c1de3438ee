// Every example of vantrel-cli --help, run as a user would run it, in order, with the lines
// that start the simulator, socat or make a certificate: a folder of the test stands for /tmp,
// tools/cartes for the installed example maps, and each port an example listens on becomes one
// the system gives, in every later line.
#include "tests/cli/Programme.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Pairs.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <sstream>

using namespace vantrel::e2e;
using testing::HasSubstr;

namespace {

std::vector<std::string> mots(const std::string& ligne)
{
    std::istringstream flux(ligne);
    std::vector<std::string> m;
    for (std::string mot; flux >> mot;)
        m.push_back(mot);
    return m;
}

void remplacer(std::string& texte, const std::string& avant, const std::string& apres)
{
    for (size_t at = texte.find(avant); at != std::string::npos; at = texte.find(avant, at + apres.size()))
        texte.replace(at, avant.size(), apres);
}

// ":PORT" where a digit does not follow.
void remplacerPort(std::string& texte, const std::string& avant, const std::string& apres)
{
    for (size_t at = texte.find(":" + avant); at != std::string::npos; at = texte.find(":" + avant, at + 1)) {
        const size_t fin = at + 1 + avant.size();
        if (fin < texte.size() && std::isdigit(static_cast<unsigned char>(texte[fin])))
            continue;
        texte.replace(at + 1, avant.size(), apres);
    }
}

// The lines of --help, after the one that starts the examples, that run one of these programs.
std::vector<std::string> exemples(const std::string& aide)
{
    std::vector<std::string> lignes;
    bool dedans = false;
    for (const std::string& ligne : Execution{0, aide, ""}.lignes()) {
        dedans = dedans || ligne.rfind("Exemples", 0) == 0;
        if (!dedans)
            continue;
        for (const char* programme : {"vantrel-cli ", "vantrel-slave ", "socat ", "openssl ", "tshark "}) {
            if (ligne.rfind(std::string("  ") + programme, 0) == 0)
                lignes.push_back(ligne.substr(2));
        }
    }
    return lignes;
}

TEST(CliAide, EveryExampleRuns)
{
    const ExecutionCli aide = vantrelCli({"--help"}, 10s);
    ASSERT_EQ(aide.statut, 0) << aide;
    const std::vector<std::string> lignes = exemples(aide.sortie);
    const DossierTemporaire tmp;
    // The port of an example's listener, and the one it took.
    std::map<std::string, std::string> ports;
    std::vector<std::unique_ptr<Processus>> serveurs;
    std::map<std::string, int> parProgramme;
    std::vector<std::unique_ptr<Processus>> ecoutes;
    for (std::string ligne : lignes) {
        SCOPED_TRACE(ligne);
        remplacer(ligne, "/tmp/", tmp.chemin() + "/");
        // The example maps where the package puts them, from the tree here.
        remplacer(ligne, "/usr/share/vantrel/cartes/", std::string(CARTES) + "/");
        for (const auto& [exemple, reel] : ports)
            remplacerPort(ligne, exemple, reel);
        const bool fond = ligne.size() > 2 && ligne.compare(ligne.size() - 2, 2, " &") == 0;
        std::vector<std::string> m = mots(fond ? ligne.substr(0, ligne.size() - 2) : ligne);
        const std::string programme = m.front();
        ++parProgramme[programme];

        // A listener is given port 0 and says which it took; the simulator's other servers too,
        // each named in its banner.
        std::string ecoute;
        std::map<std::string, std::string> autres;
        for (size_t i = 1; i < m.size(); ++i) {
            if (programme == "vantrel-slave" && m[i - 1] == "--tcp") {
                ecoute = m[i];
                m[i] = "0";
            }
            for (const auto& [option, serveur] : {std::pair<std::string, std::string>{"--udp", "Modbus/UDP"},
                     {"--ascii-tcp", "Modbus ASCII over TCP"}}) {
                if (programme == "vantrel-slave" && m[i - 1] == option) {
                    autres[m[i]] = serveur;
                    m[i] = "0";
                }
            }
            if (const size_t l = m[i].find("-listen:"); programme == "socat" && l != std::string::npos) {
                const size_t debut = l + 8, fin = m[i].find(',', debut);
                ecoute = m[i].substr(debut, fin - debut);
                m[i].replace(debut, fin - debut, "0");
            }
        }
        if (fond) {
            ASSERT_TRUE(programme == "vantrel-slave" || programme == "socat"
                || (programme == "vantrel-cli" && m.size() > 1 && m[1] == "listen"));
            if (programme == "vantrel-cli") {
                // The bus monitor, listening while the next lines talk on the line it hears.
                m.front() = VANTREL_CLI;
                auto ecoute = std::make_unique<Processus>(m, Processus::Sorties::Separees);
                ASSERT_TRUE(ecoute->attendre(
                    [&] { return ecoute->erreurs().find("sans rien envoyer") != std::string::npos; }, 10s))
                    << ecoute->rapport();
                ecoutes.push_back(std::move(ecoute));
            } else if (programme == "vantrel-slave") {
                auto esclave = Esclave::vantrel(std::vector<std::string>(m.begin() + 1, m.end()));
                ASSERT_TRUE(esclave->pret()) << esclave->rapport();
                if (!ecoute.empty())
                    ports[ecoute] = std::to_string(esclave->portTCP());
                for (const auto& [exemple, serveur] : autres) {
                    ASSERT_GT(esclave->port(serveur), 0) << esclave->rapport();
                    ports[exemple] = std::to_string(esclave->port(serveur));
                }
                serveurs.push_back(std::move(esclave));
            } else if (!ecoute.empty()) {
                m.front() = SOCAT_PROGRAM;
                m.insert(m.begin() + 1, {"-d", "-d"});
                auto socat = std::make_unique<ServeurTcp>(m);
                ASSERT_TRUE(socat->pret()) << socat->rapport();
                ports[ecoute] = std::to_string(socat->port());
                serveurs.push_back(std::move(socat));
            } else {
                m.front() = SOCAT_PROGRAM;
                std::vector<std::string> liens;
                for (const std::string& mot : m) {
                    for (size_t at = mot.find("link="); at != std::string::npos; at = mot.find("link=", at + 1))
                        liens.push_back(mot.substr(at + 5, mot.find(',', at) - at - 5));
                }
                auto socat = std::make_unique<Processus>(m);
                ASSERT_TRUE(socat->attendreChemins(liens, 5s)) << socat->rapport();
                serveurs.push_back(std::move(socat));
            }
            continue;
        }

        if (programme == "vantrel-cli") {
            const ExecutionCli e = vantrelCli(std::vector<std::string>(m.begin() + 1, m.end()), 60s);
            // The simulator's reserved addresses answer an exception or nothing.
            const bool erreur = ligne.find(" FF0") != std::string::npos;
            EXPECT_EQ(e.statut, erreur ? 1 : 0) << e;
            // An audit ends with its report, whose verdict says it all.
            if (ligne.find(" audit") != std::string::npos)
                EXPECT_THAT(e.sortie, testing::AnyOf(HasSubstr("Verdict : aucun échec"), HasSubstr("\"verdict\": \"pass\""))) << e;
            else
                EXPECT_THAT(e.sortie + e.erreurs, HasSubstr("Questions: ")) << e;
            // No line of the program's own but the warning --insecure gives at every start.
            if (ligne.find("--insecure") == std::string::npos)
                EXPECT_THAT(e.erreurs, testing::Not(HasSubstr("vantrel-cli:"))) << e;
            else
                EXPECT_THAT(e.erreurs, HasSubstr("vantrel-cli: attention : --insecure")) << e;
        } else if (programme == "tshark") {
            m.front() = TSHARK_PROGRAM;
            m.insert(m.begin(), {"/usr/bin/env", "HOME=" + tmp.chemin(), "XDG_CONFIG_HOME=" + tmp.fichier("config")});
            const Execution e = executer(m);
            EXPECT_EQ(e.statut, 0) << e;
            EXPECT_THAT(e.sortie, HasSubstr("Modbus")) << e;
            EXPECT_THAT(e.sortie, testing::Not(HasSubstr("Malformed"))) << e;
        } else {
            ASSERT_EQ(programme, "openssl");
            m.front() = OPENSSL_PROGRAM;
            const Execution e = executer(m);
            EXPECT_EQ(e.statut, 0) << e;
        }
    }
    // A monitor in the background ends by its --duration, with the pairs it heard.
    for (const auto& ecoute : ecoutes) {
        EXPECT_EQ(ecoute->attendreFin(15s), 0) << ecoute->rapport();
        EXPECT_THAT(ecoute->journal(), HasSubstr("Trames: ")) << ecoute->rapport();
        EXPECT_THAT(ecoute->journal(), testing::Not(HasSubstr("Paires: 0 "))) << ecoute->rapport();
    }
    EXPECT_EQ(ecoutes.size(), 1u);
    // Each link, and the programs that stand in for a device, a gateway or a TLS server.
    EXPECT_GE(parProgramme["vantrel-cli"], 20);
    EXPECT_EQ(parProgramme["tshark"], 3);
    EXPECT_EQ(parProgramme["openssl"], 1);
    EXPECT_EQ(parProgramme["socat"], 6);
    for (const char* lien : {"vantrel-cli tcp ", "vantrel-cli rtu ", "vantrel-cli rtutcp ", "vantrel-cli tls ",
             "vantrel-cli ascii ", "vantrel-cli asciitcp ", "vantrel-cli udp "})
        EXPECT_TRUE(std::any_of(lignes.begin(), lignes.end(), [&](const std::string& l) {
            return l.rfind(lien, 0) == 0;
        })) << lien;
}

} // namespace
