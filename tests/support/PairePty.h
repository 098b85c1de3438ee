#pragma once
// A pseudo-terminal pair in raw mode: the serial port under test opens `chemin`, the test
// holds the master end and reads and writes it without blocking.
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <string>

namespace vantrel::test {

struct PairePty {
    int master = -1;
    std::string chemin;

    PairePty()
    {
        int slave = -1;
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&master, &slave, name, &raw, nullptr) == 0) {
            chemin = name;
            // Kept open until the port has it, so the pair does not hang up.
            slaveFd_ = slave;
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PairePty() { fermer(); }
    PairePty(const PairePty&) = delete;
    PairePty& operator=(const PairePty&) = delete;

    // Both ends go: the port on the other side sees its device vanish.
    void fermer()
    {
        if (slaveFd_ >= 0)
            ::close(slaveFd_), slaveFd_ = -1;
        if (master >= 0)
            ::close(master), master = -1;
    }
    void ecrire(const std::string& bytes) const { (void)!::write(master, bytes.data(), bytes.size()); }
    // What has arrived so far.
    std::string lire() const
    {
        std::string out;
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0)
                break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Runs the event loop until at least n bytes have arrived in all, or the time is up.
    std::string lire(size_t n, int ms = 5000) const
    {
        std::string out;
        (void)QTest::qWaitFor(
            [&] {
                out += lire();
                return out.size() >= n;
            },
            ms);
        return out;
    }

private:
    int slaveFd_ = -1;
};

} // namespace vantrel::test
