#pragma once
// A peer of the terminal page on 127.0.0.1, on a thread of its own so that it never waits for
// the window's event loop: it takes one connection and then either counts what it receives or
// sends at a steady rate.
#include <atomic>
#include <cstdint>
#include <thread>

namespace vantrel::banc {

class Pair {
public:
    Pair();
    ~Pair();
    Pair(const Pair&) = delete;
    Pair& operator=(const Pair&) = delete;

    int port() const { return port_; }
    int64_t recus() const { return recus_; }
    int64_t envoyes() const { return envoyes_; }

    void compter();
    // Random bytes, a slice every 10 ms, at this many bytes a second.
    void envoyer(int64_t octetsParSeconde);

private:
    bool accepter();

    int ecoute_ = -1;
    int connexion_ = -1;
    int port_ = 0;
    std::atomic<bool> arret_{false};
    std::atomic<int64_t> recus_{0};
    std::atomic<int64_t> envoyes_{0};
    std::thread fil_;
};

} // namespace vantrel::banc
