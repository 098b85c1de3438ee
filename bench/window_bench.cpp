// Drives the real main window, offscreen, with the components the program uses (serial
// port, client socket, timers), against a slave that is already running:
//
//   window_bench tcp PORT SECONDS     cycle on the Modbus/TCP page, three reads of 10
//                                     holding registers every 1 ms, to 127.0.0.1:PORT
//   window_bench rtu DEVICE SECONDS   cycle on the serial page, one read of 10 holding
//                                     registers every 1 ms, on a serial device
//   window_bench startup RUNS         starts itself RUNS times and times each start until the
//                                     window has painted; prints the medians
//   window_bench paste                pastes 1 MiB of hex digits on one line into the terminal's
//                                     send memo, types a key after it, sends it in hex to a
//                                     peer on 127.0.0.1 and counts what the peer receives
//   window_bench errorflood PORT [CYCLE_MS]
//                                     cycle on the Modbus/TCP page, three reads every 1 ms (or
//                                     CYCLE_MS) of the address that the slave at
//                                     127.0.0.1:PORT never answers, response timeout 1 ms,
//                                     for 70 s
//   window_bench receiveflood         a peer on 127.0.0.1 sends 2 MB/s to the terminal page,
//                                     for 70 s
//
// The floods print the growth of the resident memory from their 10th to their 70th second
// (the slope through one sample a second), and how late the window took input meanwhile: a
// thread posts an event every 10 ms, the window's thread notes when it handles it.
//
// Prints "name: value" lines. Requests are counted from the transaction numbers issued;
// responses and timeouts from the window's announcements (TVaduDud::issueAnnoncee): an
// exchange ended by an answer, by its timeout, or written over unanswered (reported as its
// timeout). Rates are per second of wall time, CPU is the whole process's.
#include "app/Unit1.h"
#include "modbus/session/Etat.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtDialogs.h"
#include "platform/QtSerialPort.h"
#include "tools/SlaveAddresses.h"
#include "widgets/ByteStreamView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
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
    QtSerialPort comPort;
    QtClientSocket socket;
    PreciseTimer timers[5];
    Plateforme plateforme{comPort, socket, dialogs, timers[0], timers[1], {&timers[2], &timers[3], &timers[4]}};
    std::unique_ptr<TVaduDud> fenetre;

    Programme()
    {
        fenetre = std::make_unique<TVaduDud>(plateforme);
        comPort.setDialogParent(fenetre.get());
        fenetre->show();
    }

    template <class T = QWidget> T* w(const QString& name) { return fenetre->findChild<T*>(name); }
    // As the user does it: typing runs the edit's change handler, clicking the button's.
    void taper(const QString& edit, const QString& text) { w<QLineEdit>(edit)->setText(text); }
    void choisir(const QString& combo, const QString& text) { w<QComboBox>(combo)->setEditText(text); }
    void cliquer(const QString& button) { w<QAbstractButton>(button)->click(); }
    void montrerOnglet(const char* page) { fenetre->PageControl1->setCurrentWidget(w(page)); }
};

// What the cycle's ticks and the exchanges did, watched from outside the window.
struct Suivi {
    int64_t decodees = 0;
    int64_t timeouts = 0;
    // Answers decoded after their timeout (the serial page keeps the entry for them).
    int64_t tardives = 0;
    int64_t dernierTopNs = 0;
    // From a tick to the answer to one of its requests.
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

    // How one exchange ended. An answer only ever ends the last tick's request, which wrote
    // its entry.
    void annonce(const IssueEchange& issue)
    {
        if (issue.issue == Issue::Timeout || issue.issue == Issue::Remplacee)
            ++timeouts;
        else if (!issue.finEchange)
            return;
        else if (!issue.enAttente)
            ++tardives;
        else {
            ++decodees;
            reponsesUs.push_back((monotonicNs() - dernierTopNs) / 1000);
        }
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

int cycle(bool tcp, const QString& cible, int secondes)
{
    Programme p;
    TVaduDud& f = *p.fenetre;
    const char* prefixe = tcp ? "tcp_cycle" : "rtu_cycle";
    Suivi suivi;
    QObject::connect(&f, &TVaduDud::issueAnnoncee, [&suivi](const IssueEchange& issue) { suivi.annonce(issue); });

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
    p.w<QPlainTextEdit>(tcp ? "MemoResultatModbusTCP" : "MemoResultatModbus")
        ->viewport()
        ->installEventFilter(&peintures);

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
    const int64_t timeouts = suivi.timeouts;
    const int64_t perdues = int64_t(questions) - suivi.decodees - timeouts;

    std::printf("%s_req_per_s: %.0f\n", prefixe, double(questions) / murS);
    std::printf("%s_timeouts: %lld\n", prefixe, static_cast<long long>(timeouts));
    std::printf("%s_lost_responses: %lld\n", prefixe, static_cast<long long>(perdues));
    std::printf("%s_late_responses: %lld\n", prefixe, static_cast<long long>(suivi.tardives));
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
    QtSerialPort comPort;
    QtClientSocket socket;
    PreciseTimer timers[5];
    Plateforme plateforme{comPort, socket, dialogs, timers[0], timers[1], {&timers[2], &timers[3], &timers[4]}};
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

// A peer on 127.0.0.1, on a thread of its own so that it never waits for the window's event
// loop: it takes one connection and then either counts what it receives or sends at a
// steady rate.
class Pair {
public:
    Pair()
    {
        ecoute_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in adresse{};
        adresse.sin_family = AF_INET;
        adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t taille = sizeof adresse;
        if (ecoute_ < 0 || ::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0
            || ::listen(ecoute_, 1) != 0 || ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0)
            return;
        port_ = ntohs(adresse.sin_port);
    }
    ~Pair()
    {
        arret_ = true;
        if (ecoute_ >= 0)
            ::shutdown(ecoute_, SHUT_RDWR);
        if (connexion_ >= 0)
            ::shutdown(connexion_, SHUT_RDWR);
        if (fil_.joinable())
            fil_.join();
        if (connexion_ >= 0)
            ::close(connexion_);
        if (ecoute_ >= 0)
            ::close(ecoute_);
    }
    int port() const { return port_; }
    int64_t recus() const { return recus_; }
    int64_t envoyes() const { return envoyes_; }

    void compter()
    {
        fil_ = std::thread([this] {
            if (!accepter())
                return;
            char tampon[65536];
            for (;;) {
                const ssize_t n = ::recv(connexion_, tampon, sizeof tampon, 0);
                if (n <= 0)
                    return;
                recus_ += n;
            }
        });
    }

    // Random bytes, a slice every 10 ms, at this many bytes a second.
    void envoyer(int64_t octetsParSeconde)
    {
        fil_ = std::thread([this, octetsParSeconde] {
            if (!accepter())
                return;
            std::mt19937 alea(20240611);
            std::vector<char> reserve(1 << 20);
            for (char& c : reserve)
                c = static_cast<char>(alea());
            const auto debut = std::chrono::steady_clock::now();
            size_t position = 0;
            while (!arret_) {
                const auto ecoule = std::chrono::steady_clock::now() - debut;
                const int64_t du = octetsParSeconde
                    * std::chrono::duration_cast<std::chrono::microseconds>(ecoule).count() / 1000000;
                while (envoyes_ < du && !arret_) {
                    const size_t n = std::min<size_t>(size_t(du - envoyes_), reserve.size() - position);
                    const ssize_t m = ::send(connexion_, reserve.data() + position, n, MSG_NOSIGNAL);
                    if (m <= 0)
                        return;
                    envoyes_ += m;
                    position = (position + size_t(m)) % reserve.size();
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }

private:
    bool accepter()
    {
        connexion_ = ::accept(ecoute_, nullptr, nullptr);
        return connexion_ >= 0;
    }

    int ecoute_ = -1;
    int connexion_ = -1;
    int port_ = 0;
    std::atomic<bool> arret_{false};
    std::atomic<int64_t> recus_{0};
    std::atomic<int64_t> envoyes_{0};
    std::thread fil_;
};

// How late the window's thread takes input: a thread posts an event every 10 ms with the
// time it was posted, and the window's thread notes the delay when it handles it. The event
// waits behind whatever handler runs, as a key press or a click does.
class Sonde : public QObject {
public:
    static constexpr int kPeriodeMs = 10;

    Sonde()
    {
        fil_ = std::thread([this] {
            while (!arret_) {
                QCoreApplication::postEvent(this, new Jalon(monotonicNs()));
                std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodeMs));
            }
        });
    }
    ~Sonde() override
    {
        arret_ = true;
        fil_.join();
        QCoreApplication::removePostedEvents(this);
    }
    // From now on only.
    void repartir()
    {
        pireUs_ = 0;
        retardsUs_.clear();
    }
    int64_t pireUs() const { return pireUs_; }
    int64_t centileUs(double q) const { return centile(retardsUs_, q); }
    size_t mesures() const { return retardsUs_.size(); }

protected:
    void customEvent(QEvent* e) override
    {
        if (e->type() != kType)
            return;
        const int64_t retard = (monotonicNs() - static_cast<Jalon*>(e)->posteNs) / 1000;
        pireUs_ = std::max(pireUs_, retard);
        retardsUs_.push_back(retard);
    }

private:
    static constexpr QEvent::Type kType = static_cast<QEvent::Type>(QEvent::User + 17);
    struct Jalon : QEvent {
        explicit Jalon(int64_t ns)
            : QEvent(kType)
            , posteNs(ns)
        {}
        int64_t posteNs;
    };
    std::atomic<bool> arret_{false};
    int64_t pireUs_ = 0;
    std::vector<int64_t> retardsUs_;
    std::thread fil_;
};

// Connects the window's socket to 127.0.0.1 at this port and waits for the connection.
bool connecterSocket(Programme& p, int port)
{
    p.cliquer("RadioButtonLiaisonSocket");
    p.taper("IpEdit1", "127");
    p.taper("IpEdit2", "0");
    p.taper("IpEdit3", "0");
    p.taper("IpEdit4", "1");
    p.taper("PortEdit", QString::number(port));
    p.cliquer("ButtonConnect");
    if (attendre([&] { return p.socket.Active(); }, 5000))
        return true;
    std::fprintf(stderr, "window_bench: no connection to 127.0.0.1:%d\n", port);
    return false;
}

// Runs the event loop until a paint of the widget has happened and the loop has nothing
// left to do; the time from `debutNs` to then, in ms.
double jusquAuRepos(QWidget* w, int64_t debutNs)
{
    CompteurPeintures peintures;
    w->installEventFilter(&peintures);
    attendre([&] { return peintures.peintures > 0; }, 120000);
    w->removeEventFilter(&peintures);
    QCoreApplication::processEvents();
    return double(monotonicNs() - debutNs) / 1e6;
}

void touche(QWidget* w, int key, Qt::KeyboardModifiers modifiers, const QString& text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(w, &release);
}

int coller()
{
    constexpr int kChiffres = 1 << 20;
    Programme p;
    Pair pair;
    pair.compter();
    if (!connecterSocket(p, pair.port()))
        return 1;
    p.montrerOnglet("TabSheetTerminal");
    p.cliquer("RadioButtonHexa");
    auto* memo = p.w<QPlainTextEdit>("MemoSend");
    p.fenetre->activateWindow();
    memo->setFocus();
    laisserTourner(200);

    std::mt19937 alea(20240611);
    QString chiffres(kChiffres, Qt::Uninitialized);
    for (QChar& c : chiffres)
        c = QLatin1Char("0123456789ABCDEF"[alea() & 0xF]);
    QGuiApplication::clipboard()->setText(chiffres);
    laisserTourner(100);

    // Ctrl+V, as typed: the memo takes the text, lays it out and paints it.
    const int64_t debut = monotonicNs();
    touche(memo, Qt::Key_V, Qt::ControlModifier);
    const double collerMs = jusquAuRepos(memo->viewport(), debut);
    const double rss = rssMb();
    if (memo->toPlainText().size() != kChiffres) {
        std::fprintf(stderr, "window_bench: the memo holds %lld characters\n",
            static_cast<long long>(memo->toPlainText().size()));
        return 1;
    }
    // One more pair typed at the end of that line.
    touche(memo, Qt::Key_End, Qt::ControlModifier);
    laisserTourner(50);
    const int64_t debutTouche = monotonicNs();
    touche(memo, Qt::Key_0, Qt::NoModifier, "0");
    const double toucheMs = jusquAuRepos(memo->viewport(), debutTouche);
    touche(memo, Qt::Key_0, Qt::NoModifier, "0");
    laisserTourner(50);

    const int64_t attendus = (kChiffres + 2) / 2;
    const int64_t debutEnvoi = monotonicNs();
    p.cliquer("ButtonSend");
    attendre([&] { return pair.recus() >= attendus; }, 60000);
    const double envoiMs = double(monotonicNs() - debutEnvoi) / 1e6;
    laisserTourner(100);

    std::printf("paste_hex_1mib_ms: %.0f\n", collerMs);
    std::printf("paste_hex_1mib_key_ms: %.0f\n", toucheMs);
    std::printf("paste_hex_1mib_send_ms: %.0f\n", envoiMs);
    std::printf("paste_hex_1mib_bytes_delivered: %lld of %lld\n", static_cast<long long>(pair.recus()),
        static_cast<long long>(attendus));
    std::printf("paste_hex_1mib_rss_mb: %.1f\n", rss);
    for (const std::string& t : p.dialogs.texts)
        std::fprintf(stderr, "window_bench: %s\n", t.c_str());
    return p.dialogs.texts.empty() ? 0 : 1;
}

// The flood's 70 s: resident memory every second, its growth from the 10th to the 70th second
// as the slope of a least-squares line through those samples (the heap breathes by a
// megabyte or so from one second to the next; the slope tells growth from breathing), input
// delays over the same minute, and a count of what the flood did in its first and last 10 s.
struct Deluge {
    std::function<int64_t()> compte = [] { return int64_t(0); };
    double rss10 = 0;
    double rss70 = 0;
    double rssMax = 0;
    double pente = 0; // MB per minute
    int64_t pireUs = 0;
    int64_t p99Us = 0;
    size_t mesures = 0;
    double cpuPart = 0;
    double parSecondeDebut = 0;
    double parSecondeFin = 0;

    void lancer()
    {
        Sonde sonde;
        std::vector<double> rss; // rss[s - 10] at second s
        const int64_t c0 = compte();
        int64_t c10 = 0;
        int64_t c60 = 0;
        double cpu10 = 0;
        for (int seconde = 1; seconde <= 70; ++seconde) {
            laisserTourner(1000);
            if (seconde == 10) {
                sonde.repartir();
                cpu10 = cpuSeconds();
                c10 = compte();
            }
            if (seconde == 60)
                c60 = compte();
            if (seconde >= 10)
                rss.push_back(rssMb());
        }
        const int64_t c70 = compte();
        cpuPart = (cpuSeconds() - cpu10) / 60;
        rss10 = rss.front();
        rss70 = rss.back();
        rssMax = *std::max_element(rss.begin(), rss.end());
        double mt = 0, mr = 0;
        for (size_t i = 0; i < rss.size(); ++i) {
            mt += double(i);
            mr += rss[i];
        }
        mt /= double(rss.size());
        mr /= double(rss.size());
        double num = 0, den = 0;
        for (size_t i = 0; i < rss.size(); ++i) {
            num += (double(i) - mt) * (rss[i] - mr);
            den += (double(i) - mt) * (double(i) - mt);
        }
        pente = num / den * 60;
        parSecondeDebut = double(c10 - c0) / 10;
        parSecondeFin = double(c70 - c60) / 10;
        pireUs = sonde.pireUs();
        p99Us = sonde.centileUs(0.99);
        mesures = sonde.mesures();
    }

    void imprimer(const char* prefixe, const char* quoi) const
    {
        std::printf("%s_rss_mb_per_min: %.2f\n", prefixe, pente);
        std::printf("%s_rss_mb_at_10s: %.1f\n", prefixe, rss10);
        std::printf("%s_rss_mb_at_70s: %.1f\n", prefixe, rss70);
        std::printf("%s_rss_mb_max: %.1f\n", prefixe, rssMax);
        std::printf("%s_worst_input_latency_ms: %.1f\n", prefixe, double(pireUs) / 1000);
        std::printf("%s_input_latency_ms_p99: %.1f\n", prefixe, double(p99Us) / 1000);
        std::printf("%s_input_probes: %zu\n", prefixe, mesures);
        std::printf("%s_cpu_share: %.2f\n", prefixe, cpuPart);
        std::printf("%s_%s_per_s_first_10s: %.0f\n", prefixe, quoi, parSecondeDebut);
        std::printf("%s_%s_per_s_last_10s: %.0f\n", prefixe, quoi, parSecondeFin);
    }
};

int deluge(bool erreurs, int port, int intervalleMs)
{
    Programme p;
    TVaduDud& f = *p.fenetre;
    Deluge d;
    if (erreurs) {
        if (!connecterSocket(p, port))
            return 1;
        p.montrerOnglet("TabSheetModbusTCP");
        p.taper("EditTimeoutConnection", "1");
        p.choisir("ComboBoxNbTransacModbusTCP", "3");
        for (int n = 1; n <= 3; ++n) {
            const QString s = QString::number(n);
            p.choisir("ComboBoxSelectCommandeModbusTCP" + s, kLecture03);
            // The simulator never answers this address.
            p.taper("EditAdressModbusTCP" + s, QString::asprintf("%04X", slave::kSilentAddress));
            p.taper("EditLongueurModbusTCP" + s, "1");
        }
        p.taper("EditIntervalModbusTCP", QString::number(intervalleMs));
        laisserTourner(200);
        auto* memo = p.w<QPlainTextEdit>("MemoDernieresErreursModbusTCP");
        const uint64_t questions0 = f.etat.NombreQuestions;
        d.compte = [&f] { return int64_t(f.etat.CompteurErreurs); };
        p.cliquer("CheckBoxIntervalModbusTCP");
        d.lancer();
        p.cliquer("CheckBoxIntervalModbusTCP");
        d.imprimer("error_flood", "errors");
        std::printf("error_flood_cycle_ms: %d\n", intervalleMs);
        std::printf("error_flood_requests_per_s: %.0f\n", double(f.etat.NombreQuestions - questions0) / 70);
        std::printf("error_flood_memo_lines: %d\n", memo->document()->blockCount());
    } else {
        Pair pair;
        if (!connecterSocket(p, pair.port()))
            return 1;
        p.montrerOnglet("TabSheetTerminal");
        laisserTourner(200);
        // Bytes the window took from the socket.
        int64_t recus = 0;
        auto lire = p.socket.OnRead;
        p.socket.OnRead = [&] {
            recus += p.socket.ReceiveLength();
            lire();
        };
        d.compte = [&recus] { return recus; };
        pair.envoyer(2000000);
        d.lancer();
        d.imprimer("receive_flood", "bytes");
        std::printf("receive_flood_view_mib: %.1f\n", double(f.MemoReceive->textLength() / 3) / (1 << 20));
    }
    for (const std::string& t : p.dialogs.texts)
        std::fprintf(stderr, "window_bench: %s\n", t.c_str());
    return p.dialogs.texts.empty() ? 0 : 1;
}

int usage()
{
    std::fprintf(stderr,
        "Usage: window_bench tcp PORT SECONDS | rtu DEVICE SECONDS | startup RUNS | paste | "
        "errorflood PORT [CYCLE_MS] | receiveflood\n");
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
    if (argc == 2 && std::strcmp(argv[1], "paste") == 0) {
        QApplication app(argc, argv);
        return coller();
    }
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "errorflood") == 0) {
        QApplication app(argc, argv);
        return deluge(true, std::atoi(argv[2]), argc == 4 ? std::max(1, std::atoi(argv[3])) : 1);
    }
    if (argc == 2 && std::strcmp(argv[1], "receiveflood") == 0) {
        QApplication app(argc, argv);
        return deluge(false, 0, 0);
    }
    if (argc != 4)
        return usage();
    const bool tcp = std::strcmp(argv[1], "tcp") == 0;
    if (!tcp && std::strcmp(argv[1], "rtu") != 0)
        return usage();
    QApplication app(argc, argv);
    return cycle(tcp, QString::fromLocal8Bit(argv[2]), std::max(1, std::atoi(argv[3])));
}
