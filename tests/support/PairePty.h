#pragma once
// Pseudo-terminal pairs in raw mode, of two kinds:
// - PairePty: the serial port under test opens `chemin`; the test itself holds the master end
//   and reads and writes it without blocking.
// - PairePtySocat: two linked pseudo-terminals made by socat, each with a path, for two programs
//   that each open a device by its name (a slave simulator and the window or vantrel-cli).
// PairePty is inline and Qt-free, but for its timed read, which runs Qt's event loop and is
// built with the window's test toolkit; PairePtySocat is built with the Qt-free one of child
// processes, whose echoing RS-485 relay (Pairs.h) stands on two PairePty.
#include "tests/support/Processus.h"

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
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
    std::string lire(size_t n, int ms = 5000) const;

private:
    int slaveFd_ = -1;
};

// The socat pair lives in a private folder, removed after. The link names carry the folder's
// unique suffix, so that two pairs alive at once never share a serial lock file.
class PairePtySocat {
public:
    PairePtySocat();

    // Both links exist; false when socat did not make them in time.
    bool prete() const;
    // The end a slave simulator opens, and the one the master side (the window, vantrel-cli, a
    // libmodbus client) opens.
    std::string esclave() const { return dossier_.fichier("esclave-" + dossier_.suffixe()); }
    std::string maitre() const { return dossier_.fichier("maitre-" + dossier_.suffixe()); }
    // What socat said.
    std::string journal() const { return socat_->journal(); }

private:
    DossierTemporaire dossier_{"vantrel-pty"};
    std::unique_ptr<Processus> socat_;
};

} // namespace vantrel::test
