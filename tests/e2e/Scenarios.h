#pragma once
// What both links must show with the same simulator behind them.
#include "tests/support/Fenetre.h"

#include <gtest/gtest.h>

namespace vantrel::e2e {

using namespace vantrel::test;

// One click and the result memo it leaves: the registers read, or (for a write) what it
// showed before.
struct Etape {
    Requete requete;
    QStringList resultat;
};

// The five commands, each write read back. The simulator holds n in holding register n and
// 0x1000 + n in input register n.
inline const std::vector<Etape>& cinqCommandes()
{
    static const std::vector<Etape> etapes{
        {{Lecture03, "0010", "3"}, {"(0x0010) - 0x0010", "(0x0011) - 0x0011", "(0x0012) - 0x0012"}},
        {{Lecture04, "0020", "2"}, {"(0x0020) - 0x1020", "(0x0021) - 0x1021"}},
        {{Ecriture06, "0005", "", "1234"}, {}},
        {{Lecture03, "0004", "3"}, {"(0x0004) - 0x0004", "(0x0005) - 0x1234", "(0x0006) - 0x0006"}},
        {{Ecriture16, "0100", "3", "AAAABBBBCCCC"}, {}},
        {{Lecture03, "00FF", "5"},
            {"(0x00FF) - 0x00FF", "(0x0100) - 0xAAAA", "(0x0101) - 0xBBBB", "(0x0102) - 0xCCCC", "(0x0103) - 0x0103"}},
        // The write comes before the read, so the register written shows in the read.
        {{LectureEcriture23, "0200", "3", "BEEF", "0201", "1"},
            {"(0x0200) - 0x0200", "(0x0201) - 0xBEEF", "(0x0202) - 0x0202"}},
    };
    return etapes;
}

// Runs the steps one click at a time on one form, each waiting for its response.
inline void derouler(FenetreTempsReel& t, const Formulaire& forme, const ControlesPage& page,
    const std::vector<Etape>& etapes, const std::function<std::string()>& journal)
{
    for (const Etape& e : etapes) {
        SCOPED_TRACE(std::string(e.requete.commande) + " at " + e.requete.adresse.toStdString());
        const QStringList avant = t.lignes(page.resultat);
        t.remplir(forme, e.requete);
        ASSERT_TRUE(t.envoyer(page)) << "no response in time; simulator log:\n" << journal();
        EXPECT_EQ(t.lignes(page.resultat), e.resultat.isEmpty() ? avant : e.resultat);
    }
    const QString questions = QString::number(etapes.size());
    EXPECT_EQ(t.texte(page.compteurs), "Questions: " + questions + "     Erreurs: 0");
    EXPECT_EQ(t.memo(page.erreurs), "");
    EXPECT_TRUE(t.dialogs.log.empty()) << t.dialogs.log.front();
}

} // namespace vantrel::e2e
