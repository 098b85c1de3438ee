#include "modbus/exchange/Transactions.h"

#include "modbus/response/Affichage.h"
#include "modbus/text/Texte.h"

namespace vantrel {

void AvancerNumeroTransaction(Etat& etat)
{
    const uint32_t suivant = (static_cast<uint32_t>(StrToInt(etat.NumeroTransaction)) + 1) & 0xFFFF;
    etat.NumeroTransaction = "0x" + IntToHex(suivant, 4);
    ++etat.NombreQuestions;
}

void TimeoutReponse(Etat& etat, int k, bool modeSerie, VueModbus& vue)
{
    if (k < 1 || k > static_cast<int>(etat.TransactionsEnCours.size()))
        return;
    etat.TamponReception.clear();
    if (k == 1 && modeSerie) {
        vue.AjouterErreur(Page::Modbus, "Erreur Timeout");
    } else {
        Transaction& entree = etat.TransactionsEnCours[k - 1];
        const std::string ligne = "(" + entree.numero + ") Erreur Timeout";
        ++etat.CompteurErreurs;
        vue.AfficherCompteurs(Page::ModbusTCP, TexteCompteurs(etat));
        vue.AjouterErreur(Page::ModbusTCP, ligne);
        entree = Transaction{};
    }
    vue.ArreterTimer(k);
}

} // namespace vantrel
