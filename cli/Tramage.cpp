/*
 * Picks, from the framing, the core's send step, decoder, page flags and number of places. It
 * keeps no state of its own: the exchange lives in the Etat the caller passes to each step.
 */
#include "cli/Tramage.h"

#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"

namespace vantrel::cli {

int PlacesMax(Trame trame)
{
    return trame == Trame::Tcp ? 3 : 1;
}

void ChoisirPage(Etat& etat, Trame trame)
{
    etat.ModeSerie = trame == Trame::Rtu ? 1 : 0;
    etat.ModeSocket = trame == Trame::Tcp ? 1 : 0;
}

void Emettre(Trame trame, Etat& etat, std::string_view unite, const std::array<const ChampsTrame*, 3>& requetes,
    VueModbus& vue, Emetteur& emetteur)
{
    // RTU looks at place 1 only: a null pointer there sends nothing, and the other two are
    // ignored.
    if (trame == Trame::Tcp)
        EmettreTramesModbusTCP(etat, unite, requetes, vue, emetteur);
    else if (requetes[0])
        EmettreTrameModbus(etat, unite, *requetes[0], vue, emetteur);
}

void Decoder(Trame trame, Etat& etat, std::string_view unite, VueModbus& vue)
{
    if (trame == Trame::Tcp)
        DecoderTamponModbusTCP(etat, vue);
    else
        DecoderTamponModbus(etat, unite, vue);
}

} // namespace vantrel::cli
