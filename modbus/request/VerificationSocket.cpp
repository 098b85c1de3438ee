#include "modbus/request/VerificationSocket.h"

#include "modbus/text/Texte.h"

namespace vantrel {

namespace {

const char* const kIpNonValide = "Entrez une adresse Ip valide !!!";
const char* const kPortNonValide = "Entrez un port valide !!!";

} // namespace

VerificationSocket VerifierAdresseSocket(const AdresseSocket& adresse, const Signalement& signaler)
{
    VerificationSocket resultat;
    for (const std::string& partie : adresse.ip) {
        if (partie.empty()) {
            signaler(kIpNonValide);
            return resultat;
        }
    }
    for (size_t i = 0; i < adresse.ip.size(); ++i) {
        const int32_t octet = EntierDeTexte(adresse.ip[i]);
        if (octet < 0 || octet > 999) {
            signaler(kIpNonValide);
            resultat.aEffacer = static_cast<ChampSocket>(static_cast<int>(ChampSocket::Ip1) + static_cast<int>(i));
            return resultat;
        }
    }
    const int32_t port = EntierDeTexte(adresse.port);
    if (port < 0 || port > 65535) {
        signaler(kPortNonValide);
        resultat.aEffacer = ChampSocket::Port;
        return resultat;
    }
    resultat.valide = true;
    resultat.adresse = adresse.ip[0] + "." + adresse.ip[1] + "." + adresse.ip[2] + "." + adresse.ip[3];
    resultat.port = port;
    return resultat;
}

} // namespace vantrel
