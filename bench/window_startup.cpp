// window_bench startup RUNS: starts itself RUNS times; each child builds the window with the
// program's own components and boxes, shows it as main() does and stops at its first paint,
// then prints how long that took from just before it was started, dynamic loading included,
// and its resident memory then. The medians are printed.
#include "bench/window_mesures.h"
#include "bench/window_modes.h"
#include "tests/support/Processus.h"

#include <QApplication>
#include <QEvent>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace vantrel::banc {

namespace {

// Ends the event loop at the window's first paint.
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

double mediane(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int demarrage(int64_t lanceNs)
{
    QApplication::setApplicationName("Vantrel");
    test::FenetreDuProgramme programme;
    PremierePeinture peinture;
    programme.f().installEventFilter(&peinture);
    programme.montrerCentree();
    if (!peinture.peinte)
        QApplication::exec();
    const double ms = double(monotonicNs() - lanceNs) / 1e6;
    std::printf("%.2f %.1f\n", ms, rssMb());
    return 0;
}

int mesurerDemarrages(int runs)
{
    using namespace std::chrono_literals;
    std::vector<double> ms;
    std::vector<double> rss;
    for (int i = 0; i < runs; ++i) {
        const test::Execution e
            = test::executer({"/proc/self/exe", "--launched-at", std::to_string(monotonicNs())}, 60s);
        double a = 0, b = 0;
        if (e.statut != 0 || std::sscanf(e.sortie.c_str(), "%lf %lf", &a, &b) != 2) {
            std::fprintf(stderr, "window_bench: start-up run failed (status %d): %s%s\n", e.statut, e.sortie.c_str(),
                e.erreurs.c_str());
            return 1;
        }
        ms.push_back(a);
        rss.push_back(b);
    }
    std::printf("startup_ms: %.1f\n", mediane(ms));
    std::printf("rss_mb_startup: %.1f\n", mediane(rss));
    return 0;
}

} // namespace vantrel::banc
