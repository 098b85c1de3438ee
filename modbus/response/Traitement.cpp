/*
 * Runs a page's decoder behind a forwarding view that lives for one call, so that a stopped timer
 * also clears the entry's awaited mark. The shared state goes to both the decoder and that view,
 * which therefore act on the same entries.
 */
#include "modbus/response/Traitement.h"

#include "modbus/response/ReponseModbus.h"
#include "modbus/response/ReponseModbusTCP.h"

namespace vantrel {

namespace {

// Passes every call on, and marks the exchange of a timer a decoder stops as answered.
class VueSuivie final : public VueModbus {
public:
    VueSuivie(Etat& etat, VueModbus& vue)
        : etat_(etat)
        , vue_(vue)
    {}

    void AfficherRegistres(Page page, const std::vector<std::string>& lignes) override
    {
        vue_.AfficherRegistres(page, lignes);
    }
    void AjouterErreur(Page page, const std::string& ligne) override { vue_.AjouterErreur(page, ligne); }
    void AfficherCompteurs(Page page, const std::string& ligne) override { vue_.AfficherCompteurs(page, ligne); }
    void ArreterTimer(int k) override
    {
        // k counts from 1: 3 clears the mark at index 2, while 0 or 4 clears none and is still
        // passed on. The mark goes first, so the wrapped view already finds it cleared.
        if (k >= 1 && k <= static_cast<int>(etat_.TransactionsEnCours.size()))
            etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse = false;
        vue_.ArreterTimer(k);
    }

private:
    Etat& etat_;
    VueModbus& vue_;
};

} // namespace

void TraiterReponseModbus(Etat& etat, std::string_view adrEsclaveTexte, VueModbus& vue)
{
    VueSuivie suivie(etat, vue);
    DecoderReponseModbus(etat, adrEsclaveTexte, suivie);
}

void TraiterReponseModbusTCP(Etat& etat, VueModbus& vue)
{
    VueSuivie suivie(etat, vue);
    DecoderReponseModbusTCP(etat, suivie);
}

} // namespace vantrel
