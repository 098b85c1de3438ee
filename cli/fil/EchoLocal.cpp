#include "cli/fil/EchoLocal.h"

#include "modbus/frame/FinTrame.h"

namespace vantrel::cli::fil {

void EchoLocal::Requete(const uint8_t* octets, std::size_t n)
{
    requete_.assign(octets, octets + n);
    egaux_ = 0;
    recus_.clear();
    etat_ = n == 0 ? Etat::Passage : Etat::Echo;
}

EchoLocal::Tri EchoLocal::Recu(const uint8_t* octets, std::size_t n)
{
    switch (etat_) {
    case Etat::Libre:
    case Etat::Passage:
        return {Verdict::Reponse, 0};
    case Etat::Rejet:
        return {Verdict::Ecarte, n};
    case Etat::Echo:
        for (std::size_t i = 0; i < n; ++i) {
            if (octets[i] != requete_[egaux_]) {
                // Not the echo: judged on every byte since the request.
                recus_.assign(requete_.begin(), requete_.begin() + static_cast<std::ptrdiff_t>(egaux_));
                recus_.insert(recus_.end(), octets + i, octets + n);
                etat_ = Etat::Jugement;
                const Verdict v = juger();
                return {v, n};
            }
            if (++egaux_ == requete_.size()) {
                etat_ = Etat::Passage;
                return {Verdict::Reponse, i + 1};
            }
        }
        return {Verdict::Attente, n};
    case Etat::Jugement:
        recus_.insert(recus_.end(), octets, octets + n);
        return {juger(), n};
    }
    return {Verdict::Ecarte, n};
}

EchoLocal::Verdict EchoLocal::juger()
{
    const uint8_t* t = recus_.data();
    const std::size_t n = recus_.size();
    Verdict v = Verdict::Attente;
    if (juge_) {
        const std::optional<bool> reponse = juge_(VueOctets(requete_.data(), requete_.size()), VueOctets(t, n));
        if (reponse)
            v = *reponse ? Verdict::Absent : Verdict::Different;
    } else if (t[0] != requete_[0] || (n >= 2 && (t[1] & 0x7F) != requete_[1])) {
        v = Verdict::Different;
    } else {
        const LongueurTrame l = LongueurReponseRtu(VueOctets(t, n), VueOctets(requete_.data(), requete_.size()));
        if (l.etat == LongueurTrame::Etat::Inconnue || n > kTrameRtuMax)
            v = Verdict::Different;
        else if (l.etat == LongueurTrame::Etat::Connue && n >= l.octets)
            // Bytes after a whole answer change nothing: the exchange is over either way.
            v = EstReponseRtu(VueOctets(requete_.data(), requete_.size()), VueOctets(t, l.octets)) ? Verdict::Absent : Verdict::Different;
    }
    if (v != Verdict::Attente) {
        etat_ = Etat::Rejet;
        recus_.clear();
    }
    return v;
}

EchoLocal::Verdict EchoLocal::Expiration()
{
    switch (etat_) {
    case Etat::Echo:
        etat_ = Etat::Rejet;
        return egaux_ == 0 ? Verdict::Absent : Verdict::Different;
    case Etat::Jugement:
        etat_ = Etat::Rejet;
        recus_.clear();
        return Verdict::Different;
    case Etat::Rejet:
        return Verdict::Ecarte;
    case Etat::Libre:
    case Etat::Passage:
        break;
    }
    return Verdict::Reponse;
}

} // namespace vantrel::cli::fil
