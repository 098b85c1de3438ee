/*
 * Clocks, memory readings and event-loop waits feed a 70 s sampling run whose figures are then
 * printed. A probe thread posts timestamped events to the window's thread, which works out the
 * delay as it handles each one; only that thread touches the delay tallies, so they need no lock.
 * The run advances by nested one-second event loops, restarts the probe at second 10 to leave the
 * start out, and copies the probe's figures before it is destroyed.
 */
#include "bench/window_mesures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace vantrel::banc {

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

double rssMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        // The kernel gives this figure in kB, so 51200 comes out as 50; atof skips the blanks
        // after the six-character label.
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atof(line.c_str() + 6) / 1024;
    }
    return 0;
}

int64_t centile(std::vector<int64_t> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    // The index is truncated, without interpolation: five values at q = 0.99 give 3.96, hence the
    // fourth smallest and not the largest.
    return v[static_cast<size_t>(q * double(v.size() - 1))];
}

bool attendre(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer clock;
    clock.start();
    // The condition is looked at before the clock, so one that already holds succeeds even with ms
    // at 0. The sleep keeps an empty event queue from turning this into a busy loop.
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return true;
}

void laisserTourner(int ms)
{
    QEventLoop loop;
    // A coarse timer may stray by 5 %, 50 ms on a one-second tick, which would distort the
    // per-second rates.
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

bool connecterSocket(Banc& b, int port)
{
    if (b.connecterSocket(port))
        return true;
    std::fprintf(stderr, "window_bench: no connection to 127.0.0.1:%d\n", port);
    return false;
}

int rendreCompte(const Banc& b)
{
    for (const std::string& t : b.dialogs.log)
        std::fprintf(stderr, "window_bench: %s\n", t.c_str());
    return b.dialogs.log.empty() ? 0 : 1;
}

namespace {

constexpr QEvent::Type kJalon = static_cast<QEvent::Type>(QEvent::User + 17);

struct Jalon : QEvent {
    explicit Jalon(int64_t ns)
        : QEvent(kJalon)
        , posteNs(ns)
    {}
    int64_t posteNs;
};

} // namespace

Sonde::Sonde()
{
    fil_ = std::thread([this] {
        while (!arret_) {
            QCoreApplication::postEvent(this, new Jalon(monotonicNs()));
            std::this_thread::sleep_for(std::chrono::milliseconds(kPeriodeMs));
        }
    });
}

Sonde::~Sonde()
{
    // The thread is joined before the queue is emptied, otherwise it could post one more event to
    // an object being destroyed. The join lasts about one period at most.
    arret_ = true;
    fil_.join();
    QCoreApplication::removePostedEvents(this);
}

void Sonde::repartir()
{
    pireUs_ = 0;
    retardsUs_.clear();
}

void Sonde::customEvent(QEvent* e)
{
    if (e->type() != kJalon)
        return;
    const int64_t retard = (monotonicNs() - static_cast<Jalon*>(e)->posteNs) / 1000;
    pireUs_ = std::max(pireUs_, retard);
    retardsUs_.push_back(retard);
}

void Deluge::lancer()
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
    // Processor seconds of all threads over the 60 elapsed: 30 s of work gives 0.5, and several
    // busy threads can exceed 1.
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
    // Samples are one second apart, so the slope is per second until multiplied by 60: a steady
    // 0.1 MB a second gives 6. Seconds 10 to 70 make 61 samples, so den is not zero.
    pente = num / den * 60;
    parSecondeDebut = double(c10 - c0) / 10;
    parSecondeFin = double(c70 - c60) / 10;
    pireUs = sonde.pireUs();
    p99Us = sonde.centileUs(0.99);
    mesures = sonde.mesures();
}

void Deluge::imprimer(const char* prefixe, const char* quoi) const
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

} // namespace vantrel::banc
