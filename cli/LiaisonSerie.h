#pragma once
// A link over a serial line, with the settings of the command line; lost on the first line
// error.
#include "cli/Liaison.h"
#include "platform/QtSerialLine.h"

namespace vantrel::cli {

class LiaisonSerie final : public Liaison {
public:
    LiaisonSerie(const OptionsCli& options, const ResponseTimers& timers, std::FILE* erreurs, const Guard& garde);

    bool Lire(Etat& etat, const ByteTap& tap) override;
    RequestSender& Expediteur() override { return expediteur_; }

private:
    bool ouvrir() override;
    void fermer() override;

    ComSettings reglages_;
    QtSerialLine port_;
    RequestSender expediteur_;
    // What the port said was waiting.
    int enAttente_ = 0;
};

} // namespace vantrel::cli
