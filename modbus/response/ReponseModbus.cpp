#include "modbus/response/ReponseModbus.h"

#include "modbus/frame/Crc.h"
#include "modbus/frame/Positions.h"
#include "modbus/response/Decodage.h"
#include "modbus/session/Affichage.h"
#include "modbus/session/Annonce.h"

#include <string>
#include <vector>

namespace vantrel {

using namespace decodage;

namespace {

// Where PDU byte i starts in the hex text of a serial frame, request or response: behind
// the slave address.
constexpr size_t car(size_t octetPdu)
{
    return Caracteres(rtu::Pdu + octetPdu);
}

// The bytes each kind of response holds in front of its CRC.
constexpr size_t OctetsException = rtu::Pdu + pdu::CodeException + 1;
constexpr size_t OctetsEcho = rtu::Pdu + pdu::FinQuantite;
constexpr size_t octetsLecture(size_t nombreOctets)
{
    return rtu::Pdu + pdu::Donnees + nombreOctets;
}

// Characters of a whole response: the bytes before the CRC, then the CRC.
constexpr size_t longueur(size_t octetsAvantCrc)
{
    return Caracteres(octetsAvantCrc + rtu::TailleCrc);
}

// Nothing is judged before the first four bytes are in.
constexpr size_t LongueurMinimum = Caracteres(4);
// A request that can be answered holds its slave, function, address and quantity.
constexpr size_t LongueurRequeteUtile = car(pdu::FinQuantite);

} // namespace

void DecoderTamponModbus(Etat& etat, std::string_view adrEsclaveTexte, VueModbus& vue)
{
    std::string& tampon = etat.TamponReception;
    Transaction& entree = etat.TransactionsEnCours[0];

    if (tampon.size() < LongueurMinimum)
        return;
    if (!MemeTexteHexa(adrEsclaveTexte, std::string_view(tampon).substr(Caracteres(rtu::Esclave), 2))) {
        tampon.clear();
        return;
    }
    // Without a request holding slave, function, address and quantity there is nothing
    // to answer; the bytes are dropped as for another slave.
    if (entree.requete.size() < LongueurRequeteUtile) {
        tampon.clear();
        return;
    }
    // Copied, as the entry is emptied while its exchange ends.
    const std::string copieRequete = entree.requete;
    const std::string_view requete(copieRequete);
    const std::string_view recu(tampon);
    const int fonction = Octet(recu, rtu::Pdu + pdu::Fonction);
    // The request may have been typed by hand: a function code that is not hex matches nothing.
    const int fonctionRequete = Octet(requete, rtu::Pdu + pdu::Fonction);
    const auto annoncer = [&](Issue issue, Suite suite, const std::string& ligne) {
        Annoncer(etat, vue, {.page = Page::Modbus, .k = 1, .issue = issue, .ligneErreur = ligne}, suite);
    };

    if (fonction >= pdu::BitException) {
        if (EstExceptionDe(fonction, fonctionRequete)) {
            // Exception code and CRC still on their way.
            if (tampon.size() < longueur(OctetsException))
                return;
            const std::string code = "0x" + std::string(recu.substr(car(pdu::CodeException), 2));
            const bool crcBon = CrcBon(recu, OctetsException);
            const std::string ligne = crcBon ? LigneException("", code) : "Erreur CRC";
            CompterErreur(etat, vue, Page::Modbus);
            vue.AjouterErreur(Page::Modbus, ligne);
            annoncer(crcBon ? Issue::Exception : Issue::ErreurCrc, Suite::Libere, ligne);
            tampon.clear();
            return;
        }
        // Its timer stops, but the entry stays until the next send writes over it.
        const std::string ligne = "Code Erreur Inconnu";
        CompterErreur(etat, vue, Page::Modbus);
        vue.AjouterErreur(Page::Modbus, ligne);
        annoncer(Issue::CodeErreurInconnu, Suite::Termine, ligne);
        tampon.clear();
        return;
    }

    if (recu.substr(car(pdu::Fonction), 2) != requete.substr(car(pdu::Fonction), 2)) {
        // A stray answer: kept, it would stand in front of every later one. The request
        // stays pending, so its own answer can still arrive and be decoded.
        const std::string ligne = "Code Commande Inconnu";
        CompterErreur(etat, vue, Page::Modbus);
        vue.AjouterErreur(Page::Modbus, ligne);
        annoncer(Issue::CodeCommandeInconnu, Suite::Ouvert, ligne);
        tampon.clear();
        return;
    }

    const std::string erreurCrc = "Erreur CRC";
    switch (ContenuReponse(CommandeDuCode(fonction))) {
    case Contenu::Registres: {
        const int n = Octet(recu, rtu::Pdu + pdu::NombreOctets);
        const size_t avantCrc = octetsLecture(static_cast<size_t>(n));
        if (tampon.size() < longueur(avantCrc))
            return;
        if (CrcBon(recu, avantCrc)) {
            const std::string_view adresse = requete.substr(car(pdu::Adresse), CaracteresAdresse);
            const std::string_view registres = recu.substr(car(pdu::Donnees), CaracteresRegistres(n));
            const std::vector<std::string> lignes = LignesLues(etat, adresse, registres);
            vue.AfficherRegistres(Page::Modbus, lignes);
            Annoncer(etat, vue,
                {.page = Page::Modbus, .k = 1, .issue = Issue::Lecture, .registres = registres, .lignes = lignes},
                Suite::Libere);
        } else {
            ++etat.CompteurErreurs;
            vue.AjouterErreur(Page::Modbus, erreurCrc);
            annoncer(Issue::ErreurCrc, Suite::Libere, erreurCrc);
        }
        break;
    }
    case Contenu::Echo: {
        if (tampon.size() < longueur(OctetsEcho))
            return;
        const Issue echo = VerifierEcho(
            etat, requete.substr(car(pdu::Adresse), CaracteresEcho), recu.substr(car(pdu::Adresse), CaracteresEcho));
        if (CrcBon(recu, OctetsEcho)) {
            annoncer(echo, Suite::Libere, {});
        } else {
            ++etat.CompteurErreurs;
            vue.AjouterErreur(Page::Modbus, erreurCrc);
            annoncer(Issue::ErreurCrc, Suite::Libere, erreurCrc);
        }
        break;
    }
    case Contenu::Inconnu:
        tampon.clear();
        return;
    }
    tampon.clear();
    RafraichirCompteurs(etat, vue, Page::Modbus);
}

} // namespace vantrel
