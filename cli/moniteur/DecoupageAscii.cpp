/*
 * Gathers the characters of a line, each with the moment of its read, and cuts frames, failed
 * frames and noise off the front. Recevoir appends, traiter parses from the front until nothing is
 * left or a frame is still open, and couper removes each piece and hands it on. The characters and
 * their moments must stay the same length, as one index serves both.
 */
#include "cli/moniteur/DecoupageAscii.h"

#include "cli/protocole/TrameAscii.h"

namespace vantrel::cli::moniteur {

DecoupageAscii::DecoupageAscii(std::chrono::milliseconds attente)
    : attente_(attente)
{}

void DecoupageAscii::Recevoir(const uint8_t* octets, std::size_t n, const Moment& quand, Receveur& receveur)
{
    // Must run before the append: afterwards moments_.back() would be this read's time, and a
    // timeout already passed would go unseen.
    traiter(quand, false, receveur);
    caracteres_.append(reinterpret_cast<const char*>(octets), n);
    moments_.insert(moments_.end(), n, quand);
    traiter(quand, false, receveur);
}

std::optional<std::chrono::steady_clock::time_point> DecoupageAscii::Prochaine() const
{
    if (caracteres_.empty() || attente_.count() == 0)
        return std::nullopt;
    const auto abandon = moments_.back().t + attente_;
    // A deadline that traiter has already reached is not given again, so a caller does not wake
    // for it twice.
    if (abandon > traite_)
        return abandon;
    return std::nullopt;
}

void DecoupageAscii::traiter(const Moment& maintenant, bool fin, Receveur& receveur)
{
    using Q = LectureAscii::Quoi;
    traite_ = std::max(traite_, maintenant.t);
    while (!caracteres_.empty()) {
        const LectureAscii l = LireTrameAscii(caracteres_);
        if (l.bruit > 0) {
            couper(Morceau::Quoi::Bruit, l.bruit, {}, receveur);
            continue;
        }
        switch (l.quoi) {
        case Q::Trame:
        case Q::LrcFaux: {
            // The LRC as it came, which is the one the bytes make when it holds.
            std::vector<uint8_t> octets = l.octets;
            octets.push_back(l.lrc);
            couper(l.quoi == Q::Trame ? Morceau::Quoi::Trame : Morceau::Quoi::ControleFaux, l.fin, std::move(octets),
                receveur);
            break;
        }
        case Q::Invalide:
            couper(Morceau::Quoi::Bruit, l.fin, {}, receveur);
            break;
        case Q::Attendre: {
            const bool abandon
                = fin || (attente_.count() > 0 && maintenant.t - moments_.back().t >= attente_);
            // The open frame stays held and is parsed again from its start on the next call.
            if (!abandon)
                return;
            couper(Morceau::Quoi::Bruit, caracteres_.size(), {}, receveur);
            break;
        }
        case Q::Rien:
            couper(Morceau::Quoi::Bruit, caracteres_.size(), {}, receveur);
            break;
        }
    }
}

void DecoupageAscii::couper(Morceau::Quoi quoi, std::size_t n, std::vector<uint8_t> octets, Receveur& receveur)
{
    Morceau m;
    m.quoi = quoi;
    m.debut = moments_.front();
    m.fin = moments_[n - 1];
    if (quoi == Morceau::Quoi::Trame) {
        m.trame.octets = std::move(octets);
        // The check is one LRC byte. This must be set before EnRtu, which with the default of 2
        // would return the bytes unchanged, without a CRC.
        m.trame.controle = 1;
        const std::vector<uint8_t> rtu = m.trame.EnRtu();
        m.trame.sens = SensDe(VueOctets(rtu.data(), rtu.size()), receveur.Attendue());
        m.trame.debut = m.debut;
        m.trame.fin = m.fin;
    } else if (quoi == Morceau::Quoi::ControleFaux) {
        m.octets = std::move(octets);
    } else {
        m.octets.assign(caracteres_.begin(), caracteres_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // Both buffers are cut before Prendre, so the receiver is called with the piece already gone
    // from here.
    caracteres_.erase(0, n);
    moments_.erase(moments_.begin(), moments_.begin() + static_cast<std::ptrdiff_t>(n));
    receveur.Prendre(std::move(m));
}

} // namespace vantrel::cli::moniteur
