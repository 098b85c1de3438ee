#pragma once
// The window as the program runs it: real serial port, real socket and real timers, with
// the boxes recorded instead of shown. It also counts what the links hand to the window, so
// that a peer can wait until a piece it sent has been read.
#include "app/Unit1.h"
#include "tests/support/Actions.h"
#include "platform/FakeDialogs.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtSerialPort.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

// Counts what the links hand to the window, ahead of the window's own handlers.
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

struct FenetreTempsReel : Actions<FenetreTempsReel> {
    QtSerialPort comPort;
    QtClientSocket socket;
    FakeDialogs dialogs;
    PreciseTimer timerModbus;
    PreciseTimer timerIntervalEnvoiTrame;
    PreciseTimer timerTimeoutConnection;
    PreciseTimer timerTimeoutConnection2;
    PreciseTimer timerTimeoutConnection3;
    Plateforme plateforme{comPort, socket, dialogs, timerModbus, timerIntervalEnvoiTrame,
                          timerTimeoutConnection, timerTimeoutConnection2, timerTimeoutConnection3};
    std::unique_ptr<TVaduDud> fenetre = std::make_unique<TVaduDud>(plateforme);

    CompteursLiens liens;
    std::vector<QString> titres;

    FenetreTempsReel()
    {
        for (PreciseTimer* t : {&timerModbus, &timerIntervalEnvoiTrame, &timerTimeoutConnection,
                                &timerTimeoutConnection2, &timerTimeoutConnection3})
            t->OnError = [this](std::exception_ptr e) {
                try {
                    std::rethrow_exception(e);
                } catch (const std::exception& x) {
                    dialogs.ShowError(x.what());
                } catch (...) {
                    dialogs.ShowError("?");
                }
            };
        QObject::connect(fenetre.get(), &QWidget::windowTitleChanged,
                         [this](const QString& title) { titres.push_back(title); });
        liens.brancher(comPort, socket);
    }
};

} // namespace vantrel::test
