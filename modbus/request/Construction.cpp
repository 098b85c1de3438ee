#include "modbus/request/Construction.h"

#include "modbus/frame/Crc.h"
#include "modbus/text/Texte.h"

#include <cstdint>

namespace vantrel {

namespace {

// Validation keeps quantities within 0 to 255; the field stays two bytes whatever reaches it.
std::string quantite(const std::string& texte)
{
    return EntierEnHexa(static_cast<uint16_t>(EntierDeTexte(texte)), 4);
}

// Validation keeps the data within 255 bytes, so the count fits its one byte.
std::string nombreOctets(const std::string& data)
{
    return EntierEnHexa(static_cast<uint8_t>(data.size() / 2), 2);
}

} // namespace

std::string ConstruirePdu(const ChampsTrame& champs)
{
    const Commande commande = CommandeDe(champs.commande);
    const bool ecrit = commande == Commande::Ecriture16 || commande == Commande::LectureEcriture23;

    std::string pdu(CodeFonction(commande));
    pdu += champs.adresse;
    // A text that is no command still carries its quantity.
    if (commande != Commande::Ecriture06)
        pdu += quantite(champs.longueur);
    if (commande == Commande::LectureEcriture23) {
        pdu += champs.adresseEcriture;
        pdu += quantite(champs.longueurEcriture);
    }
    if (ecrit)
        pdu += nombreOctets(champs.data);
    if (ecrit || commande == Commande::Ecriture06)
        pdu += champs.data;
    return pdu;
}

std::string ConstruireTrameModbus(std::string_view adresseEsclave, const ChampsTrame& champs)
{
    std::string trame(adresseEsclave);
    trame += ConstruirePdu(champs);
    trame += CrcTexte(trame);
    return trame;
}

std::string IdentifiantTransaction(std::string_view numeroTransaction)
{
    // The header holds exactly two bytes: past FFFF the identifiers start again at 0000.
    return EntierEnHexa(static_cast<uint16_t>(EntierDeTexte(numeroTransaction) + 1), 4);
}

std::string ConstruireTrameModbusTCP(
    std::string_view numeroTransaction, std::string_view uniteTexte, const ChampsTrame& champs)
{
    std::string trame = IdentifiantTransaction(numeroTransaction);
    trame += "0000";

    // Length: the bytes that follow it, unit identifier included.
    const Commande commande = CommandeDe(champs.commande);
    const size_t octetsData = champs.data.size() / 2;
    switch (commande) {
    case Commande::Lecture03:
    case Commande::Lecture04:
    case Commande::Ecriture06:
        trame += EntierEnHexa(6, 4);
        break;
    case Commande::Ecriture16:
        trame += EntierEnHexa(octetsData + 7, 4);
        break;
    case Commande::LectureEcriture23:
        trame += EntierEnHexa(octetsData + 11, 4);
        break;
    case Commande::Aucune:
        // No command, no count: only the high byte of the length is written.
        trame += "00";
        break;
    }

    trame += uniteTexte;
    trame += ConstruirePdu(champs);
    return trame;
}

} // namespace vantrel
