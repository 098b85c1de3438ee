// The window against pymodbus, a slave written independently of libmodbus: one read and one
// write on each link.
#include "tests/e2e/Scenarios.h"
#include "tests/support/Esclaves.h"
#include "tests/support/PairePty.h"

#include <gtest/gtest.h>

using namespace vantrel::e2e;

namespace {

// A write of two registers, then a read around them.
const std::vector<Etape>& ecritureEtLecture()
{
    static const std::vector<Etape> etapes{
        {{Ecriture16, "0030", "2", "11112222"}, {}},
        {{Lecture03, "002F", "4"},
            {"(0x002F) - 0x002F", "(0x0030) - 0x1111", "(0x0031) - 0x2222", "(0x0032) - 0x0032"}},
    };
    return etapes;
}

TEST(Pymodbus, ModbusTCPWritesAndReadsBack)
{
    auto esclave = Esclave::pymodbus({"--tcp", "0"});
    ASSERT_TRUE(esclave->pret()) << esclave->journal();
    FenetreTempsReel t;
    ASSERT_TRUE(t.connecterSocket(esclave->portTCP())) << esclave->journal();
    derouler(t, Formulaire::tcp(1), ControlesPage::tcp(), ecritureEtLecture(), [&] { return esclave->journal(); });
}

TEST(Pymodbus, ModbusRTUWritesAndReadsBack)
{
    PairePtySocat ligne;
    ASSERT_TRUE(ligne.prete()) << ligne.journal();
    auto esclave = Esclave::pymodbus({"--rtu", ligne.esclave()});
    ASSERT_TRUE(esclave->pret()) << esclave->journal();
    FenetreTempsReel t;
    ASSERT_TRUE(t.connecterSerie(ligne.maitre())) << (t.dialogs.errors.empty() ? "" : t.dialogs.errors[0]);
    derouler(t, Formulaire::serie(), ControlesPage::serie(), ecritureEtLecture(), [&] { return esclave->journal(); });
}

} // namespace
