#pragma once
// The bus monitor's core fed as a test feeds it: reads at chosen milliseconds, and the events it
// gives, each as a short word line ("paire 01 03 8+9"), for tables of cases. Standard C++ only.
#include "cli/moniteur/Moniteur.h"
#include "cli/protocole/TrameAscii.h"
#include "tests/support/Octets.h"

#include <chrono>
#include <string>
#include <vector>

namespace vantrel::test {

using cli::moniteur::Evenement;
using cli::moniteur::Moment;
using cli::moniteur::Moniteur;
using cli::moniteur::ReglagesEcoute;
using cli::moniteur::Tramage;

// A read at `ms`; no bytes: the time is now `ms` (Avancer).
struct Lecture {
    int ms = 0;
    Octets octets;
};

inline Moment aMs(double ms)
{
    const auto d = std::chrono::microseconds(static_cast<int64_t>(ms * 1000));
    // Any fixed origin: the clocks are only ever compared.
    return {std::chrono::steady_clock::time_point(std::chrono::hours(1000)) + d,
        std::chrono::system_clock::time_point(std::chrono::seconds(1797417727)) + d};
}

inline std::string deuxChiffres(int o)
{
    static const char* const chiffres = "0123456789ABCDEF";
    return {chiffres[(o >> 4) & 0xF], chiffres[o & 0xF]};
}

// "paire 01 03 8+9", "diffusion 00 06", "sans-reponse 01 03 delai", "seule 05 03 aucune",
// "controle 9", "bruit 3".
inline std::string resume(const Evenement& e)
{
    using Q = Evenement::Quoi;
    using R = Evenement::Raison;
    const auto trame = [](const cli::moniteur::Trame& t) {
        return deuxChiffres(t.Unite()) + " " + deuxChiffres(t.Fonction());
    };
    const auto raison = [](R r) -> std::string {
        switch (r) {
        case R::Delai:
            return "delai";
        case R::RequeteSuivante:
            return "suivante";
        case R::FinEcoute:
            return "fin";
        case R::AucuneAttendue:
            return "aucune";
        case R::Tardive:
            return "tardive";
        case R::AutreRequete:
            return "autre";
        case R::LongueurDifferente:
            return "longueur";
        case R::Aucune:
            break;
        }
        return "?";
    };
    switch (e.quoi) {
    case Q::Paire:
        return "paire " + trame(*e.requete) + " " + std::to_string(e.requete->octets.size()) + "+"
            + std::to_string(e.reponse->octets.size());
    case Q::Diffusion:
        return "diffusion " + trame(*e.requete);
    case Q::SansReponse:
        return "sans-reponse " + trame(*e.requete) + " " + raison(e.raison);
    case Q::ReponseSeule:
        return "seule " + trame(*e.reponse) + " " + raison(e.raison);
    case Q::ControleFaux:
        return "controle " + std::to_string(e.octets.size());
    case Q::Bruit:
        return "bruit " + std::to_string(e.octets.size());
    }
    return "?";
}

// The monitor at 9600 baud, 8N1 (3.5 characters: 4 ms), with the run's response timeout.
inline ReglagesEcoute reglages(Tramage tramage = Tramage::Rtu)
{
    return {tramage, std::chrono::microseconds(4010), std::chrono::milliseconds(1000)};
}

class BancEcoute {
public:
    explicit BancEcoute(const ReglagesEcoute& r = reglages())
        : moniteur_(r)
    {}

    // Each read in turn (or the time, for one without bytes), then the end `finMs` later than the
    // last.
    std::vector<Evenement> jouer(const std::vector<Lecture>& lectures, int finMs = 5000)
    {
        int dernier = 0;
        for (const Lecture& l : lectures) {
            const auto e = l.octets.empty() ? moniteur_.Avancer(aMs(l.ms))
                                            : moniteur_.Recevoir(l.octets.data(), l.octets.size(), aMs(l.ms));
            evenements_.insert(evenements_.end(), e.begin(), e.end());
            dernier = l.ms;
        }
        const auto e = moniteur_.Terminer(aMs(dernier + finMs));
        evenements_.insert(evenements_.end(), e.begin(), e.end());
        return evenements_;
    }

    std::vector<std::string> resumes(const std::vector<Lecture>& lectures, int finMs = 5000)
    {
        std::vector<std::string> r;
        for (const Evenement& e : jouer(lectures, finMs))
            r.push_back(resume(e));
        return r;
    }

    Moniteur& moniteur() { return moniteur_; }

private:
    Moniteur moniteur_;
    std::vector<Evenement> evenements_;
};

// The ASCII frame of these address and PDU bytes, as bytes.
inline Octets ascii(const Octets& adressePdu)
{
    const std::string t = cli::EnvelopperAscii(VueOctets(adressePdu.data(), adressePdu.size()));
    return Octets(t.begin(), t.end());
}

inline Octets texte(const std::string& t)
{
    return Octets(t.begin(), t.end());
}

} // namespace vantrel::test
