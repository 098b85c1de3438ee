/*
 * Reads a device identification answer into its objects, shows them as lines or JSON, and decides
 * whether another request is needed. LireIdentification parses one PDU; SuiteIdentification::Apres
 * then takes each parsed answer in turn, gathers its objects and returns the next object to ask,
 * an error, or neither when the device is done. The object last asked is the state that links one
 * call of Apres to the next, so answers must be given in the order of their requests.
 */
#include "cli/protocole/Identification.h"

#include "cli/protocole/Echappement.h"
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/Json.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

// Where the fields of an answer's PDU sit: one byte each after the function code, then the
// objects.
enum Champ : std::size_t { kMei = 1, kCode, kConformite, kSuite, kObjetSuivant, kNombreObjets, kObjets };
constexpr uint8_t kSuiteAnnoncee = 0xFF;

std::string objetTexte(uint8_t id)
{
    return "0x" + EntierEnHexa(id, 2);
}

} // namespace

std::variant<Identification, std::string> LireIdentification(const uint8_t* pdu, std::size_t n)
{
    // kObjets is 7, the size of the fixed fields: past this test they can all be read, and an
    // answer of exactly 7 bytes gives no objects.
    if (n < kObjets)
        return "la réponse s'arrête avant ses objets";
    if (pdu[kMei] != kTypeMeiIdentification)
        return "type MEI " + objetTexte(pdu[kMei]) + " au lieu de " + objetTexte(kTypeMeiIdentification);
    if (pdu[kSuite] != kSuiteAnnoncee && pdu[kSuite] != 0x00)
        return "« more follows » vaut " + objetTexte(pdu[kSuite]) + " au lieu de 0x00 ou 0xFF";
    Identification r;
    r.code = pdu[kCode];
    r.conformite = pdu[kConformite];
    r.suite = pdu[kSuite] == kSuiteAnnoncee;
    r.objetSuivant = pdu[kObjetSuivant];
    std::size_t position = kObjets;
    // The walk stops at the announced number of objects or at the end of the bytes, whichever
    // comes first; an object's id and length are read only if both are there.
    for (int i = 0; i < pdu[kNombreObjets] && position + 2 <= n; ++i) {
        const std::size_t longueur = pdu[position + 1];
        if (position + 2 + longueur > n)
            break;
        r.objets.push_back({pdu[position], std::string(reinterpret_cast<const char*>(pdu + position + 2), longueur)});
        // Two bytes of id and length, then the value: an object of 7 bytes at position 7 puts the
        // next one at 16.
        position += 2 + longueur;
    }
    return r;
}

std::string NomObjet(uint8_t id)
{
    switch (id) {
    case 0x00:
        return "VendorName";
    case 0x01:
        return "ProductCode";
    case 0x02:
        return "MajorMinorRevision";
    case 0x03:
        return "VendorUrl";
    case 0x04:
        return "ProductName";
    case 0x05:
        return "ModelName";
    case 0x06:
        return "UserApplicationName";
    default:
        return "Objet " + objetTexte(id);
    }
}

std::string LigneObjet(const ObjetIdentification& objet)
{
    return NomObjet(objet.id) + ": " + TexteImprimable(objet.valeur, false);
}

std::string IdentificationJson(const std::vector<ObjetIdentification>& objets)
{
    ObjetJson json;
    std::vector<uint8_t> vus;
    for (const ObjetIdentification& o : objets) {
        // Comparing ids is enough to keep the JSON names unique, as NomObjet gives each id a name
        // of its own.
        if (std::find(vus.begin(), vus.end(), o.id) != vus.end())
            continue;
        vus.push_back(o.id);
        json.Chaine(NomObjet(o.id), o.valeur);
    }
    return json.Texte();
}

SuiteIdentification::Etape SuiteIdentification::Apres(const Identification& reponse)
{
    // Kept before the tests below, so that the objects of an answer that ends the follow-up in
    // error still show in Objets().
    objets_.insert(objets_.end(), reponse.objets.begin(), reponse.objets.end());
    if (!reponse.suite)
        return {};
    // After asking 0x00, a next object of 0x03 is accepted and becomes the one asked; if that
    // answer names 0x03 again, the follow-up stops here.
    if (reponse.objetSuivant <= demande_)
        return {std::nullopt,
            "Identification : l'esclave annonce encore l'objet " + objetTexte(reponse.objetSuivant)
                + " après avoir reçu la demande de l'objet " + objetTexte(demande_) + ", suite abandonnée"};
    demande_ = reponse.objetSuivant;
    return {demande_, {}};
}

} // namespace vantrel::cli
