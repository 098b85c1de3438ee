// window_bench errorflood PORT [CYCLE_MS]: the Modbus/TCP page against the simulator at
// 127.0.0.1:PORT, "Timeout:" 1 ms, three reads of one register at the address the simulator
// never answers, cycle of 1 ms (or CYCLE_MS), for 70 s: the last-errors memo fills and drops
// its oldest lines.
#include "bench/window_mesures.h"
#include "bench/window_modes.h"

#include <QPlainTextEdit>

#include <cstdio>

namespace vantrel::banc {

int delugeErreurs(int port, int intervalleMs)
{
    Banc b;
    TVaduDud& f = b.f();
    f.show();
    if (!connecterSocket(b, port))
        return 1;
    b.montrerOnglet("TabSheetModbusTCP");
    b.taper("EditTimeoutConnection", "1");
    b.choisir("ComboBoxNbTransacModbusTCP", "3");
    for (int n = 1; n <= 3; ++n) {
        const QString s = QString::number(n);
        b.choisir("ComboBoxSelectCommandeModbusTCP" + s, test::Lecture03);
        b.taper("EditAdressModbusTCP" + s, test::hexa(slave::kSilentAddress));
        b.taper("EditLongueurModbusTCP" + s, "1");
    }
    b.taper("EditIntervalModbusTCP", QString::number(intervalleMs));
    laisserTourner(200);
    auto* memo = b.w<QPlainTextEdit>("MemoDernieresErreursModbusTCP");
    const uint64_t questions0 = f.etat.NombreQuestions;
    Deluge d;
    d.compte = [&f] { return int64_t(f.etat.CompteurErreurs); };
    b.cliquer("CheckBoxIntervalModbusTCP");
    d.lancer();
    b.cliquer("CheckBoxIntervalModbusTCP");
    d.imprimer("error_flood", "errors");
    std::printf("error_flood_cycle_ms: %d\n", intervalleMs);
    std::printf("error_flood_requests_per_s: %.0f\n", double(f.etat.NombreQuestions - questions0) / 70);
    std::printf("error_flood_memo_lines: %d\n", memo->document()->blockCount());
    return rendreCompte(b);
}

} // namespace vantrel::banc
