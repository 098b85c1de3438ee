/*
 * Builds and judges the PDUs of the bit functions. Preparer sorts the two arguments into fields,
 * Verifier checks those fields, and Pdu turns them into hex text, counting on the checks having
 * passed. Reponse then reads the answer against the request, because the answer to a read names
 * neither its address nor its number of bits. The helper lit decides in each step between a count
 * to read and data to write.
 */
#include "cli/protocole/FonctionsBits.h"

#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/frame/Positions.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli::bits {

namespace {

bool sontDesBits(std::string_view texte)
{
    return std::all_of(texte.begin(), texte.end(), [](char c) { return c == '0' || c == '1'; });
}

bool lit(FonctionCli f)
{
    return f == FonctionCli::LectureBobines || f == FonctionCli::LectureEntrees;
}

} // namespace

void Preparer(RequeteEtendue& r)
{
    // A missing argument becomes an empty string, so that Verifier reports it rather than the
    // access failing here.
    const auto argument = [&](size_t i) { return i < r.arguments.size() ? r.arguments[i] : std::string(); };
    r.adresse = Majuscules(argument(0));
    if (lit(r.fonction))
        r.longueur = argument(1);
    else
        r.data = argument(1);
}

bool Verifier(const RequeteEtendue& r, const std::string& prefixe, const Signalement& signaler)
{
    // Each call takes the condition that is a fault, not the one that is right.
    Controles verifier(prefixe, signaler);
    verifier(!ChiffresHexa(r.adresse, 4, 4), " Adresse non valide !!!");
    verifier(lit(r.fonction) && !CompteDecimal(r.longueur, 1, kBitsLusMax), " Longueur non valide !!!");
    verifier(!lit(r.fonction) && r.data.empty(), " Data absent !!!");
    verifier(r.fonction == FonctionCli::EcritureBobine && !r.data.empty() && r.data != "0" && r.data != "1",
        " Data non valide !!!");
    // Empty data is excluded here because sontDesBits accepts an empty text, and its absence has
    // its own message above.
    verifier(r.fonction == FonctionCli::EcritureBobines && !r.data.empty()
            && (!sontDesBits(r.data) || r.data.size() > static_cast<size_t>(kBitsEcritsMax)),
        " Data non valide !!!");
    return verifier.Valide();
}

std::string Pdu(const RequeteEtendue& r)
{
    std::string pdu = EntierEnHexa(static_cast<uint8_t>(r.fonction), 2);
    switch (r.fonction) {
    case FonctionCli::LectureBobines:
    case FonctionCli::LectureEntrees:
        pdu += r.adresse + EntierEnHexa(static_cast<uint16_t>(EntierDeTexteOu(r.longueur, 0)), 4);
        break;
    case FonctionCli::EcritureBobine:
        pdu += r.adresse + (r.data == "1" ? "FF00" : "0000");
        break;
    case FonctionCli::EcritureBobines: {
        // Rounded up to whole bytes: "1011000001" has 10 bits, so (10 + 7) / 8 = 2 bytes, 0D 02,
        // the unused high bits staying 0.
        std::vector<uint8_t> octets((r.data.size() + 7) / 8, 0);
        for (size_t i = 0; i < r.data.size(); ++i) {
            if (r.data[i] == '1')
                octets[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
        }
        pdu += r.adresse + EntierEnHexa(r.data.size(), 4) + EntierEnHexa(octets.size(), 2);
        for (const uint8_t o : octets)
            AjouterOctetHexa(pdu, o);
        break;
    }
    default:
        break;
    }
    return pdu;
}

ReponseEtendue Reponse(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    const auto f = static_cast<FonctionCli>(requete[pdu::Fonction]);
    // The PDU its own fields say it takes.
    const std::size_t attendue = !lit(f) ? pdu::FinQuantite
        : pdu.size() < pdu::Donnees      ? pdu::Donnees
                                         : pdu::Donnees + static_cast<std::size_t>(pdu[pdu::NombreOctets]);
    // Past this point the size agrees with the fields, so the indexes below stay inside the
    // answer.
    if (attendue != pdu.size())
        return ReponseLongueurMbapFausse(pdu, attendue, prefixe);
    if (!lit(f)) {
        bool meme = true;
        // Only address and quantity (for 05, the value) come back, even when the request for
        // several coils was longer.
        for (std::size_t i = pdu::Adresse; i < pdu::FinQuantite; ++i)
            meme = meme && pdu[i] == requete[i];
        return ReponseJugee(meme ? Issue::Ecriture : Issue::EchoDifferent);
    }
    const unsigned bits = Mot(requete, pdu::Quantite);
    const unsigned attendus = (bits + 7) / 8;
    const unsigned compte = static_cast<unsigned>(pdu[pdu::NombreOctets]);
    // The byte count must also fit the bits requested, or the loop below could read past the data.
    if (compte != attendus)
        return ReponseMalFormee(prefixe,
            std::to_string(compte) + " octets de bits pour " + std::to_string(bits) + " bits demandés ("
                + std::to_string(attendus) + " attendus)");
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    const unsigned adresse = Mot(requete, pdu::Adresse);
    for (unsigned i = 0; i < bits; ++i) {
        // Bit 9 is in the second data byte (9 / 8 = 1), shifted by 9 % 8 = 1.
        const bool bit = (pdu[pdu::Donnees + i / 8] >> (i % 8)) & 1;
        const ValeurLue v{adresse + i, bit ? "1" : "0", bit ? "1" : "0"};
        r.lignes.push_back(LigneValeur(v));
        r.valeurs.push_back(v);
    }
    return r;
}

} // namespace vantrel::cli::bits
