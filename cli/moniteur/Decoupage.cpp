/*
 * Tells a request from an answer by comparing a frame's size with the lengths its own bytes
 * announce, and creates the framing a line needs. The awaited request counts twice: its bytes help
 * to work out the answer's length, and RepondA decides when both lengths fit.
 */
#include "cli/moniteur/Decoupage.h"

#include "cli/moniteur/Appariement.h"
#include "cli/moniteur/DecoupageAscii.h"
#include "cli/moniteur/DecoupageRtu.h"
#include "modbus/frame/FinTrame.h"

namespace vantrel::cli::moniteur {

Trame::Sens SensDe(VueOctets rtu, const Trame* attendue)
{
    using E = LongueurTrame::Cas;
    // Needs at least two bytes, address and function code.
    const int unite = rtu[0];
    const int fonction = rtu[1];
    if (fonction >= 0x80)
        return Trame::Sens::Reponse;
    const bool repond = RepondAttendue(unite, fonction, attendue);
    const std::vector<uint8_t> requete = repond ? attendue->EnRtu() : std::vector<uint8_t>{};
    const LongueurTrame reponse = LongueurReponseRtu(rtu, VueOctets(requete.data(), requete.size()));
    const bool commeReponse = unite != 0 && reponse.cas == E::Connue && reponse.octets == rtu.size();
    const LongueurTrame demande = LongueurRequeteRtu(rtu);
    const bool commeRequete = demande.cas == E::Connue && demande.octets == rtu.size();
    if (repond && commeReponse) {
        Trame t;
        for (std::size_t i = 0; i < rtu.size(); ++i)
            t.octets.push_back(static_cast<uint8_t>(rtu[i]));
        // Eight bytes can be a read request or an answer with three data bytes; three is no whole
        // number of registers, so RepondA refuses it and the frame is a request.
        if (!commeRequete || RepondA(*attendue, t) == Accord::Oui)
            return Trame::Sens::Reponse;
    }
    if (commeRequete)
        return Trame::Sens::Requete;
    if (commeReponse || repond)
        return Trame::Sens::Reponse;
    return Trame::Sens::Requete;
}

std::unique_ptr<Decoupage> CreerDecoupage(
    Tramage tramage, std::chrono::microseconds silence, std::chrono::milliseconds attente)
{
    if (tramage == Tramage::Ascii)
        return std::make_unique<DecoupageAscii>(attente);
    return std::make_unique<DecoupageRtu>(silence, attente);
}

} // namespace vantrel::cli::moniteur
