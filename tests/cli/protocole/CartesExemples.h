#pragma once
// What the example maps of tools/cartes say of themselves: each description ends with the value
// its simulator serves before any write ("...; au démarrage : 3.2 V"). Read by the map's own
// tests, over the simulators' tables, and by the tests that read the maps from the simulators.
#include "cli/protocole/Carte.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace vantrel::test {

// The value and unit an entry's description gives, if it gives one.
inline std::optional<std::string> ValeurAuDemarrage(const cli::EntreeCarte& e)
{
    const std::string marque = "au démarrage : ";
    const size_t dit = e.description.rfind(marque);
    if (dit == std::string::npos)
        return std::nullopt;
    return e.description.substr(dit + marque.size());
}

// A value read as the description writes it: "3.2 V".
inline std::string ValeurEtUnite(const cli::EntreeCarte& e, const cli::ValeurCarte& v)
{
    return v.texte.value_or("(" + v.erreur + ")") + (e.unite.empty() ? "" : " " + e.unite);
}

// Every entry of the map that can be read, through the reads the map plans, each answered by
// `lire` (as the core holds an answer): each gives a value, the one its description says. The
// count of reads.
inline size_t LireLesValeursAuDemarrage(
    const cli::Carte& c, const std::function<std::string(const cli::LectureCarte&)>& lire)
{
    const auto lectures = cli::GrouperLectures(c, cli::ToutesLesLectures(c));
    size_t lues = 0;
    for (const cli::LectureCarte& l : lectures) {
        for (const cli::ValeurCarte& v : cli::DecoderLecture(c, l, lire(l))) {
            const cli::EntreeCarte& e = c.entrees[v.entree];
            EXPECT_TRUE(v.texte) << e.nom << " : " << v.erreur;
            if (const auto attendu = ValeurAuDemarrage(e)) {
                EXPECT_EQ(ValeurEtUnite(e, v), *attendu) << cli::LigneValeurCarte(c, v);
            }
            ++lues;
        }
    }
    EXPECT_EQ(lues, cli::ToutesLesLectures(c).size());
    return lectures.size();
}

} // namespace vantrel::test
