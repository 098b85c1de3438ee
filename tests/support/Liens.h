#pragma once
// The window over the real Qt serial port and socket, with timers ticked by hand and
// boxes recorded; plus a pseudo-terminal pair and a bounded wait.
#include "app/Unit1.h"
#include "tests/support/Actions.h"
#include "platform/FakeDialogs.h"
#include "platform/FakeTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtSerialPort.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QThread>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::test {

// Runs the event loop until the condition holds or the time is up.
inline bool attendre(const std::function<bool()>& condition, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

inline void laisserTourner(int ms)
{
    attendre([] { return false; }, ms);
}

// A pseudo-terminal pair in raw mode: the port opens the slave's path, the test holds
// the master end.
struct PairePty {
    int master = -1;
    std::string chemin;

    PairePty()
    {
        int slave = -1;
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0) {
            chemin = name;
            // Kept open until the port has it, so the pair does not hang up.
            slaveFd = slave;
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PairePty() { fermer(); }
    void fermer()
    {
        if (slaveFd >= 0)
            ::close(slaveFd), slaveFd = -1;
        if (master >= 0)
            ::close(master), master = -1;
    }
    void ecrire(const std::string& bytes) const { (void)!::write(master, bytes.data(), bytes.size()); }
    std::string lire() const
    {
        std::string out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    int slaveFd = -1;
};

struct FenetreReelle : Actions<FenetreReelle> {
    std::vector<std::string> timerLog;
    QtSerialPort comPort;
    QtClientSocket socket;
    FakeDialogs dialogs;
    FakeTimer timerModbus{"TimerModbus", &timerLog};
    FakeTimer timerIntervalEnvoiTrame{"TimerIntervalEnvoiTrame", &timerLog};
    FakeTimer timerTimeoutConnection{"TimerTimeoutConnection", &timerLog};
    FakeTimer timerTimeoutConnection2{"TimerTimeoutConnection2", &timerLog};
    FakeTimer timerTimeoutConnection3{"TimerTimeoutConnection3", &timerLog};
    Plateforme plateforme{comPort, socket, dialogs, timerModbus, timerIntervalEnvoiTrame,
                          timerTimeoutConnection, timerTimeoutConnection2, timerTimeoutConnection3};
    std::unique_ptr<TVaduDud> fenetre = std::make_unique<TVaduDud>(plateforme);
    std::vector<QString> titres;

    FenetreReelle()
    {
        QObject::connect(fenetre.get(), &QWidget::windowTitleChanged,
                         [this](const QString& title) { titres.push_back(title); });
    }
};

} // namespace vantrel::test
