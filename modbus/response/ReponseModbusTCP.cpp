#include "modbus/response/ReponseModbusTCP.h"

#include "modbus/response/Affichage.h"
#include "modbus/text/Texte.h"

#include <string>
#include <vector>

namespace vantrel {

namespace {

// Characters of a Modbus/TCP request up to its quantity or value: header, function,
// address, quantity.
constexpr size_t LongueurRequeteUtile = 24;

int octet(std::string_view hex, size_t i)
{
    return HexPairValue(hex[2 * i], hex[2 * i + 1]);
}

void compterErreur(Etat& etat, VueModbus& vue)
{
    ++etat.CompteurErreurs;
    vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
}

// Handles the response at the front of the buffer. True when it was cut off the front,
// so that what follows may be the next response.
bool passe(Etat& etat, VueModbus& vue)
{
    std::string& tampon = etat.TamponReception;
    if (tampon.size() < 8)
        return false;
    if (std::string_view(tampon).substr(4, 4) != "0000") {
        tampon.clear();
        return false;
    }
    const std::string t = "0x" + tampon.substr(0, 4);
    int k = 0;
    for (size_t i = 0; i < etat.TransactionsEnCours.size(); ++i) {
        const Transaction& candidate = etat.TransactionsEnCours[i];
        // Entry 1 may hold a serial or terminal request, too short to be answered here.
        if (candidate.numero == t && candidate.requete.size() >= LongueurRequeteUtile) {
            k = static_cast<int>(i) + 1;
            break;
        }
    }
    if (k == 0) {
        tampon.clear();
        return false;
    }
    if (tampon.size() < 16)
        return false;

    Transaction& entree = etat.TransactionsEnCours[static_cast<size_t>(k - 1)];
    const std::string requete = entree.requete;
    const int fonction = octet(tampon, 7);

    if (fonction >= 0x80) {
        const int fonctionRequete = HexPairValue(requete[14], requete[15]);
        if (fonctionRequete >= 0 && fonction == fonctionRequete + 0x80) {
            if (tampon.size() < 18)
                return false;
            const std::string code = "0x" + tampon.substr(16, 2);
            const auto libelle = LibelleException(code);
            const std::string ligne = libelle ? t + " (" + code + ")" + std::string(*libelle) : code;
            compterErreur(etat, vue);
            vue.AjouterErreur(Page::ModbusTCP, ligne);
            tampon.erase(0, 18);
            entree = Transaction{};
            vue.ArreterTimer(k);
            return true;
        }
        compterErreur(etat, vue);
        vue.AjouterErreur(Page::ModbusTCP, t + " Code Erreur Inconnu");
        tampon.clear();
        return false;
    }

    const std::string_view fonctionTexte = std::string_view(tampon).substr(14, 2);
    if (fonctionTexte != std::string_view(requete).substr(14, 2)) {
        compterErreur(etat, vue);
        vue.AjouterErreur(Page::ModbusTCP, t + " Code Commande Inconnu");
        tampon.clear();
        return false;
    }

    if (fonctionTexte == "03" || fonctionTexte == "04" || fonctionTexte == "17") {
        if (tampon.size() < 18)
            return false;
        const int n = octet(tampon, 8);
        // An odd last data byte belongs to this response too.
        const size_t longueur = 18 + 2 * static_cast<size_t>(n);
        if (tampon.size() < longueur)
            return false;
        std::vector<std::string> registres;
        for (int j = 0; j < n / 2; ++j)
            registres.push_back(tampon.substr(18 + 4 * static_cast<size_t>(j), 4));
        std::vector<std::string> lignes;
        try {
            lignes = LignesRegistres("0x" + requete.substr(16, 4), registres);
        } catch (const ConversionError&) {
            // An address that is no number: keeping the response would block every later
            // one behind it until the timeout.
            tampon.clear();
            throw;
        }
        vue.AfficherRegistres(Page::ModbusTCP, lignes);
        vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
        vue.ArreterTimer(k);
        tampon.erase(0, longueur);
        entree = Transaction{};
        return true;
    }

    if (fonctionTexte == "06" || fonctionTexte == "10") {
        if (tampon.size() < 24)
            return false;
        // The request holds the address and value as typed: either letter case is the same digit.
        if (!MemeTexteHexa(std::string_view(requete).substr(16, 8), std::string_view(tampon).substr(16, 8)))
            ++etat.CompteurErreurs;
        vue.ArreterTimer(k);
        entree = Transaction{};
        vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
        tampon.erase(0, 24);
        return true;
    }

    tampon.clear();
    return false;
}

} // namespace

void DecoderReponseModbusTCP(Etat& etat, VueModbus& vue)
{
    while (passe(etat, vue)) {
    }
}

} // namespace vantrel
