#pragma once
// A view that records every call of the decoders and timeouts, in order.
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <ostream>
#include <string>
#include <vector>

namespace vantrel {

inline void PrintTo(const Transaction& t, std::ostream* os)
{
    *os << "{\"" << t.numero << "\", \"" << t.requete << "\"" << (t.attendReponse ? ", awaiting" : "") << "}";
}

inline std::string NomPage(Page page)
{
    return page == Page::Modbus ? "Modbus" : "ModbusTCP";
}

class VueEnregistree : public VueModbus {
public:
    // One text per call: "registres[Modbus] a | b", "erreur[ModbusTCP] ...",
    // "compteurs[Modbus] ...", "timer 2".
    std::vector<std::string> journal;

    void AfficherRegistres(Page page, const std::vector<std::string>& lignes) override
    {
        std::string texte = "registres[" + NomPage(page) + "]";
        for (size_t i = 0; i < lignes.size(); ++i)
            texte += (i == 0 ? " " : " | ") + lignes[i];
        journal.push_back(texte);
    }
    void AjouterErreur(Page page, const std::string& ligne) override
    {
        journal.push_back("erreur[" + NomPage(page) + "] " + ligne);
    }
    void AfficherCompteurs(Page page, const std::string& ligne) override
    {
        journal.push_back("compteurs[" + NomPage(page) + "] " + ligne);
    }
    void ArreterTimer(int k) override { journal.push_back("timer " + std::to_string(k)); }

    // Calls whose text starts with the prefix.
    std::vector<std::string> appels(const std::string& prefixe) const
    {
        std::vector<std::string> resultat;
        for (const auto& appel : journal) {
            if (appel.rfind(prefixe, 0) == 0)
                resultat.push_back(appel);
        }
        return resultat;
    }
};

} // namespace vantrel
