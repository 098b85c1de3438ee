#pragma once
// The real main window over the components a test chooses, one kind each for the serial
// port, the socket and the five timers: fakes (a port and a socket in memory, timers ticked
// by hand) or the program's own (the Qt serial port on a pseudo-terminal, the Qt socket on
// 127.0.0.1, real timers). Boxes are recorded, unless a test asks for the real ones.
#include "app/Plateforme.h"
#include "app/Unit1.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtDialogs.h"
#include "platform/QtSerialPort.h"
#include "tests/support/Actions.h"
#include "tests/support/FakeClientSocket.h"
#include "tests/support/FakeDialogs.h"
#include "tests/support/FakeSerialPort.h"
#include "tests/support/FakeTimer.h"

#include <QScreen>
#include <QStringList>
#include <QTest>

#include <array>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace vantrel::test {

// Counts what the links hand to the window, ahead of the window's own handlers, so that a
// peer can wait until a piece it sent has been read.
struct CompteursLiens {
    int lecturesSocket = 0;
    qint64 octetsSocket = 0;
    int evenementsSerie = 0;
    qint64 octetsSerie = 0;
    int erreursSerie = 0;

    void brancher(SerialPort& comPort, ClientSocket& socket)
    {
        auto lire = socket.OnRead;
        socket.OnRead = [this, &socket, lire] {
            const int avant = socket.ReceiveLength();
            ++lecturesSocket;
            lire();
            octetsSocket += avant - socket.ReceiveLength();
        };
        auto rx = comPort.OnRxChar;
        comPort.OnRxChar = [this, rx](int count) {
            ++evenementsSerie;
            octetsSerie += count;
            rx(count);
        };
        auto erreur = comPort.OnError;
        comPort.OnError = [this, erreur](unsigned errors) {
            ++erreursSerie;
            erreur(errors);
        };
    }
};

template <class Port, class Socket, class Minuterie, class Boites = FakeDialogs>
struct Fenetre : Actions<Fenetre<Port, Socket, Minuterie, Boites>> {
    // Restarts of fake timers, "<name> restart", in the order they came.
    std::vector<std::string> timerLog;
    Port comPort;
    Socket socket;
    Boites dialogs;
    Minuterie timerModbus = minuterie("TimerModbus");
    Minuterie timerIntervalEnvoiTrame = minuterie("TimerIntervalEnvoiTrame");
    Minuterie timerTimeoutConnection = minuterie("TimerTimeoutConnection");
    Minuterie timerTimeoutConnection2 = minuterie("TimerTimeoutConnection2");
    Minuterie timerTimeoutConnection3 = minuterie("TimerTimeoutConnection3");
    // The response timers of entries 1 to 3.
    const std::array<Minuterie*, 3> timersTimeoutConnection{
        &timerTimeoutConnection, &timerTimeoutConnection2, &timerTimeoutConnection3};
    Plateforme plateforme{comPort, socket, dialogs, timerModbus, timerIntervalEnvoiTrame,
        {timersTimeoutConnection[0], timersTimeoutConnection[1], timersTimeoutConnection[2]}};
    std::unique_ptr<TVaduDud> fenetre = std::make_unique<TVaduDud>(plateforme);

    CompteursLiens liens;
    // Every caption the window took, in order.
    std::vector<QString> titres;
    // The text of every read the window decoded, page by page and in order, as its result memo
    // takes it. The memo itself shows the last one of each display frame.
    std::vector<QString> resultatsModbus;
    std::vector<QString> resultatsModbusTCP;
    // window_bench and the soak keep none: at 3,000 reads a second they would weigh on the time
    // and memory they measure.
    bool garderResultats = true;

    Fenetre()
    {
        // As main() does: boxes and the setup dialog sit over the window.
        if constexpr (std::is_same_v<Boites, QtDialogs>)
            dialogs.setParent(fenetre.get());
        if constexpr (std::is_same_v<Port, QtSerialPort>)
            comPort.setDialogParent(fenetre.get());
        liens.brancher(comPort, socket);
        QObject::connect(
            fenetre.get(), &QWidget::windowTitleChanged, [this](const QString& title) { titres.push_back(title); });
        QObject::connect(fenetre.get(), &TVaduDud::issueAnnoncee, [this](const IssueEchange& issue) {
            if (issue.issue != Issue::Lecture || !garderResultats)
                return;
            QStringList lignes;
            for (const std::string& ligne : issue.lignes)
                lignes << QString::fromStdString(ligne);
            (issue.page == Page::Modbus ? resultatsModbus : resultatsModbusTCP).push_back(lignes.join('\n'));
        });
    }
    // Closes the links as closing the window does.
    ~Fenetre() { fenetre->close(); }
    Fenetre(const Fenetre&) = delete;
    Fenetre& operator=(const Fenetre&) = delete;

    // As main() shows it: centred on the screen's free area.
    void montrerCentree()
    {
        const QRect bureau = fenetre->screen()->availableGeometry();
        fenetre->move(bureau.center() - fenetre->rect().center());
        fenetre->show();
    }

    // The server's side of a connection being made: the fake server accepts at once; a real
    // one is waited for. Says whether the socket is connected.
    bool accepter()
    {
        if constexpr (std::is_same_v<Socket, FakeClientSocket>) {
            socket.Accept();
            return socket.Active();
        } else {
            return QTest::qWaitFor([this] { return socket.Active(); });
        }
    }

private:
    Minuterie minuterie(const char* nom)
    {
        if constexpr (std::is_same_v<Minuterie, FakeTimer>)
            return FakeTimer(nom, &timerLog);
        else
            return Minuterie();
    }
};

// Everything in memory, timers ticked by hand.
using FausseFenetre = Fenetre<FakeSerialPort, FakeClientSocket, FakeTimer>;
// The real serial port and socket; timers still ticked by hand.
using FenetreReelle = Fenetre<QtSerialPort, QtClientSocket, FakeTimer>;
// The window as the program runs it; only the boxes are recorded.
using FenetreTempsReel = Fenetre<QtSerialPort, QtClientSocket, PreciseTimer>;
// The window as main() builds it, its boxes shown.
using FenetreDuProgramme = Fenetre<QtSerialPort, QtClientSocket, PreciseTimer, QtDialogs>;

} // namespace vantrel::test
