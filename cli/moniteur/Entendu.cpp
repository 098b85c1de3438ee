#include "cli/moniteur/Entendu.h"

#include "modbus/frame/FinTrame.h"

namespace vantrel::cli::moniteur {

std::vector<uint8_t> Trame::Pdu() const
{
    if (octets.size() < 1 + controle)
        return {};
    return std::vector<uint8_t>(octets.begin() + 1, octets.end() - static_cast<std::ptrdiff_t>(controle));
}

std::vector<uint8_t> Trame::EnRtu() const
{
    if (controle == 2 || octets.size() < 1 + controle)
        return octets;
    std::vector<uint8_t> rtu(octets.begin(), octets.end() - static_cast<std::ptrdiff_t>(controle));
    const uint16_t crc = CrcRtu(VueOctets(rtu.data(), rtu.size()));
    rtu.push_back(static_cast<uint8_t>(crc & 0xFF));
    rtu.push_back(static_cast<uint8_t>(crc >> 8));
    return rtu;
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
