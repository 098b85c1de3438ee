// window_bench receiveflood: a peer on 127.0.0.1 sends random bytes at 2 MB/s (a slice every
// 10 ms) to the window's socket, "Terminal" page shown, for 70 s: the receive views fill and
// then drop their oldest bytes.
#include "bench/window_mesures.h"
#include "bench/window_modes.h"
#include "bench/window_pair.h"

#include <cstdio>

namespace vantrel::banc {

int delugeReception()
{
    Banc b;
    b.f().show();
    Pair pair;
    if (!connecterSocket(b, pair.port()))
        return 1;
    b.montrerOnglet("TabSheetTerminal");
    laisserTourner(200);
    Deluge d;
    // Bytes the window took from the socket.
    d.compte = [&b] { return int64_t(b.liens.octetsSocket); };
    pair.envoyer(2000000);
    d.lancer();
    d.imprimer("receive_flood", "bytes");
    std::printf("receive_flood_view_mib: %.1f\n", double(b.f().MemoReceive->textLength() / 3) / (1 << 20));
    return rendreCompte(b);
}

} // namespace vantrel::banc
