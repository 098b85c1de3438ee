#pragma once
// The link of a vantrel-cli run: opening it, losing it, the bytes it reads into the receive
// buffer, and the core's send steps over it (a RequestSender with the run's response timers).
// One class per kind of link, each in its own file: LiaisonSocket (tcp, rtutcp, tls, asciitcp,
// udp), LiaisonSerie (rtu, ascii).
// CreerLiaison (FabriqueLiaison.h) makes the one the command line names; the run knows the
// interface only.
#include "cli/options/Options.h"
#include "link/ByteTransfer.h"
#include "link/RequestSender.h"
#include "modbus/session/Etat.h"
#include "platform/Guard.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::cli {

// "10:42:07": the local time of day, as the lines of a run that goes on without its link say it.
std::string HeureLocale(std::chrono::system_clock::time_point t);

class Liaison {
public:
    virtual ~Liaison();
    Liaison(const Liaison&) = delete;
    Liaison& operator=(const Liaison&) = delete;

    // "127.0.0.1:5020" or the device, as the messages name the link.
    const std::string& Nom() const { return nom_; }
    bool Ouverte() const { return ouverte_; }

    // Opens it, waiting for the connection where there is one; false, after saying why on the
    // error output, when it does not open.
    bool Ouvrir();
    // An interruption while Ouvrir waits ends the wait, and the opening fails; true when there
    // was such a wait.
    virtual bool InterrompreOuverture() { return false; }
    // Reads what is waiting into the receive buffer, each piece also to the tap (may be empty);
    // false when nothing was waiting: there is nothing to decode.
    virtual bool Lire(Etat& etat, const ByteTap& tap) = 0;
    // The core's send steps go through it; flush() ends a step.
    virtual RequestSender& Expediteur() = 0;
    // Closes it for good: no event comes after.
    void Fermer();

    // The two ends of an open connection, numeric, for the headers of a capture.
    struct Extremites {
        std::string adresseLocale;
        uint16_t portLocal = 0;
        std::string adresseDistante;
        uint16_t portDistant = 0;
    };
    // None for a serial line.
    virtual std::optional<Extremites> Connexion() const { return std::nullopt; }
    // A serial line's USB adapter: its latency_timer, read when the port opened (how long it
    // may hold an answer back); none for a socket, or a driver without one.
    virtual std::optional<int> LatenceAdaptateurMs() const { return std::nullopt; }
    // Bytes cross it at its line's speed, so that no answer can come before the request has had
    // the time to leave: a serial port the system knows as one (a UART, a USB adapter), read
    // when it opened. False for a pseudo-terminal, which hands bytes over at once, and a socket.
    virtual bool CadenceeParLaLigne() const { return false; }
    // The last opening failed for a reason that waiting cannot cure (a TLS file that cannot
    // serve, a driver without the RS-485 mode asked): trying again is pointless.
    virtual bool EchecDurable() const { return false; }
    // Its loss is said with the time of day (--reconnect: the run goes on, the line dates it).
    void Horodater(bool oui) { horodate_ = oui; }

    // Bytes are waiting to be read.
    std::function<void()> SurLecture;
    // The link was lost, which has been said on the error output.
    std::function<void()> SurPerte;
    // Something the link met that does not lose it, to be noted by the run (may be empty).
    std::function<void(const std::string& texte)> SurNote;

protected:
    Liaison(std::string nom, std::FILE* erreurs, const Guard& garde);

    // Opens the link, or says why not; each event it sets up runs through garde().
    virtual bool ouvrir() = 0;
    virtual void fermer() = 0;
    // Says once that the link was lost and why, then tells SurPerte.
    void perdue(const std::string& raison);
    // Bytes are waiting.
    void lisible();
    std::FILE* erreurs() const { return erreurs_; }
    const Guard& garde() const { return garde_; }

private:
    std::string nom_;
    std::FILE* erreurs_;
    const Guard& garde_;
    bool ouverte_ = false;
    bool horodate_ = false;
};

} // namespace vantrel::cli
