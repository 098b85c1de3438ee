/*
 * Turns a probe's answer into a verdict and the French words for what was seen. These functions
 * keep no state and can be called in any order. The echo and byte-count judges look into r.pdu,
 * whose first byte is the function code, only once the answer is known to be normal; before that,
 * TexteReponse words the failure.
 */
#include "cli/audit/Juges.h"

#include "cli/audit/RequetesAudit.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::audit {

Jugement JugerFonction(const ReponseSonde& r)
{
    switch (r.genre) {
    case ReponseSonde::Genre::Normale:
        return {Verdict::Reussi, TexteReponse(r)};
    case ReponseSonde::Genre::Exception:
        if (r.exception == 0x02 || r.exception == 0x03)
            return {Verdict::Reussi, TexteReponse(r)};
        if (r.exception == 0x01)
            return {Verdict::NonPrisEnCharge, TexteReponse(r)};
        return {Verdict::Echoue, TexteReponse(r)};
    default:
        return {Verdict::Echoue, TexteReponse(r)};
    }
}

Jugement JugerException(const ReponseSonde& r, int attendue)
{
    if (r.EstException(attendue))
        return {Verdict::Reussi, TexteReponse(r)};
    // A normal answer is told apart from the other failures so that its size, function byte
    // included, can be given.
    if (r.Normale())
        return {Verdict::Echoue, "une réponse normale de " + std::to_string(r.pdu.size()) + " octets"};
    return {Verdict::Echoue, TexteReponse(r)};
}

Jugement JugerEcho(const std::string& pduRequete, const ReponseSonde& r)
{
    if (!r.Normale())
        return {Verdict::Echoue, TexteReponse(r)};
    // For 15 and 16 the five bytes kept below are the function, two of address and two of
    // quantity; the rest of the request is not echoed.
    const uint8_t fonction = pduRequete.empty() ? 0 : static_cast<uint8_t>(pduRequete[0]);
    // 15 and 16 repeat the function, the address and the quantity.
    const std::string attendu = fonction == 0x0F || fonction == 0x10 ? pduRequete.substr(0, 5) : pduRequete;
    if (r.pdu == attendu)
        return {Verdict::Reussi, "l'écho exact"};
    return {Verdict::Echoue, HexaEspace(r.pdu) + " au lieu de " + HexaEspace(attendu)};
}

Jugement JugerNombreOctets(uint8_t fonction, uint16_t quantite, const ReponseSonde& r)
{
    if (!r.Normale())
        return {Verdict::Echoue, TexteReponse(r)};
    const std::size_t attendus = OctetsDonnees(fonction == 0x17 ? 0x03 : fonction, quantite);
    // An answer under two bytes counts as 0 announced and 0 given, which keeps pdu[1] and the
    // subtraction within bounds. Both figures must match: 6 announced with 4 present fails.
    const std::size_t annonces = r.pdu.size() >= 2 ? static_cast<uint8_t>(r.pdu[1]) : 0;
    const std::size_t donnes = r.pdu.size() >= 2 ? r.pdu.size() - 2 : 0;
    if (annonces == attendus && donnes == attendus)
        return {Verdict::Reussi, std::to_string(attendus) + " octets"};
    const auto pluriel = [](std::size_t n, const char* nom) {
        return std::to_string(n) + " " + nom + (n > 1 ? "s" : "");
    };
    // Three registers answered with a count of 4 and 4 bytes give « nombre d'octets 4 pour 3
    // registres (6 attendus), 4 octets de données ».
    std::string vu = "nombre d'octets " + std::to_string(annonces) + " pour "
        + pluriel(quantite, LitDesBits(fonction) ? "bit" : "registre") + " (" + std::to_string(attendus)
        + (attendus > 1 ? " attendus), " : " attendu), ") + pluriel(donnes, "octet") + " de données";
    // On a serial line, whether the frame's own check held: a count at odds with a good CRC.
    if (!r.entete.longueur)
        vu += r.entete.controle ? ", CRC juste" : ", CRC faux";
    return {Verdict::Echoue, vu};
}

bool LectureEntiere(uint8_t fonction, uint16_t quantite, const ReponseSonde& r)
{
    // The 2 is the function and count bytes; bytes beyond the data asked do not matter here.
    return r.Normale() && r.pdu.size() >= 2 + OctetsDonnees(fonction, quantite);
}

} // namespace vantrel::cli::audit
