// The rotating log: the size and interval words, files turned by size and by interval each read
// back whole by Python (json for JSON Lines, csv for CSV under its header), and a failed write
// said once while the run goes on: /dev/full, a file size limit in a child, a file that cannot
// be created.
#include "cli/sorties/Journal.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vantrel::cli;
using vantrel::test::DossierTemporaire;
using vantrel::test::Execution;
using vantrel::test::executer;

namespace {

using namespace std::chrono_literals;

TEST(Journal, SizesAndIntervalsAsPeopleWriteThem)
{
    using R = std::variant<Rotation, Refus>;
    const auto taille = [](uint64_t o) { return R(Rotation{o, {}}); };
    const auto duree = [](std::chrono::seconds d) { return R(Rotation{0, d}); };
    const auto forme = [](const std::string& t) {
        return R(Refus{"--log-rotation attend une taille (10k, 100M, 1G) ou une durée (15s, 30min, 1h, 1d) : « " + t
            + " »"});
    };
    struct Cas {
        const char* texte;
        R attendu;
    };
    const Cas cas[] = {
        {"10k", taille(10240)},
        {"10K", taille(10240)},
        {"100M", taille(100ull << 20)},
        {"1G", taille(1ull << 30)},
        {"1024G", taille(1024ull << 30)},
        {"15s", duree(15s)},
        {"30min", duree(30min)},
        {"1h", duree(1h)},
        {"1d", duree(24h)},
        {"365d", duree(365 * 24h)},
        {"100", forme("100")},
        {"", forme("")},
        {"k", forme("k")},
        {"1.5h", forme("1.5h")},
        {"10 M", forme("10 M")},
        {"-1h", forme("-1h")},
        {"10kB", forme("10kB")},
        {"5x", forme("5x")},
        {"1H", forme("1H")},
        {"99999999999999h", forme("99999999999999h")},
        {"10m", R(Refus{"--log-rotation : « 10m » se lit de deux façons : 10min pour des minutes, 10M pour des "
                        "mégaoctets"})},
        {"0k", R(Refus{"--log-rotation : « 0k » : au moins 1"})},
        {"0min", R(Refus{"--log-rotation : « 0min » : au moins 1"})},
        {"1025G", R(Refus{"--log-rotation : « 1025G » : au plus 1024G"})},
        {"2000000M", R(Refus{"--log-rotation : « 2000000M » : au plus 1024G"})},
        {"366d", R(Refus{"--log-rotation : « 366d » : au plus 365d"})},
        {"9000h", R(Refus{"--log-rotation : « 9000h » : au plus 365d"})},
    };
    for (const Cas& c : cas) {
        const R lu = LireRotation(c.texte);
        if (const auto* r = std::get_if<Refus>(&lu)) {
            EXPECT_EQ(lu, c.attendu) << c.texte << " : " << r->message;
        } else {
            EXPECT_EQ(lu, c.attendu) << c.texte;
        }
    }
}

std::unique_ptr<Journal> ouvrir(const std::string& chemin, std::string entete, Rotation rotation)
{
    auto ouvert = Journal::Ouvrir(chemin, std::move(entete), rotation);
    if (const auto* refus = std::get_if<Refus>(&ouvert)) {
        ADD_FAILURE() << refus->message;
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<Journal>>(ouvert));
}

// FICHIER, FICHIER.1, ... as the journal names them, checking that no other file is there.
std::vector<std::string> fichiers(const Journal& journal, const std::string& chemin)
{
    std::vector<std::string> f;
    for (int n = 0; n < journal.Fichiers(); ++n)
        f.push_back(n == 0 ? chemin : chemin + "." + std::to_string(n));
    size_t presents = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(std::filesystem::path(chemin).parent_path()))
        ++presents;
    EXPECT_EQ(presents, f.size());
    return f;
}

// What Python reads of each file, read whole: "NOM id id id..." a file, the file ending with
// its line break; a file it cannot read fails the run.
Execution luParPython(const std::string& script, const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{PYTHON3, "-c", script};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return executer(argv);
}

const char* kLireJsonl = "import json, os, sys\n"
                         "for f in sys.argv[1:]:\n"
                         "    data = open(f, 'rb').read()\n"
                         "    assert data.endswith(b'\\n'), f\n"
                         "    ids = [json.loads(l)['id'] for l in data.decode('utf-8').split('\\n')[:-1]]\n"
                         "    print(os.path.basename(f), ' '.join(map(str, ids)))\n";

const char* kLireCsv = "import csv, io, os, sys\n"
                       "for f in sys.argv[2:]:\n"
                       "    rows = list(csv.reader(io.StringIO(open(f, newline='', encoding='utf-8').read(), newline='')))\n"
                       "    assert rows[0] == sys.argv[1].split(','), (f, rows[0])\n"
                       "    assert all(len(r) == 3 and r[2] == 'fin' for r in rows[1:]), (f, rows)\n"
                       "    print(os.path.basename(f), ' '.join(r[0] for r in rows[1:]))\n";

// The ids of each file, from Python's lines; all of them in order from 0.
std::vector<std::vector<int>> ids(const Execution& e)
{
    std::vector<std::vector<int>> parFichier;
    for (const std::string& ligne : e.lignes()) {
        std::istringstream mots(ligne);
        std::string nom;
        mots >> nom;
        parFichier.emplace_back();
        for (int id; mots >> id;)
            parFichier.back().push_back(id);
    }
    return parFichier;
}

void dansLOrdre(const std::vector<std::vector<int>>& parFichier, int total)
{
    int suivant = 0;
    for (const auto& f : parFichier) {
        EXPECT_FALSE(f.empty()) << "a file without a record";
        for (const int id : f)
            EXPECT_EQ(id, suivant++);
    }
    EXPECT_EQ(suivant, total);
}

// A JSON record of its own length: ids 0, 1, 2 ... with text that JSON escapes.
std::string jsonl(int id)
{
    return "{\"id\":" + std::to_string(id) + ",\"texte\":\"" + std::string(static_cast<size_t>(id * 37 % 150), 'x')
        + "caf\xC3\xA9 \\u001B\\\"\"}";
}

TEST(Journal, TurnedBySizeEachFileIsWholeAndWithinTheSize)
{
    const DossierTemporaire dossier("vantrel-journal");
    const std::string chemin = dossier.fichier("essai.jsonl");
    auto journal = ouvrir(chemin, "", Rotation{1024, {}});
    ASSERT_TRUE(journal);
    const Journal::Instant t0{};
    constexpr int kTotal = 300;
    for (int id = 0; id < kTotal; ++id) {
        journal->Ecrire(jsonl(id), t0 + std::chrono::milliseconds(id));
        // Now and then, as the run empties its output when it is idle.
        if (id % 17 == 0)
            journal->Vider();
    }
    // One record longer than the size gets a file of its own.
    journal->Ecrire("{\"id\":" + std::to_string(kTotal) + ",\"long\":\"" + std::string(3000, 'y') + "\"}\n", t0);
    journal->Fermer();
    EXPECT_EQ(journal->Message(), std::nullopt);
    EXPECT_EQ(journal->Perdus(), 0u);

    const std::vector<std::string> f = fichiers(*journal, chemin);
    ASSERT_GT(f.size(), 20u);
    for (size_t i = 0; i + 1 < f.size(); ++i)
        EXPECT_LE(std::filesystem::file_size(f[i]), 1024u) << f[i];
    EXPECT_GT(std::filesystem::file_size(f.back()), 3000u);
    const Execution e = luParPython(kLireJsonl, f);
    ASSERT_EQ(e.statut, 0) << e;
    dansLOrdre(ids(e), kTotal + 1);
    EXPECT_EQ(ids(e).back(), std::vector<int>{kTotal});
    // Each file full but for the record that would have passed the size.
    for (size_t i = 0; i + 2 < f.size(); ++i)
        EXPECT_GT(std::filesystem::file_size(f[i]) + jsonl(ids(e)[i + 1].front()).size() + 1, 1024u) << f[i];
}

TEST(Journal, CsvFilesEachStartWithTheirHeader)
{
    const DossierTemporaire dossier("vantrel-journal");
    const std::string chemin = dossier.fichier("essai.csv");
    const std::string entete = "id,texte,fin";
    auto journal = ouvrir(chemin, entete + "\n", Rotation{1024, {}});
    ASSERT_TRUE(journal);
    constexpr int kTotal = 120;
    for (int id = 0; id < kTotal; ++id) {
        // Quoted fields with a comma, a quote and a line break: a record over two lines, never cut.
        const std::string texte = "\"mot, \"\"cité\"\"\n" + std::string(static_cast<size_t>(id % 60), 'z') + "\"";
        journal->Ecrire(std::to_string(id) + "," + texte + ",fin", Journal::Instant{});
    }
    journal->Fermer();
    const std::vector<std::string> f = fichiers(*journal, chemin);
    ASSERT_GT(f.size(), 5u);
    for (const std::string& fichier : f)
        EXPECT_EQ(vantrel::test::lireFichier(fichier).rfind(entete + "\n", 0), 0u) << fichier;
    const Execution e = luParPython(kLireCsv, [&] {
        std::vector<std::string> a{entete};
        a.insert(a.end(), f.begin(), f.end());
        return a;
    }());
    ASSERT_EQ(e.statut, 0) << e;
    dansLOrdre(ids(e), kTotal);

    // A run that writes no record leaves a file with its header alone.
    const std::string vide = dossier.fichier("vide.csv");
    ouvrir(vide, entete + "\n", Rotation{1024, {}}).reset();
    EXPECT_EQ(vantrel::test::lireFichier(vide), entete + "\n");
}

TEST(Journal, TurnedByIntervalAFileStartsWithTheFirstRecordAfterIt)
{
    const DossierTemporaire dossier("vantrel-journal");
    const std::string chemin = dossier.fichier("essai.jsonl");
    auto journal = ouvrir(chemin, "", Rotation{0, 15s});
    ASSERT_TRUE(journal);
    const Journal::Instant t0 = Journal::Instant{} + 1000h;
    // 0, 5, 14.9 s in the first file; 15 s starts the second, whose interval runs from there;
    // nothing comes from 31 s to 100 s, and no file is started for it.
    const std::pair<int, std::chrono::milliseconds> temps[] = {
        {0, 0ms}, {1, 5s}, {2, 14900ms}, {3, 15s}, {4, 29s}, {5, 29999ms}, {6, 30s}, {7, 100s}, {8, 114s}, {9, 116s}};
    for (const auto& [id, t] : temps)
        journal->Ecrire("{\"id\":" + std::to_string(id) + "}", t0 + t);
    journal->Fermer();
    const std::vector<std::string> f = fichiers(*journal, chemin);
    const Execution e = luParPython(kLireJsonl, f);
    ASSERT_EQ(e.statut, 0) << e;
    EXPECT_EQ(ids(e), (std::vector<std::vector<int>>{{0, 1, 2}, {3, 4, 5}, {6}, {7, 8}, {9}}));
}

// /dev/full takes the file being opened and refuses every byte written.
TEST(Journal, AFullDiskIsSaidOnceAndTheRunGoesOn)
{
    auto journal = ouvrir("/dev/full", "id,texte\n", Rotation{});
    ASSERT_TRUE(journal);
    for (int id = 0; id < 10; ++id)
        journal->Ecrire(std::to_string(id) + ",x", Journal::Instant{});
    EXPECT_EQ(journal->Message(), std::nullopt);
    journal->Vider();
    EXPECT_EQ(journal->Message(),
        "--log : « /dev/full » ne s'écrit plus (No space left on device) : le journal s'arrête à son dernier "
        "enregistrement entier, l'exécution continue");
    EXPECT_EQ(journal->Message(), std::nullopt);
    for (int id = 10; id < 25; ++id)
        journal->Ecrire(std::to_string(id) + ",x", Journal::Instant{});
    journal->Vider();
    journal->Fermer();
    EXPECT_EQ(journal->Message(), std::nullopt);
    EXPECT_EQ(journal->Perdus(), 25u);
}

// In a child whose files may not pass 3000 bytes (SIGXFSZ ignored, so that the write fails
// instead): the file keeps the records written whole, the one cut is taken out again.
TEST(Journal, AFileSizeLimitLeavesWholeRecordsOnly)
{
    const DossierTemporaire dossier("vantrel-journal");
    const std::string chemin = dossier.fichier("essai.jsonl");
    const std::string messages = dossier.fichier("messages");
    constexpr int kTotal = 200;
    std::ofstream sortie(messages);
    ASSERT_TRUE(sortie);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limite{3000, 3000};
        if (setrlimit(RLIMIT_FSIZE, &limite) != 0)
            _exit(3);
        auto ouvert = Journal::Ouvrir(chemin, "", Rotation{});
        if (!std::holds_alternative<std::unique_ptr<Journal>>(ouvert))
            _exit(4);
        Journal& journal = *std::get<std::unique_ptr<Journal>>(ouvert);
        for (int id = 0; id < kTotal; ++id) {
            journal.Ecrire(jsonl(id), Journal::Instant{});
            if (id % 10 == 9)
                journal.Vider();
        }
        journal.Fermer();
        sortie << journal.Perdus() << "\n";
        while (const auto m = journal.Message())
            sortie << *m << "\n";
        sortie.close();
        _exit(0);
    }
    int statut = 0;
    ASSERT_EQ(waitpid(pid, &statut, 0), pid);
    ASSERT_TRUE(WIFEXITED(statut) && WEXITSTATUS(statut) == 0) << statut;
    sortie.close();

    std::istringstream dit(vantrel::test::lireFichier(messages));
    uint64_t perdus = 0;
    dit >> perdus >> std::ws;
    std::string message;
    std::getline(dit, message);
    EXPECT_EQ(message, "--log : « " + chemin + " » ne s'écrit plus (File too large) : le journal s'arrête à son "
                                               "dernier enregistrement entier, l'exécution continue");
    std::string autre;
    EXPECT_FALSE(std::getline(dit, autre)) << autre;

    EXPECT_LE(std::filesystem::file_size(chemin), 3000u);
    const Execution e = luParPython(kLireJsonl, {chemin});
    ASSERT_EQ(e.statut, 0) << e;
    const auto lus = ids(e);
    ASSERT_EQ(lus.size(), 1u);
    dansLOrdre(lus, static_cast<int>(lus[0].size()));
    // Whole records as far as the limit allowed: the next one would not have fitted.
    EXPECT_GT(std::filesystem::file_size(chemin) + jsonl(static_cast<int>(lus[0].size())).size() + 1, 3000u);
    EXPECT_EQ(lus[0].size() + perdus, static_cast<size_t>(kTotal));
}

TEST(Journal, AFileThatCannotBeCreatedIsRefusedOrSaid)
{
    const DossierTemporaire dossier("vantrel-journal");
    const std::string absent = dossier.fichier("absent/essai.jsonl");
    auto refus = Journal::Ouvrir(absent, "", Rotation{});
    ASSERT_TRUE(std::holds_alternative<Refus>(refus));
    EXPECT_EQ(std::get<Refus>(refus).message,
        "--log : « " + absent + " » ne peut être créé : No such file or directory");

    // The folder taken away while the run writes: the next file cannot be created.
    const std::string sous = dossier.fichier("sous");
    std::filesystem::create_directory(sous);
    auto journal = ouvrir(sous + "/essai.jsonl", "", Rotation{100, {}});
    ASSERT_TRUE(journal);
    journal->Ecrire(jsonl(0), Journal::Instant{});
    journal->Vider();
    std::filesystem::remove_all(sous);
    for (int id = 1; id < 4; ++id)
        journal->Ecrire(jsonl(id), Journal::Instant{});
    EXPECT_EQ(journal->Message(), "--log : « " + sous + "/essai.jsonl.1 » ne peut être créé (No such file or directory) "
                                                        ": le journal s'arrête, l'exécution continue");
    EXPECT_EQ(journal->Message(), std::nullopt);
    EXPECT_EQ(journal->Perdus(), 3u);

    // The files of an earlier run are replaced as this one reaches them: said at the start.
    const std::string chemin = dossier.fichier("encore.jsonl");
    std::ofstream(chemin + ".1") << "{\"id\":99}\n";
    auto suivant = ouvrir(chemin, "", Rotation{0, 1h});
    ASSERT_TRUE(suivant);
    EXPECT_EQ(suivant->Message(), "--log : « " + chemin + ".1 », d'une exécution précédente, sera remplacé à la "
                                                          "première rotation, et les suivants de même");
    EXPECT_TRUE(ouvrir(dossier.fichier("sans-rotation.jsonl"), "", Rotation{})->Message() == std::nullopt);
}

} // namespace
