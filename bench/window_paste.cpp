// window_bench paste: the window connected to a peer on 127.0.0.1 that counts what it
// receives, "Terminal" page shown, "Hexa" checked, focus in the send memo: 1 MiB of random hex
// digits on one line is put on the clipboard and Ctrl+V pressed; then one more digit typed at
// the end of that line; then "Envoyer".
#include "bench/window_mesures.h"
#include "bench/window_modes.h"
#include "bench/window_pair.h"

#include <QClipboard>
#include <QKeyEvent>

#include <cstdio>
#include <random>

namespace vantrel::banc {

namespace {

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

} // namespace

int coller()
{
    constexpr int kChiffres = 1 << 20;
    Banc b;
    b.f().show();
    Pair pair;
    pair.compter();
    if (!connecterSocket(b, pair.port()))
        return 1;
    b.montrerOnglet("TabSheetTerminal");
    b.cliquer("RadioButtonHexa");
    auto* memo = b.w<QPlainTextEdit>("MemoSend");
    b.f().activateWindow();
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
    b.cliquer("ButtonSend");
    attendre([&] { return pair.recus() >= attendus; }, 60000);
    const double envoiMs = double(monotonicNs() - debutEnvoi) / 1e6;
    laisserTourner(100);

    std::printf("paste_hex_1mib_ms: %.0f\n", collerMs);
    std::printf("paste_hex_1mib_key_ms: %.0f\n", toucheMs);
    std::printf("paste_hex_1mib_send_ms: %.0f\n", envoiMs);
    std::printf("paste_hex_1mib_bytes_delivered: %lld of %lld\n", static_cast<long long>(pair.recus()),
        static_cast<long long>(attendus));
    std::printf("paste_hex_1mib_rss_mb: %.1f\n", rss);
    return rendreCompte(b);
}

} // namespace vantrel::banc
