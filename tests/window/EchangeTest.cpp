// Sending once and in a cycle, and response timeouts, through the window: what goes out on
// the links, which timers run, what the pages show. The send steps' own bookkeeping (numbers,
// pending entries, reports) is checked without a window, in tests/unit/EnvoiTest.cpp.
#include "tests/support/Fenetre.h"

#include <QCheckBox>
#include <QStringList>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::Ecriture06;
using vantrel::test::FausseFenetre;
using vantrel::test::Formulaire;
using vantrel::test::Lecture03;
using vantrel::test::Lecture04;

namespace {

// The length field is read as decimal, so "10" goes out as 00 0A. The frame is slave 01, function
// 03, address 0000, quantity 000A, then the two CRC bytes. The expected string is built with its
// size, 8, because a plain literal would end at its first zero byte.
TEST(EnvoiSerie, FirstRequestGoesOutOnThePortAndStartsItsTimer)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "10"});
    t.cliquer("Button1TrameModbus");
    EXPECT_EQ(t.comPort.written, std::string("\x01\x03\x00\x00\x00\x0A\xC5\xCD", 8));
    EXPECT_TRUE(t.timerTimeoutConnection.Enabled());
    EXPECT_EQ(t.timerTimeoutConnection.Restarts(), 1);
}

// A serial send that the port refuses leaves the timeout timer off. The socket page differs:
// AClosedSocketStillTimesEveryFrame expects timers to run even though nothing was sent.
TEST(EnvoiSerie, AClosedPortStartsNoTimer)
{
    FausseFenetre t;
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "10"});
    t.cliquer("Button1TrameModbus");
    EXPECT_EQ(t.comPort.written, "");
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
}

TEST(EnvoiSerie, AFailedValidationShowsItsBoxesAndSendsNothing)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "00", ""});
    t.cliquer("Button1TrameModbus");
    // Both faults are reported by one click, and the order matters: the empty length comes before
    // the two-digit address. When both fields are empty, as in CycleInvalide, the address box
    // comes first.
    EXPECT_EQ(t.dialogs.messages,
        (std::vector<std::string>{"(Trame Modbus) Longueur non valide !!!", "(Trame Modbus) Adresse non valide !!!"}));
    EXPECT_EQ(t.comPort.written, "");
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
}

// One field is wrong at each click: the address, then the data, then the slave address. Each click
// therefore adds exactly one box, and correcting one field exposes the next fault without the
// earlier ones coming back.
TEST(EnvoiSerie, ATypoThatIsNotHexGetsItsFieldsBoxAndNothingGoesOut)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "00G0", "1"});
    t.cliquer("Button1TrameModbus");
    t.remplir(Formulaire::serie(), {Ecriture06, "0001", "", "GHIJ"});
    t.cliquer("Button1TrameModbus");
    t.taper("EditDataModbus", "00ff");
    t.taper("EditAdrEsclaveModbus", "ZZ");
    t.cliquer("Button1TrameModbus");
    EXPECT_EQ(t.dialogs.log,
        (std::vector<std::string>{"box: (Trame Modbus) Adresse non valide !!!",
            "box: (Trame Modbus) Data non valide !!!", "box: (Trame Modbus) Adresse esclave non valide !!!"}));
    // A send stopped by validation uses up no transaction number.
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0000");
    EXPECT_EQ(t.comPort.written, "");

    // Lower-case digits are hex digits.
    t.taper("EditAdrEsclaveModbus", "0a");
    t.cliquer("Button1TrameModbus");
    // Slave 0A, function 06, register 0001, value 00FF. The comparison stops after six bytes, so
    // the CRC is left out of it.
    EXPECT_EQ(t.comPort.written.substr(0, 6), std::string("\x0A\x06\x00\x01\x00\xFF", 6));
}

// The three frames share one slave address field. Its single digit "1" is refused, since two are
// expected, and the fault must be reported once for the step, not once per frame.
TEST(EnvoiTCP, TheSharedUnitIdentifierGetsOneBoxForAllFrames)
{
    FausseFenetre t;
    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    for (int n = 1; n <= 3; ++n)
        t.remplir(Formulaire::tcp(n), {Lecture03, "0000", "1"});
    t.taper("EditAdrEsclaveModbusTCP", "1");
    t.cliquer("Button1TrameModbusTCP");
    EXPECT_EQ(t.dialogs.messages, std::vector<std::string>{"(Trame Modbus/TCP) Adresse esclave non valide !!!"});
    EXPECT_EQ(t.socket.sent, "");
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0000");
}

TEST(EnvoiSerie, AWriteOfManyRegistersLeavesWhole)
{
    FausseFenetre t;
    t.connecterSerie();
    // Each "0102" is four hex digits, so one register of two bytes. Thirty of them match the
    // quantity "30" and give 60 data bytes, for a frame of 69 bytes in all.
    t.remplir(Formulaire::serie(), {vantrel::test::Ecriture16, "0000", "30", QString("0102").repeated(30)});
    t.cliquer("Button1TrameModbus");
    // slave, function, address, quantity, byte count, 60 data bytes, CRC
    EXPECT_EQ(t.comPort.written.size(), 1u + 1 + 2 + 2 + 1 + 60 + 2);
}

TEST(EnvoiTCP, ThreeFramesGoOutInOneWriteWithConsecutiveNumbersAndTimersInOrder)
{
    FausseFenetre t;
    t.connecterSocket();
    // The counter holds the last number used, so the three frames take 0005, 0006 and 0007.
    t.f().etat.NumeroTransaction = "0x0004";
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "2"});
    t.remplir(Formulaire::tcp(2), {Lecture04, "0000", "2"});
    t.remplir(Formulaire::tcp(3), {Ecriture06, "0001", "", "0001"});
    // Connecting and choosing controls may touch timers too. Clearing the log here leaves the
    // click's own entries to compare.
    t.timerLog.clear();
    t.cliquer("Button1TrameModbusTCP");

    // Each frame is 12 bytes: transaction number, protocol 0000, length 0006, then the six bytes
    // counted by that length, which are unit, function, address and quantity or value. Unlike the
    // serial frame there is no CRC.
    const std::string attendu = std::string("\x00\x05\x00\x00\x00\x06\x01\x03\x00\x00\x00\x02", 12)
        + std::string("\x00\x06\x00\x00\x00\x06\x01\x04\x00\x00\x00\x02", 12)
        + std::string("\x00\x07\x00\x00\x00\x06\x01\x06\x00\x01\x00\x01", 12);
    EXPECT_EQ(t.socket.sent, attendu);
    // The frames are joined before they reach the socket: three requests, one send call.
    EXPECT_EQ(t.socket.sends, 1);
    EXPECT_EQ(t.timerLog,
        (std::vector<std::string>{
            "TimerTimeoutConnection restart", "TimerTimeoutConnection2 restart", "TimerTimeoutConnection3 restart"}));
}

// Each frame's send says whether the socket took it: a connection that breaks in the middle of
// the step's one write takes frame 1 only, and frames 2 and 3 still end in their timeouts but
// await nothing, so the next step does not report them as written over.
TEST(EnvoiTCP, AWriteThatBreaksAfterFrameOneTakesFrameOneOnly)
{
    FausseFenetre t;
    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    for (int n = 1; n <= 3; ++n)
        t.remplir(Formulaire::tcp(n), {Lecture03, "0000", "1"});
    // Twelve bytes is exactly one request frame, so the cut falls between frame 1 and frame 2 and
    // no frame is half sent.
    t.socket.takesAtMost = 12;
    t.timerLog.clear();
    // The step is called directly rather than through the button, to see its result. It is Refuse
    // as soon as part of the write is not taken, even though frame 1 did leave.
    EXPECT_EQ(t.f().EnvoyerTramesModbusTCP(), Envoi::Refuse);
    EXPECT_EQ(t.socket.sent.size(), 12u);
    const auto& entrees = t.f().etat.TransactionsEnCours;
    EXPECT_TRUE(entrees[0].attendReponse);
    EXPECT_FALSE(entrees[1].attendReponse);
    EXPECT_FALSE(entrees[2].attendReponse);
    EXPECT_EQ(t.timerLog,
        (std::vector<std::string>{
            "TimerTimeoutConnection restart", "TimerTimeoutConnection2 restart", "TimerTimeoutConnection3 restart"}));

    t.socket.takesAtMost = INT32_MAX;
    t.cliquer("Button1TrameModbusTCP");
    // The second step writes over all three entries but reports 0x0001 alone, the one request that
    // was really waiting for an answer. Reporting every entry would give three lines and a count
    // of 3.
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "(0x0001) Erreur Timeout");
    EXPECT_EQ(t.f().etat.CompteurErreurs, 1);
}

TEST(EnvoiTCP, CountOneLeavesEntriesTwoAndThreeAndTheirTimersAlone)
{
    FausseFenetre t;
    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "2");
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "2"});
    t.remplir(Formulaire::tcp(2), {Lecture03, "0010", "2"});
    t.cliquer("Button1TrameModbusTCP");
    t.choisir("ComboBoxNbTransacModbusTCP", "1");
    t.timerLog.clear();
    t.cliquer("Button1TrameModbusTCP");
    // The first click sent two frames of 12 bytes, so the second click's frame starts at offset
    // 24. It carries number 0003, because 0001 and 0002 are already taken.
    EXPECT_EQ(t.socket.sent.substr(24), std::string("\x00\x03\x00\x00\x00\x06\x01\x03\x00\x00\x00\x02", 12));
    // Entry 2 still belongs to the first click. A send with a smaller count must neither stop nor
    // restart its timer, or its request would be lost without a report.
    EXPECT_TRUE(t.timerTimeoutConnection2.Enabled());
    EXPECT_EQ(t.timerLog, std::vector<std::string>{"TimerTimeoutConnection restart"});
    // The entry-2 timer still expires and reports; entry 1's unanswered request was reported
    // when the second click wrote over it.
    t.timerTimeoutConnection2.Tick();
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "(0x0001) Erreur Timeout\n(0x0002) Erreur Timeout");
}

TEST(EnvoiTCP, AClosedSocketStillTimesEveryFrame)
{
    FausseFenetre t;
    t.cliquer("RadioButtonLiaisonSocket");
    t.choisir("ComboBoxNbTransacModbusTCP", "2");
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "2"});
    t.remplir(Formulaire::tcp(2), {Lecture03, "0000", "2"});
    t.cliquer("Button1TrameModbusTCP");
    EXPECT_EQ(t.socket.sent, "");
    // Their timeouts still report them.
    EXPECT_TRUE(t.timerTimeoutConnection.Enabled());
    EXPECT_TRUE(t.timerTimeoutConnection2.Enabled());
    // The count is 2, so the third timer stays off: timers follow the frames selected, not the
    // three entries available.
    EXPECT_FALSE(t.timerTimeoutConnection3.Enabled());
}

// Frame 3 is incomplete from the start, yet a count of 2 sends without a box, since frames beyond
// the count are not validated. The number ends at 0x0002: two frames from the first click, none
// from the refused one.
TEST(EnvoiTCP, AFrameThreeFaultIsReportedOnlyWithCountThree)
{
    FausseFenetre t;
    t.connecterSocket();
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "2"});
    t.remplir(Formulaire::tcp(2), {Lecture03, "0000", "2"});
    t.remplir(Formulaire::tcp(3), {Lecture03, "", "2"});
    t.choisir("ComboBoxNbTransacModbusTCP", "2");
    t.cliquer("Button1TrameModbusTCP");
    EXPECT_TRUE(t.dialogs.messages.empty());
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    t.cliquer("Button1TrameModbusTCP");
    EXPECT_EQ(t.dialogs.messages, std::vector<std::string>{"(Trame Modbus/TCP 3 Adresse non valide !!!"});
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0002");
}

TEST(Cycle, TicksSendUntilUncheckedThroughTimeoutsLineErrorsAndRefusedSends)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "1"});
    t.cliquer("CheckBoxIntervalModbus");
    EXPECT_TRUE(t.timerModbus.Enabled());
    EXPECT_EQ(t.comPort.writes, 0); // checking sends nothing at once
    t.timerModbus.Tick();
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0001");
    // A timeout, a line error and a send the closed port refuses leave the cycle running.
    t.timerTimeoutConnection.Tick();
    t.comPort.RaiseLineError();
    t.timerModbus.Tick();
    EXPECT_TRUE(t.timerModbus.Enabled());
    EXPECT_TRUE(t.w<QCheckBox>("CheckBoxIntervalModbus")->isChecked());
    // A refused send still takes a number: the second tick moves the counter from 0x0001 to 0x0002
    // although the port no longer takes the frame.
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0002");
    t.cliquer("CheckBoxIntervalModbus");
    EXPECT_FALSE(t.timerModbus.Enabled());
    // Tick returns whether the timer fired, and a disabled one does not. The tests below rely on
    // this result to tell a stopped cycle from one that runs without sending.
    EXPECT_FALSE(t.timerModbus.Tick());
}

// The controls of one page's cycle.
struct PageCycle {
    const char* nom;
    // Chooses the link to connect, the form to fill and, through timerCycle, the timer to tick.
    // The strings that follow must name controls of the same page.
    bool tcp;
    const char* caseCycle;
    const char* bouton;
    const char* adresse;
    const char* longueur;
    const char* messageAdresse;
};

FakeTimer& timerCycle(FausseFenetre& t, const PageCycle& p)
{
    return p.tcp ? t.timerIntervalEnvoiTrame : t.timerModbus;
}

class CycleInvalide : public testing::TestWithParam<PageCycle> {
protected:
    // Each test starts from a cycle already running, with one valid request sent and numbered
    // 0x0001. Later checks count from that number. A failed assertion here keeps the test body
    // from running.
    void SetUp() override
    {
        const PageCycle& p = GetParam();
        if (p.tcp) {
            t.connecterSocket();
            t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "1"});
        } else {
            t.connecterSerie();
            t.remplir(Formulaire::serie(), {Lecture03, "0000", "1"});
        }
        t.cliquer(p.caseCycle);
        ASSERT_TRUE(timerCycle(t, p).Tick());
        ASSERT_EQ(t.f().etat.NumeroTransaction, "0x0001");
    }
    // The check box and the timer have to agree. A false result may come from either one, so a
    // test that expects a full stop also checks them separately.
    bool cycleEnMarche()
    {
        return t.w<QCheckBox>(GetParam().caseCycle)->isChecked() && timerCycle(t, GetParam()).Enabled();
    }

    FausseFenetre t;
};

// The validation opens two boxes, one per emptied field, and the callback runs while each is open.
// The cycle has to keep running until the last box is closed, then stop with its check box
// cleared.
TEST_P(CycleInvalide, AFailedValidationStopsTheCycleOnceItsBoxesAreClosed)
{
    const PageCycle& p = GetParam();
    FakeTimer& cycle = timerCycle(t, p);
    t.taper(p.adresse, "");
    t.taper(p.longueur, "");
    // While a box is open, further ticks fall due; they must not open boxes on top of it.
    int ticksPendantLesBoites = 0;
    bool enMarchePendantLesBoites = true;
    t.dialogs.onMessageBox = [&](const std::string&) {
        // Adds 1 when the timer really fired. A total of 2 shows that both nested ticks reached
        // the handler, and the message count, still 2, shows that neither opened a box of its own.
        ticksPendantLesBoites += cycle.Tick();
        enMarchePendantLesBoites = enMarchePendantLesBoites && cycleEnMarche();
    };
    cycle.Tick();
    // The callback refers to local variables of this test, while the window belongs to the fixture
    // and outlives them. It is removed before any later box could call it.
    t.dialogs.onMessageBox = nullptr;

    EXPECT_EQ(t.dialogs.messages.size(), 2u);
    EXPECT_EQ(t.dialogs.messages.front(), p.messageAdresse);
    EXPECT_EQ(ticksPendantLesBoites, 2);
    EXPECT_TRUE(enMarchePendantLesBoites);
    EXPECT_FALSE(cycleEnMarche());
    EXPECT_FALSE(t.w<QCheckBox>(p.caseCycle)->isChecked());
    EXPECT_FALSE(cycle.Tick());
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0001");

    // Fixed and checked again, the cycle sends.
    t.taper(p.adresse, "0010");
    t.taper(p.longueur, "1");
    t.cliquer(p.caseCycle);
    EXPECT_TRUE(cycle.Tick());
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0002");
    EXPECT_EQ(t.dialogs.messages.size(), 2u);
}

// Text that is not an integer follows another path than a validation box: it is logged as "error:"
// instead of "box:". The cycle must stop on this path as well, or the same error would come back
// at every tick.
TEST_P(CycleInvalide, AQuantityThatIsNoIntegerShowsItsErrorOnceAndStopsTheCycle)
{
    const PageCycle& p = GetParam();
    t.taper(p.longueur, "abc");
    timerCycle(t, p).Tick();
    EXPECT_FALSE(cycleEnMarche());
    EXPECT_FALSE(timerCycle(t, p).Tick());
    EXPECT_EQ(t.dialogs.log, std::vector<std::string>{"error: 'abc' n'est pas une valeur entière correcte"});
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0001");
}

// A send by the button shows the same box as a cycle tick would, but must not stop the cycle. Only
// a tick that fails its own validation does that, so the handler has to know which of the two
// started the send.
TEST_P(CycleInvalide, ASingleSendThatFailsItsValidationLeavesTheCycleRunning)
{
    const PageCycle& p = GetParam();
    t.taper(p.adresse, "12");
    t.cliquer(p.bouton);
    EXPECT_EQ(t.dialogs.messages, std::vector<std::string>{p.messageAdresse});
    EXPECT_TRUE(cycleEnMarche());
    t.taper(p.adresse, "0012");
    EXPECT_TRUE(timerCycle(t, p).Tick());
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0002");
}

// The same tests run for both pages, which share these rules but have their own controls, timers
// and message texts. The page name becomes the suffix of the test name.
INSTANTIATE_TEST_SUITE_P(Pages, CycleInvalide,
    testing::Values(PageCycle{"serial", false, "CheckBoxIntervalModbus", "Button1TrameModbus", "EditAdressModbus",
                        "EditLongueurModbus", "(Trame Modbus) Adresse non valide !!!"},
        PageCycle{"socket", true, "CheckBoxIntervalModbusTCP", "Button1TrameModbusTCP", "EditAdressModbusTCP1",
            "EditLongueurModbusTCP1", "(Trame Modbus/TCP 1) Adresse non valide !!!"}),
    [](const auto& info) { return std::string(info.param.nom); });

TEST(Cycle, IntervalEditsSetTheirTimerAtOnce)
{
    FausseFenetre t;
    t.taper("EditIntervalModbusTCP", "5");
    EXPECT_EQ(t.timerIntervalEnvoiTrame.Interval(), 5u);
    t.taper("EditIntervalModbusTCP", "");
    EXPECT_EQ(t.dialogs.errors, std::vector<std::string>{"'' n'est pas une valeur entière correcte"});
    // The emptied field shows an error and the timer keeps its last valid interval, 5.
    EXPECT_EQ(t.timerIntervalEnvoiTrame.Interval(), 5u);
    t.taper("EditIntervalModbus", "0");
    t.cliquer("CheckBoxIntervalModbus");
    EXPECT_TRUE(t.timerModbus.Enabled());
    EXPECT_FALSE(t.timerModbus.Tick()); // interval 0 never sends
    // The serial interval was set to 0 in between, and the socket timer must not follow it.
    EXPECT_EQ(t.timerIntervalEnvoiTrame.Interval(), 5u);
}

// Two frames per tick: two ticks reach 0x0004. After the server closes, a third tick still numbers
// its two frames, giving 0x0006, and the cycle goes on.
TEST(Cycle, TheSocketCycleSendsAllSelectedFramesAtEachTick)
{
    FausseFenetre t;
    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "2");
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "1"});
    t.remplir(Formulaire::tcp(2), {Lecture04, "0000", "1"});
    t.cliquer("CheckBoxIntervalModbusTCP");
    t.timerIntervalEnvoiTrame.Tick();
    t.timerIntervalEnvoiTrame.Tick();
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0004");
    t.socket.ServerClose();
    t.timerIntervalEnvoiTrame.Tick();
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0006");
    EXPECT_TRUE(t.timerIntervalEnvoiTrame.Enabled());
}

// The page that reports, and what it shows; what the timeout does to the state is checked
// without a window (tests/unit/TransactionsTest.cpp).
struct TimeoutCase {
    const char* name;
    bool socketMode;
    // The entry, counted from 1. The timers and the state's entries are indexed from 0, hence the
    // k - 1 in the test.
    int k;
    const char* serialLine;
    const char* serialCounters;
    const char* tcpLine;
    const char* tcpCounters;
};

class Timeouts : public testing::TestWithParam<TimeoutCase> {};

// The state is written directly, with no send, so that each entry can expire under either link
// mode. Entry 1 reports on the page of the current mode, while entries 2 and 3 report on the
// socket page in both modes, as the table shows.
TEST_P(Timeouts, ReportOnThePageTheLinkModeChoosesAtExpiry)
{
    const auto& c = GetParam();
    FausseFenetre t;
    if (c.socketMode)
        t.cliquer("RadioButtonLiaisonSocket");
    t.f().etat.NumeroTransaction = "0x0005";
    t.f().etat.NombreQuestions = 5;
    t.f().etat.TransactionsEnCours[static_cast<size_t>(c.k - 1)] = {"0x0005", "0005000000060103000A0001"};
    t.f().etat.TamponReception = "0005";
    const auto& timers = t.timersTimeoutConnection;
    // A disabled timer does not fire, so it is enabled by hand before its tick.
    timers[c.k - 1]->SetEnabled(true);
    timers[c.k - 1]->Tick();

    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), c.serialLine);
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), c.tcpLine);
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), c.tcpCounters);
    EXPECT_EQ(t.texte("EditNbRqErModbus"), c.serialCounters);
    EXPECT_FALSE(timers[c.k - 1]->Enabled());
}

INSTANTIATE_TEST_SUITE_P(Table, Timeouts,
    testing::Values(
        // The serial page counts its timeouts too, and refreshes its own counters line.
        TimeoutCase{"serial_entry1", false, 1, "Erreur Timeout", "Questions: 5     Erreurs: 1", "", ""},
        TimeoutCase{"socket_entry1", true, 1, "", "", "(0x0005) Erreur Timeout", "Questions: 5     Erreurs: 1"},
        TimeoutCase{"serial_mode_entry2", false, 2, "", "", "(0x0005) Erreur Timeout", "Questions: 5     Erreurs: 1"},
        TimeoutCase{"serial_mode_entry3", false, 3, "", "", "(0x0005) Erreur Timeout", "Questions: 5     Erreurs: 1"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no link mode chosen, no page reports the timeout of entry 1: its timer stops, nothing
// else happens.
TEST(TimeoutSansMode, WithNoLinkModeEntryOneOnlyStopsItsTimer)
{
    FausseFenetre t;
    t.f().etat.ModeSerie = 0;
    t.f().etat.ModeSocket = 0;
    // A copy is kept to compare afterwards: the entry, the reception buffer and the error count
    // must all come out of the expiry unchanged.
    const Transaction entree{"0x0005", "0005000000060103000A0001", true, Page::ModbusTCP};
    t.f().etat.TransactionsEnCours[0] = entree;
    t.f().etat.TamponReception = "0005";
    t.timerTimeoutConnection.SetEnabled(true);
    t.timerTimeoutConnection.Tick();
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "");
    EXPECT_EQ(t.f().etat.CompteurErreurs, 0);
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0], entree);
    EXPECT_EQ(t.f().etat.TamponReception, "0005");
}

// Builds the bytes one by one from integers, so zero bytes are kept and values above 0x7F need no
// escapes.
std::string octets(std::initializer_list<int> valeurs)
{
    std::string s;
    for (int v : valeurs)
        s.push_back(static_cast<char>(v));
    return s;
}

// An empty memo gives an empty list. Splitting an empty string would give a list of one empty
// line, which would not compare equal to "no report".
QStringList lignes(FausseFenetre& t, const char* memo)
{
    const QString texte = t.memo(memo);
    return texte.isEmpty() ? QStringList{} : texte.split('\n');
}

// A slave that never answers, polled every 500 ms with a response timeout of 1000 ms: each
// send starts the response timer again before it can run out, so only the next send can
// tell that the previous request got no answer.
TEST(SansReponse, TheSerialCycleReportsAndCountsEachRequestItWritesOver)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "1"});
    t.taper("EditIntervalModbus", "500");
    // The scenario depends on this value: with a timeout shorter than the 500 ms cycle, the timer
    // and not the next send would make the reports.
    ASSERT_EQ(t.timerTimeoutConnection.Interval(), 1000u);
    t.cliquer("CheckBoxIntervalModbus");
    for (int i = 0; i < 4; ++i)
        t.timerModbus.Tick();
    // The start of some answer is arriving: the report leaves it alone.
    t.comPort.Receive(octets({0x01, 0x03}));
    t.timerModbus.Tick();

    // Five sends make five restarts but four reports, because the first send has no earlier
    // request to write over.
    EXPECT_EQ(t.timerTimeoutConnection.Restarts(), 5);
    EXPECT_EQ(lignes(t, "MemoDernieresErreursModbus"), QStringList(4, "Erreur Timeout"));
    EXPECT_EQ(t.f().etat.CompteurErreurs, 4);
    // Refreshed as the timeout refreshes it: before the new request is numbered.
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 4     Erreurs: 4");
    EXPECT_EQ(t.f().etat.TamponReception, "0103");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "");

    // A cycle longer than the timeout: the timeout reports first, and the next send does not
    // report the same request again.
    t.timerTimeoutConnection.Tick();
    t.timerModbus.Tick();
    // One more line than before, from the expiry alone. The send that followed found the request
    // already reported and added nothing.
    EXPECT_EQ(lignes(t, "MemoDernieresErreursModbus"), QStringList(5, "Erreur Timeout"));
    EXPECT_EQ(t.f().etat.CompteurErreurs, 5);
}

// Three ticks number six requests. The second tick writes over 0001 and 0002, the third over 0003
// and 0004, and the last two still wait. The counters line shows 4 questions because it is
// refreshed before the third tick numbers its frames.
TEST(SansReponse, TheSocketCycleReportsEachFrameItWritesOver)
{
    FausseFenetre t;
    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "2");
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "1"});
    t.remplir(Formulaire::tcp(2), {Lecture04, "0000", "1"});
    t.taper("EditIntervalModbusTCP", "500");
    t.cliquer("CheckBoxIntervalModbusTCP");
    for (int i = 0; i < 3; ++i)
        t.timerIntervalEnvoiTrame.Tick();
    EXPECT_EQ(lignes(t, "MemoDernieresErreursModbusTCP"),
        (QStringList{"(0x0001) Erreur Timeout", "(0x0002) Erreur Timeout", "(0x0003) Erreur Timeout",
            "(0x0004) Erreur Timeout"}));
    EXPECT_EQ(t.f().etat.CompteurErreurs, 4);
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 4     Erreurs: 4");
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0].numero, "0x0005");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "");
}

TEST(SansReponse, RequestsThatNeverWentOutAreNotReported)
{
    FausseFenetre t;
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "1"});
    t.cliquer("CheckBoxIntervalModbus");
    for (int i = 0; i < 3; ++i)
        t.timerModbus.Tick();
    t.cliquer("CheckBoxIntervalModbus");

    t.cliquer("RadioButtonLiaisonSocket");
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "1"});
    t.cliquer("CheckBoxIntervalModbusTCP");
    for (int i = 0; i < 3; ++i)
        t.timerIntervalEnvoiTrame.Tick();

    // Three serial and three socket attempts: both pages draw from one counter, and it moves even
    // when nothing leaves.
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0006");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "");
    EXPECT_EQ(t.f().etat.CompteurErreurs, 0);
}

TEST(SansReponse, TheLastRequestBeforeThePortClosedIsReportedOnceOnly)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "1"});
    t.cliquer("CheckBoxIntervalModbus");
    t.timerModbus.Tick();
    // The same button connects and disconnects. Here it closes the port while request 0x0001 is
    // still unanswered.
    t.cliquer("ButtonConnect");
    ASSERT_FALSE(t.comPort.Connected());
    t.timerModbus.Tick();
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "Erreur Timeout");
    // Its timer, not started again by a refused send, has nothing left to report.
    EXPECT_FALSE(t.timerTimeoutConnection.Tick());
    t.timerModbus.Tick();
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "Erreur Timeout");
    // Two refused sends follow the one that left. The first reports the lost request and the
    // second finds nothing waiting, so the count stays at 1 while the number reaches 0x0003.
    EXPECT_EQ(t.f().etat.CompteurErreurs, 1);
    EXPECT_EQ(t.f().etat.NumeroTransaction, "0x0003");
}

TEST(SansReponse, WhatADecoderEndedIsNotReportedWhatItLeftOpenIs)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "1"});
    t.cliquer("Button1TrameModbus");
    // A full answer to function 03: two data bytes, 002A, then the CRC. It ends the request, so
    // the next click must not report it.
    t.comPort.Receive(octets({0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B}));
    ASSERT_EQ(t.memo("MemoResultatModbus"), "(0x0000) - 0x002A");
    t.cliquer("Button1TrameModbus");
    // An unknown exception stops the timer and keeps the entry: it was an answer.
    t.comPort.Receive(octets({0x01, 0x84, 0x02, 0xC2, 0xC1}));
    ASSERT_TRUE(t.f().etat.TransactionsEnCours[0].numero == "0x0002");
    t.cliquer("Button1TrameModbus");
    // The exception's own line is the only one. A second line here would mean that the kept entry
    // had been taken for an unanswered request.
    EXPECT_EQ(lignes(t, "MemoDernieresErreursModbus"), QStringList{"Code Erreur Inconnu"});
    EXPECT_EQ(t.f().etat.CompteurErreurs, 1);

    // A hand-typed request from the terminal starts no timer: no send reports it.
    t.comPort.Receive(octets({0x01, 0x83, 0x02, 0xC0, 0xF1}));
    t.cliquer("RadioButtonHexa");
    // A complete read request with its CRC, typed as hex. It goes out through the terminal page
    // and not through the send step, so the click that follows has no unanswered request to
    // report.
    t.w<QPlainTextEdit>("MemoSend")->setPlainText("010300000001840A");
    t.cliquer("ButtonSend");
    t.cliquer("Button1TrameModbus");
    EXPECT_EQ(
        lignes(t, "MemoDernieresErreursModbus"), (QStringList{"Code Erreur Inconnu", "(0x02) Illegal Data Address"}));
    EXPECT_EQ(t.f().etat.CompteurErreurs, 2);

    // On the socket, an unknown exception leaves the timer running: the next send reports it.
    FausseFenetre s;
    s.connecterSocket();
    s.remplir(Formulaire::tcp(1), {Lecture03, "0000", "1"});
    s.cliquer("Button1TrameModbusTCP");
    // The length 0003 covers unit 01, function 90, which is 10 with the exception bit set, and
    // code 02.
    s.socket.Receive(octets({0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x90, 0x02}));
    ASSERT_TRUE(s.timerTimeoutConnection.Enabled());
    s.cliquer("Button1TrameModbusTCP");
    EXPECT_EQ(lignes(s, "MemoDernieresErreursModbusTCP"),
        (QStringList{"0x0001 Code Erreur Inconnu", "(0x0001) Erreur Timeout"}));
    EXPECT_EQ(s.f().etat.CompteurErreurs, 2);
}

// The request left on the socket, but the link is serial when the next send writes over it. The
// report goes to the serial page, in that page's form without a number, and its counters line
// shows 1 question since the new request is not yet numbered.
TEST(SansReponse, EntryOneReportsOnThePageOfTheLinkModeOfTheSend)
{
    FausseFenetre t;
    t.connecterSocket();
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "1"});
    t.cliquer("Button1TrameModbusTCP");
    // Disconnected and reconnected on the serial line before any answer or timeout.
    t.cliquer("ButtonConnect");
    t.cliquer("RadioButtonLiasonSerie");
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "1"});
    t.cliquer("Button1TrameModbus");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "Erreur Timeout");
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 1     Erreurs: 1");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "");
}

} // namespace
