#include "modbus/request/Commande.h"
#include "modbus/request/Construction.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace vantrel;

namespace {

struct CommandeCase {
    std::string texte;
    Commande commande;
    std::string_view code;
    Visibilite visibilite;
};

class CommandeTest : public testing::TestWithParam<CommandeCase> {};

TEST_P(CommandeTest, RecognisesExactLabelAndShowsItsFields)
{
    const auto& c = GetParam();
    EXPECT_EQ(CommandeDe(c.texte), c.commande);
    EXPECT_EQ(CodeFonction(CommandeDe(c.texte)), c.code);
    const Visibilite v = VisibiliteChamps(c.texte);
    EXPECT_EQ(v.longueur, c.visibilite.longueur);
    EXPECT_EQ(v.ecriture, c.visibilite.ecriture);
    EXPECT_EQ(v.data, c.visibilite.data);
}

// Visibilite: {quantity, write address and quantity, data}.
INSTANTIATE_TEST_SUITE_P(Table, CommandeTest,
    testing::Values(CommandeCase{"03 (0x03) Read Holding Registers", Commande::Lecture03, "03", {true, false, false}},
        CommandeCase{"04 (0x04) Read Input Registers", Commande::Lecture04, "04", {true, false, false}},
        CommandeCase{"06 (0x06) Write Single Register", Commande::Ecriture06, "06", {false, false, true}},
        CommandeCase{"16 (0x10) Write Multiple Registers", Commande::Ecriture16, "10", {true, false, true}},
        CommandeCase{"23 (0x17) Read/Write Multiple Registers", Commande::LectureEcriture23, "17", {true, true, true}},
        CommandeCase{"Commande", Commande::Aucune, "", {true, false, true}},
        CommandeCase{"", Commande::Aucune, "", {true, false, true}},
        CommandeCase{"03 (0x03) read holding registers", Commande::Aucune, "", {true, false, true}},
        CommandeCase{"06 (0x06) Write Single Register ", Commande::Aucune, "", {true, false, true}},
        CommandeCase{"23 (0x17) Read/Write Multiple", Commande::Aucune, "", {true, false, true}}));

// Each item of the command list names its function code twice, in decimal and in hex: the
// request built from that item starts with this code, and a response carrying it is read
// as an answer to the same command. Together the items reach every command.
TEST(CommandeCatalogueTest, EachLabelSendsAndDecodesTheCodeItNames)
{
    std::set<Commande> atteintes;
    for (const std::string_view libelle : LibellesCommandes) {
        SCOPED_TRACE(std::string(libelle));
        const size_t hexa = libelle.find(" (0x");
        ASSERT_NE(hexa, std::string_view::npos);
        const int code = EntierDeTexte(libelle.substr(hexa + 2, 4));
        EXPECT_EQ(EntierDeTexte(libelle.substr(0, hexa)), code);

        const Commande commande = CommandeDe(libelle);
        EXPECT_NE(commande, Commande::Aucune);
        EXPECT_EQ(LibelleCommande(commande), libelle);
        const ChampsTrame champs{.commande = std::string(libelle),
            .adresse = "0000",
            .longueur = "1",
            .adresseEcriture = "0000",
            .longueurEcriture = "1",
            .data = "0001"};
        EXPECT_EQ(ConstruirePdu(champs).substr(0, 2), EntierEnHexa(static_cast<uint64_t>(code), 2));
        EXPECT_EQ(CommandeDuCode(code), commande);
        atteintes.insert(commande);
    }
    EXPECT_EQ(atteintes,
        (std::set<Commande>{Commande::Lecture03, Commande::Lecture04, Commande::Ecriture06, Commande::Ecriture16,
            Commande::LectureEcriture23}));
}

TEST(CommandeCatalogueTest, CodesOfNoCommandAnswerNoCommand)
{
    // 16 and 23 are the decimal names of 0x10 and 0x17; 0x83 is the exception to a 03;
    // -1 is a function code that is no hex pair.
    for (const int code : {-1, 0x00, 0x01, 0x05, 0x16, 0x23, 0x2B, 0x83, 0x90, 0xFF, 0x103})
        EXPECT_EQ(CommandeDuCode(code), Commande::Aucune) << code;
    // Nor has no command a label.
    EXPECT_EQ(LibelleCommande(Commande::Aucune), "");
}

struct NombreTramesCase {
    std::string texte;
    AffichageTrames affichage;
};

class NombreTramesTest : public testing::TestWithParam<NombreTramesCase> {};

TEST_P(NombreTramesTest, ShowsActiveFramesOrResetsTheText)
{
    const auto& c = GetParam();
    const AffichageTrames a = AffichageNombreTrames(c.texte);
    EXPECT_EQ(a.trame2, c.affichage.trame2);
    EXPECT_EQ(a.trame3, c.affichage.trame3);
    EXPECT_EQ(a.remettreAUn, c.affichage.remettreAUn);
}

// AffichageTrames: {frame 2 shown, frame 3 shown, text set back to "1"}.
INSTANTIATE_TEST_SUITE_P(Table, NombreTramesTest,
    testing::Values(NombreTramesCase{"1", {false, false, false}}, NombreTramesCase{"2", {true, false, false}},
        NombreTramesCase{"3", {true, true, false}}, NombreTramesCase{"4", {false, false, true}},
        NombreTramesCase{"", {false, false, true}}, NombreTramesCase{" 2", {false, false, true}},
        NombreTramesCase{"0x3", {false, false, true}}));

TEST(NombreTramesActivesTest, FrameOneAlwaysUpToThree)
{
    EXPECT_EQ(NombreTramesActives("1"), 1);
    EXPECT_EQ(NombreTramesActives("2"), 2);
    EXPECT_EQ(NombreTramesActives("3"), 3);
    EXPECT_EQ(NombreTramesActives("0"), 1);
    EXPECT_EQ(NombreTramesActives("7"), 3);
    EXPECT_THROW(NombreTramesActives(""), ErreurConversion);
}

} // namespace
