/*
 * A loopback listener serves one connection from a worker thread, either draining it or feeding it
 * at a set rate. The socket listens from construction on, so a client may connect before the
 * worker starts and wait in the backlog. Start only one of the two modes per object: assigning
 * over a joinable std::thread terminates the process.
 */
#include "bench/window_pair.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

namespace vantrel::banc {

Pair::Pair()
{
    ecoute_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in adresse{};
    adresse.sin_family = AF_INET;
    adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t taille = sizeof adresse;
    // Binding to port 0 lets the kernel choose, and getsockname reads the choice back; after a
    // failure port_ stays 0.
    if (ecoute_ < 0 || ::bind(ecoute_, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse) != 0
        || ::listen(ecoute_, 1) != 0 || ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&adresse), &taille) != 0)
        return;
    port_ = ntohs(adresse.sin_port);
}

Pair::~Pair()
{
    arret_ = true;
    // shutdown wakes a worker blocked on the socket. Closing waits for the join, so a descriptor
    // number cannot be reused under the worker.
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

void Pair::compter()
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

void Pair::envoyer(int64_t octetsParSeconde)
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
            // The amount due counts from the start, not from the last slice, so a late wake-up or
            // a blocked send is caught up: at 2000000 bytes a second, 10 ms make 20000.
            const int64_t du
                = octetsParSeconde * std::chrono::duration_cast<std::chrono::microseconds>(ecoule).count() / 1000000;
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

bool Pair::accepter()
{
    connexion_ = ::accept(ecoute_, nullptr, nullptr);
    return connexion_ >= 0;
}

} // namespace vantrel::banc
