#pragma once
// The PDUs the audit sends, function code first, built field by field whatever their values:
// quantities of 0 or past the limit, byte counts that disagree, unassigned codes. Standard C++
// only.
#include "cli/protocole/Quantites.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::cli::audit {

inline bool LitDesBits(uint8_t fonction)
{
    return fonction == 0x01 || fonction == 0x02;
}
inline uint16_t QuantiteMax(uint8_t fonction)
{
    return LitDesBits(fonction) ? kBitsLusMax : kRegistresLusMax;
}
// The bytes a read's data take: a bit each, or two a register.
inline std::size_t OctetsDonnees(uint8_t fonction, uint32_t quantite)
{
    return LitDesBits(fonction) ? (quantite + 7) / 8 : 2 * static_cast<std::size_t>(quantite);
}

// 01 to 04: address and quantity.
std::string PduLecture(uint8_t fonction, uint16_t adresse, uint16_t quantite);
std::string PduEcritureBobine(uint16_t adresse, uint16_t valeur);
std::string PduEcritureRegistre(uint16_t adresse, uint16_t valeur);
// 15: the bits packed low bit first; a byte count of its own when given.
std::string PduEcritureBobines(uint16_t adresse, const std::vector<bool>& bits);
std::string PduEcritureBobines(uint16_t adresse, uint16_t quantite, uint8_t nombreOctets, const std::vector<bool>& bits);
// 16: the quantity and byte count those of the values, or given.
std::string PduEcritureRegistres(uint16_t adresse, const std::vector<uint16_t>& valeurs);
std::string PduEcritureRegistres(
    uint16_t adresse, uint16_t quantite, uint8_t nombreOctets, const std::vector<uint16_t>& valeurs);
std::string PduMasque(uint16_t adresse, uint16_t masqueEt, uint16_t masqueOu);
std::string PduLectureEcriture(uint16_t lecture, uint16_t quantiteLue, uint16_t ecriture, uint16_t quantiteEcrite,
    uint8_t nombreOctets, const std::vector<uint16_t>& valeurs);
// 43 / 14: read device id code and object.
std::string PduIdentification(uint8_t code, uint8_t objet);
// 08: sub-function and data.
std::string PduDiagnostic(uint16_t sousFonction, const std::string& donnees);
// 20: one sub-request of reference type 6.
std::string PduLectureFichier(uint16_t fichier, uint16_t enregistrement, uint16_t longueur);
// 21: one sub-request whose reference type is 0, which no device may carry out.
std::string PduEcritureFichierRefusee();
std::string PduFifo(uint16_t pointeur);

} // namespace vantrel::cli::audit
