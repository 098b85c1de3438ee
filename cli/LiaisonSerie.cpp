/*
 * Runs a serial port as the link: a receive event stores the waiting count and announces it, the
 * read that follows hands that count to the receive step, and a line error closes the port before
 * the loss is told.
 */
#include "cli/LiaisonSerie.h"

#include "platform/PlatformError.h"

#include <cstring>

namespace vantrel::cli {

LiaisonSerie::LiaisonSerie(
    const OptionsCli& options, const ResponseTimers& timers, std::FILE* erreurs, const Guard& garde)
    : Liaison(Trame::Rtu, options.nomLien(), erreurs, garde)
    , reglages_(options.serie)
    , expediteur_(port_, timers)
{}

bool LiaisonSerie::ouvrir()
{
    // The settings go in before the port opens.
    port_.SetSettings(reglages_);
    try {
        port_.SetConnected(true);
    } catch (const PlatformError& e) {
        // A zero system number means there is none to translate, so the exception's own text is
        // written.
        std::fprintf(erreurs(), "vantrel-cli: impossible d'ouvrir %s : %s\n", reglages_.port.c_str(),
            e.systemError() != 0 ? std::strerror(e.systemError()) : e.what());
        return false;
    }
    // Handlers are set once the port is open; a failed opening installs none.
    port_.OnRxChar = [this](int count) {
        garde()([&] {
            enAttente_ = count;
            lisible();
        });
    };
    port_.OnError = [this](unsigned) {
        garde()([&] {
            port_.SetConnected(false);
            perdue("erreur de ligne");
        });
    };
    return true;
}

bool LiaisonSerie::Lire(Etat& etat, const ByteTap& tap)
{
    receiveSerial(port_, etat, enAttente_, tap);
    // Cleared so that a second read does not claim the same bytes again.
    enAttente_ = 0;
    return true;
}

void LiaisonSerie::fermer()
{
    // A closed port sends no event; its handlers stay, as fermer may run inside one.
    port_.SetConnected(false);
}

} // namespace vantrel::cli
