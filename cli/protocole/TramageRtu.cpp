// Modbus RTU: the slave address, the PDU, the CRC low byte first. One request at a time, answers
// in turn; unit 00 is a broadcast; an answer ends where its function code and byte count say.
#include "cli/protocole/Tramage.h"

#include "modbus/frame/Crc.h"
#include "modbus/frame/Positions.h"

namespace vantrel::cli {

namespace {

class Rtu final : public Tramage {
public:
    std::string_view Nom() const override { return "RTU"; }
    Page PageDuCoeur() const override { return Page::Modbus; }
    int PlacesMax() const override { return 1; }
    bool Diffusion(std::string_view unite) const override { return unite == "00"; }
    bool Transactions() const override { return false; }

    std::string Envelopper(std::string_view, std::string_view unite, std::string_view pdu) const override
    {
        std::string trame(unite);
        trame += pdu;
        trame += CrcTexte(trame);
        return trame;
    }
    LongueurTrame FinReponse(VueOctets recu, VueOctets requete) const override
    {
        return LongueurReponseRtu(recu, requete);
    }
    bool Controle(VueOctets trame) const override { return CrcRtuBon(trame); }
    int Unite(VueOctets trame) const override { return trame[rtu::Esclave]; }
    std::optional<uint16_t> Transaction(VueOctets) const override { return std::nullopt; }
    VueOctets Pdu(VueOctets trame) const override
    {
        return trame.size() < rtu::Pdu + rtu::TailleCrc ? VueOctets()
                                                         : trame.Debut(trame.size() - rtu::TailleCrc).Depuis(rtu::Pdu);
    }
    bool Etrangere(VueOctets recu, VueOctets requete) const override
    {
        return !recu.empty() && recu[rtu::Esclave] != requete[rtu::Esclave];
    }
    std::size_t DebutPdu() const override { return rtu::Pdu; }
    std::string Prefixe(VueOctets) const override { return {}; }
    std::string SansFin(VueOctets recu) const override
    {
        // A device identification walked past any frame; of another MEI type, its PDU says.
        return recu[rtu::Pdu] == 0x2B && recu[rtu::Pdu + 1] == 0x0E ? "la réponse dépasse les 256 octets d'une trame RTU"
                                                                     : std::string();
    }
};

} // namespace

const Tramage& TramageRtu()
{
    static const Rtu rtu;
    return rtu;
}

} // namespace vantrel::cli
