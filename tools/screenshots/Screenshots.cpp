// vantrel-screenshots: opens the real window, runs a short session against the slave
// simulator (a serial link on a pseudo-terminal, then Modbus/TCP) and saves a picture of each
// of the four pages. scripts/screenshots starts the simulator and runs it.
#include "tests/support/Fenetre.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QTest>

#include <cstdio>
#include <string>

using namespace vantrel;
using namespace vantrel::test;

namespace {

const char* const kUsage
    = "Usage: vantrel-screenshots --tcp PORT [--serial DEVICE] [--out FOLDER]\n"
      "\n"
      "Opens the window, reads from the slave simulator at 127.0.0.1:PORT (and on DEVICE, one end\n"
      "of a pseudo serial line whose other end the simulator holds) and saves config.png,\n"
      "terminal.png, modbus.png and modbus-tcp.png in FOLDER (default: screenshots).\n";

// The window with the program's own components, driven as the tests drive it; the boxes
// are recorded, and reported at the end.
struct Session : FenetreTempsReel {
    bool enregistrer(QWidget* page, const QString& fichier)
    {
        f().PageControl1->setCurrentWidget(page);
        QCoreApplication::processEvents();
        // The picture is painted now: what waits for the next display frame goes in first.
        f().images().flush();
        return f().grab().save(fichier);
    }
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
    if (port <= 0 || port > 65535) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    QDir().mkpath(dossier);

    Session s;
    s.f().show();
    int echecs = 0;
    auto verifier = [&echecs](bool ok, const char* quoi) {
        if (!ok) {
            std::fprintf(stderr, "vantrel-screenshots: %s\n", quoi);
            ++echecs;
        }
    };

    // A short timeout, so that the unanswered address reports quickly.
    s.taper("EditTimeoutConnection", "300");

    if (!serie.isEmpty()) {
        verifier(s.connecterSerie(serie.toStdString()), "the serial port did not open");

        // Registers, an exception and a timeout on the "Modbus" page.
        s.remplir(Formulaire::serie(), {Lecture03, "0010", "8"});
        verifier(s.envoyer(ControlesPage::serie()), "no answer to the serial read");
        s.remplir(Formulaire::serie(), {Lecture03, hexa(slave::exceptionAddress(0x02)), "1"});
        verifier(s.envoyer(ControlesPage::serie()), "no answer to the serial exception");
        s.taper("EditAdressModbus", hexa(slave::kSilentAddress));
        s.cliquer("Button1TrameModbus");
        verifier(
            QTest::qWaitFor([&] { return s.lignes("MemoDernieresErreursModbus").size() >= 2; }), "no serial timeout");
        s.remplir(Formulaire::serie(), {Lecture03, "0010", "8"});
        verifier(s.enregistrer(s.f().TabSheetModbus, dossier + "/modbus.png"), "cannot save modbus.png");
        s.cliquer("ButtonConnect");
    }

    verifier(s.connecterSocket(port), "the socket did not connect");

    // Three frames: an exception, a write, and a read of ten registers that shows the write.
    s.choisir("ComboBoxNbTransacModbusTCP", "3");
    s.remplir(Formulaire::tcp(1), {Lecture03, hexa(slave::exceptionAddress(0x02)), "1"});
    s.remplir(Formulaire::tcp(2), {Ecriture06, "0005", "", "1234"});
    s.remplir(Formulaire::tcp(3), {LectureEcriture23, "0000", "10", "ABCD", "0009", "1"});
    verifier(s.envoyer(ControlesPage::tcp()), "no answer on Modbus/TCP");

    // A request typed by hand on the terminal.
    s.cliquer("RadioButtonHexa");
    s.w<QPlainTextEdit>("MemoSend")->setPlainText("002A00000006010300100004");
    const qsizetype avant = s.recu().size();
    s.cliquer("ButtonSend");
    verifier(QTest::qWaitFor([&] { return s.recu().size() >= avant + 17 * 3; }), "no answer to the terminal's request");

    verifier(s.enregistrer(s.f().TabSheetModbusTCP, dossier + "/modbus-tcp.png"), "cannot save modbus-tcp.png");
    verifier(s.enregistrer(s.f().TabSheetTerminal, dossier + "/terminal.png"), "cannot save terminal.png");
    verifier(s.enregistrer(s.f().TabConfig, dossier + "/config.png"), "cannot save config.png");

    for (const std::string& e : s.dialogs.log)
        std::fprintf(stderr, "vantrel-screenshots: shown: %s\n", e.c_str());
    if (echecs == 0)
        std::printf("Saved config.png, terminal.png, modbus.png and modbus-tcp.png in %s\n", qPrintable(dossier));
    return echecs == 0 && s.dialogs.log.empty() ? 0 : 1;
}
