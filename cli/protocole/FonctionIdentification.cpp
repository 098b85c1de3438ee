#include "cli/protocole/FonctionIdentification.h"

#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/Identification.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/frame/FinTrame.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli::identification {

namespace {

// Where the read code sits in a request's PDU: behind the function and the MEI type.
constexpr std::size_t kCodeLecture = 2;

} // namespace

void Preparer(RequeteEtendue& r)
{
    if (r.arguments.empty())
        return;
    const std::string mot = Majuscules(r.arguments[0]);
    if (mot == "BASIC") {
        r.codeLecture = kCodeIdentificationBasique;
    } else if (mot == "REGULAR") {
        r.codeLecture = kCodeIdentificationReguliere;
    } else if (mot == "EXTENDED") {
        r.codeLecture = kCodeIdentificationEtendue;
    } else if (const auto objet = ValeurHexa(mot, 2)) {
        r.codeLecture = kCodeIdentificationObjet;
        r.objet = static_cast<uint8_t>(*objet);
    } else {
        r.illisibles.push_back(" Catégorie non valide : basic, regular, extended ou un objet, 00 à FF !!!");
    }
}

bool Verifier(const RequeteEtendue& r, const std::string& prefixe, const Signalement& signaler)
{
    Controles verifier(prefixe, signaler);
    for (const std::string& m : r.illisibles)
        verifier(true, m);
    return verifier.Valide();
}

std::string Pdu(const RequeteEtendue& r)
{
    return EntierEnHexa(static_cast<uint8_t>(FonctionCli::Identification), 2) + EntierEnHexa(kTypeMeiIdentification, 2)
        + EntierEnHexa(r.codeLecture, 2) + EntierEnHexa(r.objet, 2);
}

ReponseEtendue Reponse(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    if (pdu.size() >= 2 && pdu[1] != kTypeMeiIdentification)
        return ReponseMalFormee(
            prefixe, "type MEI 0x" + EntierEnHexa(static_cast<unsigned>(std::max(pdu[1], 0)), 2) + " au lieu de 0x0E");
    const LongueurTrame l = LongueurPduIdentification(pdu, pdu.size());
    if (l.cas != LongueurTrame::Cas::Connue)
        return ReponseMalFormee(prefixe, "la liste des objets dépasse la fin de la réponse");
    if (l.octets != pdu.size())
        return ReponseMalFormee(prefixe, std::to_string(pdu.size() - l.octets) + " octets en trop après les objets");
    std::vector<uint8_t> octets(pdu.size());
    for (std::size_t i = 0; i < pdu.size(); ++i)
        octets[i] = static_cast<uint8_t>(std::max(pdu[i], 0));
    auto lue = LireIdentification(octets.data(), octets.size());
    if (const std::string* pourquoi = std::get_if<std::string>(&lue))
        return ReponseMalFormee(prefixe, *pourquoi);
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    r.identification = std::move(std::get<Identification>(lue));
    if (requete[kCodeLecture] == kCodeIdentificationObjet)
        r.identification->suite = false;
    for (const ObjetIdentification& o : r.identification->objets)
        r.lignes.push_back(LigneObjet(o));
    return r;
}

} // namespace vantrel::cli::identification
