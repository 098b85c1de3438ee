// watch's Qt-free parts: the rows of its live table from the command line's reads and what each
// outcome puts in them (LignesVeille), and the messages held while its screen holds the terminal
// (MessagesRetenus). The table on a terminal is in CliVeilleTest.cpp.
#include "cli/deroulement/LignesVeille.h"
#include "cli/deroulement/MessagesRetenus.h"
#include "cli/options/Options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;
using testing::ElementsAre;
using namespace std::chrono_literals;

namespace {

// A small map: its entries out of address order, a unit on two of them.
std::string carte()
{
    // The static is filled by its first call, so the file is written once per process and later
    // calls return the same path. The unnamed stream is destroyed at the end of its statement,
    // which closes the file before anyone reads it.
    static const std::string chemin = [] {
        const std::string c = testing::TempDir() + "vantrel-veille-carte.csv";
        // An entry's place in this list is the number a result gives for it: vitesse 0, tension 1,
        // energie 2, pompe 3. energie is a u32 and takes 0x0012 and 0x0013, so the three holding
        // entries cover 0x0010 to 0x0013 without a gap.
        std::ofstream(c) << "nom,table,adresse,type,echelle,unite\n"
                            "vitesse,holding,0x0011,u16,,rpm\n"
                            "tension,holding,0x0010,u16,0.1,V\n"
                            "energie,holding,0x0012,u32,,Wh\n"
                            "pompe,coil,0x0000,,,\n";
        return c;
    }();
    return chemin;
}

// The options of a command line, parsed by the program's own LireOptions. A usage error fails the
// test without stopping it, and the caller then goes on with default options.
OptionsCli lire(std::vector<const char*> mots)
{
    // The program's name, then the connection: a case gives only what follows them.
    mots.insert(mots.begin(), {"vantrel-cli", "tcp", "127.0.0.1"});
    auto lues = LireOptions(static_cast<int>(mots.size()), mots.data());
    // ADD_FAILURE and not a fatal assertion, which could not return from a function that has a
    // result.
    if (const auto* e = std::get_if<ErreurUsage>(&lues))
        ADD_FAILURE() << e->message;
    return std::get_if<OptionsCli>(&lues) ? std::get<OptionsCli>(lues) : OptionsCli{};
}

std::vector<std::string> noms(const tableau::Tableau& t)
{
    std::vector<std::string> n;
    for (const tableau::Ligne& l : t.Lignes())
        n.push_back(l.nom);
    return n;
}

// A command line and the rows it must give, in order. The word "@" stands for the map's path,
// which the test puts in when it runs.
struct CasLignes {
    const char* nom;
    std::vector<const char*> mots;
    std::vector<std::string> lignes;
};

// GoogleTest finds this by the type's namespace and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const CasLignes& c, std::ostream* os)
{
    *os << c.nom;
}

class LignesDesLectures : public testing::TestWithParam<CasLignes> {};

TEST_P(LignesDesLectures, EachValueIsARowNamedByItsTableAndAddress)
{
    // A copy, since the parameter is const and "@" has to be replaced.
    std::vector<const char*> mots = GetParam().mots;
    // Kept in a variable of the test because the words hold a pointer into it until they are
    // parsed.
    const std::string chemin = carte();
    std::replace_if(mots.begin(), mots.end(), [](const char* m) { return std::string(m) == "@"; }, chemin.c_str());
    const OptionsCli o = lire(mots);
    tableau::Tableau table;
    // No result is given to it: the rows must be there from construction alone.
    const LignesVeille lignes(o, table);
    EXPECT_EQ(noms(table), GetParam().lignes);
}

// Addresses are read as hexadecimal: three registers from 00fe run over into 0x0100. Eight
// registers read as f64 make two values of four, hence rows at 0x0010 and 0x0014. Reads of 0x0000
// to 0x0002 and of 0x0002 to 0x0003 make four rows, not five. The last argument names each test
// after its case, so a name may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LignesDesLectures,
    testing::Values(CasLignes{"registers", {"watch", "read-holding", "00fe", "3"},
                        {"HR 0x00FE", "HR 0x00FF", "HR 0x0100"}},
        CasLignes{"every_table_in_order",
            {"watch", "read-input", "0000", "2", "read-coils", "0005", "3", "read-discrete", "FFFF", "1"},
            {"IR 0x0000", "IR 0x0001", "CO 0x0005", "CO 0x0006", "CO 0x0007", "DI 0xFFFF"}},
        // A typed value takes its first register's address; ascii is one text for the read.
        CasLignes{"typed_values", {"watch", "--type", "f64", "read-holding", "0010", "8"}, {"HR 0x0010", "HR 0x0014"}},
        CasLignes{"ascii_one_row", {"watch", "--type", "ascii", "read-input", "0300", "4"}, {"IR 0x0300"}},
        CasLignes{"read_write_reads_holding_registers", {"watch", "read-write", "0000", "2", "0030", "1111"},
            {"HR 0x0000", "HR 0x0001"}},
        CasLignes{"device_identification_basic_objects", {"watch", "read-device-id"},
            {"VendorName", "ProductCode", "MajorMinorRevision"}},
        // A read of no table is a row named by the request as typed.
        CasLignes{"reads_of_no_table", {"watch", "read-fifo", "3", "diagnostic", "0B", "report-server-id"},
            {"read-fifo 3", "diagnostic 0B", "report-server-id"}},
        // Two requests over the same registers share their rows; the tables keep theirs apart.
        // A map's entries in the order of its file, wherever its reads are, then the requests.
        CasLignes{"map_entries_in_the_files_order", {"--map", "@", "watch", "pompe", "tension", "read-holding", "0005", "1"},
            {"tension", "pompe", "HR 0x0005"}},
        CasLignes{"the_whole_map_without_names", {"--map", "@", "watch"}, {"vitesse", "tension", "energie", "pompe"}},
        CasLignes{"each_unit_its_rows", {"--unit", "01,0A", "watch", "read-holding", "0010", "2", "read-device-id"},
            {"01 HR 0x0010", "01 HR 0x0011", "01 VendorName", "01 ProductCode", "01 MajorMinorRevision", "0A HR 0x0010",
                "0A HR 0x0011", "0A VendorName", "0A ProductCode", "0A MajorMinorRevision"}},
        CasLignes{"overlapping_reads_share_rows",
            {"watch", "read-holding", "0000", "3", "read-holding", "0002", "2", "read-input", "0000", "1"},
            {"HR 0x0000", "HR 0x0001", "HR 0x0002", "HR 0x0003", "IR 0x0000"}}),
    [](const auto& info) { return std::string(info.param.nom); });

// A fixed time of day for the error cells.
class Resultats : public testing::Test {
protected:
    // The error cells end with a local time of day; under UTC the expected texts hold whatever the
    // machine's time zone.
    void SetUp() override
    {
        const char* tz = std::getenv("TZ");
        // The text is copied, since setenv may invalidate what getenv returned. An empty optional
        // means that TZ was not set, which is not the same as set to nothing.
        tzAvant_ = tz ? std::optional<std::string>(tz) : std::nullopt;
        setenv("TZ", "UTC", 1);
        // Makes the C library take the new TZ into account; changing the variable alone may not be
        // enough.
        tzset();
    }
    void TearDown() override
    {
        // A TZ that was not set is removed again, so that the tests run after this one in the same
        // process find the environment as it was.
        if (tzAvant_)
            setenv("TZ", tzAvant_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // 2023-11-14T22:13:20Z
    const std::chrono::system_clock::time_point heure_ = std::chrono::system_clock::from_time_t(1700000000);
    const tableau::Horloge::time_point quand_ = tableau::Horloge::now();

private:
    std::optional<std::string> tzAvant_;
};

// An answer to the request at this place on the command line, counted from 0. Each value carries
// the address that leads it to its row.
Resultat valeurs(std::size_t rang, std::vector<ValeurLue> v)
{
    Resultat r;
    r.rang = rang;
    r.valeurs = std::move(v);
    return r;
}

// The issue is Timeout whatever the lines say: the cells expected below take their text from the
// lines. The transaction is the number to be taken off the start of a line.
Resultat erreur(std::size_t rang, std::string transaction, std::vector<std::string> lignes)
{
    Resultat r;
    r.rang = rang;
    r.issue = Issue::Timeout;
    r.transaction = std::move(transaction);
    r.erreurs = std::move(lignes);
    return r;
}

TEST_F(Resultats, ValuesGoToTheirRowsAndTheErrorsOfARequestToAllOfItsRows)
{
    // Request 0 reads 0x0010 and 0x0011, request 1 reads 0x0011 and 0x0012, request 2 two coils.
    // Row 1, HR 0x0011, thus belongs to two requests.
    const OptionsCli o = lire({"watch", "read-holding", "0010", "2", "read-holding", "0011", "2", "read-coils", "0000",
        "2"});
    tableau::Tableau table;
    LignesVeille lignes(o, table);
    ASSERT_THAT(noms(table), ElementsAre("HR 0x0010", "HR 0x0011", "HR 0x0012", "CO 0x0000", "CO 0x0001"));
    const auto& l = table.Lignes();

    lignes.Resultat(valeurs(0, {{0x10, "0x0010", ""}, {0x11, "0x002A", ""}}), quand_, heure_);
    lignes.Resultat(valeurs(2, {{0, "1", ""}, {1, "0", ""}}), quand_, heure_);
    EXPECT_EQ(l[0].valeur, "0x0010");
    EXPECT_EQ(l[1].valeur, "0x002A");
    EXPECT_EQ(l[1].nombre, 42.0);
    // Row 2 belongs to request 1 alone, which has not answered yet.
    EXPECT_FALSE(l[2].aValeur);
    EXPECT_EQ(l[3].valeur, "1");
    EXPECT_EQ(l[4].valeur, "0");
    // The second request's answer moves the row both share.
    lignes.Resultat(valeurs(1, {{0x11, "0x002B", ""}, {0x12, "0x0012", ""}}), quand_, heure_);
    EXPECT_EQ(l[1].valeur, "0x002B");
    // The first value of a row is no change: going from 0x002A to 0x002B is the one counted,
    // though the two values came from different requests.
    EXPECT_EQ(l[1].changements, 1u);
    EXPECT_EQ(l[2].valeur, "0x0012");

    // Over Modbus/TCP the line's transaction number is left out; the time of day is added.
    lignes.Resultat(erreur(1, "0x0005", {"(0x0005) Erreur Timeout"}), quand_, heure_);
    EXPECT_EQ(l[0].erreur, "");
    EXPECT_EQ(l[1].erreur, "Erreur Timeout (22:13:20)");
    EXPECT_EQ(l[2].erreur, "Erreur Timeout (22:13:20)");
    EXPECT_EQ(l[3].erreur, "");
    // The values stay as they were: the error says why they have not moved.
    EXPECT_EQ(l[2].valeur, "0x0012");

    // The number also comes without parentheses. Only 0x0007 is taken off: (0x02) is not the
    // transaction and stays. Several lines are joined by " ; " in the one cell, with the time once
    // at the end.
    lignes.Resultat(
        erreur(2, "0x0007", {"0x0007 (0x02) Illegal Data Address", "une autre ligne"}), quand_, heure_ + 1s);
    EXPECT_EQ(l[3].erreur, "(0x02) Illegal Data Address ; une autre ligne (22:13:21)");
    // RTU lines have no number; a line that only looks like one keeps it.
    lignes.Resultat(erreur(0, "", {"Erreur CRC"}), quand_, heure_);
    EXPECT_EQ(l[0].erreur, "Erreur CRC (22:13:20)");
    // The line starts with the characters of 0x0009, but another digit follows, so it is not that
    // number and nothing is cut.
    lignes.Resultat(erreur(0, "0x0009", {"0x00091 Erreur"}), quand_, heure_);
    EXPECT_EQ(l[0].erreur, "0x00091 Erreur (22:13:20)");

    // An outcome that ends no request of the command line changes no row.
    const uint64_t version = table.Version();
    Resultat sansRequete = erreur(0, "0x0001", {"Code Commande Inconnu"});
    sansRequete.rang.reset();
    lignes.Resultat(sansRequete, quand_, heure_);
    // Rank 7 is past the three requests, whose ranks are 0 to 2: it must be ignored, not used as
    // an index.
    lignes.Resultat(erreur(7, "0x0001", {"Code Commande Inconnu"}), quand_, heure_);
    EXPECT_EQ(table.Version(), version);
}

TEST_F(Resultats, ObjectsOfADeviceIdentificationAreRowsByTheirNames)
{
    const OptionsCli o = lire({"watch", "read-device-id"});
    tableau::Tableau table;
    LignesVeille lignes(o, table);
    Resultat r;
    r.rang = 0;
    // Object 0x01 is absent, so ProductCode stays without a value. 0x80 is not among the three
    // rows made at the start: its row is added at the end when it arrives, named by its number.
    r.objets = {{0x00, "Vantrel"}, {0x02, "3.0"}, {0x80, "série \x1b[2J"}};
    lignes.Resultat(r, quand_, heure_);
    ASSERT_THAT(noms(table), ElementsAre("VendorName", "ProductCode", "MajorMinorRevision", "Objet 0x80"));
    // Taken after the result that adds a row, so that the reference is to the complete list.
    const auto& l = table.Lignes();
    EXPECT_EQ(l[0].valeur, "Vantrel");
    EXPECT_FALSE(l[1].aValeur);
    EXPECT_EQ(l[2].valeur, "3.0");
    EXPECT_FALSE(l[2].nombre) << "a device's text is no number to take the ends of";
    // As the device sent it: the views escape it.
    EXPECT_EQ(l[3].valeur, "série \x1b[2J");

    lignes.Resultat(erreur(0, "0x0002", {"(0x0002) Erreur Timeout"}), quand_, heure_);
    // The row added by the first answer is covered too: it now belongs to the request like the
    // others.
    for (const tableau::Ligne& ligne : l)
        EXPECT_EQ(ligne.erreur, "Erreur Timeout (22:13:20)") << ligne.nom;
}

TEST_F(Resultats, TheLinesOfAReadOfNoTableAreItsRowsValue)
{
    const OptionsCli o = lire({"watch", "read-fifo", "0003", "comm-event-counter"});
    tableau::Tableau table;
    LignesVeille lignes(o, table);
    ASSERT_THAT(noms(table), ElementsAre("read-fifo 0003", "comm-event-counter"));
    Resultat r;
    r.rang = 0;
    // With no address to part them, the lines go joined into the request's single row. The second
    // answer differs in two lines and still counts as one change.
    r.registres = {"Nombre: 2", "[0] - 0x0004", "[1] - 0x0005"};
    lignes.Resultat(r, quand_, heure_);
    const auto& l = table.Lignes();
    EXPECT_EQ(l[0].valeur, "Nombre: 2 ; [0] - 0x0004 ; [1] - 0x0005");
    EXPECT_FALSE(l[1].aValeur);
    r.registres = {"Nombre: 1", "[0] - 0x0005"};
    lignes.Resultat(r, quand_, heure_);
    EXPECT_EQ(l[0].changements, 1u);
    lignes.Resultat(erreur(1, "0x0002", {"0x0002 (0x01) Illegal Function"}), quand_, heure_);
    EXPECT_EQ(l[1].erreur, "(0x01) Illegal Function (22:13:20)");
}

TEST_F(Resultats, AMapsValuesComeWithTheirUnitsAndAnEntryWithoutOneSaysWhy)
{
    const std::string chemin = carte();
    // The names are in another order than the file's, so the rows show which of the two orders is
    // kept.
    const OptionsCli o = lire({"--map", chemin.c_str(), "watch", "pompe", "energie", "vitesse", "tension"});
    tableau::Tableau table;
    LignesVeille lignes(o, table);
    ASSERT_THAT(noms(table), ElementsAre("vitesse", "tension", "energie", "pompe"));
    // The three registers' entries are one read (0x0010 to 0x0013), pompe one of the coils.
    ASSERT_EQ(o.requetes.size(), 2u);
    // The test does not assume which of the two reads comes first. It finds the registers' place
    // here, and the coil's is then 1 - registres.
    const std::size_t registres = o.requetes[0].lectureCarte->table == Table::Maintien ? 0 : 1;
    const auto& l = table.Lignes();

    Resultat r;
    r.rang = registres;
    // The first number is the entry's place in the map, and the entries are out of order: a value
    // must find its row by that number. energie has no value but a reason, which becomes the error
    // of its row alone.
    r.valeursCarte = {{1, "1234.5"}, {0, "1500"},
        {2, std::nullopt, "null", {}, "la réponse s'arrête avant : 1 registre sur 2"}};
    lignes.Resultat(r, quand_, heure_);
    EXPECT_EQ(l[1].valeur, "1234.5 V");
    // The number comes from the value without its unit: "1234.5 V" as a whole would not read as
    // one.
    EXPECT_EQ(l[1].nombre, 1234.5);
    EXPECT_EQ(l[0].valeur, "1500 rpm");
    EXPECT_FALSE(l[2].aValeur);
    EXPECT_EQ(l[2].erreur, "la réponse s'arrête avant : 1 registre sur 2 (22:13:20)");
    EXPECT_EQ(l[3].erreur, "");

    // A read that failed: each of its entries says so, with the read's line; the others stay.
    Resultat echec = erreur(registres, "0x0003", {"(0x0003) Erreur Timeout"});
    // Here the reasons themselves start with the transaction number, which has to be taken off
    // them as it is from a request's lines.
    echec.valeursCarte = {{1, std::nullopt, "null", {}, "(0x0003) Erreur Timeout"},
        {0, std::nullopt, "null", {}, "(0x0003) Erreur Timeout"}, {2, std::nullopt, "null", {}, "(0x0003) Erreur Timeout"}};
    lignes.Resultat(echec, quand_, heure_);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(l[i].erreur, "Erreur Timeout (22:13:20)") << l[i].nom;
    EXPECT_EQ(l[1].valeur, "1234.5 V");
    EXPECT_EQ(l[3].erreur, "");
    // A bit without a unit.
    Resultat bit;
    bit.rang = 1 - registres;
    bit.valeursCarte = {{3, "1"}};
    lignes.Resultat(bit, quand_, heure_);
    // Without a unit nothing follows the value, not even a space.
    EXPECT_EQ(l[3].valeur, "1");
}

TEST_F(Resultats, WithSeveralUnitsEachOutcomeGoesToItsUnitsRows)
{
    // One request for two units: both outcomes have rank 0, and only the unit tells their rows
    // apart. The second unit answers first, so rows filled in order of arrival would be caught.
    const OptionsCli o = lire({"--unit", "01,02", "watch", "read-coils", "0000", "1"});
    tableau::Tableau table;
    LignesVeille lignes(o, table);
    Resultat r = valeurs(0, {{0, "1", ""}});
    r.unite = "02";
    lignes.Resultat(r, quand_, heure_);
    Resultat e = erreur(0, "0x0004", {"(0x0004) Erreur Timeout"});
    e.unite = "01";
    lignes.Resultat(e, quand_, heure_);
    ASSERT_THAT(noms(table), ElementsAre("01 CO 0x0000", "02 CO 0x0000"));
    EXPECT_FALSE(table.Lignes()[0].aValeur);
    EXPECT_EQ(table.Lignes()[0].erreur, "Erreur Timeout (22:13:20)");
    EXPECT_EQ(table.Lignes()[1].valeur, "1");
    EXPECT_EQ(table.Lignes()[1].erreur, "");
}

TEST_F(Resultats, AnAsciiValueReachesItsRowAsTheBytesTheDeviceSent)
{
    // Three registers are six bytes: V, a, a quote, a backslash, 0x1B and a zero.
    const OptionsCli o = lire({"watch", "--type", "ascii", "read-holding", "0300", "3"});
    tableau::Tableau table;
    LignesVeille lignes(o, table);
    // The line's text of "Va\"\\\x1B\0": the view escapes the bytes, so its escapes must not
    // reach it escaped once more.
    lignes.Resultat(valeurs(0, {{0x300, R"("Va\"\\\x1B\x00")", ""}}), quand_, heure_);
    // The escapes are undone but the quotes around the text stay, which makes eight bytes. The
    // length is given because the zero byte would otherwise end the string.
    EXPECT_EQ(table.Lignes()[0].valeur, std::string("\"Va\"\\\x1b\0\"", 8));
}

TEST(LignesVeilleNombre, TheValuesTextsThatAreNumbers)
{
    // The whole text must be a number: "12 V" and "0x12G" are refused, not read up to where they
    // stop making sense, and "0x" lacks a digit. The largest 64-bit integer is rounded to a double
    // on both sides of the comparison.
    const struct {
        const char* texte;
        std::optional<double> nombre;
    } cas[] = {
        {"0x002A", 42.0},
        {"0xFFFF", 65535.0},
        {"-2", -2.0},
        {"3.1415927", 3.1415927},
        {"1", 1.0},
        {"18446744073709551615", 18446744073709551615.0},
        {"inf", HUGE_VAL},
        {"-inf", -HUGE_VAL},
        {"\"Vantrel\"", std::nullopt},
        {"0x", std::nullopt},
        {"0x12G", std::nullopt},
        {"12 V", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cas)
        EXPECT_EQ(LignesVeille::Nombre(c.texte), c.nombre) << c.texte;
    // Apart from the table above because a NaN is not equal to itself, so EXPECT_EQ could not
    // pass.
    const auto nan = LignesVeille::Nombre("nan");
    ASSERT_TRUE(nan);
    EXPECT_TRUE(std::isnan(*nan)) << "a number, that the table keeps out of its ends";
}

// --- The messages held while the screen is up. ---

class Retenus : public testing::Test {
protected:
    void SetUp() override
    {
        // A stream in memory takes the terminal's place. The library sets the pointer and the size
        // when the stream is flushed or closed, and may move the buffer as it grows.
        suite_ = open_memstream(&texte_, &taille_);
        ASSERT_NE(suite_, nullptr);
    }
    void TearDown() override
    {
        // Closed before the buffer is freed, since closing still writes to it; the buffer is then
        // the caller's to free. The MessagesRetenus of a test is local to it and gone by now, so
        // it can still write when destroyed.
        std::fclose(suite_);
        std::free(texte_);
    }
    // All that has reached the stream so far. Without the flush the pointer and the size could be
    // out of date.
    std::string ecrit()
    {
        std::fflush(suite_);
        return std::string(texte_, taille_);
    }

    std::FILE* suite_ = nullptr;
    char* texte_ = nullptr;
    std::size_t taille_ = 0;
};

TEST_F(Retenus, TheyPassUntilHeldAndComeOutInOrderWhenLetGo)
{
    MessagesRetenus m(suite_);
    std::fputs("avant\n", m.Flux());
    EXPECT_EQ(ecrit(), "avant\n");

    m.Retenir();
    std::fputs("vantrel-cli: liaison perdue\n", m.Flux());
    // One line in two writes: it counts once, so Lignes() is 2 after three writes.
    std::fprintf(m.Flux(), "%s", "une ligne ");
    std::fprintf(m.Flux(), "%s", "en deux\n");
    EXPECT_EQ(ecrit(), "avant\n") << "nothing reaches the terminal while the screen is up";
    EXPECT_EQ(m.Lignes(), 2u);

    m.Liberer();
    EXPECT_EQ(ecrit(), "avant\nvantrel-cli: liaison perdue\nune ligne en deux\n");
    // Letting go also resets the count, and what is written next passes straight through again.
    EXPECT_EQ(m.Lignes(), 0u);
    std::fputs("après\n", m.Flux());
    EXPECT_EQ(ecrit(), "avant\nvantrel-cli: liaison perdue\nune ligne en deux\naprès\n");
}

TEST_F(Retenus, PastTheLimitLinesAreCountedAndTheCountSaid)
{
    {
        MessagesRetenus m(suite_);
        m.Retenir();
        const std::string ligne = std::string(99, 'x') + "\n";
        // Each line is 100 bytes with its newline, so this is how many fit whole; the 500 after
        // them are the ones to be counted.
        const std::size_t gardees = MessagesRetenus::kGardesMax / 100;
        for (std::size_t i = 0; i < gardees + 500; ++i)
            std::fwrite(ligne.data(), 1, ligne.size(), m.Flux());
        EXPECT_EQ(m.Lignes(), gardees + 500) << "the title counts them all";
        // Let go when it goes out of scope.
    }
    const std::string tout = ecrit();
    const std::size_t gardees = MessagesRetenus::kGardesMax / 100;
    // The exact size shows that no piece of a line past the limit was kept. The message is
    // measured as a string because its accented letters take more than one byte.
    EXPECT_EQ(tout.size(), gardees * 100 + std::string("vantrel-cli: 500 lignes de messages de plus pendant le "
                                                       "tableau, non gardées\n")
                                               .size());
    // The leading newline checks that the count starts on a line of its own.
    EXPECT_TRUE(tout.ends_with("\nvantrel-cli: 500 lignes de messages de plus pendant le tableau, non gardées\n"))
        << tout.substr(tout.size() - 200);
}

TEST_F(Retenus, ACutLineIsEndedBeforeTheCount)
{
    MessagesRetenus m(suite_);
    m.Retenir();
    // Three bytes of room are left and the line is not ended. "abcdef\n" needs seven, so it is
    // dropped whole and not cut to three letters.
    const std::string presque(MessagesRetenus::kGardesMax - 3, 'x');
    std::fputs(presque.c_str(), m.Flux());
    std::fputs("abcdef\n", m.Flux());
    m.Liberer();
    // The newline after the x's is added on release, for the one that would have ended them was
    // dropped. The broken line counts as one not kept, and the message takes the singular.
    EXPECT_EQ(ecrit(), presque + "\nvantrel-cli: 1 ligne de message de plus pendant le tableau, non gardée\n");
}

} // namespace
