#include "modbus/response/ReponseModbus.h"

#include "modbus/frame/Crc.h"
#include "modbus/session/Affichage.h"
#include "modbus/text/Texte.h"

#include <string>
#include <vector>

namespace vantrel {

namespace {

// Byte i of a hex text; the caller has checked that the text holds it.
int octet(std::string_view hex, size_t i)
{
    return HexPairValue(hex[2 * i], hex[2 * i + 1]);
}

bool estLecture(std::string_view fonction)
{
    return fonction == "03" || fonction == "04" || fonction == "17";
}

bool estEcriture(std::string_view fonction)
{
    return fonction == "06" || fonction == "10";
}

void compterErreur(Etat& etat, VueModbus& vue)
{
    ++etat.CompteurErreurs;
    vue.AfficherCompteurs(Page::Modbus, TexteCompteurs(etat));
}

} // namespace

void DecoderReponseModbus(Etat& etat, std::string_view adrEsclaveTexte, VueModbus& vue)
{
    std::string& tampon = etat.TamponReception;
    Transaction& entree = etat.TransactionsEnCours[0];

    if (tampon.size() < 8)
        return;
    if (!MemeTexteHexa(adrEsclaveTexte, std::string_view(tampon).substr(0, 2))) {
        tampon.clear();
        return;
    }
    // Without a request holding slave, function, address and quantity there is nothing
    // to answer; the bytes are dropped as for another slave.
    if (entree.requete.size() < 12) {
        tampon.clear();
        return;
    }
    const std::string requete = entree.requete;
    const int fonction = octet(tampon, 1);
    // The request may have been typed by hand: a function code that is not hex matches nothing.
    const int fonctionRequete = HexPairValue(requete[2], requete[3]);

    if (fonction >= 0x80) {
        if (fonctionRequete >= 0 && fonction == fonctionRequete + 0x80) {
            // Exception code and CRC still on their way.
            if (tampon.size() < 10)
                return;
            const std::string code = "0x" + tampon.substr(4, 2);
            const auto libelle = LibelleException(code);
            std::string ligne = libelle ? "(" + code + ")" + std::string(*libelle) : code;
            if (!CrcBon(tampon, 3))
                ligne = "Erreur CRC";
            compterErreur(etat, vue);
            vue.AjouterErreur(Page::Modbus, ligne);
            tampon.clear();
            entree = Transaction{};
            vue.ArreterTimer(1);
            return;
        }
        compterErreur(etat, vue);
        vue.AjouterErreur(Page::Modbus, "Code Erreur Inconnu");
        tampon.clear();
        vue.ArreterTimer(1);
        return;
    }

    const std::string_view fonctionTexte = std::string_view(tampon).substr(2, 2);
    if (fonctionTexte != std::string_view(requete).substr(2, 2)) {
        // A stray answer: kept, it would stand in front of every later one. The request
        // stays pending, so its own answer can still arrive and be decoded.
        compterErreur(etat, vue);
        vue.AjouterErreur(Page::Modbus, "Code Commande Inconnu");
        tampon.clear();
        return;
    }

    if (estLecture(fonctionTexte)) {
        const int n = octet(tampon, 2);
        if (tampon.size() < static_cast<size_t>(2 * n + 10))
            return;
        if (CrcBon(tampon, static_cast<size_t>(n + 3))) {
            std::vector<std::string> registres;
            for (int j = 0; j < n / 2; ++j)
                registres.push_back(tampon.substr(6 + 4 * static_cast<size_t>(j), 4));
            std::vector<std::string> lignes;
            try {
                lignes = LignesRegistres("0x" + requete.substr(4, 4), registres);
            } catch (const ConversionError&) {
                // A hand-typed address that is no number: the same response would fail
                // again at every byte received, so it is dropped before the error shows.
                tampon.clear();
                throw;
            }
            vue.AfficherRegistres(Page::Modbus, lignes);
        } else {
            ++etat.CompteurErreurs;
            vue.AjouterErreur(Page::Modbus, "Erreur CRC");
        }
        vue.ArreterTimer(1);
        entree = Transaction{};
        tampon.clear();
        vue.AfficherCompteurs(Page::Modbus, TexteCompteurs(etat));
        return;
    }

    if (estEcriture(fonctionTexte)) {
        if (tampon.size() < 16)
            return;
        // The request holds the address and value as typed: either letter case is the same digit.
        if (!MemeTexteHexa(std::string_view(requete).substr(4, 8), std::string_view(tampon).substr(4, 8)))
            ++etat.CompteurErreurs;
        if (!CrcBon(tampon, 6)) {
            ++etat.CompteurErreurs;
            vue.AjouterErreur(Page::Modbus, "Erreur CRC");
        }
        vue.ArreterTimer(1);
        entree = Transaction{};
        tampon.clear();
        vue.AfficherCompteurs(Page::Modbus, TexteCompteurs(etat));
        return;
    }

    tampon.clear();
}

} // namespace vantrel
