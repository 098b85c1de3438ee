#pragma once
// What the fuzz targets share: invariant checks that abort, the input reader, and a view
// that checks every call against the state it is made in.
#include "modbus/session/Affichage.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"
#include "modbus/text/Texte.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

// Checked in every build type: the fuzz targets are built with NDEBUG too.
#define VERIFIER(condition)                                                                                            \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition);                     \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

namespace vantrel::fuzz {

// Reads the input from its front; past its end every byte reads as 0.
class Lecteur {
public:
    Lecteur(const uint8_t* data, size_t size)
        : data_(data)
        , size_(size)
    {}
    uint8_t octet() { return pos_ < size_ ? data_[pos_++] : 0; }
    size_t reste() const { return size_ - pos_; }
    // The next count bytes (fewer at the end), as the receive paths turn them into text.
    std::string hex(size_t count)
    {
        std::string texte;
        for (size_t i = 0; i < count && pos_ < size_; ++i)
            AjouterOctetHexa(texte, data_[pos_++]);
        return texte;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The same request in the entry, whether or not it still awaits its answer.
inline bool memesTextes(const Transaction& a, const Transaction& b)
{
    return a.numero == b.numero && a.requete == b.requete;
}

inline bool estHexMajuscule(std::string_view texte)
{
    for (const char c : texte) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return texte.size() % 2 == 0;
}

// Checks each call as the decoders make it: counters show the state of that moment,
// timers and pages are the expected ones, result lines have their layout, and each
// announcement names its entry and carries the line just written and the lines just shown.
class VueVerifiee : public VueModbus {
public:
    VueVerifiee(const Etat& etat, Page page)
        : etat_(etat)
        , page_(page)
    {}

    // The entries whose exchanges were announced as ended, in order.
    std::vector<int> timersArretes;
    std::vector<std::string> lignesErreur;
    std::vector<IssueEchange> annonces;

    void AfficherRegistres(Page page, const std::vector<std::string>& lignes) override
    {
        VERIFIER(page == page_);
        VERIFIER(lignes.size() <= 127);
        for (const auto& ligne : lignes) {
            const size_t fin = ligne.find(") - 0x");
            VERIFIER(ligne.size() > 3 && ligne[0] == '(' && fin != std::string::npos);
            VERIFIER(ligne.size() == fin + 10 && estHexMajuscule(std::string_view(ligne).substr(fin + 6)));
        }
        lignesRegistres_ = lignes;
    }
    void AjouterErreur(Page, const std::string& ligne) override
    {
        VERIFIER(!ligne.empty());
        lignesErreur.push_back(ligne);
    }
    void AfficherCompteurs(Page page, const std::string& ligne) override
    {
        VERIFIER(page == page_);
        VERIFIER(ligne == TexteCompteurs(etat_));
    }
    void AnnoncerIssue(const IssueEchange& issue) override
    {
        VERIFIER(issue.k >= 1 && issue.k <= 3);
        VERIFIER(issue.page == page_);
        VERIFIER(issue.numero == etat_.TransactionsEnCours[static_cast<size_t>(issue.k - 1)].numero);
        VERIFIER(issue.ligneErreur.empty() || (!lignesErreur.empty() && issue.ligneErreur == lignesErreur.back()));
        // An exchange left open is so because of an error line.
        VERIFIER(issue.finEchange || !issue.ligneErreur.empty());
        if (issue.issue == Issue::Lecture) {
            VERIFIER(
                issue.lignes.size() == lignesRegistres_.size() && issue.registres.size() == 4 * issue.lignes.size());
            VERIFIER(estHexMajuscule(issue.registres));
            // Never a register more or fewer than the request asked, where its text says how many.
            const std::string& requete = etat_.TransactionsEnCours[static_cast<size_t>(issue.k - 1)].requete;
            const size_t champ = page_ == Page::Modbus ? 8 : 20;
            if (requete.size() >= champ + 4) {
                const int32_t quantite = EntierDeTexteOu("0x" + requete.substr(champ, 4), -1);
                VERIFIER(quantite < 0 || issue.lignes.size() == static_cast<size_t>(quantite));
            }
        } else {
            VERIFIER(issue.lignes.empty() && issue.registres.empty());
        }
        if (issue.finEchange)
            timersArretes.push_back(issue.k);
        IssueEchange copie = issue;
        copie.numero = copie.ligneErreur = copie.registres = {};
        copie.lignes = {};
        annonces.push_back(copie);
    }

    bool timerArrete(int k) const
    {
        for (const int t : timersArretes) {
            if (t == k)
                return true;
        }
        return false;
    }

private:
    const Etat& etat_;
    Page page_;
    std::vector<std::string> lignesRegistres_;
};

} // namespace vantrel::fuzz
