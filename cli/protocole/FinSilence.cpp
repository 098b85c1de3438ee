#include "cli/protocole/FinSilence.h"

#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

using E = ReponseBrute::Cas;

// Noise skipped in front of an answer at most, as the core does.
constexpr std::size_t kSautMax = 256;

// Whether FinTrame tells where this request's answers end: their function code's rules, on the
// request's own bytes as the answer would repeat them (43 walks objects of MEI type 0E only).
bool longueurDite(VueOctets requete)
{
    if (requete.size() < rtu::Pdu + 1 + rtu::TailleCrc)
        return false;
    return LongueurReponseRtu(requete.Debut(requete.size() - rtu::TailleCrc), requete).cas
        != LongueurTrame::Cas::Inconnue;
}

} // namespace

ReponseBrute ChercherReponseBrute(VueOctets recu, int esclave, VueOctets requete, bool silence)
{
    if (esclave < 0 || recu.empty() || requete.size() < rtu::Pdu + 1)
        return {};
    if (longueurDite(requete)) {
        using T = ReponseRtuTrouvee::Cas;
        const ReponseRtuTrouvee r = ChercherReponseRtu(recu, esclave, requete, kSautMax, kTrameRtuMax);
        switch (r.cas) {
        case T::Attendre:
            return {E::Attendre};
        case T::Bonne:
        case T::CrcFaux:
            return {E::Trame, r.debut, r.octets, r.cas == T::Bonne};
        case T::Aucune:
            return {};
        }
        return {};
    }
    const int fonction = requete[rtu::Pdu];
    const std::size_t derniere = std::min(recu.size() - 1, kSautMax);
    for (std::size_t o = 0; o <= derniere; ++o) {
        if (recu[o] != esclave)
            continue;
        if (o + 1 == recu.size())
            return {silence ? E::Aucune : E::Attendre};
        const int f = recu[o + 1];
        if (f == (fonction | pdu::BitException)) {
            // An exception: the slave, the code with its high bit, the exception code, the CRC.
            const LongueurTrame l = LongueurReponseRtu(recu.Depuis(o), requete);
            if (recu.size() - o < l.octets)
                return {E::Attendre};
            return {E::Trame, o, l.octets, CrcRtuBon(recu.Depuis(o).Debut(l.octets))};
        }
        if (f != fonction)
            continue;
        const std::size_t octets = recu.size() - o;
        if (octets > kTrameRtuMax)
            return {E::Trame, o, octets, false};
        if (!silence)
            return {E::Silence, o};
        return {E::Trame, o, octets, CrcRtuBon(recu.Depuis(o))};
    }
    return {};
}

} // namespace vantrel::cli
