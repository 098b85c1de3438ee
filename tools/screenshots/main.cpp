// vantrel-screenshots: opens the real window, runs a short session against the slave
// simulator (a serial link on a pseudo-terminal, then Modbus/TCP) and saves a picture of each
// of the four pages. scripts/screenshots starts the simulator and runs it.
#include "app/Unit1.h"
#include "platform/FakeDialogs.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtSerialPort.h"
#include "widgets/ByteStreamView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QThread>

#include <cstdio>
#include <functional>
#include <string>

using namespace vantrel;

namespace {

const char* const kUsage =
    "Usage: vantrel-screenshots --tcp PORT [--serial DEVICE] [--out FOLDER]\n"
    "\n"
    "Opens the window, reads from the slave simulator at 127.0.0.1:PORT (and on DEVICE, one end\n"
    "of a pseudo serial line whose other end the simulator holds) and saves config.png,\n"
    "terminal.png, modbus.png and modbus-tcp.png in FOLDER (default: screenshots).\n";

// Runs the event loop until the condition holds or the time is up.
bool attendre(const std::function<bool()>& condition, int ms = 5000)
{
    // The condition is tested before the clock is read, so one that already holds returns true
    // without running an event, and one that turns true during the last pass still counts as
    // success.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        // The window, the links and the timers share this thread, so nothing moves unless events
        // are processed here. A pass is capped at 5 ms to test the condition often, and the short
        // sleep keeps the wait from spinning.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

// Drives the window through its widgets, found by object name. It only keeps a reference, so the
// window must outlive it.
class Session {
public:
    explicit Session(TVaduDud& fenetre) : f_(fenetre) {}

    void taper(const char* edit, const QString& text) { w<QLineEdit>(edit)->setText(text); }
    // Changes the text of the combo's edit field, not its current index, so the text has to match
    // the wording the window expects.
    void choisir(const char* combo, const QString& text) { w<QComboBox>(combo)->setEditText(text); }
    // click() runs the directly connected slots before it returns, and does nothing on a disabled
    // button.
    void cliquer(const char* button) { w<QAbstractButton>(button)->click(); }

    // An entry counts as pending while its numero is not empty; entries with an empty one are free
    // and are skipped.
    bool rienEnAttente() const
    {
        for (const Transaction& t : f_.etat.TransactionsEnCours)
            if (!t.numero.empty())
                return false;
        return true;
    }

    // The page must be current before the grab, and the events of the page change must have run,
    // or the picture could show the previous state. The format comes from the file's suffix.
    bool enregistrer(QWidget* page, const QString& fichier)
    {
        f_.PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
        return f_.grab().save(fichier);
    }

    // findChild() searches all descendants and needs both the name and the type to match; callers
    // use the result directly, so a renamed widget must be renamed here too.
    template <class T>
    T* w(const char* name) const
    {
        return f_.findChild<T*>(name);
    }

private:
    TVaduDud& f_;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Vantrel");

    int port = 0;
    QString serie;
    QString dossier = "screenshots";
    const QStringList args = QApplication::arguments();
    // An option that takes a value but comes last fails its i + 1 test and ends in the usage
    // branch, as an unknown option does.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--tcp" && i + 1 < args.size())
            port = args[++i].toInt();
        else if (args[i] == "--serial" && i + 1 < args.size())
            serie = args[++i];
        else if (args[i] == "--out" && i + 1 < args.size())
            dossier = args[++i];
        else {
            std::fputs(kUsage, stderr);
            return 2;
        }
    }
    // toInt() gives 0 for text that is not a number, so this one test covers a missing --tcp, a
    // bad value and a port out of range.
    if (port <= 0 || port > 65535) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QDir().mkpath(dossier);

    // These objects are declared before the window, hence destroyed after it, and stay alive as
    // long as it does.
    QtSerialPort comPort;
    QtClientSocket socket;
    FakeDialogs dialogs;
    PreciseTimer timers[5];
    Plateforme plateforme{comPort, socket, dialogs, timers[0], timers[1], timers[2], timers[3], timers[4]};
    TVaduDud fenetre(plateforme);
    fenetre.show();
    Session s(fenetre);
    int echecs = 0;
    // A failed step is reported and counted but does not stop the session, so the later pictures
    // are still attempted.
    auto verifier = [&echecs](bool ok, const char* quoi) {
        if (!ok) {
            std::fprintf(stderr, "vantrel-screenshots: %s\n", quoi);
            ++echecs;
        }
    };

    // A short timeout, so that the unanswered address reports quickly.
    s.taper("EditTimeoutConnection", "300");

    if (!serie.isEmpty()) {
        // Only the port name changes; the other settings are read first and written back as they
        // were.
        ComSettings reglages = comPort.Settings();
        reglages.port = serie.toStdString();
        comPort.SetSettings(reglages);
        s.cliquer("ButtonConnect");
        verifier(comPort.Connected(), "the serial port did not open");

        // Registers, an exception and a timeout on the "Modbus" page.
        s.choisir("ComboBoxSelectCommandeModbus", "03 (0x03) Read Holding Registers");
        s.taper("EditAdressModbus", "0010");
        s.taper("EditLongueurModbus", "8");
        s.cliquer("Button1TrameModbus");
        verifier(attendre([&] { return s.rienEnAttente(); }), "no answer to the serial read");
        // Address 0xFF02 makes the simulator answer exception 02, the low byte of the address.
        s.taper("EditAdressModbus", "FF02");
        s.taper("EditLongueurModbus", "1");
        s.cliquer("Button1TrameModbus");
        verifier(attendre([&] { return s.rienEnAttente(); }), "no answer to the serial exception");
        // Address 0xFF00 is never answered. The wait watches the error memo for a second line; an
        // empty QPlainTextEdit already counts one block, so 2 is the first count that proves two
        // lines.
        s.taper("EditAdressModbus", "FF00");
        s.cliquer("Button1TrameModbus");
        verifier(attendre([&] { return s.w<QPlainTextEdit>("MemoDernieresErreursModbus")->blockCount() >= 2; }),
                 "no serial timeout");
        // Puts the fields of the first read back for the picture; nothing is sent.
        s.taper("EditAdressModbus", "0010");
        s.taper("EditLongueurModbus", "8");
        verifier(s.enregistrer(fenetre.TabSheetModbus, dossier + "/modbus.png"), "cannot save modbus.png");
        s.cliquer("ButtonConnect");
    }

    s.cliquer("RadioButtonLiaisonSocket");
    s.taper("IpEdit1", "127");
    s.taper("IpEdit2", "0");
    s.taper("IpEdit3", "0");
    s.taper("IpEdit4", "1");
    s.taper("PortEdit", QString::number(port));
    s.cliquer("ButtonConnect");
    // The connection completes while events run, and the window title is the sign of it, so this
    // text must match the title exactly.
    verifier(attendre([&] { return fenetre.windowTitle() == "(socket) - Connecté"; }), "the socket did not connect");

    // Three frames: an exception, a write, and a read of ten registers that shows the write.
    s.choisir("ComboBoxNbTransacModbusTCP", "3");
    s.choisir("ComboBoxSelectCommandeModbusTCP1", "03 (0x03) Read Holding Registers");
    s.taper("EditAdressModbusTCP1", "FF02");
    s.taper("EditLongueurModbusTCP1", "1");
    s.choisir("ComboBoxSelectCommandeModbusTCP2", "06 (0x06) Write Single Register");
    s.taper("EditAdressModbusTCP2", "0005");
    s.taper("EditDataModbusTCP2", "1234");
    // Function 23 writes before it reads: 0xABCD goes to register 9, then registers 0 to 9 are
    // read. Register 5 shows the 0x1234 of frame 2 if that frame was served first.
    s.choisir("ComboBoxSelectCommandeModbusTCP3", "23 (0x17) Read/Write Multiple Registers");
    s.taper("EditAdressModbusTCP3", "0000");
    s.taper("EditLongueurModbusTCP3", "10");
    s.taper("EditAdresseEcritureModbusTCP3", "0009");
    s.taper("EditLongueurEcritureModbusTCP3", "1");
    s.taper("EditDataModbusTCP3", "ABCD");
    s.cliquer("Button1TrameModbusTCP");
    verifier(attendre([&] { return s.rienEnAttente(); }), "no answer on Modbus/TCP");

    // A request typed by hand on the terminal.
    s.cliquer("RadioButtonHexa");
    // Transaction 002A, protocol 0000, length 0006, unit 01, function 03, address 0010, quantity
    // 0004.
    s.w<QPlainTextEdit>("MemoSend")->setPlainText("002A00000006010300100004");
    // Taken before the request leaves, so only new text counts. The answer has 17 bytes: 7 of
    // header, the function, the byte count and 4 registers of 2 bytes, at three characters a byte.
    const qsizetype avant = fenetre.MemoReceive->textLength();
    s.cliquer("ButtonSend");
    verifier(attendre([&] { return fenetre.MemoReceive->textLength() >= avant + 17 * 3; }),
             "no answer to the terminal's request");

    verifier(s.enregistrer(fenetre.TabSheetModbusTCP, dossier + "/modbus-tcp.png"), "cannot save modbus-tcp.png");
    verifier(s.enregistrer(fenetre.TabSheetTerminal, dossier + "/terminal.png"), "cannot save terminal.png");
    verifier(s.enregistrer(fenetre.TabConfig, dossier + "/config.png"), "cannot save config.png");

    for (const std::string& e : dialogs.log)
        std::fprintf(stderr, "vantrel-screenshots: shown: %s\n", e.c_str());
    fenetre.close();
    if (echecs == 0)
        std::printf("Saved config.png, terminal.png, modbus.png and modbus-tcp.png in %s\n", qPrintable(dossier));
    // A recorded dialog also makes the run fail, even when each step passed.
    return echecs == 0 && dialogs.log.empty() ? 0 : 1;
}
