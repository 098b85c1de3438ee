#pragma once
// A link over a serial line, with the settings of the command line; lost on the first line
// error. On opening: the direction of an RS-485 adapter set up (--rs485, --rts), the USB
// adapter's latency_timer read, and the bytes already waiting dropped.
#include "cli/liens/Liaison.h"
#include "cli/liens/PortDirige.h"
#include "cli/ports/CommandesLigne.h"
#include "platform/QtSerialLine.h"

#include <optional>

namespace vantrel::cli {

class LiaisonSerie final : public Liaison {
public:
    LiaisonSerie(const OptionsCli& options, const ResponseTimers& timers, std::FILE* erreurs, const Guard& garde);

    bool Lire(Etat& etat, const ByteTap& tap) override;
    RequestSender& Expediteur() override { return expediteur_; }
    std::optional<int> LatenceAdaptateurMs() const override { return latence_; }
    bool CadenceeParLaLigne() const override { return cadencee_; }
    bool EchecDurable() const override { return directionRefusee_; }

private:
    bool ouvrir() override;
    void fermer() override;
    // --rs485 or --rts on the open port; false, after saying why, when its driver cannot.
    bool diriger();
    bool rs485();

    ComSettings reglages_;
    OptionsCli::Direction direction_;
    QtSerialLine port_;
    // What the send steps write to: the line, or the line with RTS driven around each frame.
    PortDirige ecriture_;
    RequestSender expediteur_;
    // What the port said was waiting.
    int enAttente_ = 0;
    std::optional<int> latence_;
    bool cadencee_ = false;
    // --rs485: the driver's setting before, put back at the end.
    std::optional<ports::ReglageRs485> rs485Avant_;
    // The port opened, but its driver cannot turn the adapter's direction as asked.
    bool directionRefusee_ = false;
};

} // namespace vantrel::cli
