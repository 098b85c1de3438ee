#include "modbus/response/Decodage.h"

#include "modbus/session/Affichage.h"
#include "modbus/text/Texte.h"

namespace vantrel::decodage {

bool EstExceptionDe(int fonction, int fonctionRequete)
{
    // The sign test must stay: -1 + 0x80 is 0x7F, which a received code could equal. For a request
    // code of 0x03 the match is 0x83.
    return fonctionRequete >= 0 && fonction == fonctionRequete + pdu::BitException;
}

Contenu ContenuReponse(Commande commande)
{
    switch (commande) {
    case Commande::Lecture03:
    case Commande::Lecture04:
    case Commande::LectureEcriture23:
        return Contenu::Registres;
    case Commande::Ecriture06:
    case Commande::Ecriture16:
        return Contenu::Echo;
    case Commande::Aucune:
        break;
    }
    return Contenu::Inconnu;
}

std::string LigneException(std::string_view prefixe, const std::string& code)
{
    const auto libelle = LibelleException(code);
    if (!libelle)
        return code;
    return std::string(prefixe) + "(" + code + ")" + std::string(*libelle);
}

std::vector<std::string> LignesLues(Etat& etat, std::string_view adresseRequete, std::string_view registres)
{
    constexpr std::size_t caracteresRegistre = Caracteres(pdu::OctetsRegistre);
    std::vector<std::string> valeurs;
    valeurs.reserve(registres.size() / caracteresRegistre);
    for (std::size_t c = 0; c + caracteresRegistre <= registres.size(); c += caracteresRegistre)
        valeurs.emplace_back(registres.substr(c, caracteresRegistre));
    try {
        return LignesRegistres("0x" + std::string(adresseRequete), valeurs);
    } catch (const ErreurConversion&) {
        etat.TamponReception.clear();
        throw;
    }
}

Issue VerifierEcho(Etat& etat, std::string_view echoRequete, std::string_view echoReponse)
{
    if (MemeTexteHexa(echoRequete, echoReponse))
        return Issue::Ecriture;
    ++etat.CompteurErreurs;
    return Issue::EchoDifferent;
}

void CompterErreur(Etat& etat, VueModbus& vue, Page page)
{
    ++etat.CompteurErreurs;
    RafraichirCompteurs(etat, vue, page);
}

void RafraichirCompteurs(const Etat& etat, VueModbus& vue, Page page)
{
    vue.AfficherCompteurs(page, TexteCompteurs(etat));
}

} // namespace vantrel::decodage
