// Streams 24 MB of random bytes into the terminal page's two receive views, in chunks of
// 1 to 64 bytes as a serial port delivers them, and lets the event loop run every few
// kilobytes so that painting is part of the cost. Prints the rate of the first and the
// last megabyte and the peak memory. The views keep 16 MiB: the last megabytes take the
// place of the oldest. Rates are per second of the process's CPU time (the
// painting threads included): on a shared machine wall time mostly measures the neighbours.
#include "widgets/ByteStreamView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <sys/resource.h>
#include <time.h>

#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr qsizetype kMegabyte = 1024 * 1024;
constexpr qsizetype kTotal = 24 * kMegabyte;
constexpr qsizetype kBytesBetweenEventRounds = 2048;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    using vantrel::ByteStreamView;
    QWidget page;
    page.resize(770, 440);
    ByteStreamView hex(ByteStreamView::Mode::Hex, &page);
    ByteStreamView ascii(ByteStreamView::Mode::Ascii, &page);
    hex.setGeometry(8, 8, 369, 425);
    ascii.setGeometry(393, 8, 369, 425);
    // The window's change handler of the hex memo.
    QObject::connect(&hex, &ByteStreamView::textChanged, &hex, &ByteStreamView::scrollCaretToEnd);
    PaintCounter counter;
    hex.viewport()->installEventFilter(&counter);
    ascii.viewport()->installEventFilter(&counter);
    page.show();
    QCoreApplication::processEvents();

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double startRssMb = double(usage.ru_maxrss) / 1024;

    std::mt19937 rng(20240611);
    std::vector<char> pool(256 * 1024);
    for (char& c : pool)
        c = char(rng());
    std::uniform_int_distribution<qsizetype> chunkSize(1, 64);
    std::uniform_int_distribution<qsizetype> poolOffset(0, qsizetype(pool.size()) - 64);

    std::vector<double> megabyteSeconds;
    QElapsedTimer wall;
    wall.start();
    const double cpuStart = cpuSeconds();
    double megabyteStart = cpuStart;
    qsizetype sent = 0;
    qsizetype sinceEvents = 0;
    while (sent < kTotal) {
        const qsizetype size = qMin(chunkSize(rng), kTotal - sent);
        const QByteArrayView chunk(pool.data() + poolOffset(rng), size);
        hex.append(chunk);
        ascii.append(chunk);
        sinceEvents += size;
        if (sinceEvents >= kBytesBetweenEventRounds) {
            QCoreApplication::processEvents();
            sinceEvents = 0;
        }
        const qsizetype before = sent;
        sent += size;
        if (sent / kMegabyte != before / kMegabyte || sent == kTotal) {
            QCoreApplication::processEvents();
            const double now = cpuSeconds();
            megabyteSeconds.push_back(now - megabyteStart);
            megabyteStart = now;
        }
    }

    // The first and last megabyte boundaries fall inside a chunk; the error is under 64 bytes.
    getrusage(RUSAGE_SELF, &usage);
    std::printf("echo_wall_s: %.2f\n", double(wall.nsecsElapsed()) / 1e9);
    std::printf("echo_cpu_s: %.2f\n", cpuSeconds() - cpuStart);
    std::printf("echo_paints: %d\n", counter.paints);
    // Up to the 16th megabyte the views keep every byte; from the 18th on the oldest leave
    // as new ones come. Each stretch costs the same from its start to its end.
    auto rate = [&](size_t megabyte) { return double(kMegabyte) / megabyteSeconds[megabyte - 1]; };
    std::printf("echo_first_mb_bytes_per_s: %.0f\n", rate(1));
    std::printf("echo_16th_mb_bytes_per_s: %.0f\n", rate(16));
    std::printf("echo_18th_mb_bytes_per_s: %.0f\n", rate(18));
    std::printf("echo_last_mb_bytes_per_s: %.0f\n", rate(megabyteSeconds.size()));
    std::printf("echo_start_rss_mb: %.1f\n", startRssMb);
    std::printf("echo_peak_rss_mb: %.1f\n", double(usage.ru_maxrss) / 1024);
    const bool textsMatch = hex.textLength() == 3 * qMin(kTotal, hex.maximumBytes());
    std::printf("echo_hex_text_complete: %s\n", textsMatch ? "yes" : "no");
    return textsMatch ? 0 : 1;
}
