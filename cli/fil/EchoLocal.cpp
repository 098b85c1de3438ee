/*
 * Sorts the reads of a line that repeats what is sent, as a state machine started afresh by each
 * Requete. Echo compares bytes with the request; a full match leads to Passage, a difference to
 * Jugement. There juger or the timeout gives one verdict, and Rejet drops what follows.
 */
#include "cli/fil/EchoLocal.h"

#include "modbus/frame/FinTrame.h"

namespace vantrel::cli::fil {

void EchoLocal::Requete(const uint8_t* octets, std::size_t n)
{
    requete_.assign(octets, octets + n);
    egaux_ = 0;
    recus_.clear();
    // An empty request has no echo to wait for.
    phase_ = n == 0 ? Phase::Passage : Phase::Echo;
}

EchoLocal::Tri EchoLocal::Recu(const uint8_t* octets, std::size_t n)
{
    switch (phase_) {
    case Phase::Libre:
    case Phase::Passage:
        return {Verdict::Reponse, 0};
    case Phase::Rejet:
        return {Verdict::Ecarte, n};
    case Phase::Echo:
        for (std::size_t i = 0; i < n; ++i) {
            if (octets[i] != requete_[egaux_]) {
                // Not the echo: judged on every byte since the request.
                recus_.assign(requete_.begin(), requete_.begin() + static_cast<std::ptrdiff_t>(egaux_));
                // The matched bytes were not stored: being equal, they were copied from the
                // request just above, and this read's bytes from i on follow them.
                recus_.insert(recus_.end(), octets + i, octets + n);
                phase_ = Phase::Jugement;
                const Verdict v = juger();
                return {v, n};
            }
            // An 8-byte request with 5 bytes matched, then a read of 10: the third byte completes
            // the echo and the decoder starts at 3.
            if (++egaux_ == requete_.size()) {
                phase_ = Phase::Passage;
                return {Verdict::Reponse, i + 1};
            }
        }
        return {Verdict::Attente, n};
    case Phase::Jugement:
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
    // Without a judge, the first two bytes can settle it early: another unit, or another function
    // code once the exception bit is masked (0x83 passes for 0x03).
    if (juge_) {
        const std::optional<bool> reponse = juge_(VueOctets(requete_.data(), requete_.size()), VueOctets(t, n));
        if (reponse)
            v = *reponse ? Verdict::Absent : Verdict::Different;
    } else if (t[0] != requete_[0] || (n >= 2 && (t[1] & 0x7F) != requete_[1])) {
        v = Verdict::Different;
    } else {
        const LongueurTrame l = LongueurReponseRtu(VueOctets(t, n), VueOctets(requete_.data(), requete_.size()));
        if (l.cas == LongueurTrame::Cas::Inconnue || n > kTrameRtuMax)
            v = Verdict::Different;
        else if (l.cas == LongueurTrame::Cas::Connue && n >= l.octets)
            // Bytes after a whole answer change nothing: the exchange is over either way.
            v = EstReponseRtu(VueOctets(requete_.data(), requete_.size()), VueOctets(t, l.octets)) ? Verdict::Absent : Verdict::Different;
    }
    if (v != Verdict::Attente) {
        phase_ = Phase::Rejet;
        recus_.clear();
    }
    return v;
}

EchoLocal::Verdict EchoLocal::Expiration()
{
    switch (phase_) {
    case Phase::Echo:
        phase_ = Phase::Rejet;
        // Not one byte matched means silence; a partly matched echo was cut short.
        return egaux_ == 0 ? Verdict::Absent : Verdict::Different;
    case Phase::Jugement:
        phase_ = Phase::Rejet;
        recus_.clear();
        return Verdict::Different;
    case Phase::Rejet:
        return Verdict::Ecarte;
    case Phase::Libre:
    case Phase::Passage:
        break;
    }
    return Verdict::Reponse;
}

} // namespace vantrel::cli::fil
