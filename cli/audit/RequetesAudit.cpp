#include "cli/audit/RequetesAudit.h"

#include "cli/audit/ReponseSonde.h"

namespace vantrel::cli::audit {

namespace {

std::string avec(uint8_t fonction, std::initializer_list<uint16_t> mots)
{
    std::string pdu(1, static_cast<char>(fonction));
    for (const uint16_t m : mots)
        AjouterMot(pdu, m);
    return pdu;
}

std::string paquet(const std::vector<bool>& bits)
{
    std::string octets((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i) {
        if (bits[i])
            octets[i / 8] = static_cast<char>(static_cast<uint8_t>(octets[i / 8]) | (1u << (i % 8)));
    }
    return octets;
}

} // namespace

std::string PduLecture(uint8_t fonction, uint16_t adresse, uint16_t quantite)
{
    return avec(fonction, {adresse, quantite});
}

std::string PduEcritureBobine(uint16_t adresse, uint16_t valeur)
{
    return avec(0x05, {adresse, valeur});
}

std::string PduEcritureRegistre(uint16_t adresse, uint16_t valeur)
{
    return avec(0x06, {adresse, valeur});
}

std::string PduEcritureBobines(uint16_t adresse, const std::vector<bool>& bits)
{
    return PduEcritureBobines(
        adresse, static_cast<uint16_t>(bits.size()), static_cast<uint8_t>((bits.size() + 7) / 8), bits);
}

std::string PduEcritureBobines(uint16_t adresse, uint16_t quantite, uint8_t nombreOctets, const std::vector<bool>& bits)
{
    std::string pdu = avec(0x0F, {adresse, quantite});
    pdu += static_cast<char>(nombreOctets);
    return pdu + paquet(bits);
}

std::string PduEcritureRegistres(uint16_t adresse, const std::vector<uint16_t>& valeurs)
{
    return PduEcritureRegistres(
        adresse, static_cast<uint16_t>(valeurs.size()), static_cast<uint8_t>(2 * valeurs.size()), valeurs);
}

std::string PduEcritureRegistres(
    uint16_t adresse, uint16_t quantite, uint8_t nombreOctets, const std::vector<uint16_t>& valeurs)
{
    std::string pdu = avec(0x10, {adresse, quantite});
    pdu += static_cast<char>(nombreOctets);
    for (const uint16_t v : valeurs)
        AjouterMot(pdu, v);
    return pdu;
}

std::string PduMasque(uint16_t adresse, uint16_t masqueEt, uint16_t masqueOu)
{
    return avec(0x16, {adresse, masqueEt, masqueOu});
}

std::string PduLectureEcriture(uint16_t lecture, uint16_t quantiteLue, uint16_t ecriture, uint16_t quantiteEcrite,
    uint8_t nombreOctets, const std::vector<uint16_t>& valeurs)
{
    std::string pdu = avec(0x17, {lecture, quantiteLue, ecriture, quantiteEcrite});
    pdu += static_cast<char>(nombreOctets);
    for (const uint16_t v : valeurs)
        AjouterMot(pdu, v);
    return pdu;
}

std::string PduIdentification(uint8_t code, uint8_t objet)
{
    return Octets({0x2B, 0x0E, code, objet});
}

std::string PduDiagnostic(uint16_t sousFonction, const std::string& donnees)
{
    return avec(0x08, {sousFonction}) + donnees;
}

std::string PduLectureFichier(uint16_t fichier, uint16_t enregistrement, uint16_t longueur)
{
    std::string pdu = Octets({0x14, 7, 6});
    AjouterMot(pdu, fichier);
    AjouterMot(pdu, enregistrement);
    AjouterMot(pdu, longueur);
    return pdu;
}

std::string PduEcritureFichierRefusee()
{
    // Reference type 0 (6 is the only one), file 1, record 0, one record of value 0.
    return Octets({0x15, 9, 0, 0, 1, 0, 0, 0, 1, 0, 0});
}

std::string PduFifo(uint16_t pointeur)
{
    return avec(0x18, {pointeur});
}

} // namespace vantrel::cli::audit
