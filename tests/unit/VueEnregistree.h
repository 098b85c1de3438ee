#pragma once
// A view that records every call of the decoders and timeouts, in order.
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <ostream>
#include <string>
#include <vector>

namespace vantrel {

inline std::string NomPage(Page page)
{
    return page == Page::Modbus ? "Modbus" : "ModbusTCP";
}

inline void PrintTo(const Transaction& t, std::ostream* os)
{
    *os << "{\"" << t.numero << "\", \"" << t.requete << "\"" << (t.attendReponse ? ", awaiting" : "") << ", "
        << NomPage(t.page) << "}";
}

inline std::string NomIssue(Issue issue)
{
    switch (issue) {
    case Issue::Lecture:
        return "Lecture";
    case Issue::Ecriture:
        return "Ecriture";
    case Issue::EchoDifferent:
        return "EchoDifferent";
    case Issue::Exception:
        return "Exception";
    case Issue::ErreurCrc:
        return "ErreurCrc";
    case Issue::CodeErreurInconnu:
        return "CodeErreurInconnu";
    case Issue::CodeCommandeInconnu:
        return "CodeCommandeInconnu";
    case Issue::Timeout:
        return "Timeout";
    case Issue::Remplacee:
        return "Remplacee";
    }
    return "?";
}

// An announcement with its views copied, as they were during the call.
struct AnnonceCopiee {
    Page page;
    int k;
    Issue issue;
    std::string numero;
    bool finEchange;
    bool enAttente;
    std::string ligneErreur;
    std::string registres;
    std::vector<std::string> lignes;
};

class VueEnregistree : public VueModbus {
public:
    // One text per call: "registres[Modbus] a | b", "erreur[ModbusTCP] ...",
    // "compteurs[Modbus] ...", and "timer 2" for an announcement that ends the exchange of
    // entry 2 (the window stops that timer).
    std::vector<std::string> journal;
    // Every announcement, in order.
    std::vector<AnnonceCopiee> annonces;

    // The journal's text of result lines.
    static std::string TexteRegistres(Page page, const std::vector<std::string>& lignes)
    {
        std::string texte = "registres[" + NomPage(page) + "]";
        for (size_t i = 0; i < lignes.size(); ++i)
            texte += (i == 0 ? " " : " | ") + lignes[i];
        return texte;
    }

    void AfficherRegistres(Page page, const std::vector<std::string>& lignes) override
    {
        journal.push_back(TexteRegistres(page, lignes));
    }
    void AjouterErreur(Page page, const std::string& ligne) override
    {
        journal.push_back("erreur[" + NomPage(page) + "] " + ligne);
    }
    void AfficherCompteurs(Page page, const std::string& ligne) override
    {
        journal.push_back("compteurs[" + NomPage(page) + "] " + ligne);
    }
    void AnnoncerIssue(const IssueEchange& issue) override
    {
        annonces.push_back({issue.page, issue.k, issue.issue, std::string(issue.numero), issue.finEchange,
            issue.enAttente, std::string(issue.ligneErreur), std::string(issue.registres),
            {issue.lignes.begin(), issue.lignes.end()}});
        if (issue.finEchange)
            journal.push_back("timer " + std::to_string(issue.k));
    }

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

    // The announcements in short: "[ModbusTCP] 2 Lecture", with " ouverte" for an exchange
    // they leave open.
    std::vector<std::string> issues() const
    {
        std::vector<std::string> resultat;
        for (const auto& a : annonces) {
            resultat.push_back("[" + NomPage(a.page) + "] " + std::to_string(a.k) + " " + NomIssue(a.issue)
                + (a.finEchange ? "" : " ouverte"));
        }
        return resultat;
    }
};

} // namespace vantrel
