#include "cli/protocole/ReponsesEtendues.h"

#include "cli/protocole/Fonctions.h"
#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"
#include "modbus/response/Decodage.h"
#include "modbus/text/Hexa.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

using A = ReponseEtendue::Avancement;

// The bytes of the PDU a request must hold to be answered: function, address, quantity or value.
constexpr std::size_t kPduRequeteUtile = pdu::FinQuantite;

// The bytes of a view, for the decoders that read raw bytes.
std::vector<uint8_t> octetsDe(VueOctets v)
{
    std::vector<uint8_t> o(v.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        o[i] = static_cast<uint8_t>(std::max(v[i], 0));
    return o;
}

ReponseEtendue jugee(Issue issue, std::string erreur = {})
{
    ReponseEtendue r;
    r.avancement = A::Jugee;
    r.issue = issue;
    r.erreur = std::move(erreur);
    return r;
}

ReponseEtendue malformee(const std::string& prefixe, const std::string& pourquoi)
{
    return jugee(Issue::MalFormee, prefixe + "Réponse mal formée : " + pourquoi);
}

unsigned mot(VueOctets pdu, std::size_t i)
{
    return unsigned(std::max(pdu[i], 0)) << 8 | unsigned(std::max(pdu[i + 1], 0));
}

// The PDU an answer to this function code takes by its own fields (its function code included),
// as far as they are in; none for a code it does not know.
std::optional<std::size_t> pduAttendue(FonctionCli fonction, VueOctets pdu)
{
    switch (fonction) {
    case FonctionCli::LectureBobines:
    case FonctionCli::LectureEntrees:
        return pdu.size() < pdu::Donnees ? pdu::Donnees : pdu::Donnees + static_cast<std::size_t>(pdu[1]);
    case FonctionCli::EcritureBobine:
    case FonctionCli::EcritureBobines:
        return pdu::FinQuantite;
    case FonctionCli::Identification:
        break;
    }
    return std::nullopt;
}

bool requeteUtile(VueOctets requete)
{
    if (requete.size() < 1)
        return false;
    return requete[pdu::Fonction] == static_cast<int>(FonctionCli::Identification)
        || requete.size() >= kPduRequeteUtile;
}

} // namespace

bool ReponseEtendue::CompteUneErreur() const
{
    if (!Jugee())
        return false;
    switch (issue) {
    case Issue::EchoDifferent:
    case Issue::Exception:
    case Issue::ErreurCrc:
    case Issue::ErreurLongueur:
    case Issue::MalFormee:
    case Issue::CodeCommandeInconnu:
    case Issue::CodeErreurInconnu:
        return true;
    default:
        return false;
    }
}

ReponseEtendue DecoderPduEtendue(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    if (!requeteUtile(requete))
        return jugee(Issue::MalFormee, "Requête trop courte pour attendre une réponse");
    const int fonctionRequete = requete[pdu::Fonction];
    const int fonction = pdu[pdu::Fonction];
    if (fonction < 0 || (fonction != fonctionRequete && fonction != fonctionRequete + pdu::BitException)) {
        const bool exception = fonction >= pdu::BitException;
        return jugee(exception ? Issue::CodeErreurInconnu : Issue::CodeCommandeInconnu,
            prefixe + (exception ? "Code Erreur Inconnu" : "Code Commande Inconnu"));
    }
    const auto longueurFausse = [&](std::size_t attendus) {
        return malformee(prefixe,
            "la longueur MBAP " + std::to_string(pdu.size() + 1) + " ne correspond pas à la PDU ("
                + std::to_string(attendus) + " octets)");
    };
    if (fonction & pdu::BitException) {
        if (pdu.size() != 2)
            return longueurFausse(2);
        return jugee(Issue::Exception,
            decodage::LigneException(prefixe, "0x" + IntToHex(static_cast<unsigned>(pdu[pdu::CodeException]), 2)));
    }

    const auto f = static_cast<FonctionCli>(fonctionRequete);
    if (f == FonctionCli::Identification) {
        if (pdu.size() >= 2 && pdu[1] != kTypeMeiIdentification)
            return malformee(prefixe, "type MEI 0x" + IntToHex(static_cast<unsigned>(pdu[1]), 2) + " au lieu de 0x0E");
        const LongueurTrame l = LongueurPduIdentification(pdu, pdu.size());
        if (l.etat != LongueurTrame::Etat::Connue)
            return malformee(prefixe, "la liste des objets dépasse la fin de la réponse");
        if (l.octets != pdu.size())
            return malformee(prefixe, std::to_string(pdu.size() - l.octets) + " octets en trop après les objets");
        const std::vector<uint8_t> octets = octetsDe(pdu);
        auto lue = LireIdentification(octets.data(), octets.size());
        if (const std::string* pourquoi = std::get_if<std::string>(&lue))
            return malformee(prefixe, *pourquoi);
        ReponseEtendue r = jugee(Issue::Lecture);
        r.identification = std::move(std::get<Identification>(lue));
        for (const ObjetIdentification& o : r.identification->objets)
            r.lignes.push_back(LigneObjet(o));
        return r;
    }
    const std::optional<std::size_t> attendue = pduAttendue(f, pdu);
    if (!attendue)
        return malformee(prefixe, "fonction 0x" + IntToHex(static_cast<unsigned>(fonctionRequete), 2) + " inconnue ici");
    if (*attendue != pdu.size())
        return longueurFausse(*attendue);

    switch (f) {
    case FonctionCli::LectureBobines:
    case FonctionCli::LectureEntrees: {
        const unsigned bits = mot(requete, pdu::Quantite);
        const unsigned attendus = (bits + 7) / 8;
        const unsigned compte = static_cast<unsigned>(pdu[pdu::NombreOctets]);
        if (compte != attendus)
            return malformee(prefixe,
                std::to_string(compte) + " octets de bits pour " + std::to_string(bits) + " bits demandés ("
                    + std::to_string(attendus) + " attendus)");
        ReponseEtendue r = jugee(Issue::Lecture);
        const unsigned adresse = mot(requete, pdu::Adresse);
        for (unsigned i = 0; i < bits; ++i) {
            // The first bit is the least significant bit of the first byte.
            const bool bit = (pdu[pdu::Donnees + i / 8] >> (i % 8)) & 1;
            const ValeurLue v{adresse + i, bit ? "1" : "0", bit ? "1" : "0"};
            r.lignes.push_back(LigneValeur(v));
            r.valeurs.push_back(v);
        }
        return r;
    }
    case FonctionCli::EcritureBobine:
    case FonctionCli::EcritureBobines: {
        bool meme = true;
        for (std::size_t i = pdu::Adresse; i < pdu::FinQuantite; ++i)
            meme = meme && pdu[i] == requete[i];
        return jugee(meme ? Issue::Ecriture : Issue::EchoDifferent);
    }
    case FonctionCli::Identification:
        break;
    }
    return malformee(prefixe, "fonction 0x" + IntToHex(static_cast<unsigned>(fonctionRequete), 2) + " inconnue ici");
}

ReponseEtendue DecoderReponseEtendue(const Tramage& tramage, std::string_view requete, std::string_view recu)
{
    const VueOctets q = VueOctets::DeTexteHexa(requete);
    const VueOctets r = VueOctets::DeTexteHexa(recu);
    const VueOctets pduRequete = tramage.Pdu(q);
    ReponseEtendue resultat;
    if (!requeteUtile(pduRequete)) {
        resultat = jugee(Issue::MalFormee, "Requête trop courte pour attendre une réponse");
        resultat.longueur = recu.size();
        return resultat;
    }
    if (tramage.Etrangere(r, q)) {
        resultat.avancement = A::Etrangere;
        resultat.longueur = tramage.Transactions() ? 0 : recu.size();
        return resultat;
    }
    const LongueurTrame l = tramage.FinReponse(r, q);
    if (l.etat == LongueurTrame::Etat::Inconnue) {
        // Nothing tells where it ends: judged on what came, all of it taken.
        const std::string prefixe = tramage.Prefixe(r);
        const std::string pourquoi = tramage.SansFin(r);
        if (!pourquoi.empty())
            resultat = malformee(prefixe, pourquoi);
        else
            resultat = DecoderPduEtendue(pduRequete, r.Depuis(tramage.DebutPdu()), prefixe);
        resultat.longueur = recu.size();
        return resultat;
    }
    if (l.etat == LongueurTrame::Etat::Incomplete || r.size() < l.octets)
        return resultat;
    const VueOctets trame = r.Debut(l.octets);
    if (!tramage.Controle(trame)) {
        resultat = jugee(Issue::ErreurCrc, "Erreur CRC");
    } else {
        resultat = DecoderPduEtendue(pduRequete, tramage.Pdu(trame), tramage.Prefixe(trame));
    }
    resultat.longueur = Caracteres(l.octets);
    return resultat;
}

} // namespace vantrel::cli
