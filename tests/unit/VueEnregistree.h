#pragma once
// A view that records every call of the decoders and timeouts, in order.
#include "modbus/session/Annonce.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <gtest/gtest.h>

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
    int uniteRecue = -1;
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
            {issue.lignes.begin(), issue.lignes.end()}, issue.uniteRecue});
        if (issue.finEchange)
            journal.push_back("timer " + std::to_string(issue.k));
    }

    // The frames handed over to be judged ("2 00050000..." or "1 0103... crc faux"), and what the
    // judge answers (true unless told).
    std::vector<std::string> jugees;
    bool jugement = true;
    bool JugerTrame(const TrameAJuger& t) override
    {
        jugees.push_back(std::to_string(t.k) + " " + std::string(t.trame) + (t.controleBon ? "" : " crc faux"));
        return jugement;
    }
    // The bytes let go: "sans trame 3", "identifiant 0009 11".
    std::vector<std::string> ignores;
    void Ignorer(const Ignores& i) override
    {
        ignores.push_back(i.quoi == Ignores::Quoi::SansTrame
                ? "sans trame " + std::to_string(i.octets)
                : "identifiant " + std::string(i.identifiant) + " " + std::to_string(i.octets));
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
            resultat.push_back("[" + NomPage(a.page) + "] " + std::to_string(a.k) + " " + std::string(NomIssue(a.issue))
                + (a.finEchange ? "" : " ouverte"));
        }
        return resultat;
    }
};

// What one decoder call on a case table's fixture announced: nothing, or `annonce` ("Lecture",
// "CodeCommandeInconnu ouverte") for entry 1 of the page and its number, carrying the error
// line written, or for a read the result lines shown and the registers they were made of.
inline void ExigerAnnonce(const VueEnregistree& vue, Page page, const std::string& numero, const std::string& annonce)
{
    EXPECT_EQ(vue.issues(),
        annonce.empty() ? std::vector<std::string>{} : std::vector{"[" + NomPage(page) + "] 1 " + annonce});
    const std::string prefixe = "erreur[" + NomPage(page) + "] ";
    for (const auto& a : vue.annonces) {
        EXPECT_EQ(a.numero, numero);
        const auto lignes = vue.appels("erreur");
        EXPECT_EQ(a.ligneErreur, lignes.empty() ? "" : lignes.front().substr(prefixe.size()));
        if (a.issue == Issue::Lecture) {
            EXPECT_EQ(
                vue.appels("registres"), std::vector<std::string>{VueEnregistree::TexteRegistres(page, a.lignes)});
            EXPECT_EQ(a.registres.size(), 4 * a.lignes.size());
        }
    }
}

} // namespace vantrel
