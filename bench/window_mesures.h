#pragma once
// What the modes of window_bench share: the window with the program's own serial port, socket
// and timers (the shared fixture, boxes recorded), the clocks, resident memory, centiles,
// paint counts, the input-latency probe and the floods' minute of samples.
#include "tests/support/CompteurPeintures.h"
#include "tests/support/Fenetre.h"

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace vantrel::banc {

using Banc = test::FenetreTempsReel;

// CPU time of the whole process (every thread), in seconds.
double cpuSeconds();
int64_t monotonicNs();
// Resident memory of this process, from /proc.
double rssMb();
// The q-th centile (0 to 1) of the values; 0 when there are none.
int64_t centile(std::vector<int64_t> v, double q);

// Runs the event loop until the condition holds or the time is up, looking every half
// millisecond or so.
bool attendre(const std::function<bool()>& condition, int ms);
// The event loop as the program runs it, for a while.
void laisserTourner(int ms);

// Connects the window's socket to 127.0.0.1 at this port, as the user does, and waits for the
// connection; says so on stderr when it does not come.
bool connecterSocket(Banc& b, int port);
// The boxes the window showed, on stderr. A box means a setting was refused, so the figures
// would be meaningless: the run's exit status, 1 then.
int rendreCompte(const Banc& b);

using test::CompteurPeintures;

// How late the window's thread takes input: a thread posts an event every 10 ms with the
// time it was posted, and the window's thread notes the delay when it handles it. The event
// waits behind whatever handler runs, as a key press or a click does.
class Sonde : public QObject {
public:
    static constexpr int kPeriodeMs = 10;

    Sonde();
    ~Sonde() override;
    // From now on only.
    void repartir();
    int64_t pireUs() const { return pireUs_; }
    int64_t centileUs(double q) const { return centile(retardsUs_, q); }
    size_t mesures() const { return retardsUs_.size(); }

protected:
    void customEvent(QEvent* e) override;

private:
    std::atomic<bool> arret_{false};
    int64_t pireUs_ = 0;
    std::vector<int64_t> retardsUs_;
    std::thread fil_;
};

// A flood's 70 s: resident memory every second, its growth from the 10th to the 70th second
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

    void lancer();
    // "<prefixe>_rss_mb_per_min: ..." and the others; `quoi` names what `compte` counts.
    void imprimer(const char* prefixe, const char* quoi) const;
};

} // namespace vantrel::banc
