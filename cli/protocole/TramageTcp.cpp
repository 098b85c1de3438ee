// Modbus/TCP: the MBAP header (transaction identifier, protocol 0, length, unit identifier),
// then the PDU. Up to three requests await their answers at once, each answer naming the
// transaction it answers; a frame is what its length field says.
#include "cli/protocole/Tramage.h"

#include "cli/protocole/ChampsPdu.h"
#include "modbus/frame/Positions.h"
#include "modbus/request/Construction.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli {

namespace {

class Tcp final : public Tramage {
public:
    std::string_view Nom() const override { return "Modbus/TCP"; }
    Page PageDuCoeur() const override { return Page::ModbusTCP; }
    int PlacesMax() const override { return 3; }
    bool Diffusion(std::string_view) const override { return false; }
    bool Transactions() const override { return true; }

    std::string Envelopper(std::string_view numero, std::string_view unite, std::string_view pdu) const override
    {
        std::string trame = IdentifiantTransaction(numero);
        trame += "0000";
        // The length counts the unit identifier and the PDU.
        trame += EntierEnHexa(unite.size() / 2 + pdu.size() / 2, 4);
        trame += unite;
        trame += pdu;
        return trame;
    }
    LongueurTrame FinReponse(VueOctets recu, VueOctets) const override { return LongueurTrameTcp(recu); }
    bool Controle(VueOctets) const override { return true; }
    int Unite(VueOctets trame) const override { return trame[mbap::Unite]; }
    std::optional<uint16_t> Transaction(VueOctets trame) const override
    {
        if (trame.size() < mbap::TailleChamp || trame[0] < 0 || trame[1] < 0)
            return std::nullopt;
        return static_cast<uint16_t>(trame[0] << 8 | trame[1]);
    }
    VueOctets Pdu(VueOctets trame) const override { return trame.Depuis(mbap::Taille); }
    bool Etrangere(VueOctets recu, VueOctets requete) const override
    {
        // Identifier, then protocol, as soon as they are in.
        for (std::size_t i = mbap::Transaction; i < mbap::Longueur && i < recu.size(); ++i) {
            if (recu[i] != (i < mbap::Protocole ? requete[i] : 0))
                return true;
        }
        return false;
    }
    std::size_t DebutPdu() const override { return mbap::Taille; }
    std::string Prefixe(VueOctets trame) const override
    {
        return "0x" + HexaContigu(trame.Debut(mbap::TailleChamp)) + " ";
    }
    std::string SansFin(VueOctets recu) const override
    {
        const int champ = ChampLongueurMbap(recu);
        return champ < 0 ? std::string()
                         : "longueur MBAP " + std::to_string(champ) + " hors de " + std::to_string(kLongueurMbapMin)
                + " à " + std::to_string(kLongueurMbapMax);
    }
};

} // namespace

const Tramage& TramageTcp()
{
    static const Tcp tcp;
    return tcp;
}

} // namespace vantrel::cli
