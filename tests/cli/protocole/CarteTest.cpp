// A register map: the CSV file read into entries (every form CSV allows, every kind of error with
// its line and column), the entries asked for gathered into few reads, answers decoded into
// scaled values with their units and raw registers, values written back through scale, offset
// and type; the example maps of tools/cartes read against the tables their simulators serve.
#include "cli/protocole/Carte.h"
#include "cli/protocole/Echappement.h"
#include "tests/cli/protocole/CartesExemples.h"
#include "modbus/text/Texte.h"
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace vantrel;
using namespace vantrel::cli;

// A refusal shows its message when a case fails.
namespace vantrel::cli {
// GoogleTest finds this printer by argument-dependent lookup, so it has to stay in the namespace
// of Refus: moved into the anonymous namespace below, it would no longer be found and failures
// would show raw bytes.
static void PrintTo(const Refus& r, std::ostream* os)
{
    *os << "Refus{" << r.message << "}";
}
} // namespace vantrel::cli

namespace {

// Reads a map that a test expects to be valid. A refused one is recorded as a failure with its
// messages and an empty map is returned, because a function that returns a value cannot use the
// fatal ASSERT macros. A caller that indexes the entries should therefore check their number
// first.
Carte carte(std::string_view texte, Base base = Base::Hexa)
{
    auto lue = LireCarte(texte, base);
    if (const auto* e = std::get_if<ErreursCarte>(&lue)) {
        std::string tout;
        for (const std::string& m : e->messages)
            tout += m + "\n";
        ADD_FAILURE() << "carte refusée :\n" << tout;
        return {};
    }
    return std::get<Carte>(lue);
}

// The opposite of carte(): the messages of a map expected to be refused. An accepted map gives a
// marker that matches no expected message, so the comparison fails readably instead of std::get
// throwing.
std::vector<std::string> erreurs(std::string_view texte)
{
    auto lue = LireCarte(texte);
    if (const auto* e = std::get_if<ErreursCarte>(&lue))
        return e->messages;
    return {"(acceptée)"};
}

// The column numbers in the expected errors count along this header: adresse is 3, type 4, ordre
// 5, echelle 6, decalage 7, acces 9, description 10. Moving a column here changes those messages.
const std::string kEntete = "nom,table,adresse,type,ordre,echelle,decalage,unite,acces,description\n";

TEST(Carte, EveryFormCsvAllows)
{
    // A byte order mark, CRLF, comments and blank lines, columns in another order and case, a
    // quoted field with a comma, a doubled quote and a line break, blanks around fields, the
    // empty columns and rows a spreadsheet adds.
    const std::string texte = "\xEF\xBB\xBF# une carte\r\n"
                              "\r\n"
                              "Adresse,NOM,Type,Unite,Description,Echelle,Decalage,Ordre,Acces,Table,\r\n"
                              "  0x0010 , puissance ,u16,W,\"mesurée, moyenne\",0.1,,,r,holding,\r\n"
                              "   # commentée\r\n"
                              ",,,,,,,,,,\r\n"
                              "0012,energie,u32,kWh,\"dit \"\"totale\"\"\nsur deux lignes\",0.001,273.15,CDAB,,HOLDING,\r\n"
                              "300017,niveau,i16,m,,,-10,,,,\r\n"
                              "0,pompe,,,,,,,w,coil,\r\n";
    const Carte c = carte(texte);
    // Four entries from the rows above: the commented row and the row of commas alone make none.
    // The test stops here if the count is wrong, since the entries are indexed below.
    ASSERT_EQ(c.entrees.size(), 4u);

    const EntreeCarte& p = c.entrees[0];
    EXPECT_EQ(p.nom, "puissance");
    EXPECT_EQ(p.table, Table::Maintien);
    EXPECT_EQ(p.adresse, 0x0010);
    EXPECT_EQ(p.type, TypeValeur::U16);
    EXPECT_EQ(p.nombre, 1);
    EXPECT_EQ(p.echelle, 0.1);
    // The number of decimals comes from the scale as written: 0.1 has one, so values of this entry
    // print with one.
    EXPECT_EQ(p.decimales, 1);
    EXPECT_EQ(p.unite, "W");
    EXPECT_EQ(p.description, "mesurée, moyenne");
    EXPECT_EQ(p.acces, Acces::Lecture);
    EXPECT_EQ(p.ligne, 4);

    const EntreeCarte& e = c.entrees[1];
    EXPECT_EQ(e.adresse, 0x0012);
    EXPECT_EQ(e.type, TypeValeur::U32);
    EXPECT_EQ(e.nombre, 2);
    EXPECT_EQ(e.ordre, Ordre::CDAB);
    EXPECT_EQ(e.decalage, 273.15);
    // The scale 0.001 has three decimals and the offset 273.15 two; the larger number is kept, so
    // neither loses digits when printed.
    EXPECT_EQ(e.decimales, 3);
    EXPECT_EQ(e.description, "dit \"totale\"\nsur deux lignes");
    // An empty access on a holding register means both reading and writing; the input register
    // further down defaults to reading alone.
    EXPECT_EQ(e.acces, Acces::LectureEcriture);
    EXPECT_EQ(e.ligne, 7);

    // The PLC notation names the table; an input register is read only.
    const EntreeCarte& n = c.entrees[2];
    EXPECT_EQ(n.table, Table::Entrees);
    // In 300017 the leading 3 names the input registers and 00017 counts from 1, so the address is
    // 16, that is 0x0010.
    EXPECT_EQ(n.adresse, 0x0010);
    EXPECT_EQ(n.type, TypeValeur::I16);
    EXPECT_EQ(n.acces, Acces::Lecture);
    EXPECT_EQ(n.ligne, 9);

    EXPECT_EQ(c.entrees[3].table, Table::Bobines);
    EXPECT_EQ(c.entrees[3].acces, Acces::Ecriture);
    EXPECT_EQ(c.Indice("energie"), std::optional<size_t>(1));
    // The lookup is exact, case included, although the header and the table names are accepted in
    // any case.
    EXPECT_EQ(c.Indice("Energie"), std::nullopt);
}

TEST(Carte, OptionalColumnsMayBeLeftOutAndTheBaseReadsTheAddresses)
{
    // Only the two required columns are given. Each address has five or six digits, too long for
    // the 1 to 4 hex digits of a plain address, so it is read as PLC notation even in the
    // hexadecimal base.
    const Carte c = carte("nom,adresse\nconsigne,40017\nmesure,300001\nentree,10002\nbobine,000001\n");
    ASSERT_EQ(c.entrees.size(), 4u);
    EXPECT_EQ(c.entrees[0].table, Table::Maintien);
    EXPECT_EQ(c.entrees[0].adresse, 0x0010);
    EXPECT_EQ(c.entrees[0].type, TypeValeur::U16);
    EXPECT_EQ(c.entrees[0].ordre, Ordre::ABCD);
    // Neither a scale nor an offset was given, so Mise() is false for this entry.
    EXPECT_FALSE(c.entrees[0].Mise());
    EXPECT_EQ(c.entrees[0].acces, Acces::LectureEcriture);
    EXPECT_EQ(c.entrees[1].acces, Acces::Lecture);
    EXPECT_EQ(c.entrees[2].table, Table::Discretes);
    // 10002 is the second discrete input, and PLC references count from 1: address 1.
    EXPECT_EQ(c.entrees[2].adresse, 1);
    EXPECT_EQ(c.entrees[3].table, Table::Bobines);

    // With --decimal: 0016 is 16, 0x10 stays hex, 40017 is an address of its own, 400017 PLC.
    const std::string texte = "nom,table,adresse\na,holding,0016\nb,holding,0x20\nc,holding,40017\nd,input,300017\n"
                              "e,,10003\n";
    const Carte d = carte(texte, Base::Decimale);
    ASSERT_EQ(d.entrees.size(), 5u);
    EXPECT_EQ(d.entrees[0].adresse, 16);
    EXPECT_EQ(d.entrees[1].adresse, 0x20);
    // In the decimal base five digits can be a plain address up to 65535, and the table column
    // already says holding, so 40017 is taken as it stands. It would be 0x0010 in the hexadecimal
    // base.
    EXPECT_EQ(d.entrees[2].adresse, 40017);
    EXPECT_EQ(d.entrees[3].adresse, 0x10);
    // Without a table, the PLC notation gives table and register alike.
    EXPECT_EQ(d.entrees[4].table, Table::Discretes);
    EXPECT_EQ(d.entrees[4].adresse, 2);
    // erreurs() reads in the hexadecimal base, where 0016 and 0x16 are one register, so the second
    // entry overlaps the first. The same 0016 was address 16 in the decimal map above.
    EXPECT_EQ(erreurs("nom,table,adresse\na,holding,0016\nb,holding,0x16\n"),
        std::vector<std::string>{
            "ligne 3, colonne 3 (adresse) : b (holding 0x0016) chevauche a de la ligne 2 (holding 0x0016)"});
}

TEST(Carte, EachKindOfErrorGivesItsLineColumnAndWhatWasExpected)
{
    // attendu is the complete list of messages in the order they are given, so an extra, missing
    // or misplaced error fails the case. nom only labels the failure.
    struct Cas {
        const char* nom;
        std::string texte;
        std::vector<std::string> attendu;
    };
    // One bad row does not stop the reading: the rows after it are still checked. For overlaps, d
    // is a u64 at 000E and covers 000E to 0011, so it meets both a and c and gets two messages; b
    // has the number 0011 too, but in another table. ascii:8 covers 0020 to 0027, which includes
    // 0024 and 0026. An unclosed quote is different: it takes in the following row as text, so one
    // error remains.
    const Cas cas[] = {
        {"an address in no form", kEntete + "a,holding,4x12\n",
            {"ligne 2, colonne 3 (adresse) : « 4x12 » n'est pas une adresse : 0x10 ou 0010 (1 à 4 chiffres hexa), ou "
             "40001 en notation automate"}},
        {"an unknown table", kEntete + "a,holdings,0010\n",
            {"ligne 2, colonne 2 (table) : « holdings » n'est pas une table : holding, input, coil ou discrete"}},
        {"no table and an address that names none", kEntete + "a,,0010\n",
            {"ligne 2, colonne 3 (adresse) : « 0010 » ne dit pas sa table : remplissez la colonne table (holding, "
             "input, coil ou discrete), ou écrivez l'adresse en notation automate (40017 pour holding 0x0010)"}},
        {"a PLC reference that is none", kEntete + "a,,20001\nb,,40000\n",
            {"ligne 2, colonne 3 (adresse) : « 20001 » : en notation automate, le premier chiffre dit la table : 0 "
             "(bobines), 1 (entrées discrètes), 3 (registres d'entrée) ou 4 (registres de maintien)",
                "ligne 3, colonne 3 (adresse) : « 40000 » : en notation automate, les registres comptent à partir de 1 "
                ": 40001 est le registre de maintien 0x0000"}},
        {"a PLC reference of another table", kEntete + "a,input,40001\n",
            {"ligne 2, colonne 3 (adresse) : « 40001 » est un registre de maintien en notation automate (4x), pas un "
             "registre d'entrée"}},
        {"a duplicate name", kEntete + "a,holding,0010\nb,holding,0011\na,holding,0012\n",
            {"ligne 4, colonne 1 (nom) : « a » est déjà le nom de la ligne 2"}},
        {"overlapping entries of one table",
            kEntete + "a,holding,0010,u32\nb,input,0011\nc,holding,0011\nd,holding,000E,u64\nlong,holding,0020,ascii:8\n"
                      "dedans,holding,0024\napres,holding,0026\n",
            {"ligne 4, colonne 3 (adresse) : c (holding 0x0011) chevauche a de la ligne 2 (holding 0x0010 à 0x0011)",
                "ligne 5, colonne 3 (adresse) : d (holding 0x000E à 0x0011) chevauche a de la ligne 2 (holding 0x0010 "
                "à 0x0011)",
                "ligne 5, colonne 3 (adresse) : d (holding 0x000E à 0x0011) chevauche c de la ligne 4 (holding 0x0011)",
                "ligne 7, colonne 3 (adresse) : dedans (holding 0x0024) chevauche long de la ligne 6 (holding 0x0020 à "
                "0x0027)",
                "ligne 8, colonne 3 (adresse) : apres (holding 0x0026) chevauche long de la ligne 6 (holding 0x0020 à "
                "0x0027)"}},
        {"an entry past the end of the table", kEntete + "a,holding,FFFF,u32\n",
            {"ligne 2, colonne 3 (adresse) : « FFFF » : u32 y prend 2 registres, au-delà de 0xFFFF"}},
        {"types that do not fit",
            kEntete + "a,coil,0010,f32\nb,discrete,0010,,CDAB\nc,holding,0010,hex,,0.1\nd,holding,0011,ascii\n"
                      "e,holding,0012,ascii:126\nf,holding,0200,f16\ng,holding,0300,ascii:2,,,1\nh,coil,0020,,,2\n",
            {"ligne 2, colonne 4 (type) : « f32 » : un bit (coil) n'a pas de type : laissez la colonne vide",
                "ligne 3, colonne 5 (ordre) : « CDAB » : un bit (discrete) n'a pas d'ordre : laissez la colonne vide",
                "ligne 4, colonne 6 (echelle) : « 0.1 » : l'échelle ne vaut que pour un nombre (u16 à f64), pas pour hex",
                "ligne 5, colonne 4 (type) : « ascii » : ascii prend son nombre de registres, de 1 à 125 : ascii:8 pour "
                "16 caractères",
                "ligne 6, colonne 4 (type) : « ascii:126 » : ascii prend son nombre de registres, de 1 à 125 : ascii:8 "
                "pour 16 caractères",
                "ligne 7, colonne 4 (type) : « f16 » n'est pas un type : hex, u16, i16, u32, i32, f32, u64, i64, f64 ou "
                "ascii:N",
                "ligne 8, colonne 7 (decalage) : « 1 » : le décalage ne vaut que pour un nombre (u16 à f64), pas pour "
                "ascii",
                "ligne 9, colonne 6 (echelle) : « 2 » : l'échelle ne vaut que pour un nombre (u16 à f64), pas pour un "
                "bit"}},
        {"an order, a scale and an access that are none",
            kEntete + "a,holding,0010,u32,ACBD\nb,holding,0012,u16,,\"0,1\"\nc,holding,0013,u16,,0\n"
                      "d,holding,0014,u16,,,1.2.3\ne,holding,0015,,,,,,x\n",
            {"ligne 2, colonne 5 (ordre) : « ACBD » n'est pas un ordre : ABCD, CDAB, BADC ou DCBA",
                "ligne 3, colonne 6 (echelle) : « 0,1 » n'est pas un nombre : 0.1, 10, -2 ou 1e-3, le point pour les "
                "décimales",
                "ligne 4, colonne 6 (echelle) : « 0 » : une échelle de 0 donnerait toujours le décalage",
                "ligne 5, colonne 7 (decalage) : « 1.2.3 » n'est pas un nombre : 0.1, 10, -2 ou 1e-3, le point pour les "
                "décimales",
                "ligne 6, colonne 9 (acces) : « x » n'est pas un accès : r, w ou rw"}},
        {"writing what cannot be written", kEntete + "a,input,0010,,,,,,rw\nb,discrete,0010,,,,,,w\n",
            {"ligne 2, colonne 9 (acces) : « rw » : un registre d'entrée ne s'écrit pas : r",
                "ligne 3, colonne 9 (acces) : « w » : une entrée discrète ne s'écrit pas : r"}},
        {"names", kEntete + ",holding,0010\n2a,holding,0011\npuis sance,holding,0012\nx=1,holding,0013\nb,holding\n",
            {"ligne 2, colonne 1 (nom) : nom absent",
                "ligne 3, colonne 1 (nom) : « 2a » n'est pas un nom : une lettre ou _, puis lettres, chiffres, _ . ou - "
                "(64 au plus : puissance_totale)",
                "ligne 4, colonne 1 (nom) : « puis sance » n'est pas un nom : une lettre ou _, puis lettres, chiffres, "
                "_ . ou - (64 au plus : puissance_totale)",
                "ligne 5, colonne 1 (nom) : « x=1 » n'est pas un nom : une lettre ou _, puis lettres, chiffres, _ . ou "
                "- (64 au plus : puissance_totale)",
                "ligne 6, colonne 3 (adresse) : adresse absente"}},
        {"a field past the header's columns", "nom,adresse\na,40001,,x\n",
            {"ligne 2, colonne 4 : « x » au-delà des 2 colonnes de l'en-tête"}},
        {"the header's columns",
            "nom,table,adress,Nom,type\n",
            {"ligne 1, colonne 3 : colonne inconnue « adress » : nom, table, adresse, type, ordre, echelle, decalage, "
             "unite, acces ou description",
                "ligne 1, colonne 4 : la colonne nom est déjà la colonne 1",
                "ligne 1 : l'en-tête n'a pas de colonne adresse (nom et adresse sont requises ; les colonnes : nom, "
                "table, adresse, type, ordre, echelle, decalage, unite, acces ou description)"}},
        {"a quote never closed", kEntete + "a,holding,0010,,,,,,,\"début\nb,holding,0011\n",
            {"ligne 2, colonne 10 : le guillemet ouvert n'est jamais fermé"}},
        {"text after a closing quote", kEntete + "a,holding,0010,,,,,,,\"dit\" encore\n",
            {"ligne 2, colonne 10 : un champ entre guillemets finit à son guillemet fermant, pas avant « e » (un "
             "guillemet s'y écrit doublé : \"\")"}},
        {"an empty file", "# rien\n\n", {"la carte est vide : une ligne d'en-tête (nom,table,adresse,...) puis une ligne "
                                         "par registre"}},
        {"a header alone", kEntete, {"la carte ne nomme aucun registre : une ligne par registre après l'en-tête"}},
    };
    for (const Cas& c : cas)
        EXPECT_EQ(erreurs(c.texte), c.attendu) << c.nom;
}

TEST(Carte, ManyErrorsAreCutAfterTwenty)
{
    std::string texte = kEntete;
    for (int i = 0; i < 25; ++i)
        texte += "n" + std::to_string(i) + ",holding,zz\n";
    const std::vector<std::string> e = erreurs(texte);
    ASSERT_EQ(e.size(), 21u);
    // rfind with position 0 tests a prefix: it looks at the start of the message and nowhere else.
    EXPECT_EQ(e[0].rfind("ligne 2, colonne 3 (adresse) : « zz »", 0), 0u) << e[0];
    EXPECT_EQ(e[19].rfind("ligne 21, ", 0), 0u) << e[19];
    EXPECT_EQ(e[20], "… et 5 autres erreurs");
}

TEST(Carte, AFileIsReadWholeOrSaysWhyNot)
{
    const test::DossierTemporaire dossier("vantrel-carte");
    const std::string chemin = dossier.fichier("pac.csv");
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before LireFichierCarte opens it.
    std::ofstream(chemin) << "nom,adresse\na,4x001\n";
    auto lue = LireFichierCarte(chemin);
    ASSERT_TRUE(std::holds_alternative<ErreursCarte>(lue));
    ASSERT_EQ(std::get<ErreursCarte>(lue).messages.size(), 1u);
    // Messages about a file start with its path. There is no table column here and 4x001 is not
    // PLC notation, so the message asks for the table and does not judge the form of the address.
    EXPECT_EQ(std::get<ErreursCarte>(lue).messages[0],
        chemin + ", ligne 2, colonne 2 (adresse) : « 4x001 » ne dit pas sa table : remplissez la colonne table (holding, "
                 "input, coil ou discrete), ou écrivez l'adresse en notation automate (40017 pour holding 0x0010)");

    // Reduces a result to its first message, or to a marker when the map was accepted, so that the
    // three files below compare as plain strings.
    const auto message = [](const std::variant<Carte, ErreursCarte>& l) {
        return std::holds_alternative<ErreursCarte>(l) ? std::get<ErreursCarte>(l).messages.at(0) : "(acceptée)";
    };
    // The end of the message is the system's own text for a missing file, so this expects
    // untranslated system messages.
    EXPECT_EQ(message(LireFichierCarte(dossier.fichier("absente.csv"))),
        "« " + dossier.fichier("absente.csv") + " » ne se lit pas : No such file or directory");
    EXPECT_EQ(message(LireFichierCarte(dossier.chemin())), "« " + dossier.chemin() + " » est un dossier, pas une carte");
    // Opening the stream again truncates the file, so the bad row written earlier is gone and the
    // same path now reads as a valid map.
    std::ofstream(chemin) << "nom,adresse\na,40001\n";
    EXPECT_EQ(message(LireFichierCarte(chemin)), "(acceptée)");
}

// --- reads -----------------------------------------------------------------------------------

std::vector<std::vector<std::string>> noms(const Carte& c, const std::vector<LectureCarte>& lectures)
{
    // One inner list per read, in the order of the reads: the names show both which entries share
    // a request and where one request ends.
    std::vector<std::vector<std::string>> n;
    for (const LectureCarte& l : lectures) {
        n.emplace_back();
        for (const size_t i : l.entrees)
            n.back().push_back(c.entrees[i].nom);
    }
    return n;
}

TEST(Carte, ReadsGatherNeighboursWithinTheLimits)
{
    // Holding registers here run 0010, 0011 to 0012, 0013, then 0015 after a hole at 0014. e is at
    // 0014 but among the input registers, so it must not fill that hole. w is next to d and can
    // only be written.
    const Carte c = carte(kEntete
        + "a,holding,0010\nb,holding,0011,u32\nc,holding,0013\nd,holding,0015\ne,input,0014\nf,coil,0000\n"
          "g,coil,0001\nh,coil,0009\nw,holding,0016,,,,,,w\n");
    const std::vector<size_t> toutes = ToutesLesLectures(c);
    // Nine entries, eight reads: w is left out because its access is w. Grouped with d, it would
    // have been read.
    EXPECT_EQ(toutes.size(), 8u);

    // Contiguous only: 0015 is one register past 0013's end. Coils, then input, then holding.
    const auto lectures = GrouperLectures(c, toutes);
    EXPECT_EQ(noms(c, lectures),
        (std::vector<std::vector<std::string>>{{"f", "g"}, {"h"}, {"e"}, {"a", "b", "c"}, {"d"}}));
    // A read holds its table, first address, count, and the positions of its entries in the map: f
    // and g are the sixth and seventh rows, hence 5 and 6.
    EXPECT_EQ(lectures[0], (LectureCarte{Table::Bobines, 0x0000, 2, {5, 6}}));
    // Three entries but four registers, because b is a u32 and takes two.
    EXPECT_EQ(lectures[3], (LectureCarte{Table::Maintien, 0x0010, 4, {0, 1, 2}}));

    // A gap of one register allowed: d joins, the gap read and dropped; the coils stay apart.
    const auto ecart1 = GrouperLectures(c, toutes, 1);
    EXPECT_EQ(noms(c, ecart1), (std::vector<std::vector<std::string>>{{"f", "g"}, {"h"}, {"e"}, {"a", "b", "c", "d"}}));
    // From 0010 to 0015 is six registers, the unused 0014 included: the count is what goes on the
    // wire, not the sum of the entries' sizes.
    EXPECT_EQ(ecart1[3].nombre, 6);
    // g is at bit 1 and h at bit 9, which leaves bits 2 to 8, seven of them, between the two: this
    // is the smallest gap that joins them. Input and holding still stay apart, whatever the gap.
    EXPECT_EQ(noms(c, GrouperLectures(c, toutes, 7)),
        (std::vector<std::vector<std::string>>{{"f", "g", "h"}, {"e"}, {"a", "b", "c", "d"}}));

    // The entries asked for, each once, in any order.
    const auto choisies = ChoisirLectures(c, {"d", "a", "d", "b"});
    ASSERT_TRUE(std::holds_alternative<std::vector<size_t>>(choisies));
    // The choice keeps the order asked for and drops the second d: positions 3, 0, 1.
    EXPECT_EQ(std::get<std::vector<size_t>>(choisies), (std::vector<size_t>{3, 0, 1}));
    // Grouping goes by address and not by the order of the choice, so a and b come before d.
    // Without c, registers 0013 and 0014 separate them, and no gap is allowed by default.
    EXPECT_EQ(noms(c, GrouperLectures(c, std::get<std::vector<size_t>>(choisies))),
        (std::vector<std::vector<std::string>>{{"a", "b"}, {"d"}}));
    using Choix = std::variant<std::vector<size_t>, Refus>;
    // A name that differs only by case is refused with the right one suggested; a name close to
    // none gets no suggestion. An entry that is only written has its own refusal, since the name
    // itself is correct.
    EXPECT_EQ(ChoisirLectures(c, {"a", "B"}), Choix(Refus{"« B » n'est pas un nom de la carte : b ?"}));
    EXPECT_EQ(ChoisirLectures(c, {"quelquechose"}), Choix(Refus{"« quelquechose » n'est pas un nom de la carte"}));
    EXPECT_EQ(ChoisirLectures(c, {"w"}), Choix(Refus{"« w » s'écrit seulement (acces w) : elle ne se lit pas"}));
}

// Entries made one after the other from a type and a count, for the limits of one request.
Carte suite(const std::string& table, const std::string& type, int n, int premier = 0)
{
    std::string texte = kEntete;
    // The step between addresses equals the size of the entry, so the entries touch without
    // overlapping. Only u32 takes two registers here: another multi-register type would need its
    // own step.
    const int pas = type == "u32" ? 2 : 1;
    for (int i = 0; i < n; ++i)
        texte += "e" + std::to_string(i) + "," + table + "," + EntierEnHexa(static_cast<uint64_t>(premier + i * pas), 4) + ","
            + type + "\n";
    return carte(texte);
}

TEST(Carte, OneRequestReadsAt125RegistersOr2000Bits)
{
    // The number of registers or bits in each request, in order, for all readable entries of a
    // map.
    const auto tailles = [](const Carte& c) {
        std::vector<int> t;
        for (const LectureCarte& l : GrouperLectures(c, ToutesLesLectures(c)))
            t.push_back(l.nombre);
        return t;
    };
    EXPECT_EQ(tailles(suite("holding", "u16", 125)), std::vector<int>{125});
    // One register beyond the limit goes into a second request, even though it is contiguous with
    // the first.
    EXPECT_EQ(tailles(suite("input", "u16", 126)), (std::vector<int>{125, 1}));
    // A value is never cut in two: 62 u32 make 124 registers, the 63rd starts the next request.
    EXPECT_EQ(tailles(suite("holding", "u32", 63)), (std::vector<int>{124, 2}));
    EXPECT_EQ(tailles(suite("coil", "", 2000)), std::vector<int>{2000});
    // Starting at 0xF000 keeps the 2001 bits inside the table: the last one is at 61440 + 2000 =
    // 63440, below 65535.
    EXPECT_EQ(tailles(suite("discrete", "", 2001, 0xF000)), (std::vector<int>{2000, 1}));
    // ascii:125 fills a request by itself. 007D is 125, the very next register, so only the limit
    // separates the two reads.
    EXPECT_EQ(tailles(carte(kEntete + "t,holding,0000,ascii:125\nu,holding,007D\n")), (std::vector<int>{125, 1}));
}

// A map over fixed registers, to decode by hand.
const std::string kMesures = kEntete
    + "puissance,holding,0010,u16,,0.1,,W\n"
      "temperature,holding,0011,i16,,0.1,273.15,K\n"
      "energie,holding,0012,u32,CDAB,0.001,,kWh\n"
      "compteur,holding,0014,u64\n"
      "reel,holding,0018,f32,,10,,bar\n"
      "brut,holding,001A,hex\n"
      "texte,holding,001B,ascii:2\n"
      "zero,holding,001D,i16,,0.5,,\n"
      "mot,holding,001E,i16\n";

TEST(Carte, AnswersDecodeIntoScaledValuesWithTheirUnitAndRawRegisters)
{
    const Carte c = carte(kMesures);
    const auto lectures = GrouperLectures(c, ToutesLesLectures(c));
    ASSERT_EQ(lectures.size(), 1u);
    // The nine entries take 1 + 1 + 2 + 4 + 2 + 1 + 2 + 1 + 1 = 15 contiguous registers and
    // therefore one read. That is what lets the positions in valeurs match the rows of the map
    // below.
    ASSERT_EQ(lectures[0].nombre, 15);
    const std::string registres = "3039"                // 12345 x 0.1
                                  "FF38"                // -200 x 0.1 + 273.15
                                  "E240" "0001"         // CDAB: 0x0001E240 = 123456 x 0.001
                                  "FFFF" "FFFF" "FFFF" "FFFF" // every digit of 2^64 - 1
                                  "4049" "0FDB"         // 3.1415927 x 10
                                  "002a"                // hex, shown in upper case
                                  "5661" "6E00"         // "Van\0"
                                  "FFFF"                // -1 x 0.5
                                  "8000";               // -32768
    // The answer is a run of hex digits, four per register, starting at the first address of the
    // read. Each entry gives one value, in the order of the read.
    const auto valeurs = DecoderLecture(c, lectures[0], registres);
    std::vector<std::string> lignes;
    for (const ValeurCarte& v : valeurs)
        lignes.push_back(LigneValeurCarte(c, v));
    // A line gives the name, the value with its unit, then the registers as received, in upper
    // case and in the order of the answer: energie keeps its low word first although its value was
    // put together from both. The NUL that ends the text is shown escaped and not dropped.
    EXPECT_EQ(lignes, (std::vector<std::string>{
                          "puissance - 1234.5 W [0x3039]",
                          "temperature - 253.15 K [0xFF38]",
                          "energie - 123.456 kWh [0xE240 0x0001]",
                          "compteur - 18446744073709551615 [0xFFFF 0xFFFF 0xFFFF 0xFFFF]",
                          "reel - 31.415928 bar [0x4049 0x0FDB]",
                          "brut - 0x002A [0x002A]",
                          "texte - \"Van\\x00\" [0x5661 0x6E00]",
                          "zero - -0.5 [0xFFFF]",
                          "mot - -32768 [0x8000]",
                      }));
    EXPECT_EQ(JsonValeurCarte(c, valeurs[0]),
        R"({"name":"puissance","table":"holding","address":"0x0010","value":1234.5,"unit":"W","raw":["0x3039"],"error":null})");
    // A u64 is written as a JSON string: a reader that holds numbers as doubles is exact only up
    // to 2^53 and would change the last digits of 18446744073709551615.
    EXPECT_EQ(JsonValeurCarte(c, valeurs[3]),
        R"({"name":"compteur","table":"holding","address":"0x0014","value":"18446744073709551615","unit":null,)"
        R"("raw":["0xFFFF","0xFFFF","0xFFFF","0xFFFF"],"error":null})");
    EXPECT_EQ(valeurs[6].json, R"("Van\u0000")");

    // An answer that stops short: the entries past its end say so; one cut in two too.
    const auto courtes = DecoderLecture(c, lectures[0], registres.substr(0, 4 * 3));
    EXPECT_EQ(LigneValeurCarte(c, courtes[1]), "temperature - 253.15 K [0xFF38]");
    // Twelve hex digits are three registers: puissance, temperature and the first word of energie.
    // Half a value is not decoded, it is reported as 1 of 2, and compteur, wholly past the end, as
    // 0 of 4.
    EXPECT_EQ(LigneValeurCarte(c, courtes[2]), "energie - sans valeur : la réponse s'arrête avant : 1 registre sur 2");
    EXPECT_EQ(LigneValeurCarte(c, courtes[3]), "compteur - sans valeur : la réponse s'arrête avant : 0 registre sur 4");
    EXPECT_EQ(JsonValeurCarte(c, courtes[3]),
        R"({"name":"compteur","table":"holding","address":"0x0014","value":null,"unit":null,"raw":[],)"
        R"("error":"la r\u00E9ponse s'arr\u00EAte avant : 0 registre sur 4"})");

    // No answer at all: every entry of the read says why.
    const auto echec = EchecLecture(c, lectures[0], "0x0005 (0x02) Illegal Data Address");
    // One result for each entry of the failed read, so a reader of the output still finds every
    // name, with the same reason.
    ASSERT_EQ(echec.size(), 9u);
    EXPECT_EQ(LigneValeurCarte(c, echec[8]), "mot - sans valeur : 0x0005 (0x02) Illegal Data Address");
}

TEST(Carte, ScaledValuesKeepTheDecimalsOfTheScale)
{
    struct Cas {
        std::string type, echelle, decalage, registres, attendu;
    };
    // 0x04D2 is 1234, so 123.4; 0x04D0 is 1232, so 123.2, with no trailing digits from the binary
    // product. A scale written 0.10 asks for two decimals, 2.5e-3 for four, 1e3 for none. With an
    // offset the larger number counts: 0.01 + 0.005 prints as 0.015 and not 0.02. 0x0022 is 34,
    // and 34 - 40 gives -6. A NaN or an infinity prints as a word, without decimals.
    const Cas cas[] = {
        {"u16", "0.1", "", "04D2", "123.4"},
        {"u16", "0.1", "", "04D0", "123.2"},
        {"u16", "0.10", "", "0000", "0.00"},
        {"u16", "2.5e-3", "", "0001", "0.0025"},
        {"u16", "1e3", "", "0002", "2000"},
        {"i16", "-0.1", "", "0005", "-0.5"},
        // -0.0 reads as 0.0.
        {"i16", "0.1", "", "0000", "0.0"},
        {"i16", "-0.1", "", "0000", "0.0"},
        {"u32", "0.001", "", "FFFFFFFF", "4294967.295"},
        {"u16", "1", "-40", "0022", "-6"},
        {"u16", "0.01", "0.005", "0001", "0.015"},
        {"f32", "0.5", "", "7FC00000", "nan"},
        {"f32", "2", "", "7F800000", "inf"},
        {"f64", "0.1", "", "3FF0000000000000", "0.1"},
    };
    for (const Cas& k : cas) {
        const Carte c = carte(kEntete + "v,holding,0000," + k.type + ",," + k.echelle + "," + k.decalage + "\n");
        // The map has a single entry, so the list {0} gives a single read; it provides the address
        // and count that the decoder needs to cut the registers.
        const auto valeurs = DecoderLecture(c, GrouperLectures(c, {0})[0], k.registres);
        ASSERT_EQ(valeurs.size(), 1u);
        EXPECT_EQ(valeurs[0].texte, std::optional<std::string>(k.attendu))
            << k.type << " x " << k.echelle << " + " << k.decalage << " : " << k.registres;
    }
}

TEST(Carte, BitsAndTheirJson)
{
    const Carte c = carte(kEntete + "pompe,coil,0010,,,,,on\nvanne,coil,0011\nporte,discrete,0000\n");
    const auto lectures = GrouperLectures(c, ToutesLesLectures(c));
    // Coils and discrete inputs are two tables and need two requests, so there are two reads for
    // three entries.
    ASSERT_EQ(lectures.size(), 2u);
    // For bits the answer holds one character per bit, not packed bytes: "10" is the first coil on
    // and the second off.
    const auto bobines = DecoderLecture(c, lectures[0], "10");
    EXPECT_EQ(LigneValeurCarte(c, bobines[0]), "pompe - 1 on");
    EXPECT_EQ(LigneValeurCarte(c, bobines[1]), "vanne - 0");
    // A bit is a JSON number, and its raw stays empty because there is no register behind it.
    EXPECT_EQ(JsonValeurCarte(c, bobines[1]),
        R"({"name":"vanne","table":"coil","address":"0x0011","value":0,"unit":null,"raw":[],"error":null})");
    // Two coils were asked for and one came back: the second has no value, which must not be
    // mistaken for 0.
    EXPECT_EQ(LigneValeurCarte(c, DecoderLecture(c, lectures[0], "1")[1]),
        "vanne - sans valeur : la réponse s'arrête avant ce bit");
}

// What a map's file says reaches the terminal as TexteImprimable shows it, and every JSON line
// reads back in Python.
TEST(Carte, TheMapsTextsNeverReachTheTerminalRaw)
{
    // The unit holds an escape sequence, a degree sign in UTF-8 and a quote, doubled as CSV
    // requires: bytes that could act on a terminal or end a JSON string too early.
    const Carte c = carte(kEntete + "t,holding,0000,u16,,,,\"\x1B[2J\xC2\xB0\"\"C\"\n");
    const auto valeurs = DecoderLecture(c, GrouperLectures(c, {0})[0], "0001");
    EXPECT_EQ(LigneValeurCarte(c, valeurs[0]).find('\x1B'), std::string::npos) << LigneValeurCarte(c, valeurs[0]);
    const std::string json = JsonValeurCarte(c, valeurs[0]);
    const test::DossierTemporaire dossier("vantrel-carte");
    std::ofstream(dossier.fichier("v.json")) << json;
    // ascii() prints anything outside ASCII as an escape, so the expected output does not depend
    // on the locale Python runs in.
    const test::Execution e = test::executer({PYTHON3, "-c",
        "import json, sys\nv = json.load(open(sys.argv[1]))\nprint(ascii(v['unit']), v['value'])", dossier.fichier("v.json")});
    EXPECT_EQ(e.sortie, "'\\x1b[2J\\xb0\"C' 1\n") << e << json;
}

// --- writes ----------------------------------------------------------------------------------

const std::string kEcritures = kEntete
    + "tension,holding,0020,u16,,0.1,,V\n"
      "temperature,holding,0022,i16,,0.1,-40,°C\n"
      "energie,holding,0030,u32,CDAB,0.001,,kWh\n"
      "compteur,holding,0040,u64\n"
      "consigne,holding,0200,f32,,,,bar\n"
      "debit,holding,0202,f32,,0.5,10,l/h\n"
      "mode,holding,0010,hex\n"
      "nom_appareil,holding,0300,ascii:4\n"
      "entier,holding,0011,i16\n"
      "pompe,coil,0000\n"
      "mesure,input,0010,u16,,0.5,,W\n"
      "lue,holding,0012,u16,,,,,r\n";

TEST(Carte, WritesConvertTheValueBackThroughScaleOffsetAndType)
{
    // As a UTF-8 terminal shows the map's units; a terminal that is not shows them as \xNN.
    ChoisirJeu(Jeu::Utf8);
    // The map's units are shown in the character set chosen just above. It is kept between calls,
    // so the set must be chosen before any message is built.
    const Carte c = carte(kEcritures);
    using E = std::variant<EcritureCarte, Refus>;
    // The expected write: the entry's position in the map, its table and address, the data as hex
    // digits or one bit, and the command word. One register goes with write-single, two or more
    // with write-multiple, a coil with write-coil.
    const auto ecriture = [](size_t entree, Table table, uint16_t adresse, std::string donnees, std::string_view mot) {
        return E(EcritureCarte{entree, table, adresse, std::move(donnees), mot});
    };
    const auto refus = [](const std::string& m) { return E(Refus{m}); };
    const Table M = Table::Maintien;
    // The limits in the refusals are those of the type put through scale and offset. For
    // temperature, an i16, -32768 x 0.1 - 40 = -3316.8 and 32767 x 0.1 - 40 = 3236.7. A value
    // between two steps is refused with its neighbours and not rounded: 3.25 lies between 3.2 and
    // 3.3.
    struct Cas {
        const char* affectation;
        E attendu;
    };
    // The offset is taken off first, then the scale divides. -36.6 becomes (-36.6 + 40) / 0.1 =
    // 34, that is 0x0022, and -43.2 becomes -32, that is 0xFFE0. 3145.777 / 0.001 = 3145777 is
    // 0x00300031, sent as 0031 then 0030 because energie is CDAB. "Vantrel" has 7 characters for 8
    // places, so a NUL fills the last one, and an empty text clears all four registers.
    const Cas cas[] = {
        {"tension=3.2", ecriture(0, M, 0x0020, "0020", "write-single")},
        {"tension=0", ecriture(0, M, 0x0020, "0000", "write-single")},
        {"tension=6553.5", ecriture(0, M, 0x0020, "FFFF", "write-single")},
        {"temperature=-36.6", ecriture(1, M, 0x0022, "0022", "write-single")},
        {"temperature=-43.2", ecriture(1, M, 0x0022, "FFE0", "write-single")},
        {"energie=3145.777", ecriture(2, M, 0x0030, "00310030", "write-multiple")},
        {"compteur=18446744073709551615", ecriture(3, M, 0x0040, "FFFFFFFFFFFFFFFF", "write-multiple")},
        {"compteur=0x10", ecriture(3, M, 0x0040, "0000000000000010", "write-multiple")},
        {"consigne=3.5", ecriture(4, M, 0x0200, "40600000", "write-multiple")},
        {"consigne=nan", ecriture(4, M, 0x0200, "7FC00000", "write-multiple")},
        // (60 - 10) / 0.5 = 100.
        {"debit=60", ecriture(5, M, 0x0202, "42C80000", "write-multiple")},
        {"mode=2a", ecriture(6, M, 0x0010, "002A", "write-single")},
        {"mode=0xBEEF", ecriture(6, M, 0x0010, "BEEF", "write-single")},
        {"nom_appareil=Vantrel", ecriture(7, M, 0x0300, "56616E7472656C00", "write-multiple")},
        {"nom_appareil=", ecriture(7, M, 0x0300, "0000000000000000", "write-multiple")},
        {"entier=-1", ecriture(8, M, 0x0011, "FFFF", "write-single")},
        {"pompe=1", ecriture(9, Table::Bobines, 0x0000, "1", "write-coil")},
        {"pompe=0", ecriture(9, Table::Bobines, 0x0000, "0", "write-coil")},

        {"tension", refus("« tension » : write attend NOM=VALEUR (tension=1234.5)")},
        {"=3", refus("« =3 » : write attend NOM=VALEUR (tension=1234.5)")},
        {"tensoin=3", refus("« tensoin » n'est pas un nom de la carte : tension ?")},
        {"mesure=3", refus("« mesure=3 » : mesure se lit seulement (acces r)")},
        {"lue=3", refus("« lue=3 » : lue se lit seulement (acces r)")},
        {"tension=abc", refus("« tension=abc » : « abc » n'est pas une valeur de tension : un nombre en V (1234.5)")},
        {"tension=3,2", refus("« tension=3,2 » : « 3,2 » n'est pas une valeur de tension : un nombre en V (1234.5)")},
        {"tension=7000",
            refus("« tension=7000 » : 7000 V est hors des limites de tension : 0.0 à 6553.5 V (u16, échelle 0.1)")},
        {"tension=-0.1",
            refus("« tension=-0.1 » : -0.1 V est hors des limites de tension : 0.0 à 6553.5 V (u16, échelle 0.1)")},
        {"temperature=5000",
            refus("« temperature=5000 » : 5000 °C est hors des limites de temperature : -3316.8 à 3236.7 °C (i16, "
                  "échelle 0.1, décalage -40)")},
        {"tension=3.25", refus("« tension=3.25 » : tension va par pas de 0.1 V : 3.2 ou 3.3")},
        {"energie=1.0005", refus("« energie=1.0005 » : energie va par pas de 0.001 kWh : 1.000 ou 1.001")},
        {"entier=40000", refus("« entier=40000 » : 40000 est hors des limites de entier : -32768 à 32767 (i16)")},
        {"entier=1.5", refus("« entier=1.5 » : « 1.5 » n'est pas une valeur de entier : un entier (1234 ou 0x04D2)")},
        {"entier=1e3", refus("« entier=1e3 » : « 1e3 » n'est pas une valeur de entier : un entier (1234 ou 0x04D2)")},
        {"entier=1,2", refus("« entier=1,2 » : « 1,2 » n'est pas une valeur de entier : un entier (1234 ou 0x04D2)")},
        {"entier=", refus("« entier= » : «  » n'est pas une valeur de entier : un entier (1234 ou 0x04D2)")},
        {"compteur=18446744073709551616",
            refus("« compteur=18446744073709551616 » : 18446744073709551616 est hors des limites de compteur : 0 à "
                  "18446744073709551615 (u64)")},
        {"consigne=1e39",
            refus("« consigne=1e39 » : 1e39 bar est hors des limites de consigne : un f32 fini, au plus "
                  "±3.4028235e+38 avant l'échelle (f32)")},
        {"mode=12345", refus("« mode=12345 » : « 12345 » n'est pas une valeur de mode : 1 à 4 chiffres hexa (0x002A)")},
        {"nom_appareil=Vantrel-slave", refus("« nom_appareil=Vantrel-slave » : nom_appareil tient 8 caractères (ascii:4)")},
        {"nom_appareil=caf\xC3\xA9",
            refus("« nom_appareil=caf\xC3\xA9 » : nom_appareil n'accepte que les caractères ASCII imprimables")},
        {"pompe=2", refus("« pompe=2 » : pompe est une bobine : 0 ou 1")},
    };
    for (const Cas& k : cas)
        EXPECT_EQ(EncoderEcriture(c, k.affectation), k.attendu) << k.affectation;
    ChoisirJeu(Jeu::Ascii);
    // Only the unit, which comes from the map, turns into \xNN. The accents of the message's own
    // words stay as they are.
    EXPECT_EQ(EncoderEcriture(c, "temperature=1e9"),
        E(Refus{"« temperature=1e9 » : 1e9 \\xC2\\xB0C est hors des limites de temperature : -3316.8 à 3236.7 "
                "\\xC2\\xB0C (i16, échelle 0.1, décalage -40)"}));
}

// Each value written, read back from the registers it became, gives the value typed.
TEST(Carte, AValueWrittenReadsBackAsTyped)
{
    const Carte c = carte(kEcritures);
    // The list includes values at the edges of their types, such as 6553.5, 3236.7 and -32768.
    // Each is typed exactly as the decoder prints it: "tension=0" would be accepted too, but would
    // read back as 0.0 and fail the comparison.
    const char* affectations[] = {"tension=3.2", "tension=6553.5", "temperature=-36.6", "temperature=3236.7",
        "energie=3145.777", "energie=4294967.295", "compteur=18446744073709551615", "consigne=-2.5", "debit=60",
        "debit=-1.5", "mode=0xBEEF", "entier=-32768", "pompe=1"};
    for (const char* a : affectations) {
        const auto e = EncoderEcriture(c, a);
        // std::get<Refus> would throw on a successful write, but the streamed part of an ASSERT is
        // evaluated only when the assertion fails, and then e does hold a Refus.
        ASSERT_TRUE(std::holds_alternative<EcritureCarte>(e)) << a << " : " << std::get<Refus>(e).message;
        const EcritureCarte& ecriture = std::get<EcritureCarte>(e);
        const LectureCarte lecture = GrouperLectures(c, {ecriture.entree})[0];
        // The data of a write has the same layout as the answer to a read of that entry, so it
        // goes to the decoder as it is, word order included.
        const auto valeurs = DecoderLecture(c, lecture, ecriture.donnees);
        ASSERT_EQ(valeurs.size(), 1u);
        // The text after the first '=' is what was typed, and the decoded text must equal it
        // character by character.
        const std::string attendu = std::string(a).substr(std::string(a).find('=') + 1);
        EXPECT_EQ(valeurs[0].texte, std::optional<std::string>(attendu)) << a << " -> " << ecriture.donnees;
    }
}

// --- the example maps ------------------------------------------------------------------------

// What both simulators serve (tools/README.md), as the core holds a read's answer.
std::string tablesDesSimulateurs(const LectureCarte& l)
{
    // Makes the answer to one read from its addresses alone: a holding register contains its own
    // address, an input register 0x1000 more, a coil is on at multiples of 3 and a discrete input
    // at odd addresses. Two holding registers from 0010 give "00100011".
    std::string donnees;
    for (int k = 0; k < l.nombre; ++k) {
        const unsigned n = l.adresse + static_cast<unsigned>(k);
        switch (l.table) {
        case Table::Maintien:
            donnees += EntierEnHexa(n, 4);
            break;
        case Table::Entrees:
            // The mask wraps the sum to 16 bits: from address 0xF000 on, 0x1000 + n passes 0xFFFF
            // and would take five digits, which would shift the registers after it.
            donnees += EntierEnHexa((0x1000 + n) & 0xFFFF, 4);
            break;
        case Table::Bobines:
            donnees += n % 3 == 0 ? '1' : '0';
            break;
        case Table::Discretes:
            donnees += n % 2 == 1 ? '1' : '0';
            break;
        }
    }
    return donnees;
}

// Reads a map from the folder that the build gives in CARTES. Like carte(), it records a failure
// and returns an empty map, so the counts checked by the caller fail too instead of the test
// stopping on an exception.
Carte carteExemple(const std::string& nom, Base base)
{
    auto lue = LireFichierCarte(std::string(CARTES) + "/" + nom, base);
    if (const auto* e = std::get_if<ErreursCarte>(&lue)) {
        ADD_FAILURE() << nom << " : " << e->messages.at(0);
        return {};
    }
    return std::get<Carte>(lue);
}

TEST(Carte, TheExampleMapsReadAsTheirSimulatorsServe)
{
    // The same expectations hold in both bases, so the addresses in these files must be written in
    // forms that read alike with and without --decimal. A bare 0010 in one of them would move to
    // another register in the second pass.
    for (const Base base : {Base::Hexa, Base::Decimale}) {
        // The checks below are the same in each pass, so this adds the base to any failure
        // message.
        SCOPED_TRACE(base == Base::Hexa ? "hex" : "--decimal");
        const Carte slave = carteExemple("vantrel-slave.csv", base);
        EXPECT_EQ(slave.entrees.size(), 17u);
        // holding 0010, 0020-0022, 0030-0033, 0040-0043, 0200, 0300 (0100 is written only);
        // input 0000, 0010; coils 0-1, 3; discrete inputs 1-2.
        EXPECT_EQ(test::LireLesValeursAuDemarrage(slave, tablesDesSimulateurs), 11u);
        // The writes the map allows, in their unit.
        EXPECT_EQ(std::get<EcritureCarte>(EncoderEcriture(slave, "tension=230.0")).donnees, "08FC");
        // 40490FDB is the f32 closest to 3.1415927. std::get throws if the write was refused,
        // which ends the test as a failure.
        EXPECT_EQ(std::get<EcritureCarte>(EncoderEcriture(slave, "consigne=3.1415927")).donnees, "40490FDB");
        EXPECT_EQ(std::get<EcritureCarte>(EncoderEcriture(slave, "commande=7")).donnees, "0007");
        EXPECT_TRUE(std::holds_alternative<Refus>(EncoderEcriture(slave, "energie=1")));

        const Carte pymodbus = carteExemple("pymodbus-slave.csv", base);
        // Among these entries, the text of 125 registers fills a request by itself, so the input
        // register after it needs another one, and FFFE to FFFF reaches the last address of the
        // table.
        EXPECT_EQ(pymodbus.entrees.size(), 15u);
        // holding 0050-0053, 0060-0061, 0070-0073, FF00, FFFE-FFFF; input 0020-0022, the text of
        // 125 registers, the register after it; coils 0-3; discrete inputs 0-1.
        EXPECT_EQ(test::LireLesValeursAuDemarrage(pymodbus, tablesDesSimulateurs), 10u);
    }
}

} // namespace
