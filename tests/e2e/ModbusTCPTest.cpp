// The window over Modbus/TCP against vantrel-slave on 127.0.0.1: the five commands, three
// frames per click, the cycle, exceptions and response timeouts, with the real timers.
#include "tests/e2e/Scenarios.h"
#include "tests/support/Esclaves.h"

#include <QCheckBox>

#include <gtest/gtest.h>

#include <algorithm>

using namespace vantrel::e2e;
using namespace vantrel::slave;

namespace {

// The simulator on a free port and the window connected to it.
class ModbusTCP : public testing::Test {
protected:
    void SetUp() override
    {
        // Port 0 lets the system pick a free port, so the real number has to be read back from
        // portTCP() once the simulator is ready.
        esclave = Esclave::vantrel({"--tcp", "0", "--late-ms", "400"});
        ASSERT_TRUE(esclave->pret()) << esclave->journal();
        ASSERT_GT(esclave->portTCP(), 0) << esclave->journal();
        ASSERT_TRUE(t.connecterSocket(esclave->portTCP())) << t.f().windowTitle().toStdString();
    }
    std::string journal() const { return esclave->journal(); }

    // Declared before the window, so the window is destroyed first, while the simulator is still
    // there.
    std::unique_ptr<Esclave> esclave;
    FenetreTempsReel t;
};

TEST_F(ModbusTCP, TheFiveCommandsShowWhatTheSimulatorHoldsAndWritesReadBack)
{
    derouler(t, Formulaire::tcp(1), ControlesPage::tcp(), cinqCommandes(), [this] { return journal(); });
}

TEST_F(ModbusTCP, ThreeFramesInOneClickEachWithItsOwnCommand)
{
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    // The three frames touch separate registers: 0x0040 is written, 0x0010 and 0x0011 are read,
    // 0x0041 and 0x0042 are written. The result therefore doesn't depend on the order in which the
    // simulator serves them.
    t.remplir(Formulaire::tcp(1), {Ecriture06, "0040", "", "0BAD"});
    t.remplir(Formulaire::tcp(2), {Lecture03, "0010", "2"});
    t.remplir(Formulaire::tcp(3), {Ecriture16, "0041", "2", "CAFEF00D"});
    ASSERT_TRUE(t.envoyer(ControlesPage::tcp())) << journal();
    // Numbers are given per frame, not per click: one click with three frames goes from 0x0000 to
    // 0x0003.
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0003");
    EXPECT_EQ(t.lignes("MemoResultatModbusTCP"), (QStringList{"(0x0010) - 0x0010", "(0x0011) - 0x0011"}));
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 3     Erreurs: 0");

    // Both writes landed: read them back with one frame.
    t.choisir("ComboBoxNbTransacModbusTCP", "1");
    t.remplir(Formulaire::tcp(1), {Lecture03, "0040", "3"});
    ASSERT_TRUE(t.envoyer(ControlesPage::tcp())) << journal();
    // The memo holds the latest read alone: the two lines of the first click are gone. 0x0BAD
    // comes from frame 1, 0xCAFE and 0xF00D from frame 3.
    EXPECT_EQ(t.lignes("MemoResultatModbusTCP"),
        (QStringList{"(0x0040) - 0x0BAD", "(0x0041) - 0xCAFE", "(0x0042) - 0xF00D"}));
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 4     Erreurs: 0");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "");
}

TEST_F(ModbusTCP, CycleModeReadsAgainAtEachTickWithoutErrorsOrEcho)
{
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "10"});
    t.taper("EditIntervalModbusTCP", "20");
    // Reads of the ten registers decoded so far.
    const auto lectures = [&] {
        // A read of ten registers gives ten lines, so splitting at the line breaks gives ten
        // parts; a result of another size is not counted.
        return static_cast<int>(std::count_if(t.resultatsModbusTCP.begin(), t.resultatsModbusTCP.end(),
            [](const QString& r) { return r.split('\n').size() == 10; }));
    };
    t.cliquer("CheckBoxIntervalModbusTCP");
    ASSERT_TRUE(t.w<QCheckBox>("CheckBoxIntervalModbusTCP")->isChecked());
    // The outcome is kept and asserted after the box is unticked, so the cycle is stopped even
    // when ten reads did not come in time.
    const bool dixLectures = QTest::qWaitFor([&] { return lectures() >= 10; }, 10000);
    t.cliquer("CheckBoxIntervalModbusTCP");
    ASSERT_TRUE(dixLectures) << lectures() << " reads; simulator log:\n" << journal();
    // Unticking stops new requests, but the last one may still be on its way; the counters are
    // compared once it has been answered.
    ASSERT_TRUE(t.attendreReponses()) << journal();

    // The number is kept as text such as "0x000C"; base 16 accepts the prefix and gives 12.
    const int questions = std::stoi(t.f().etat.NumeroTransaction, nullptr, 16);
    EXPECT_GE(questions, lectures());
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), QString("Questions: %1     Erreurs: 0").arg(questions));
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "");
    // While the cycle runs nothing is echoed on the terminal page.
    EXPECT_EQ(t.recu(), "");
    // The cycle has stopped: no request goes out any more.
    QTest::qWait(100);
    // 100 ms is five intervals of 20 ms, enough for a cycle still running to raise the number.
    EXPECT_EQ(std::stoi(t.f().etat.NumeroTransaction, nullptr, 16), questions);
}

TEST_F(ModbusTCP, EveryExceptionCodeGivesItsLine)
{
    // Codes 1..11, then the ordinary register after the last exception address. Three frames
    // per click, so that several responses come in one read.
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    for (unsigned clic = 0; clic < 4; ++clic) {
        // clic * 3 + n runs from 1 to 12: click 0 asks for codes 1, 2, 3 and click 3 for 10, 11
        // and then 12, which is the ordinary register.
        for (unsigned n = 1; n <= 3; ++n)
            t.remplir(Formulaire::tcp(static_cast<int>(n)), {Lecture03, hexa(exceptionAddress(clic * 3 + n)), "1"});
        ASSERT_TRUE(t.envoyer(ControlesPage::tcp())) << journal();
    }
    // Code and transaction number agree because frame n is the n-th request since the start. Codes
    // 7 and 9 have no text and show without their transaction number.
    const QStringList attendues{
        "0x0001 (0x01) Illegal Function",
        "0x0002 (0x02) Illegal Data Address",
        "0x0003 (0x03) Illegal Data Value",
        "0x0004 (0x04) Slave Device Failure",
        "0x0005 (0x05) Acknowledge",
        "0x0006 (0x06) Slave Device Busy",
        "0x07",
        "0x0008 (0x08) Memory Parity Error",
        "0x09",
        "0x000A (0x0A) Gateway Path Unavailable",
        "0x000B (0x0B) Gateway Target Device Failed To Respond",
    };
    EXPECT_EQ(t.lignes("MemoDernieresErreursModbusTCP"), attendues);
    const QString ordinaire = hexa(kLastExceptionAddress + 1);
    EXPECT_EQ(t.lignes("MemoResultatModbusTCP"), QStringList{"(0x" + ordinaire + ") - 0x" + ordinaire});
    // Twelve questions, of which the last one is answered normally.
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 12     Erreurs: 11");
}

TEST_F(ModbusTCP, AnUnansweredFrameTimesOutWhileTheOthersAreDecoded)
{
    t.taper("EditTimeoutConnection", "200");
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "1"});
    t.remplir(Formulaire::tcp(2), {Lecture03, hexa(kSilentAddress), "1"});
    t.remplir(Formulaire::tcp(3), {Lecture03, hexa(exceptionAddress(0x02)), "1"});
    // A plain click, without the wait for all the responses that envoyer() makes, so the state
    // between the answers and the timeout can be looked at.
    t.cliquer("Button1TrameModbusTCP");
    // Frames 1 and 3 are answered at once; frame 2 only by its timeout.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.f().etat.TransactionsEnCours[2].numero.empty(); }));
    // The entries are indexed from 0, so frame 2 is entry 1. It keeps its number as long as it is
    // pending.
    EXPECT_EQ(t.f().etat.TransactionsEnCours[1].numero, "0x0002");
    EXPECT_EQ(t.lignes("MemoDernieresErreursModbusTCP"), QStringList{"0x0003 (0x02) Illegal Data Address"});

    ASSERT_TRUE(t.attendreReponses(3000)) << journal();
    // Lines stand in the order the errors happened, not in frame order: the exception comes first,
    // the timeout about 200 ms later.
    EXPECT_EQ(t.lignes("MemoDernieresErreursModbusTCP"),
        (QStringList{"0x0003 (0x02) Illegal Data Address", "(0x0002) Erreur Timeout"}));
    EXPECT_EQ(t.lignes("MemoResultatModbusTCP"), QStringList{"(0x0000) - 0x0000"});
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 3     Erreurs: 2");
}

TEST_F(ModbusTCP, ALateResponseAfterItsTimeoutIsDroppedAndTheNextReadWorks)
{
    // Half of the simulator's 400 ms delay, so the timeout is reported well before the answer.
    t.taper("EditTimeoutConnection", "200");
    t.remplir(Formulaire::tcp(1), {Lecture03, hexa(kLateAddress), "1"});
    t.cliquer("Button1TrameModbusTCP");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.memo("MemoDernieresErreursModbusTCP").isEmpty(); }, 3000));
    EXPECT_EQ(t.lignes("MemoDernieresErreursModbusTCP"), QStringList{"(0x0001) Erreur Timeout"});
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 1     Erreurs: 1");

    // The answer comes after the simulator's 400 ms: it reaches the terminal, not the page.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !t.recu().isEmpty(); }, 3000)) << journal();
    // Transaction 0001, protocol 0000, length 0005, unit 01, function 03, byte count 02, then the
    // register. The length counts what follows it: 1 + 1 + 1 + 2 = 5 bytes.
    EXPECT_EQ(
        t.recu(), QString::asprintf("00 01 00 00 00 05 01 03 02 %02X %02X ", kLateAddress >> 8, kLateAddress & 0xFF));
    EXPECT_EQ(t.memo("MemoResultatModbusTCP"), "");
    EXPECT_EQ(t.lignes("MemoDernieresErreursModbusTCP").size(), 1);

    t.remplir(Formulaire::tcp(1), {Lecture03, "0007", "1"});
    ASSERT_TRUE(t.envoyer(ControlesPage::tcp())) << journal();
    EXPECT_EQ(t.lignes("MemoResultatModbusTCP"), QStringList{"(0x0007) - 0x0007"});
    // The dropped answer changed neither number: the second question is the new read, and the one
    // error is still the timeout.
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 2     Erreurs: 1");
}

TEST_F(ModbusTCP, TheTerminalSendsHexOnTheSocketAndShowsTheAnswer)
{
    t.cliquer("RadioButtonHexa");
    // Transaction 0007, protocol 0000, length 0006, unit 01, function 03, address 0003, quantity
    // 0002. Unlike the serial frame it carries no CRC.
    t.w<QPlainTextEdit>("MemoSend")->setPlainText("000700000006010300030002");
    t.cliquer("ButtonSend");
    // The answer has 13 bytes, nine up to the byte count and four of data, and each shows as two
    // digits and a space. Waiting for 39 characters avoids comparing a partial answer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return t.recu().size() >= 13 * 3; })) << journal();
    EXPECT_EQ(t.recu(), "00 07 00 00 00 07 01 03 04 00 03 00 04 ");
    // No request of the page waits for it, so the page shows nothing.
    EXPECT_EQ(t.memo("MemoResultatModbusTCP"), "");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "");
}

} // namespace
