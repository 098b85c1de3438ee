// Drives the real main window, offscreen, with the components the program uses (serial
// port, client socket, timers), against a slave that is already running:
//
//   window_bench tcp PORT SECONDS     cycle on the Modbus/TCP page, three reads of 10
//                                     holding registers every 1 ms, to 127.0.0.1:PORT
//   window_bench rtu DEVICE SECONDS   cycle on the serial page, one read of 10 holding
//                                     registers every 1 ms, on a serial device
//   window_bench startup RUNS         starts itself RUNS times and times each start until the
//                                     window has painted; prints the medians
//
// Prints "name: value" lines. Requests are counted from the transaction numbers issued;
// responses from the pending entries the decoder empties in each receive event; timeouts
// from the error lines. Rates are per second of wall time, CPU is the whole process's.
#include "app/Unit1.h"
#include "modbus/exchange/Etat.h"
#include "platform/Guard.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtDialogs.h"
#include "platform/QtSerialPort.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <spawn.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace vantrel;

constexpr const char* kLecture03 = "03 (0x03) Read Holding Registers";

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

int64_t monotonicNs()
{
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Resident memory of this process, from /proc.
double rssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    }
    return 0;
}

// Runs the event loop until the condition holds or the time is up.
bool attendre(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

// The event loop as the program runs it, for a while.
void laisserTourner(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Boxes are counted, never shown: a modal box would stop the run.
class BenchDialogs : public Dialogs {
public:
    void MessageBox(const std::string& text) override { texts.push_back("box: " + text); }
    void ShowError(const std::string& text) override { texts.push_back("error: " + text); }
    std::vector<std::string> texts;
};

// The program's components and window, as main() puts them together.
struct Programme {
    BenchDialogs dialogs;
    Guard guard{dialogs};
    QtSerialPort comPort;
    QtClientSocket socket;
    PreciseTimer timers[5];
    Plateforme plateforme{comPort, socket, dialogs, timers[0], timers[1], timers[2], timers[3], timers[4]};
    std::unique_ptr<TVaduDud> fenetre;

    Programme()
    {
        for (auto& timer : timers)
            timer.OnError = [this](std::exception_ptr error) { guard([&] { std::rethrow_exception(error); }); };
        fenetre = std::make_unique<TVaduDud>(plateforme);
        comPort.setDialogParent(fenetre.get());
        fenetre->show();
    }

    template <class T = QWidget>
    T* w(const QString& name)
    {
        return fenetre->findChild<T*>(name);
    }
    // As the user does it: typing runs the edit's change handler, clicking the button's.
    void taper(const QString& edit, const QString& text) { w<QLineEdit>(edit)->setText(text); }
    void choisir(const QString& combo, const QString& text) { w<QComboBox>(combo)->setEditText(text); }
    void cliquer(const QString& button) { w<QAbstractButton>(button)->click(); }
    void montrerOnglet(const char* page) { fenetre->PageControl1->setCurrentWidget(w(page)); }
};

// What the cycle's ticks and receive events did, watched from outside the window.
struct Suivi {
    int64_t decodees = 0;
    int64_t dernierTopNs = 0;
    // From a tick to the receive event that decoded one of its responses.
    std::vector<int64_t> reponsesUs;
    // Between two ticks.
    std::vector<int64_t> intervallesUs;

    // A tick: the send step that fills the pending entries.
    std::function<void()> top(std::function<void()> handler)
    {
        return [this, handler = std::move(handler)] {
            const int64_t maintenant = monotonicNs();
            if (dernierTopNs != 0)
                intervallesUs.push_back((maintenant - dernierTopNs) / 1000);
            dernierTopNs = maintenant;
            handler();
        };
    }

    // A receive event: every pending entry it empties is a response decoded. An entry is
    // only ever emptied in answer to the last tick, which wrote it.
    std::function<void()> reception(std::function<void()> handler, const Etat& etat)
    {
        return [this, handler = std::move(handler), &etat] {
            const int64_t maintenant = monotonicNs();
            std::array<bool, 3> avant{};
            for (size_t i = 0; i < avant.size(); ++i)
                avant[i] = !etat.TransactionsEnCours[i].numero.empty();
            handler();
            for (size_t i = 0; i < avant.size(); ++i) {
                if (avant[i] && etat.TransactionsEnCours[i].numero.empty()) {
                    ++decodees;
                    reponsesUs.push_back((maintenant - dernierTopNs) / 1000);
                }
            }
        };
    }
};

int64_t centile(std::vector<int64_t> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(q * double(v.size() - 1))];
}

// Counts the paint events a widget receives.
class CompteurPeintures : public QObject {
public:
    int64_t peintures = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        peintures += e->type() == QEvent::Paint;
        return false;
    }
};

int64_t compterLignes(const QPlainTextEdit* memo, const QString& fin)
{
    int64_t n = 0;
    for (const QString& ligne : memo->toPlainText().split('\n'))
        n += ligne.endsWith(fin);
    return n;
}

int cycle(bool tcp, const QString& cible, int secondes)
{
    Programme p;
    TVaduDud& f = *p.fenetre;
    const char* prefixe = tcp ? "tcp_cycle" : "rtu_cycle";
    Suivi suivi;

    if (tcp) {
        p.cliquer("RadioButtonLiaisonSocket");
        p.taper("IpEdit1", "127");
        p.taper("IpEdit2", "0");
        p.taper("IpEdit3", "0");
        p.taper("IpEdit4", "1");
        p.taper("PortEdit", cible);
        p.cliquer("ButtonConnect");
        if (!attendre([&] { return p.socket.Active(); }, 5000)) {
            std::fprintf(stderr, "window_bench: no connection to 127.0.0.1:%s\n", qPrintable(cible));
            return 1;
        }
        p.socket.OnRead = suivi.reception(p.socket.OnRead, f.etat);
        f.TimerIntervalEnvoiTrame.OnTimer = suivi.top(f.TimerIntervalEnvoiTrame.OnTimer);
        p.montrerOnglet("TabSheetModbusTCP");
        p.choisir("ComboBoxNbTransacModbusTCP", "3");
        const char* adresses[] = {"0000", "0010", "0020"};
        for (int n = 1; n <= 3; ++n) {
            const QString s = QString::number(n);
            p.choisir("ComboBoxSelectCommandeModbusTCP" + s, kLecture03);
            p.taper("EditAdressModbusTCP" + s, adresses[n - 1]);
            p.taper("EditLongueurModbusTCP" + s, "10");
        }
        p.taper("EditIntervalModbusTCP", "1");
    } else {
        ComSettings s = p.comPort.Settings();
        s.port = cible.toStdString();
        s.baudRate = 115200;
        p.comPort.SetSettings(s);
        p.cliquer("ButtonConnect");
        if (!p.comPort.Connected()) {
            std::fprintf(stderr, "window_bench: cannot open %s\n", qPrintable(cible));
            return 1;
        }
        auto rx = p.comPort.OnRxChar;
        int recus = 0;
        auto reception = suivi.reception([rx, &recus] { rx(recus); }, f.etat);
        p.comPort.OnRxChar = [reception, &recus](int count) {
            recus = count;
            reception();
        };
        f.TimerModbus.OnTimer = suivi.top(f.TimerModbus.OnTimer);
        p.montrerOnglet("TabSheetModbus");
        p.choisir("ComboBoxSelectCommandeModbus", kLecture03);
        p.taper("EditAdressModbus", "0000");
        p.taper("EditLongueurModbus", "10");
        p.taper("EditIntervalModbus", "1");
    }
    // Lets the first paint of the page happen before the clock starts.
    laisserTourner(200);
    CompteurPeintures peintures;
    p.w<QPlainTextEdit>(tcp ? "MemoResultatModbusTCP" : "MemoResultatModbus")->viewport()->installEventFilter(&peintures);

    const char* boite = tcp ? "CheckBoxIntervalModbusTCP" : "CheckBoxIntervalModbus";
    const uint64_t questions0 = f.etat.NombreQuestions;
    const int64_t erreurs0 = f.etat.CompteurErreurs;
    QElapsedTimer mur;
    const double cpu0 = cpuSeconds();
    mur.start();
    p.cliquer(boite);
    laisserTourner(secondes * 1000);
    p.cliquer(boite);
    const double murS = double(mur.nsecsElapsed()) / 1e9;
    const double cpuS = cpuSeconds() - cpu0;
    const uint64_t questions = f.etat.NombreQuestions - questions0;
    const int64_t peinturesCycle = peintures.peintures;

    // The last answers, and a response timeout (1000 ms) for any request left unanswered.
    laisserTourner(1500);
    auto* erreurs = p.w<QPlainTextEdit>(tcp ? "MemoDernieresErreursModbusTCP" : "MemoDernieresErreursModbus");
    const int64_t timeouts = compterLignes(erreurs, "Erreur Timeout");
    const int64_t perdues = int64_t(questions) - suivi.decodees - timeouts;

    std::printf("%s_req_per_s: %.0f\n", prefixe, double(questions) / murS);
    std::printf("%s_timeouts: %lld\n", prefixe, static_cast<long long>(timeouts));
    std::printf("%s_lost_responses: %lld\n", prefixe, static_cast<long long>(perdues));
    std::printf("%s_cpu_us_per_req: %.1f\n", prefixe, questions ? cpuS * 1e6 / double(questions) : 0.0);
    std::printf("%s_cpu_share: %.2f\n", prefixe, cpuS / murS);
    std::printf("%s_requests: %llu\n", prefixe, static_cast<unsigned long long>(questions));
    std::printf("%s_response_us_p50: %lld\n", prefixe, static_cast<long long>(centile(suivi.reponsesUs, 0.5)));
    std::printf("%s_response_us_p99: %lld\n", prefixe, static_cast<long long>(centile(suivi.reponsesUs, 0.99)));
    std::printf("%s_tick_gap_us_p90: %lld\n", prefixe, static_cast<long long>(centile(suivi.intervallesUs, 0.9)));
    std::printf("%s_tick_gap_us_p99: %lld\n", prefixe, static_cast<long long>(centile(suivi.intervallesUs, 0.99)));
    std::printf("%s_result_paints_per_s: %.0f\n", prefixe, double(peinturesCycle) / murS);
    std::printf("%s_errors_counted: %lld\n", prefixe, static_cast<long long>(f.etat.CompteurErreurs - erreurs0));
    if (tcp)
        std::printf("rss_mb_after_cycle: %.1f\n", rssMb());
    for (const std::string& t : p.dialogs.texts)
        std::fprintf(stderr, "window_bench: %s\n", t.c_str());
    // A box shown means a setting was refused: the figures would be meaningless.
    return p.dialogs.texts.empty() ? 0 : 1;
}

// Started by `startup`: the program's start-up up to the window's first paint.
class PremierePeinture : public QObject {
public:
    bool peinte = false;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !peinte) {
            peinte = true;
            QCoreApplication::exit(0);
        }
        return false;
    }
};

int demarrage(int64_t lanceNs)
{
    QApplication::setApplicationName("Vantrel");
    QtDialogs dialogs;
    Guard guard(dialogs);
    QtSerialPort comPort;
    QtClientSocket socket;
    PreciseTimer timers[5];
    Plateforme plateforme{comPort, socket, dialogs, timers[0], timers[1], timers[2], timers[3], timers[4]};
    for (auto& timer : timers)
        timer.OnError = [&guard](std::exception_ptr error) { guard([&] { std::rethrow_exception(error); }); };
    TVaduDud fenetre(plateforme);
    dialogs.setParent(&fenetre);
    comPort.setDialogParent(&fenetre);
    PremierePeinture peinture;
    fenetre.installEventFilter(&peinture);
    const QRect desktop = fenetre.screen()->availableGeometry();
    fenetre.move(desktop.center() - fenetre.rect().center());
    fenetre.show();
    if (!peinture.peinte)
        QApplication::exec();
    const double ms = double(monotonicNs() - lanceNs) / 1e6;
    std::printf("%.2f %.1f\n", ms, rssMb());
    return 0;
}

double mediane(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

int mesurerDemarrages(int runs)
{
    const char* self = "/proc/self/exe";
    std::vector<double> ms;
    std::vector<double> rss;
    for (int i = 0; i < runs; ++i) {
        int fds[2];
        if (pipe(fds) != 0)
            return 1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        const std::string lance = std::to_string(monotonicNs());
        const char* argv[] = {self, "--launched-at", lance.c_str(), nullptr};
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, self, &actions, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        if (rc != 0) {
            close(fds[0]);
            return 1;
        }
        std::string out;
        char buf[256];
        ssize_t n;
        while ((n = read(fds[0], buf, sizeof buf)) > 0)
            out.append(buf, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(pid, &status, 0);
        double a = 0, b = 0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || std::sscanf(out.c_str(), "%lf %lf", &a, &b) != 2) {
            std::fprintf(stderr, "window_bench: start-up run failed\n");
            return 1;
        }
        ms.push_back(a);
        rss.push_back(b);
    }
    std::printf("startup_ms: %.1f\n", mediane(ms));
    std::printf("rss_mb_startup: %.1f\n", mediane(rss));
    return 0;
}

int usage()
{
    std::fprintf(stderr, "Usage: window_bench tcp PORT SECONDS | rtu DEVICE SECONDS | startup RUNS\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 && std::strcmp(argv[1], "--launched-at") == 0) {
        const int64_t lance = std::atoll(argv[2]);
        QApplication app(argc, argv);
        return demarrage(lance);
    }
    if (argc == 3 && std::strcmp(argv[1], "startup") == 0)
        return mesurerDemarrages(std::max(1, std::atoi(argv[2])));
    if (argc != 4)
        return usage();
    const bool tcp = std::strcmp(argv[1], "tcp") == 0;
    if (!tcp && std::strcmp(argv[1], "rtu") != 0)
        return usage();
    QApplication app(argc, argv);
    return cycle(tcp, QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])));
}
