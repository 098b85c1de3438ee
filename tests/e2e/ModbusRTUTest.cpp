// The window over Modbus RTU: vantrel-slave on one end of a socat pseudo serial line, the
// window's serial port on the other.
#include "tests/e2e/Scenarios.h"
#include "tests/support/Esclaves.h"
#include "tests/support/PairePty.h"

#include <QRadioButton>

#include <gtest/gtest.h>

using namespace vantrel::e2e;
using namespace vantrel::slave;

namespace {

// Drives the window's serial page over a pseudo terminal pair and checks what its memos and
// counters show. SetUp() brings up the line, then the simulator on one end; the window's end is
// opened by the tests themselves, through connecter() or through the setup dialog. Timers are
// real, so the tests wait for a visible change instead of sleeping for a fixed time.
class ModbusRTU : public testing::Test {
protected:
    void SetUp() override
    {
        // The line comes first because the simulator is given the name of its end as an argument.
        ASSERT_TRUE(ligne.prete()) << ligne.journal();
        esclave = Esclave::vantrel({"--rtu", ligne.esclave(), "--late-ms", "400"});
        ASSERT_TRUE(esclave->pret()) << esclave->journal();
    }
    void connecter()
    {
        ASSERT_TRUE(t.connecterSerie(ligne.maitre())) << (t.dialogs.errors.empty() ? "" : t.dialogs.errors[0]);
    }
    std::string journal() const { return esclave->journal(); }

    // Members are destroyed in reverse order: the window goes first, then the simulator, and the
    // line they share last.
    PairePtySocat ligne;
    std::unique_ptr<Esclave> esclave;
    FenetreTempsReel t;
};

TEST_F(ModbusRTU, ThePortTypedInTheSetupDialogConnectsAndTheFiveCommandsWork)
{
    ASSERT_TRUE(t.connecterSerieParDialogue(ligne.maitre()));
    EXPECT_EQ(t.comPort.Settings().port, ligne.maitre());
    EXPECT_EQ(t.w<QAbstractButton>("ButtonConnect")->text(), "Déconnection");
    derouler(t, Formulaire::serie(), ControlesPage::serie(), cinqCommandes(), [this] { return journal(); });
}

TEST_F(ModbusRTU, ExceptionsGiveTheirLines)
{
    connecter();
    for (unsigned code : {0x02u, 0x07u, 0x0Bu}) {
        t.remplir(Formulaire::serie(), {Lecture03, hexa(exceptionAddress(code)), "1"});
        ASSERT_TRUE(t.envoyer(ControlesPage::serie())) << code << "\n" << journal();
    }
    // The memo gathers lines across the three clicks. Code 0x07 has no text here and shows as the
    // bare number, without parentheses.
    EXPECT_EQ(t.lignes("MemoDernieresErreursModbus"),
        (QStringList{"(0x02) Illegal Data Address", "0x07", "(0x0B) Gateway Target Device Failed To Respond"}));
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 3     Erreurs: 3");
    EXPECT_EQ(t.memo("MemoResultatModbus"), "");
}

TEST_F(ModbusRTU, ATimeoutIsReportedAndCountedAndALateAnswerIsStillDecoded)
{
    connecter();
    // 200 ms is shorter than the 400 ms of --late-ms, so the late answer below arrives after its
    // timeout has been reported.
    t.taper("EditTimeoutConnection", "200");
    t.remplir(Formulaire::serie(), {Lecture03, hexa(kSilentAddress), "1"});
    t.cliquer("Button1TrameModbus");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.memo("MemoDernieresErreursModbus").isEmpty(); }, 3000)) << journal();
    EXPECT_EQ(t.lignes("MemoDernieresErreursModbus"), QStringList{"Erreur Timeout"});
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 1     Erreurs: 1");

    // The serial page keeps the request after its timeout: the late answer still shows.
    t.remplir(Formulaire::serie(), {Lecture03, hexa(kLateAddress), "1"});
    t.cliquer("Button1TrameModbus");
    // The second timeout line comes at about 200 ms; the wait after it covers the answer due at
    // about 400 ms.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.lignes("MemoDernieresErreursModbus").size() == 2; }, 3000)) << journal();
    ASSERT_TRUE(t.attendreReponses(3000)) << journal();
    EXPECT_EQ(t.lignes("MemoDernieresErreursModbus"), (QStringList{"Erreur Timeout", "Erreur Timeout"}));
    EXPECT_EQ(t.lignes("MemoResultatModbus"), QStringList{"(0x" + hexa(kLateAddress) + ") - 0x" + hexa(kLateAddress)});
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 2     Erreurs: 2");
}

TEST_F(ModbusRTU, TheTerminalSendsAHandTypedRequestAndItsAnswerIsDecoded)
{
    connecter();
    t.cliquer("RadioButtonHexa");
    ASSERT_TRUE(t.w<QRadioButton>("RadioButtonHexa")->isChecked());
    // Unit 01, function 03, address 0000, quantity 0002, then the CRC C4 0B, which is typed as
    // part of the request.
    t.w<QPlainTextEdit>("MemoSend")->setPlainText("010300000002C40B");
    t.cliquer("ButtonSend");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.memo("MemoResultatModbus").isEmpty(); })) << journal();
    EXPECT_EQ(t.recu(), "01 03 04 00 00 00 01 3B F3 ");
    EXPECT_EQ(t.lignes("MemoResultatModbus"), (QStringList{"(0x0000) - 0x0000", "(0x0001) - 0x0001"}));
    // A request typed on the terminal counts as a question of the serial page too.
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 1     Erreurs: 0");
    EXPECT_TRUE(t.rienEnAttente());
}

} // namespace
