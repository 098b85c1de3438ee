/*
 * Decodes the hex text received so far against the request that was sent. DecoderReponseEtendue
 * refuses a request too short to hold the fields read later, then passes to rtu or tcp, which
 * check what surrounds the PDU. Both call mesurer to find where the PDU ends before interpreter
 * reads its contents, and that order keeps interpreter within the bytes received. The length in a
 * result counts characters of hex text, not bytes. Nothing is kept between calls: each one starts
 * again from the beginning of the text.
 */
#include "cli/protocole/ReponsesEtendues.h"

#include "cli/protocole/Fonctions.h"
#include "modbus/frame/Crc.h"
#include "modbus/frame/Positions.h"
#include "modbus/response/Decodage.h"
#include "modbus/text/Hexa.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli {

namespace {

using Issue = ReponseEtendue::Issue;

// The largest RTU frame: slave address, 253 bytes of PDU, CRC.
constexpr std::size_t kTrameRtuMax = 256;
// The bytes of the PDU a request must hold to be answered: function, address, quantity or value.
constexpr std::size_t kPduRequeteUtile = pdu::FinQuantite;

// A view into the request's bytes, which must outlive it. The accessors test no bounds and rely on
// requeteUtile having passed; for an identification request, that vouches for fonction() alone.
// Addresses and quantities have their high byte first: 07 D0 is 2000.
struct Requete {
    const uint8_t* pdu = nullptr;
    std::size_t octets = 0;
    int fonction() const { return pdu[pdu::Fonction]; }
    unsigned adresse() const { return unsigned(pdu[pdu::Adresse]) << 8 | pdu[pdu::Adresse + 1]; }
    unsigned quantite() const { return unsigned(pdu[pdu::Quantite]) << 8 | pdu[pdu::Quantite + 1]; }
};

// How far a PDU runs, judged from its own fields as RTU must.
struct Mesure {
    // The size below has a meaning only with Connue; with the two others, the end of the PDU
    // cannot be told from its fields.
    enum Quoi { Connue, AutreCode, MeiEtranger } quoi = Connue;
    bool complet = false;
    std::size_t octets = 0;
};

// Needs at least the function byte at `pdu`, which both callers make sure of. When the result is
// not complete, its size is the least known so far and may grow as bytes arrive.
Mesure mesurer(const Requete& requete, const uint8_t* pdu, std::size_t n)
{
    const int fonction = pdu[pdu::Fonction];
    // An exception is the request's code with the high bit set, then one code byte, whatever the
    // function: 01 is refused with 81.
    if (fonction == requete.fonction() + pdu::BitException)
        return {Mesure::Connue, n >= 2, 2};
    if (fonction != requete.fonction())
        return {Mesure::AutreCode};
    switch (static_cast<FonctionCli>(fonction)) {
    case FonctionCli::LectureBobines:
    case FonctionCli::LectureEntrees:
        // The byte count has to be in before it can be added to the size. Ten coils take two bytes
        // of bits, so their PDU is four bytes long.
        if (n < pdu::Donnees)
            return {Mesure::Connue, false, pdu::Donnees};
        return {Mesure::Connue, n >= pdu::Donnees + pdu[pdu::NombreOctets], pdu::Donnees + pdu[pdu::NombreOctets]};
    case FonctionCli::EcritureBobine:
    case FonctionCli::EcritureBobines:
        return {Mesure::Connue, n >= pdu::FinQuantite, pdu::FinQuantite};
    case FonctionCli::Identification: {
        // Another MEI type has its own layout, and walking it as a list of objects would give a
        // meaningless size.
        if (n >= 2 && pdu[1] != kTypeMeiIdentification)
            return {Mesure::MeiEtranger};
        const LongueurIdentification l = MesurerIdentification(pdu, n);
        return {Mesure::Connue, l.complet, l.octets};
    }
    }
    return {Mesure::AutreCode};
}

// A whole PDU of `n` bytes that answers the request with its function code or its exception.
ReponseEtendue interpreter(const Requete& requete, const uint8_t* pdu, std::size_t n, const std::string& prefixe)
{
    ReponseEtendue r;
    const auto malformee = [&](const std::string& pourquoi) {
        r.issue = Issue::Malformee;
        r.erreur = prefixe + "Réponse mal formée : " + pourquoi;
        return r;
    };
    // mesurer lets through only the request's own code or its exception, so the high bit is enough
    // to tell them apart.
    if (pdu[pdu::Fonction] & pdu::BitException) {
        r.issue = Issue::Exception;
        r.erreur = decodage::LigneException(prefixe, "0x" + IntToHex(pdu[pdu::CodeException], 2));
        return r;
    }
    switch (static_cast<FonctionCli>(requete.fonction())) {
    case FonctionCli::LectureBobines:
    case FonctionCli::LectureEntrees: {
        const unsigned bits = requete.quantite();
        // Rounded up, so ten bits call for two bytes. The loop below runs on the number of bits
        // requested, and a smaller byte count would take it past the data: hence the exact match
        // first.
        const unsigned attendus = (bits + 7) / 8;
        if (pdu[pdu::NombreOctets] != attendus)
            return malformee(std::to_string(pdu[pdu::NombreOctets]) + " octets de bits pour " + std::to_string(bits)
                + " bits demandés (" + std::to_string(attendus) + " attendus)");
        r.issue = Issue::Lignes;
        for (unsigned i = 0; i < bits; ++i) {
            // The first bit is the least significant bit of the first byte.
            const bool bit = (pdu[pdu::Donnees + i / 8] >> (i % 8)) & 1u;
            // Each bit is named by the requested address plus its rank: from 0x0010, the third bit
            // is 0x0012.
            const ValeurLue v{requete.adresse() + i, bit ? "1" : "0", bit ? "1" : "0"};
            r.lignes.push_back(LigneValeur(v));
            r.valeurs.push_back(v);
        }
        return r;
    }
    case FonctionCli::EcritureBobine:
    case FonctionCli::EcritureBobines:
        // The answer repeats the address, then the value for 05 or the number of bits for 15. The
        // bits written by 15 are not echoed, so a match confirms only where and how many.
        r.issue = std::equal(pdu + pdu::Adresse, pdu + pdu::FinQuantite, requete.pdu + pdu::Adresse)
            ? Issue::Ecriture
            : Issue::EchoDifferent;
        return r;
    case FonctionCli::Identification: {
        auto lue = LireIdentification(pdu, n);
        if (const std::string* pourquoi = std::get_if<std::string>(&lue))
            return malformee(*pourquoi);
        r.issue = Issue::Lignes;
        r.identification = std::move(std::get<Identification>(lue));
        for (const ObjetIdentification& o : r.identification->objets)
            r.lignes.push_back(LigneObjet(o));
        return r;
    }
    }
    return malformee("fonction 0x" + IntToHex(static_cast<unsigned>(requete.fonction()), 2) + " inconnue ici");
}

ReponseEtendue issue(Issue quoi, std::size_t longueur, std::string erreur = {})
{
    ReponseEtendue r;
    r.issue = quoi;
    r.longueur = longueur;
    r.erreur = std::move(erreur);
    return r;
}

// Another function code than the request's, or the exception of another one.
ReponseEtendue codeInconnu(std::size_t longueur, const std::string& prefixe, uint8_t fonction)
{
    const bool exception = fonction & pdu::BitException;
    ReponseEtendue r
        = issue(Issue::CodeInconnu, longueur, prefixe + (exception ? "Code Erreur Inconnu" : "Code Commande Inconnu"));
    r.codeErreur = exception;
    return r;
}

bool requeteUtile(const Requete& requete)
{
    if (requete.octets < 1)
        return false;
    // An identification request carries no address or quantity, so its function byte is enough.
    return requete.fonction() == static_cast<int>(FonctionCli::Identification) || requete.octets >= kPduRequeteUtile;
}

ReponseEtendue rtu(const std::vector<uint8_t>& requete, std::string_view recu)
{
    const std::vector<uint8_t> octets = OctetsDeTexteHexa(recu);
    // Nothing can be judged before the slave address and the function code are in.
    if (octets.size() < rtu::Pdu + 1)
        return issue(Issue::Incomplete, 0);
    const Requete q{requete.data() + rtu::Pdu, requete.size() - rtu::Pdu};
    // Another slave's answer cannot be measured against this request, so the whole text is counted
    // as its length.
    if (octets[rtu::Esclave] != requete[rtu::Esclave])
        return issue(Issue::Etrangere, recu.size());
    const uint8_t* pduRecue = octets.data() + rtu::Pdu;
    const std::size_t n = octets.size() - rtu::Pdu;
    const Mesure m = mesurer(q, pduRecue, n);
    if (m.quoi == Mesure::AutreCode)
        return codeInconnu(recu.size(), "", pduRecue[pdu::Fonction]);
    if (m.quoi == Mesure::MeiEtranger)
        return issue(Issue::Malformee, recu.size(),
            "Réponse mal formée : type MEI 0x" + IntToHex(pduRecue[1], 2) + " au lieu de 0x0E");
    // RTU carries no length, so the end of the frame follows from the PDU's own fields: for ten
    // coils, 1 + 4 + 2 = 7 bytes.
    const std::size_t total = rtu::Pdu + m.octets + rtu::TailleCrc;
    // Tested before completeness, so that an impossible size is refused at once rather than waited
    // for. A read answer with a byte count of 255 would need 260 bytes.
    if (total > kTrameRtuMax)
        return issue(
            Issue::Malformee, recu.size(), "Réponse mal formée : la réponse dépasse les 256 octets d'une trame RTU");
    if (!m.complet || octets.size() < total)
        return issue(Issue::Incomplete, 0);
    // Checked before the contents, so that a damaged frame is reported as a CRC error and its
    // values are never shown. An unknown code or MEI type was settled earlier without a CRC,
    // having no known end to look for one at.
    if (!CrcBon(recu, rtu::Pdu + m.octets))
        return issue(Issue::ErreurCrc, Caracteres(total), "Erreur CRC");
    ReponseEtendue r = interpreter(q, pduRecue, m.octets, "");
    r.longueur = Caracteres(total);
    return r;
}

ReponseEtendue tcp(const std::vector<uint8_t>& requete, std::string_view recu)
{
    const std::vector<uint8_t> octets = OctetsDeTexteHexa(recu);
    const Requete q{requete.data() + mbap::Taille, requete.size() - mbap::Taille};
    // Identifier, then protocol, as soon as they are in.
    for (std::size_t i = mbap::Transaction; i < mbap::Longueur && i < octets.size(); ++i) {
        // The identifier must repeat the request's, and the protocol must be 0. The first byte
        // that differs settles it, even if the rest of the header has yet to arrive.
        const uint8_t attendu = i < mbap::Protocole ? requete[i] : 0;
        if (octets[i] != attendu)
            return issue(Issue::Etrangere, 0);
    }
    if (octets.size() < mbap::Taille)
        return issue(Issue::Incomplete, 0);
    const std::string prefixe = "0x" + std::string(recu.substr(0, Caracteres(mbap::TailleChamp))) + " ";
    const std::size_t champ = std::size_t{octets[mbap::Longueur]} << 8 | octets[mbap::Longueur + 1];
    // The unit identifier and at least a function code; at most a 253-byte PDU.
    if (champ < 2 || champ > 254)
        return issue(Issue::Malformee, recu.size(),
            prefixe + "Réponse mal formée : longueur MBAP " + std::to_string(champ) + " hors de 2 à 254");
    // The MBAP length counts from the unit identifier, so a length of 6 makes a frame of 6 + 6 =
    // 12 bytes.
    const std::size_t total = mbap::Unite + champ;
    if (octets.size() < total)
        return issue(Issue::Incomplete, 0);
    const uint8_t* pduRecue = octets.data() + mbap::Taille;
    // The length includes the unit identifier, which is not part of the PDU.
    const std::size_t n = champ - 1;
    const Mesure m = mesurer(q, pduRecue, n);
    if (m.quoi == Mesure::AutreCode)
        return codeInconnu(Caracteres(total), prefixe, pduRecue[pdu::Fonction]);
    if (m.quoi == Mesure::MeiEtranger)
        return issue(Issue::Malformee, Caracteres(total),
            prefixe + "Réponse mal formée : type MEI 0x" + IntToHex(pduRecue[1], 2) + " au lieu de 0x0E");
    // The MBAP length and the size drawn from the PDU must agree exactly. Unlike in rtu, a PDU
    // that is cut short is an error and not a wait, because all the bytes announced are already
    // in.
    if (!m.complet || m.octets != n) {
        std::string pourquoi;
        // An exception to an identification request holds no objects, so it takes the general
        // message.
        if (q.fonction() == static_cast<int>(FonctionCli::Identification) && pduRecue[pdu::Fonction] == q.fonction())
            pourquoi = m.complet ? std::to_string(n - m.octets) + " octets en trop après les objets"
                                 : "la liste des objets dépasse la fin de la réponse";
        else
            pourquoi = "la longueur MBAP " + std::to_string(champ) + " ne correspond pas à la PDU ("
                + std::to_string(m.octets) + " octets)";
        return issue(Issue::Malformee, Caracteres(total), prefixe + "Réponse mal formée : " + pourquoi);
    }
    ReponseEtendue r = interpreter(q, pduRecue, n, prefixe);
    r.longueur = Caracteres(total);
    return r;
}

} // namespace

bool ReponseEtendue::CompteUneErreur() const
{
    // With no default case, a compiler can warn when a new issue is left out. An answer still
    // arriving or one that belongs to another exchange does not count as an error.
    switch (issue) {
    case Issue::EchoDifferent:
    case Issue::Exception:
    case Issue::ErreurCrc:
    case Issue::Malformee:
    case Issue::CodeInconnu:
        return true;
    case Issue::Incomplete:
    case Issue::Lignes:
    case Issue::Ecriture:
    case Issue::Etrangere:
        break;
    }
    return false;
}

ReponseEtendue DecoderReponseEtendue(Trame trame, std::string_view requete, std::string_view recu)
{
    const std::vector<uint8_t> octetsRequete = OctetsDeTexteHexa(requete);
    const std::size_t entete = trame == Trame::Rtu ? rtu::Pdu : mbap::Taille;
    // The size is compared with the header first, because the subtraction would wrap around on a
    // shorter request.
    if (octetsRequete.size() < entete || !requeteUtile({octetsRequete.data() + entete, octetsRequete.size() - entete}))
        return issue(Issue::Malformee, recu.size(), "Requête trop courte pour attendre une réponse");
    return trame == Trame::Rtu ? rtu(octetsRequete, recu) : tcp(octetsRequete, recu);
}

} // namespace vantrel::cli
