#include "cli/protocole/ReponsesEtendues.h"

#include "cli/protocole/ChampsPdu.h"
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

// The bytes of the PDU a request of bits must hold to be answered: function, address, quantity
// or value. The other families read their request as far as it goes.
constexpr std::size_t kPduRequeteUtile = pdu::FinQuantite;

bool requeteUtile(VueOctets requete, const LigneFonction* ligne = nullptr)
{
    if (requete.size() < 1)
        return false;
    // raw: a function code alone may be a whole request.
    if (ligne && ligne->pduLibre)
        return true;
    switch (static_cast<FonctionCli>(requete[pdu::Fonction])) {
    case FonctionCli::LectureBobines:
    case FonctionCli::LectureEntrees:
    case FonctionCli::EcritureBobine:
    case FonctionCli::EcritureBobines:
        return requete.size() >= kPduRequeteUtile;
    default:
        return true;
    }
}

// A PDU that does not fill what its MBAP length says, or fills more: the length counts the unit
// identifier too.
std::string pduSansSaLongueur(VueOctets pdu, std::size_t attendue)
{
    return "la longueur MBAP " + std::to_string(pdu.size() + 1) + " ne correspond pas à la PDU ("
        + std::to_string(attendue) + " octets)";
}

ReponseEtendue decoderPdu(VueOctets requete, VueOctets pdu, const std::string& prefixe, const LigneFonction* ligne)
{
    if (!requeteUtile(requete, ligne))
        return ReponseJugee(Issue::MalFormee, "Requête trop courte pour attendre une réponse");
    const int fonctionRequete = requete[pdu::Fonction];
    const int fonction = pdu[pdu::Fonction];
    if (fonction < 0 || (fonction != fonctionRequete && fonction != fonctionRequete + pdu::BitException)) {
        const bool exception = fonction >= pdu::BitException;
        return ReponseJugee(exception ? Issue::CodeErreurInconnu : Issue::CodeCommandeInconnu,
            prefixe + (exception ? "Code Erreur Inconnu" : "Code Commande Inconnu"));
    }
    if (fonction & pdu::BitException) {
        if (pdu.size() != 2)
            return ReponseLongueurMbapFausse(pdu, 2, prefixe);
        return ReponseJugee(Issue::Exception,
            decodage::LigneException(prefixe, "0x" + EntierEnHexa(static_cast<unsigned>(pdu[pdu::CodeException]), 2)));
    }
    if (!ligne)
        ligne = FonctionDuCode(fonctionRequete);
    if (!ligne || !ligne->reponse)
        return ReponseMalFormee(prefixe, "fonction 0x" + EntierEnHexa(static_cast<unsigned>(fonctionRequete), 2) + " inconnue ici");
    return ligne->reponse(requete, pdu, prefixe);
}

} // namespace

ReponseEtendue ReponseJugee(Issue issue, std::string erreur)
{
    ReponseEtendue r;
    r.avancement = A::Jugee;
    r.issue = issue;
    r.erreur = std::move(erreur);
    return r;
}

ReponseEtendue ReponseMalFormee(const std::string& prefixe, const std::string& pourquoi)
{
    return ReponseJugee(Issue::MalFormee, prefixe + "Réponse mal formée : " + pourquoi);
}

ReponseEtendue ReponseLongueurMbapFausse(VueOctets pdu, std::size_t attendue, const std::string& prefixe)
{
    return ReponseMalFormee(prefixe, pduSansSaLongueur(pdu, attendue));
}

ReponseEtendue ReponseLongueurFausse(const std::string& prefixe, const std::string& pourquoi)
{
    return ReponseJugee(Issue::ErreurLongueur, prefixe + "Erreur Longueur : " + pourquoi);
}

ReponseEtendue ReponseLongueurPduFausse(VueOctets pdu, std::size_t attendue, const std::string& prefixe)
{
    return ReponseLongueurFausse(prefixe, pduSansSaLongueur(pdu, attendue));
}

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

ReponseEtendue DecoderPduEtendue(VueOctets requete, VueOctets pdu, const std::string& prefixe, const LigneFonction* ligne)
{
    ReponseEtendue r = decoderPdu(requete, pdu, prefixe, ligne);
    // raw gives what came, whatever it says.
    if (ligne && ligne->pduLibre && !r.pdu && !pdu.empty())
        r.pdu = HexaContigu(pdu);
    return r;
}

void TyperReponseEtendue(
    VueOctets requete, ReponseEtendue& reponse, TypeValeur type, Ordre ordre, const std::string& prefixe)
{
    if (type == TypeValeur::Hexa || !reponse.Jugee() || reponse.issue != Issue::Lecture || reponse.blocs.empty())
        return;
    const LigneFonction* ligne = FonctionDuCode(requete[pdu::Fonction]);
    if (ligne && ligne->typer)
        ligne->typer(reponse, type, ordre, prefixe);
}

ReponseEtendue DecoderReponseEtendue(const Tramage& tramage, std::string_view requete, std::string_view recu)
{
    const VueOctets q = VueOctets::DeTexteHexa(requete);
    const VueOctets r = VueOctets::DeTexteHexa(recu);
    const VueOctets pduRequete = tramage.Pdu(q);
    ReponseEtendue resultat;
    if (!requeteUtile(pduRequete)) {
        resultat = ReponseJugee(Issue::MalFormee, "Requête trop courte pour attendre une réponse");
        resultat.longueur = recu.size();
        return resultat;
    }
    if (tramage.Etrangere(r, q)) {
        resultat.avancement = A::Etrangere;
        resultat.longueur = tramage.Transactions() ? 0 : recu.size();
        return resultat;
    }
    const LongueurTrame l = tramage.FinReponse(r, q);
    if (l.cas == LongueurTrame::Cas::Inconnue) {
        // Nothing tells where it ends: judged on what came, all of it taken.
        const std::string prefixe = tramage.Prefixe(r);
        const std::string pourquoi = tramage.SansFin(r);
        if (!pourquoi.empty())
            resultat = ReponseMalFormee(prefixe, pourquoi);
        else
            resultat = DecoderPduEtendue(pduRequete, r.Depuis(tramage.DebutPdu()), prefixe);
        resultat.longueur = recu.size();
        return resultat;
    }
    if (l.cas == LongueurTrame::Cas::Incomplete || r.size() < l.octets)
        return resultat;
    const VueOctets trame = r.Debut(l.octets);
    if (!tramage.Controle(trame)) {
        resultat = ReponseJugee(Issue::ErreurCrc, "Erreur CRC");
    } else {
        resultat = DecoderPduEtendue(pduRequete, tramage.Pdu(trame), tramage.Prefixe(trame));
    }
    resultat.longueur = Caracteres(l.octets);
    return resultat;
}

} // namespace vantrel::cli
