// Responses decoded through the window: result memos, last errors, counters, scrolling.
#include "modbus/session/Annonce.h"
#include "modbus/text/Texte.h"
#include "tests/support/CompteurPeintures.h"
#include "tests/support/Fenetre.h"
#include "tests/support/Rtu.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::CompteurPeintures;
using vantrel::test::Ecriture06;
using vantrel::test::FausseFenetre;
using vantrel::test::Formulaire;
using vantrel::test::Lecture03;

namespace {

std::string octets(std::initializer_list<int> values)
{
    std::string s;
    for (int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Blocks of the memo laid out so far (their lines made).
int blocsMisEnPage(const QPlainTextEdit* memo)
{
    int n = 0;
    for (QTextBlock b = memo->document()->firstBlock(); b.isValid(); b = b.next())
        n += b.layout()->lineCount() > 0;
    return n;
}

// The response timer of entry 2 runs out for transaction n.
void expirer(FausseFenetre& t, int n)
{
    t.f().etat.TransactionsEnCours[1] = {"0x" + EntierEnHexa(static_cast<uint64_t>(n), 4), "x"};
    t.timerTimeoutConnection2.SetEnabled(true);
    t.timerTimeoutConnection2.Tick();
}

QString ligneTimeout(int n)
{
    return QString::asprintf("(0x%04X) Erreur Timeout", n);
}

// Frame 1 of the Modbus/TCP page reads `registres` holding registers from 0000.
void lireSurLaPageTCP(FausseFenetre& t, int registres)
{
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", QString::number(registres)});
    t.cliquer("Button1TrameModbusTCP");
    const int id = static_cast<int>(t.f().etat.NombreQuestions);
    std::string reponse = octets({id >> 8, id & 0xFF, 0x00, 0x00, 0x00, 3 + 2 * registres, 0x01, 0x03, 2 * registres});
    for (int r = 0; r < registres; ++r)
        reponse += octets({0x00, r});
    t.socket.Receive(reponse);
}

TEST(ReponsesSerie, AReadResponseShowsItsRegistersAndEndsTheExchange)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0010", "3"});
    t.cliquer("Button1TrameModbus");
    // 01 03 06 002A 0011 FFFF + CRC, split over two receive events.
    const std::string reponse = octets({0x01, 0x03, 0x06, 0x00, 0x2A, 0x00, 0x11, 0xFF, 0xFF});
    std::string hex;
    uint16_t crc = 0xFFFF;
    for (char c : reponse) {
        crc ^= static_cast<uint8_t>(c);
        for (int i = 0; i < 8; ++i)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    const std::string complete = reponse + octets({crc & 0xFF, crc >> 8});
    t.comPort.Receive(complete.substr(0, 5));
    EXPECT_EQ(t.memo("MemoResultatModbus"), "");
    t.comPort.Receive(complete.substr(5));
    EXPECT_EQ(t.memo("MemoResultatModbus"), "(0x0010) - 0x002A\n(0x0011) - 0x0011\n(0x0012) - 0xFFFF");
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 1     Erreurs: 0");
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0], Transaction{});
    EXPECT_EQ(t.f().etat.TamponReception, "");
}

TEST(ReponsesSerie, AnExceptionIsLoggedAndCounted)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "FF02", "1"});
    t.cliquer("Button1TrameModbus");
    t.comPort.Receive(octets({0x01, 0x83, 0x02, 0xC0, 0xF1}));
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "(0x02) Illegal Data Address");
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 1     Erreurs: 1");
}

// A read answered with fewer registers than asked shows none of them: the memo keeps what it
// showed, the line says why, the exchange ends without a timeout.
TEST(ReponsesSerie, AByteCountThatIsNotTheQuantityIsALengthError)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0010", "1"});
    t.cliquer("Button1TrameModbus");
    t.comPort.Receive(vantrel::test::avecCrc(QByteArray::fromHex("010302002A")).toStdString());
    ASSERT_EQ(t.memo("MemoResultatModbus"), "(0x0010) - 0x002A");
    t.remplir(Formulaire::serie(), {Lecture03, "0010", "4"});
    t.cliquer("Button1TrameModbus");
    t.comPort.Receive(vantrel::test::avecCrc(QByteArray::fromHex("010306000100020003")).toStdString());
    EXPECT_EQ(t.memo("MemoResultatModbus"), "(0x0010) - 0x002A");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "Erreur Longueur");
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 2     Erreurs: 1");
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0], Transaction{});
}

// Noise picked up in front of an answer does not lose it.
TEST(ReponsesSerie, StrayBytesInFrontOfAnAnswerAreSkipped)
{
    FausseFenetre t;
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0010", "1"});
    t.cliquer("Button1TrameModbus");
    t.comPort.Receive(octets({0x00, 0xFF}));
    t.comPort.Receive(vantrel::test::avecCrc(QByteArray::fromHex("010302002A")).toStdString());
    EXPECT_EQ(t.memo("MemoResultatModbus"), "(0x0010) - 0x002A");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "");
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 1     Erreurs: 0");
}

// Hex typed in lower case names the same digits as the upper-case bytes that come back.
TEST(ReponsesSerie, LowerCaseSlaveAddressAndWriteValueMatchTheAnswer)
{
    FausseFenetre t;
    t.connecterSerie();
    t.taper("EditAdrEsclaveModbus", "0a");
    t.remplir(Formulaire::serie(), {Ecriture06, "00ab", "", "00ff"});
    t.cliquer("Button1TrameModbus");
    ASSERT_EQ(t.comPort.written.size(), 8u);
    EXPECT_EQ(t.comPort.written.substr(0, 6), octets({0x0A, 0x06, 0x00, 0xAB, 0x00, 0xFF}));
    // A sound slave echoes the request.
    t.comPort.Receive(t.comPort.written);
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 1     Erreurs: 0");
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0], Transaction{});

    t.remplir(Formulaire::serie(), {Lecture03, "00ab", "1"});
    t.cliquer("Button1TrameModbus");
    t.comPort.Receive(vantrel::test::avecCrc(QByteArray::fromHex("0A0302002A")).toStdString());
    EXPECT_EQ(t.memo("MemoResultatModbus"), "(0x00ab) - 0x002A");
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 2     Erreurs: 0");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbus"), "");
}

TEST(ReponsesTCP, WriteValueTypedInLowerCaseMatchesItsEcho)
{
    FausseFenetre t;
    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "1");
    t.remplir(Formulaire::tcp(1), {Ecriture06, "00ab", "", "00ff"});
    t.cliquer("Button1TrameModbusTCP");
    t.socket.Receive(octets({0x00, 0x01, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0xAB, 0x00, 0xFF}));
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 1     Erreurs: 0");
    EXPECT_EQ(t.f().etat.TransactionsEnCours[0], Transaction{});
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());

    // An echo with another value still counts its error.
    t.cliquer("Button1TrameModbusTCP");
    t.socket.Receive(octets({0x00, 0x02, 0x00, 0x00, 0x00, 0x06, 0x01, 0x06, 0x00, 0xAB, 0x00, 0xFE}));
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 2     Erreurs: 1");
}

TEST(ReponsesTCP, ThreeResponsesInOneReadInTheOrderThreeOneTwo)
{
    FausseFenetre t;
    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    for (int n = 1; n <= 3; ++n) {
        t.remplir(Formulaire::tcp(n), {Lecture03, QString("0%1").arg(n) + "00", "1"});
    }
    t.cliquer("Button1TrameModbusTCP");
    auto reponse = [](int id, int valeur) {
        return octets({0x00, id, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, valeur >> 8, valeur & 0xFF});
    };
    t.socket.Receive(reponse(3, 0x0303) + reponse(1, 0x0101) + reponse(2, 0x0202));
    // The result memo shows the last read decoded.
    EXPECT_EQ(t.memo("MemoResultatModbusTCP"), "(0x0200) - 0x0202");
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 3     Erreurs: 0");
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(t.f().etat.TransactionsEnCours[static_cast<size_t>(k)], Transaction{}) << k;
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_FALSE(t.timerTimeoutConnection2.Enabled());
    EXPECT_FALSE(t.timerTimeoutConnection3.Enabled());
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "");
}

// Three reads in flight whose answers come in one segment, the first one's byte count two above
// its data and one answering with another function: each says so, the good ones are decoded.
TEST(ReponsesTCP, AMalformedAnswerLosesNoneOfTheAnswersBehindIt)
{
    FausseFenetre t;
    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    for (int n = 1; n <= 3; ++n)
        t.remplir(Formulaire::tcp(n), {Lecture03, QString("0%1").arg(n) + "00", "1"});
    t.cliquer("Button1TrameModbusTCP");
    t.socket.Receive(octets({0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x04, 0x00, 0x14})
        + octets({0x00, 0x02, 0x00, 0x00, 0x00, 0x05, 0x01, 0x04, 0x02, 0x00, 0x02})
        + octets({0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x03, 0x03}));
    EXPECT_EQ(t.memo("MemoResultatModbusTCP"), "(0x0300) - 0x0303");
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "0x0001 Erreur Longueur\n0x0002 Code Commande Inconnu");
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 3     Erreurs: 2");
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_TRUE(t.timerTimeoutConnection2.Enabled());
    EXPECT_FALSE(t.timerTimeoutConnection3.Enabled());
    EXPECT_EQ(t.f().etat.TamponReception, "");
}

// Sent without a command (the combo's own text), a Modbus/TCP request is pending like any
// other: its answer is told to be of an unknown command, and the exchange ends in its timeout.
TEST(ReponsesTCP, ARequestSentWithoutCommandGetsItsAnswerReportedThenItsTimeout)
{
    FausseFenetre t;
    t.connecterSocket();
    t.remplir(Formulaire::tcp(1), {"Commande", "0000", "10"});
    t.cliquer("Button1TrameModbusTCP");
    ASSERT_EQ(t.socket.sent, octets({0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x0A}));
    t.socket.Receive(octets({0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x2A}));
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "0x0001 Code Commande Inconnu");
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 1     Erreurs: 1");
    EXPECT_EQ(t.memo("MemoResultatModbusTCP"), "");
    EXPECT_TRUE(t.timerTimeoutConnection.Enabled());
    t.timerTimeoutConnection.Tick();
    EXPECT_EQ(t.memo("MemoDernieresErreursModbusTCP"), "0x0001 Code Commande Inconnu\n(0x0001) Erreur Timeout");
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 1     Erreurs: 2");
}

// The window tells every announcement of the core, once, as it comes: enough to count the
// answers, the timeouts and the late answers without looking inside.
TEST(Annonces, EveryExchangeOfEitherPageIsToldOnceThroughTheWindow)
{
    FausseFenetre t;
    std::vector<std::string> annonces;
    QObject::connect(
        &t.f(), &TVaduDud::issueAnnoncee, [&](const IssueEchange& issue) { annonces.push_back(DecrireIssue(issue)); });

    t.connecterSocket();
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    for (int n = 1; n <= 3; ++n)
        t.remplir(Formulaire::tcp(n), {Lecture03, "0000", "1"});
    t.cliquer("Button1TrameModbusTCP");
    t.socket.Receive(octets({0x00, 0x03, 0x00, 0x00, 0x00, 0x05, 0x01, 0x03, 0x02, 0x00, 0x2A})
        + octets({0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x01, 0x83, 0x02}));
    EXPECT_FALSE(t.timerTimeoutConnection.Enabled());
    EXPECT_TRUE(t.timerTimeoutConnection2.Enabled());
    EXPECT_FALSE(t.timerTimeoutConnection3.Enabled());
    t.timerTimeoutConnection2.Tick();
    EXPECT_EQ(annonces,
        (std::vector<std::string>{"Modbus/TCP entry 3 0x0003: Lecture | registers 002A",
            "Modbus/TCP entry 1 0x0001: Exception | 0x0001 (0x02) Illegal Data Address",
            "Modbus/TCP entry 2 0x0002: Timeout | (0x0002) Erreur Timeout"}));

    // On the serial page an answer after its timeout is still decoded: told as late.
    annonces.clear();
    t.cliquer("ButtonConnect");
    t.cliquer("RadioButtonLiasonSerie");
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "0000", "1"});
    t.cliquer("Button1TrameModbus");
    t.timerTimeoutConnection.Tick();
    t.comPort.Receive(octets({0x01, 0x03, 0x02, 0x00, 0x2A, 0x39, 0x9B}));
    EXPECT_EQ(annonces,
        (std::vector<std::string>{"Modbus entry 1 0x0004: Timeout | Erreur Timeout",
            "Modbus entry 1 0x0004: Lecture, no longer awaited | registers 002A"}));
    EXPECT_EQ(t.memo("MemoResultatModbus"), "(0x0000) - 0x002A");
}

TEST(Affichage, ErrorsOnOnePageCountOnTheOtherAtItsNextRefresh)
{
    FausseFenetre t;
    t.cliquer("RadioButtonLiaisonSocket");
    t.f().etat.TransactionsEnCours[1] = {"0x0001", "x"};
    t.timerTimeoutConnection2.SetEnabled(true);
    t.timerTimeoutConnection2.Tick();
    EXPECT_EQ(t.f().etat.CompteurErreurs, 1);
    t.cliquer("RadioButtonLiasonSerie");
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Ecriture06, "0001", "", "0003"});
    t.cliquer("Button1TrameModbus");
    t.comPort.Receive(octets({0x01, 0x06, 0x00, 0x01, 0x00, 0x03, 0x98, 0x0B}));
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 1     Erreurs: 1");
}

// A dead slave polled all night: each last-errors memo keeps its newest 10,000 lines, the
// older ones leaving from the top, while every error still counts.
TEST(Affichage, LastErrorsKeepTheirNewestTenThousandLinesAndEveryErrorCounts)
{
    FausseFenetre t;
    t.connecterSocket();
    auto* tcp = t.w<QPlainTextEdit>("MemoDernieresErreursModbusTCP");
    for (int n = 1; n <= 10050; ++n) {
        t.f().etat.TransactionsEnCours[1] = {"0x" + EntierEnHexa(static_cast<uint64_t>(n), 4), "x"};
        t.timerTimeoutConnection2.SetEnabled(true);
        t.timerTimeoutConnection2.Tick();
    }
    t.f().images().flush();
    EXPECT_EQ(tcp->document()->blockCount(), 10000);
    EXPECT_EQ(tcp->document()->firstBlock().text(), "(0x0033) Erreur Timeout");
    EXPECT_EQ(tcp->document()->lastBlock().text(), "(0x2742) Erreur Timeout");
    EXPECT_EQ(t.f().etat.CompteurErreurs, 10050);
    EXPECT_EQ(t.texte("EditNbRqErModbusTCP"), "Questions: 0     Erreurs: 10050");
    EXPECT_EQ(tcp->textCursor().position(), tcp->document()->characterCount() - 1);

    // The serial page's memo likewise: a CRC error first, then 10,000 exceptions.
    t.cliquer("ButtonConnect");
    t.cliquer("RadioButtonLiasonSerie");
    t.connecterSerie();
    t.remplir(Formulaire::serie(), {Lecture03, "FF02", "1"});
    t.cliquer("Button1TrameModbus");
    t.comPort.Receive(octets({0x01, 0x83, 0x02, 0xC0, 0xF2}));
    auto* serie = t.w<QPlainTextEdit>("MemoDernieresErreursModbus");
    t.f().images().flush();
    ASSERT_EQ(serie->toPlainText(), "Erreur CRC");
    for (int n = 0; n < 10000; ++n) {
        t.cliquer("Button1TrameModbus");
        t.comPort.Receive(octets({0x01, 0x83, 0x02, 0xC0, 0xF1}));
    }
    t.f().images().flush();
    EXPECT_EQ(serie->document()->blockCount(), 10000);
    EXPECT_EQ(serie->document()->firstBlock().text(), "(0x02) Illegal Data Address");
    EXPECT_EQ(t.f().etat.CompteurErreurs, 10050 + 10001);
    EXPECT_EQ(t.texte("EditNbRqErModbus"), "Questions: 10001     Erreurs: 20051");
    // The Modbus/TCP memo kept its own lines.
    EXPECT_EQ(tcp->document()->blockCount(), 10000);
}

TEST(Affichage, ResultsShowTheirStartAndErrorsTheirEnd)
{
    FausseFenetre t;
    t.f().resize(800, 600);
    t.f().show();
    auto* resultats = t.w<QPlainTextEdit>("MemoResultatModbusTCP");
    auto* erreurs = t.w<QPlainTextEdit>("MemoDernieresErreursModbusTCP");
    // A long list of errors: the newest line stays in view.
    t.connecterSocket();
    for (int i = 0; i < 200; ++i) {
        t.f().etat.TransactionsEnCours[1] = {"0x0001", "x"};
        t.timerTimeoutConnection2.SetEnabled(true);
        t.timerTimeoutConnection2.Tick();
    }
    QCoreApplication::processEvents();
    t.f().images().flush();
    EXPECT_EQ(erreurs->document()->blockCount(), 200);
    // Lines added while the page is hidden show at once when it is shown.
    t.w<QTabWidget>("PageControl1")->setCurrentWidget(t.w("TabSheetModbusTCP"));
    QCoreApplication::processEvents();
    EXPECT_EQ(erreurs->verticalScrollBar()->value(), erreurs->verticalScrollBar()->maximum());
    EXPECT_GT(erreurs->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(erreurs->textCursor().position(), erreurs->document()->characterCount() - 1);

    // Forty registers read: the view stays on the first line.
    resultats->verticalScrollBar()->setValue(0);
    t.remplir(Formulaire::tcp(1), {Lecture03, "0000", "40"});
    t.cliquer("Button1TrameModbusTCP");
    std::string reponse = octets({0x00, 0x01, 0x00, 0x00, 0x00, 83, 0x01, 0x03, 80});
    reponse += std::string(80, '\x07');
    t.socket.Receive(reponse);
    // At the next display frame.
    EXPECT_TRUE(QTest::qWaitFor([&] { return resultats->document()->blockCount() == 40; }));
    EXPECT_EQ(resultats->verticalScrollBar()->value(), 0);
    EXPECT_EQ(resultats->textCursor().position(), 0);
    // Typing into an errors memo puts the caret back at the end.
    QTextCursor debut = erreurs->textCursor();
    debut.movePosition(QTextCursor::Start);
    erreurs->setTextCursor(debut);
    erreurs->insertPlainText("x");
    EXPECT_EQ(erreurs->textCursor().position(), erreurs->document()->characterCount() - 1);
}

// The text of a result memo changes at the next display frame, with the last response's
// lines, its scroll bar and its picture with it: once for all the responses of that frame.
TEST(Affichage, ResultsShowAtTheNextFrameOncePerFrameWithTheLastOne)
{
    FausseFenetre t;
    t.f().resize(800, 600);
    t.f().show();
    t.connecterSocket();
    t.w<QTabWidget>("PageControl1")->setCurrentWidget(t.w("TabSheetModbusTCP"));
    auto* resultats = t.w<QPlainTextEdit>("MemoResultatModbusTCP");
    CompteurPeintures peintures;
    resultats->viewport()->installEventFilter(&peintures);

    lireSurLaPageTCP(t, 40);
    EXPECT_TRUE(QTest::qWaitFor([&] { return resultats->document()->blockCount() == 40; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return resultats->verticalScrollBar()->maximum() > 0; }));
    EXPECT_EQ(resultats->verticalScrollBar()->value(), 0);

    lireSurLaPageTCP(t, 2);
    // A reader between frames has the newest text.
    EXPECT_EQ(t.memo("MemoResultatModbusTCP"), "(0x0000) - 0x0000\n(0x0001) - 0x0001");
    EXPECT_TRUE(QTest::qWaitFor([&] { return resultats->verticalScrollBar()->maximum() == 0; }));

    // Thirty responses as fast as they come, the event loop let run after each: each one is
    // decoded and announced at once, the memo's text changes and the memo is painted at most
    // once per display frame (16 ms), however fast or slow the run, and the last text is
    // painted. The paint rate of a real 1 ms cycle is a benchmark figure
    // (tcp_cycle_result_paints_per_s, scripts/bench).
    int changements = 0;
    QObject::connect(resultats, &QPlainTextEdit::textChanged, [&] { ++changements; });
    peintures.peintures = 0;
    int64_t avantLaDerniere = 0;
    QElapsedTimer duree;
    duree.start();
    for (int i = 1; i <= 30; ++i) {
        const size_t lus = t.resultatsModbusTCP.size();
        lireSurLaPageTCP(t, 1 + i % 3);
        ASSERT_EQ(t.resultatsModbusTCP.size(), lus + 1) << i;
        ASSERT_EQ(t.resultatsModbusTCP.back().count('\n'), i % 3) << i;
        avantLaDerniere = peintures.peintures;
        QCoreApplication::processEvents();
    }
    const qint64 ms = duree.elapsed();
    // Frames begun during the run, plus one begun just before it.
    EXPECT_LE(peintures.peintures, ms / 16 + 2) << "in " << ms << " ms";
    EXPECT_LE(changements, ms / 16 + 2) << "in " << ms << " ms";
    EXPECT_TRUE(QTest::qWaitFor([&] { return peintures.peintures > avantLaDerniere; }));
    EXPECT_EQ(resultats->toPlainText(), "(0x0000) - 0x0000");
    EXPECT_EQ(resultats->textCursor().position(), 0);
}

// Thirty responses within one display frame, the user having scrolled the result memo down:
// each is decoded and announced at once, the memo is left as it is until the frame, which puts
// the last text in, runs the change handler once, lays it out and shows it from its first
// line. A caret the user put elsewhere goes back to the start with the next response's frame.
TEST(Affichage, ABurstOfResultsInOneFrameIsPutInAndLaidOutAtTheFrameOnly)
{
    FausseFenetre t;
    t.f().resize(800, 600);
    t.f().show();
    t.connecterSocket();
    t.w<QTabWidget>("PageControl1")->setCurrentWidget(t.w("TabSheetModbusTCP"));
    auto* resultats = t.w<QPlainTextEdit>("MemoResultatModbusTCP");
    QScrollBar* barre = resultats->verticalScrollBar();
    lireSurLaPageTCP(t, 40);
    ASSERT_TRUE(QTest::qWaitFor([&] { return barre->maximum() > 0; }));
    barre->setValue(barre->maximum());
    QCoreApplication::processEvents();
    ASSERT_GT(barre->value(), 0);
    // A block found laid out after this was laid out since.
    for (QTextBlock b = resultats->document()->firstBlock(); b.isValid(); b = b.next())
        b.layout()->clearLayout();
    int changements = 0;
    QObject::connect(resultats, &QPlainTextEdit::textChanged, [&] { ++changements; });
    t.resultatsModbusTCP.clear();

    for (int i = 1; i <= 30; ++i) {
        lireSurLaPageTCP(t, 40 - i);
        ASSERT_EQ(t.resultatsModbusTCP.size(), static_cast<size_t>(i));
        ASSERT_TRUE(t.resultatsModbusTCP.back().endsWith(QString::asprintf("(0x%04X) - 0x%04X", 39 - i, 39 - i))) << i;
        ASSERT_EQ(resultats->document()->blockCount(), 40) << i;
        ASSERT_EQ(blocsMisEnPage(resultats), 0) << i;
    }
    EXPECT_EQ(changements, 0);
    EXPECT_GT(barre->value(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return barre->value() == 0 && blocsMisEnPage(resultats) > 0; }));
    EXPECT_EQ(changements, 1);
    EXPECT_EQ(resultats->document()->blockCount(), 10);
    EXPECT_EQ(resultats->toPlainText(), t.resultatsModbusTCP.back());
    EXPECT_EQ(resultats->textCursor().position(), 0);

    QTextCursor ailleurs = resultats->textCursor();
    ailleurs.setPosition(30);
    resultats->setTextCursor(ailleurs);
    lireSurLaPageTCP(t, 3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return changements == 2; }));
    EXPECT_EQ(resultats->document()->blockCount(), 3);
    EXPECT_EQ(resultats->textCursor().position(), 0);
    EXPECT_FALSE(resultats->textCursor().hasSelection());
}

// A dead slave polled fast: the error lines of one frame go in together, every one and in
// order, and the memo keeps its newest 10,000 lines as it did line by line. Errors are counted
// at once.
TEST(Affichage, ErrorLinesOfOneFrameGoInTogetherInOrderUnderTheBound)
{
    FausseFenetre t;
    t.f().resize(800, 600);
    t.f().show();
    t.connecterSocket();
    t.w<QTabWidget>("PageControl1")->setCurrentWidget(t.w("TabSheetModbusTCP"));
    auto* erreurs = t.w<QPlainTextEdit>("MemoDernieresErreursModbusTCP");
    for (int n = 1; n <= 9990; ++n)
        expirer(t, n);
    t.f().images().flush();
    ASSERT_EQ(erreurs->document()->blockCount(), 9990);
    int changements = 0;
    QObject::connect(erreurs, &QPlainTextEdit::textChanged, [&] { ++changements; });

    for (int n = 9991; n <= 10015; ++n)
        expirer(t, n);
    EXPECT_EQ(t.f().etat.CompteurErreurs, 10015);
    EXPECT_EQ(erreurs->document()->blockCount(), 9990);
    EXPECT_EQ(changements, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return erreurs->document()->lastBlock().text() == ligneTimeout(10015); }));
    EXPECT_GE(changements, 1);
    ASSERT_EQ(erreurs->document()->blockCount(), 10000);
    QTextBlock b = erreurs->document()->firstBlock();
    for (int n = 16; n <= 10015; ++n, b = b.next())
        ASSERT_EQ(b.text(), ligneTimeout(n));
    EXPECT_EQ(erreurs->textCursor().position(), erreurs->document()->characterCount() - 1);
    EXPECT_EQ(erreurs->verticalScrollBar()->value(), erreurs->verticalScrollBar()->maximum());
    EXPECT_EQ(t.w<QLineEdit>("EditNbRqErModbusTCP")->text(), "Questions: 0     Erreurs: 10015");
}

// Error lines, a result and the counters line written while another page shows, that page
// shown before the frame: all there when it is painted, the newest error line in view. Then
// the window closed before the next frame: its controls hold everything written.
TEST(Affichage, SwitchingPageOrClosingTheWindowMidFrameLosesNothing)
{
    FausseFenetre t;
    t.f().resize(800, 600);
    t.f().show();
    t.connecterSocket();
    auto* pages = t.w<QTabWidget>("PageControl1");
    pages->setCurrentWidget(t.w("TabSheetTerminal"));
    QCoreApplication::processEvents();
    auto* erreurs = t.w<QPlainTextEdit>("MemoDernieresErreursModbusTCP");
    auto* compteurs = t.w<QLineEdit>("EditNbRqErModbusTCP");
    CompteurPeintures peintures;
    erreurs->viewport()->installEventFilter(&peintures);

    for (int n = 1; n <= 30; ++n)
        expirer(t, n);
    lireSurLaPageTCP(t, 3);
    pages->setCurrentWidget(t.w("TabSheetModbusTCP"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return peintures.peintures > 0; }));
    EXPECT_EQ(erreurs->document()->blockCount(), 30);
    EXPECT_EQ(erreurs->document()->lastBlock().text(), ligneTimeout(30));
    EXPECT_GT(erreurs->verticalScrollBar()->maximum(), 0);
    EXPECT_EQ(erreurs->verticalScrollBar()->value(), erreurs->verticalScrollBar()->maximum());
    EXPECT_EQ(compteurs->text(), "Questions: 1     Erreurs: 30");

    for (int n = 31; n <= 35; ++n)
        expirer(t, n);
    lireSurLaPageTCP(t, 2);
    t.f().close();
    EXPECT_EQ(erreurs->document()->blockCount(), 35);
    EXPECT_EQ(erreurs->document()->lastBlock().text(), ligneTimeout(35));
    EXPECT_EQ(compteurs->text(), "Questions: 2     Erreurs: 35");
    EXPECT_EQ(t.w<QPlainTextEdit>("MemoResultatModbusTCP")->toPlainText(), "(0x0000) - 0x0000\n(0x0001) - 0x0001");
}

} // namespace
