// window_bench tcp PORT SECONDS, rtu DEVICE SECONDS: the window's 1 ms cycle against a slave
// that is already running. Requests are counted from the transaction numbers issued;
// responses and timeouts from the window's announcements (TVaduDud::issueAnnoncee): an
// exchange ended by an answer, by its timeout, or written over unanswered (reported as its
// timeout). Rates are per second of wall time, CPU is the whole process's.
#include "bench/window_mesures.h"
#include "bench/window_modes.h"

#include <QElapsedTimer>
#include <QPlainTextEdit>

#include <cstdio>

namespace vantrel::banc {

namespace {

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

// The Modbus/TCP page: three reads of 10 registers (0000, 0010, 0020) every 1 ms.
bool preparerTcp(Banc& b, Suivi& suivi, int port)
{
    if (!connecterSocket(b, port))
        return false;
    b.timerIntervalEnvoiTrame.OnTimer = suivi.top(b.timerIntervalEnvoiTrame.OnTimer);
    b.montrerOnglet("TabSheetModbusTCP");
    b.choisir("ComboBoxNbTransacModbusTCP", "3");
    const char* adresses[] = {"0000", "0010", "0020"};
    for (int n = 1; n <= 3; ++n) {
        const QString s = QString::number(n);
        b.choisir("ComboBoxSelectCommandeModbusTCP" + s, test::Lecture03);
        b.taper("EditAdressModbusTCP" + s, adresses[n - 1]);
        b.taper("EditLongueurModbusTCP" + s, "10");
    }
    b.taper("EditIntervalModbusTCP", "1");
    return true;
}

// The serial page at 115200 baud (meaningless on a pty): one read of 10 registers every 1 ms.
bool preparerRtu(Banc& b, Suivi& suivi, const std::string& device)
{
    ComSettings s = b.comPort.Settings();
    s.baudRate = 115200;
    b.comPort.SetSettings(s);
    if (!b.connecterSerie(device)) {
        std::fprintf(stderr, "window_bench: cannot open %s\n", device.c_str());
        return false;
    }
    b.timerModbus.OnTimer = suivi.top(b.timerModbus.OnTimer);
    b.montrerOnglet("TabSheetModbus");
    b.choisir("ComboBoxSelectCommandeModbus", test::Lecture03);
    b.taper("EditAdressModbus", "0000");
    b.taper("EditLongueurModbus", "10");
    b.taper("EditIntervalModbus", "1");
    return true;
}

} // namespace

int cycle(bool tcp, const std::string& cible, int secondes)
{
    Banc b;
    b.garderResultats = false;
    TVaduDud& f = b.f();
    f.show();
    const char* prefixe = tcp ? "tcp_cycle" : "rtu_cycle";
    Suivi suivi;
    QObject::connect(&f, &TVaduDud::issueAnnoncee, [&suivi](const IssueEchange& issue) { suivi.annonce(issue); });
    if (!(tcp ? preparerTcp(b, suivi, std::atoi(cible.c_str())) : preparerRtu(b, suivi, cible)))
        return 1;

    // Lets the first paint of the page happen before the clock starts.
    laisserTourner(200);
    CompteurPeintures peintures;
    b.w<QPlainTextEdit>(tcp ? "MemoResultatModbusTCP" : "MemoResultatModbus")
        ->viewport()
        ->installEventFilter(&peintures);

    const char* boite = tcp ? "CheckBoxIntervalModbusTCP" : "CheckBoxIntervalModbus";
    const uint64_t questions0 = f.etat.NombreQuestions;
    const int64_t erreurs0 = f.etat.CompteurErreurs;
    QElapsedTimer mur;
    const double cpu0 = cpuSeconds();
    mur.start();
    b.cliquer(boite);
    laisserTourner(secondes * 1000);
    b.cliquer(boite);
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
    return rendreCompte(b);
}

} // namespace vantrel::banc
