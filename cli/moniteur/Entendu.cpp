/*
 * Derives a frame's PDU and RTU form from its stored bytes, and an event's start from its frames.
 */
#include "cli/moniteur/Entendu.h"

#include "cli/protocole/TrameAscii.h"

namespace vantrel::cli::moniteur {

std::vector<uint8_t> Trame::Pdu() const
{
    // Too short for an address and its check: no PDU. An RTU frame of 8 bytes gives 5.
    if (octets.size() < 1 + controle)
        return {};
    return std::vector<uint8_t>(octets.begin() + 1, octets.end() - static_cast<std::ptrdiff_t>(controle));
}

std::vector<uint8_t> Trame::EnRtu() const
{
    if (controle == 2 || octets.size() < 1 + controle)
        return octets;
    return RtuDeAscii(std::vector<uint8_t>(octets.begin(), octets.end() - static_cast<std::ptrdiff_t>(controle)));
}

const Moment& Evenement::Debut() const
{
    if (requete)
        return requete->debut;
    if (reponse)
        return reponse->debut;
    return debut;
}

} // namespace vantrel::cli::moniteur
