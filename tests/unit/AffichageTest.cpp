/*
 * Checks three kinds of display text: the label of an exception code, the line with the question
 * and error counters, and the numbered lines of a register list. Labels and register lists are
 * checked from tables, whose rows reach the test body through GetParam(). Plain tests add what a
 * row cannot express: a count over all byte codes, a state changed step by step, and a conversion
 * error.
 */
#include "modbus/session/Affichage.h"
#include "modbus/text/Texte.h"

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

struct LibelleCase {
    std::string code;
    // Empty when the code has no label. The labels that exist begin with a space, which is part of
    // the expected text.
    std::optional<std::string> libelle;
};

class LibelleExceptionTest : public testing::TestWithParam<LibelleCase> {};

TEST_P(LibelleExceptionTest, LooksUpTheCodeText)
{
    const auto& c = GetParam();
    const auto libelle = LibelleException(c.code);
    // Presence is compared first, and a mismatch ends the test, so both optionals are known to
    // hold a value when they are dereferenced below.
    ASSERT_EQ(libelle.has_value(), c.libelle.has_value()) << c.code;
    if (libelle) {
        EXPECT_EQ(std::string(*libelle), *c.libelle);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, LibelleExceptionTest,
    testing::Values(LibelleCase{"0x01", " Illegal Function"}, LibelleCase{"0x02", " Illegal Data Address"},
        LibelleCase{"0x03", " Illegal Data Value"}, LibelleCase{"0x04", " Slave Device Failure"},
        LibelleCase{"0x05", " Acknowledge"}, LibelleCase{"0x06", " Slave Device Busy"},
        LibelleCase{"0x08", " Memory Parity Error"}, LibelleCase{"0x0A", " Gateway Path Unavailable"},
        LibelleCase{"0x0B", " Gateway Target Device Failed To Respond"}, LibelleCase{"0x00", std::nullopt},
        LibelleCase{"0x07", std::nullopt}, LibelleCase{"0x09", std::nullopt}, LibelleCase{"0x0C", std::nullopt},
        LibelleCase{"0xFF", std::nullopt},
        // Compared as texts: lower case or a missing digit is another code.
        LibelleCase{"0x0a", std::nullopt}, LibelleCase{"0x1", std::nullopt}, LibelleCase{"", std::nullopt}));

// Counting over all 256 codes catches a label added or lost outside the table above, whose nine
// labelled rows are 01 to 06, 08, 0A and 0B.
TEST(LibelleExceptionTest, ExactlyNineOfAllByteCodesHaveALabel)
{
    int avecLibelle = 0;
    for (int code = 0; code < 256; ++code) {
        // The code must be written with two upper-case digits, as 10 becomes "0x0A". In lower
        // case, 0A and 0B would not be found and the count would be 7.
        if (LibelleException("0x" + EntierEnHexa(static_cast<uint64_t>(code), 2)))
            ++avecLibelle;
    }
    EXPECT_EQ(avecLibelle, 9);
}

TEST(TexteCompteursTest, ShowsQuestionsAndErrorsInDecimal)
{
    Etat etat;
    EXPECT_EQ(TexteCompteurs(etat), "Questions: 0     Erreurs: 0");
    etat.NombreQuestions = 1;
    EXPECT_EQ(TexteCompteurs(etat), "Questions: 1     Erreurs: 0");
    etat.NombreQuestions = 12;
    etat.CompteurErreurs = 3;
    EXPECT_EQ(TexteCompteurs(etat), "Questions: 12     Erreurs: 3");
    etat.NombreQuestions = 65537;
    // 4000000000 is above 2147483647, so a signed 32-bit conversion would show up here as a wrong
    // number.
    etat.CompteurErreurs = 4000000000;
    EXPECT_EQ(TexteCompteurs(etat), "Questions: 65537     Erreurs: 4000000000");
}

struct RegistresCase {
    std::string premiereAdresse;
    std::vector<std::string> registres;
    std::vector<std::string> lignes;
};

class LignesRegistresTest : public testing::TestWithParam<RegistresCase> {};

TEST_P(LignesRegistresTest, NumbersEachRegisterFromTheFirstAddress)
{
    const auto& c = GetParam();
    EXPECT_EQ(LignesRegistres(c.premiereAdresse, c.registres), c.lignes);
}

// The first address is copied as typed, the following ones are computed and written in upper case
// with at least four digits. So "0x00ff" is followed by 0x0100, and 0xFFFF by 0x10000, without
// wrapping to zero.
INSTANTIATE_TEST_SUITE_P(Table, LignesRegistresTest,
    testing::Values(RegistresCase{"0x0010", {"0001", "0002", "0003"},
                        {"(0x0010) - 0x0001", "(0x0011) - 0x0002", "(0x0012) - 0x0003"}},
        RegistresCase{
            "0x00FE", {"1111", "2222", "3333"}, {"(0x00FE) - 0x1111", "(0x00FF) - 0x2222", "(0x0100) - 0x3333"}},
        RegistresCase{"0xFFFF", {"ABCD", "EF01"}, {"(0xFFFF) - 0xABCD", "(0x10000) - 0xEF01"}},
        RegistresCase{"0x00ff", {"0000", "FFFF"}, {"(0x00ff) - 0x0000", "(0x0100) - 0xFFFF"}},
        RegistresCase{"0x0009", {"0000", "0000"}, {"(0x0009) - 0x0000", "(0x000A) - 0x0000"}},
        RegistresCase{"0x0000", {}, {}},
        // The first address is shown as given, even when it is not a number.
        RegistresCase{"0xZZZZ", {"002A"}, {"(0xZZZZ) - 0x002A"}}));

// One register needs no arithmetic on the address, as the last table row shows. The second needs
// the address plus one, and that is where the conversion throws.
TEST(LignesRegistresTest, AnAddressThatIsNoNumberFailsAtTheSecondRegister)
{
    try {
        LignesRegistres("0xZZZZ", {"0001", "0002"});
        FAIL() << "no conversion error";
    } catch (const ErreurConversion& e) {
        // The comparison is byte by byte, so the accented letter must be encoded alike here and
        // where the message is built.
        EXPECT_STREQ(e.what(), "'0xZZZZ' n'est pas une valeur entière correcte");
    }
}

} // namespace
