#include "cli/protocole/FonctionBrute.h"

#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/frame/Positions.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::brute {

namespace {

// A function code's high bit marks an exception answer.
constexpr int kFonctionMax = 0x7F;

} // namespace

void Preparer(RequeteEtendue& r)
{
    r.data = Majuscules(r.arguments.empty() ? std::string() : r.arguments[0]);
}

bool Verifier(const RequeteEtendue& r, const std::string& prefixe, const Signalement& signaler)
{
    const std::string& pdu = r.data;
    if (pdu.empty()) {
        signaler(prefixe + " PDU absente !!!");
        return false;
    }
    if (!ChiffresHexa(pdu, 0, pdu.size())) {
        signaler(prefixe + " PDU non valide : des chiffres hexadécimaux seulement, sans espace !!!");
        return false;
    }
    bool valide = true;
    if (pdu.size() % 2 != 0) {
        signaler(prefixe + " PDU non valide : un nombre impair de chiffres !!!");
        valide = false;
    }
    if (pdu.size() / 2 > kPduMax) {
        signaler(prefixe + " PDU trop longue : " + std::to_string((pdu.size() + 1) / 2) + " octets, "
            + std::to_string(kPduMax) + " au plus !!!");
        valide = false;
    }
    const int fonction = pdu.size() >= 2 ? ValeurPaireHexa(pdu[0], pdu[1]) : -1;
    if (fonction < 1 || fonction > kFonctionMax) {
        signaler(prefixe + " Code fonction non valide : de 01 à 7F !!!");
        valide = false;
    }
    return valide;
}

std::string Pdu(const RequeteEtendue& r)
{
    return r.data;
}

ReponseEtendue Reponse(VueOctets, VueOctets pdu, const std::string&)
{
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    r.lignes.push_back("Réponse : " + OctetsEnHexa(pdu));
    r.pdu = HexaContigu(pdu);
    return r;
}

} // namespace vantrel::cli::brute
