#include "modbus/frame/FinTrame.h"

#include "modbus/frame/Crc.h"

#include <algorithm>

namespace vantrel {

namespace {

using Cas = LongueurTrame::Cas;

// Read Device Identification: its MEI type.
constexpr int kTypeMeiIdentification = 0x0E;
// Bytes of its PDU before the first object, and where the number of objects sits.
constexpr std::size_t kEnteteIdentification = 7;
constexpr std::size_t kNombreObjets = 6;

// An RTU frame around a PDU: the slave address in front, the CRC behind.
constexpr std::size_t kAutourPdu = 3;

LongueurTrame connue(std::size_t octets)
{
    return {Cas::Connue, octets};
}

} // namespace

LongueurTrame LongueurPduIdentification(VueOctets pdu, std::size_t maxPdu)
{
    if (pdu.size() < 2)
        return {Cas::Incomplete};
    if (pdu[1] != kTypeMeiIdentification)
        return {Cas::Inconnue};
    if (pdu.size() < kEnteteIdentification)
        return {Cas::Incomplete};
    const int objets = pdu[kNombreObjets];
    if (objets < 0)
        return {Cas::Inconnue};
    std::size_t fin = kEnteteIdentification;
    for (int objet = 0; objet < objets; ++objet) {
        if (pdu.size() < fin + 2)
            return {Cas::Incomplete};
        const int longueur = pdu[fin + 1];
        if (longueur < 0)
            return {Cas::Inconnue};
        fin += 2u + static_cast<std::size_t>(longueur);
        if (fin > maxPdu)
            return {Cas::Inconnue};
    }
    return connue(fin);
}

LongueurTrame LongueurReponseRtu(VueOctets t, VueOctets requete)
{
    if (t.size() < 2)
        return {Cas::Incomplete};
    const int fonction = t[1];
    if (fonction < 0)
        return {Cas::Inconnue};
    // Slave address, the function code with its high bit set, the exception code, CRC.
    if (fonction & 0x80)
        return connue(5);
    const auto avecCompte = [&](std::size_t fixe) {
        if (t.size() < 3)
            return LongueurTrame{Cas::Incomplete};
        return t[2] < 0 ? LongueurTrame{Cas::Inconnue} : connue(fixe + static_cast<std::size_t>(t[2]));
    };
    switch (fonction) {
    // Slave, function, byte count, that many bytes, CRC.
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x0C:
    case 0x11:
    case 0x14:
    case 0x15:
    case 0x17:
        return avecCompte(5);
    // Read FIFO queue: a two-byte byte count.
    case 0x18: {
        if (t.size() < 4)
            return {Cas::Incomplete};
        if (t[2] < 0 || t[3] < 0)
            return {Cas::Inconnue};
        return connue(6u + static_cast<std::size_t>(t[2] << 8 | t[3]));
    }
    // Diagnostics echo the sub-function and its data: return query data (0000) all of the
    // request's, the others one 16-bit field.
    case 0x08:
        if (requete.size() >= 4 && requete[1] == 0x08 && requete[2] == 0 && requete[3] == 0)
            return connue(requete.size());
        return connue(8);
    // Single writes echo two 16-bit fields, multiple writes name the range, the comm event
    // counter is a status and a count.
    case 0x05:
    case 0x06:
    case 0x0B:
    case 0x0F:
    case 0x10:
        return connue(8);
    case 0x07:
        return connue(5);
    // Mask write echoes its address and both masks.
    case 0x16:
        return connue(10);
    case 0x2B: {
        const LongueurTrame pdu = LongueurPduIdentification(t.Depuis(1), kTrameRtuMax - kAutourPdu);
        return pdu.cas == Cas::Connue ? connue(pdu.octets + kAutourPdu) : pdu;
    }
    default:
        return {Cas::Inconnue};
    }
}

LongueurTrame LongueurRequeteRtu(VueOctets t)
{
    if (t.size() < 2)
        return {Cas::Incomplete};
    // Slave, function, so many fixed bytes, a byte count at `compte`, that many bytes, CRC.
    const auto avecCompte = [&](std::size_t compte, std::size_t fixe) {
        if (t.size() <= compte)
            return LongueurTrame{Cas::Incomplete};
        if (t[compte] < 0)
            return LongueurTrame{Cas::Inconnue};
        const std::size_t n = fixe + static_cast<std::size_t>(t[compte]);
        return n > kTrameRtuMax ? LongueurTrame{Cas::Inconnue} : connue(n);
    };
    switch (t[1]) {
    // An address and a quantity or a value; a diagnostic's sub-function and its data.
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x08:
        return connue(8);
    // Read exception status, the comm event counter and log, report server id: no field.
    case 0x07:
    case 0x0B:
    case 0x0C:
    case 0x11:
        return connue(4);
    case 0x0F:
    case 0x10:
        return avecCompte(6, 9);
    case 0x14:
    case 0x15:
        return avecCompte(2, 5);
    // Mask write: the address and both masks.
    case 0x16:
        return connue(10);
    // Read/write multiple: read address and quantity, write address and quantity, byte count.
    case 0x17:
        return avecCompte(10, 13);
    // Read FIFO queue: its address.
    case 0x18:
        return connue(6);
    // Read device identification: MEI type, read code, object id.
    case 0x2B:
        if (t.size() < 3)
            return {Cas::Incomplete};
        return t[2] == kTypeMeiIdentification ? connue(7) : LongueurTrame{Cas::Inconnue};
    default:
        return {Cas::Inconnue};
    }
}

uint16_t CrcRtu(VueOctets octets)
{
    uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < octets.size(); ++i)
        crc = CalculCrc(crc, static_cast<uint8_t>(octets[i]));
    return crc;
}

bool CrcRtuBon(VueOctets t)
{
    if (t.size() < 4)
        return false;
    const int bas = t[t.size() - 2];
    const int haut = t[t.size() - 1];
    if (bas < 0 || haut < 0)
        return false;
    for (std::size_t i = 0; i + 2 < t.size(); ++i) {
        if (t[i] < 0)
            return false;
    }
    const uint16_t crc = CrcRtu(t.Debut(t.size() - 2));
    return bas == (crc & 0xFF) && haut == (crc >> 8);
}

bool EstReponseRtu(VueOctets requete, VueOctets t)
{
    if (requete.size() < 2 || t.size() < 2 || t[0] != requete[0] || (t[1] & 0x7F) != requete[1])
        return false;
    const LongueurTrame l = LongueurReponseRtu(t, requete);
    return l.cas == Cas::Connue && l.octets == t.size() && CrcRtuBon(t);
}

ReponseRtuTrouvee ChercherReponseRtu(
    VueOctets recu, int esclave, VueOctets requete, std::size_t sautMax, std::size_t trameMax)
{
    using T = ReponseRtuTrouvee::Cas;
    const int fonctionRequete = requete[1];
    const auto repond = [&](int f) {
        return fonctionRequete >= 0 && (f == fonctionRequete || f == (fonctionRequete | 0x80));
    };
    ReponseRtuTrouvee mauvaise;
    bool attendre = false;
    if (esclave < 0 || recu.empty())
        return {};
    const std::size_t derniere = std::min(recu.size() - 1, sautMax);
    for (std::size_t o = 0; o <= derniere; ++o) {
        if (recu[o] != esclave)
            continue;
        if (o + 1 >= recu.size()) {
            attendre = true;
            break;
        }
        const int fonction = recu[o + 1];
        const VueOctets t = recu.Depuis(o);
        LongueurTrame l = LongueurReponseRtu(t, requete);
        if (l.cas == Cas::Connue && l.octets > trameMax)
            l = {Cas::Inconnue};
        if (l.cas == Cas::Connue && t.size() < l.octets)
            l.cas = Cas::Incomplete;
        switch (l.cas) {
        case Cas::Inconnue:
            break;
        case Cas::Incomplete:
            // Another function's frame is only ever taken whole with a good CRC; an answer to the
            // request is worth waiting for, as are the bytes at the front.
            attendre = attendre || o == 0 || repond(fonction);
            break;
        case Cas::Connue:
            if (CrcRtuBon(t.Debut(l.octets)))
                return {T::Bonne, o, l.octets, fonction};
            if (mauvaise.cas == T::Aucune && repond(fonction))
                mauvaise = {T::CrcFaux, o, l.octets, fonction};
            break;
        }
    }
    // A buffer this long holds no answer still on its way.
    if (attendre && recu.size() <= sautMax + trameMax)
        return {T::Attendre};
    return mauvaise;
}

int ChampLongueurMbap(VueOctets t)
{
    if (t.size() < 6 || t[4] < 0 || t[5] < 0)
        return -1;
    return t[4] * 256 + t[5];
}

LongueurTrame LongueurTrameTcp(VueOctets t)
{
    // Judged as far as the bytes go: protocol 0, then the length field.
    for (std::size_t i = 2; i < 4 && i < t.size(); ++i) {
        if (t[i] != 0)
            return {Cas::Inconnue};
    }
    if (t.size() < 6)
        return {Cas::Incomplete};
    const int longueur = ChampLongueurMbap(t);
    if (longueur < kLongueurMbapMin || longueur > kLongueurMbapMax)
        return {Cas::Inconnue};
    return connue(6u + static_cast<std::size_t>(longueur));
}

} // namespace vantrel
