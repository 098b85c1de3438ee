// Modbus/TCP over UDP: the ADUs of Modbus/TCP (the MBAP header, then the PDU), one a datagram.
// Everything the run asks of a frame is Modbus/TCP's, up to three requests in flight, each answer
// naming its transaction. What differs is that a datagram is a whole: it reaches the decoder only
// when it is exactly one ADU (a header and a function code at least, protocol 0, its MBAP length
// the size of the rest); any other is let go whole, never glued to the next one nor kept in part.
// An ADU whose transaction no request awaits is the decoder's to say, as over TCP.
#include "cli/protocole/Tramage.h"

#include "modbus/frame/Positions.h"

namespace vantrel::cli {

namespace {

class ReceptionUdp final : public Reception {
public:
    std::vector<Morceau> Lire(VueOctets lus, VueOctets) override
    {
        Morceau m{.quoi = Morceau::Quoi::Ecarte, .taille = lus.size()};
        if (lus.empty())
            return {};
        const bool adu = lus.size() > mbap::Taille && lus[mbap::Protocole] == 0 && lus[mbap::Protocole + 1] == 0
            && ChampLongueurMbap(lus) == static_cast<int>(lus.size() - mbap::Unite);
        if (adu) {
            m.quoi = Morceau::Quoi::Trame;
            m.octets.resize(lus.size());
            for (std::size_t i = 0; i < lus.size(); ++i)
                m.octets[i] = static_cast<uint8_t>(lus[i]);
            m.unite = lus[mbap::Unite];
        }
        return {std::move(m)};
    }
    // Nothing is ever held from one datagram to the next.
    std::size_t Oublier() override { return 0; }
};

class Udp final : public TramageSurAutre {
public:
    Udp()
        : TramageSurAutre(TramageTcp())
    {}
    std::string_view Nom() const override { return "Modbus/UDP"; }

    std::unique_ptr<Reception> NouvelleReception() const override { return std::make_unique<ReceptionUdp>(); }
};

} // namespace

const Tramage& TramageUdp()
{
    static const Udp udp;
    return udp;
}

} // namespace vantrel::cli
