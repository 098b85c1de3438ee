#include "cli/moniteur/DecoupageRtu.h"

#include "cli/moniteur/Appariement.h"
#include "modbus/frame/FinTrame.h"

namespace vantrel::cli::moniteur {

namespace {

using Sens = Trame::Sens;
using E = LongueurTrame::Cas;

// Slave addresses go up to 247; 248 to 255 are reserved, and a line's idle noise is often FF.
constexpr int kUniteMax = 247;
// The shortest frame: slave, function code, CRC.
constexpr std::size_t kTrameMin = 4;

} // namespace

DecoupageRtu::DecoupageRtu(std::chrono::microseconds silence, std::chrono::milliseconds attente)
    : silence_(silence)
    , attente_(attente)
{}

void DecoupageRtu::Recevoir(const uint8_t* octets, std::size_t n, const Moment& quand, Receveur& receveur)
{
    // What the silence before this read settled comes first.
    traiter(quand, false, receveur);
    octets_.insert(octets_.end(), octets, octets + n);
    moments_.insert(moments_.end(), n, quand);
    traiter(quand, false, receveur);
}

std::optional<std::chrono::steady_clock::time_point> DecoupageRtu::Prochaine() const
{
    if (octets_.empty())
        return std::nullopt;
    const auto dernier = moments_.back().t;
    if (dernier + silence_ > traite_)
        return dernier + silence_;
    if (attente_.count() > 0 && dernier + attente_ > traite_)
        return dernier + attente_;
    return std::nullopt;
}

bool DecoupageRtu::coupure(std::size_t i) const
{
    return i > 0 && i < moments_.size() && moments_[i].t - moments_[i - 1].t >= silence_;
}

DecoupageRtu::Essai DecoupageRtu::essayer(std::size_t p, bool calme, const Trame* attendue) const
{
    using Q = Essai::Quoi;
    Essai essai;
    const std::size_t reste = octets_.size() - std::min(p, octets_.size());
    if (reste == 0)
        return {Q::Attendre};
    const int unite = octets_[p];
    if (unite > kUniteMax)
        return essai;
    if (reste < 2)
        return {Q::Attendre};
    const int fonction = octets_[p + 1];
    const VueOctets v(octets_.data() + p, reste);
    const bool repond = RepondAttendue(unite, fonction, attendue);
    const std::vector<uint8_t> requete = repond ? attendue->EnRtu() : std::vector<uint8_t>{};

    struct Lecture {
        Sens sens;
        LongueurTrame longueur;
    };
    // A request has no exception bit; a broadcast gets no answer.
    const Lecture commeRequete{Sens::Requete, fonction < 0x80 ? LongueurRequeteRtu(v) : LongueurTrame{E::Inconnue}};
    const Lecture commeReponse{Sens::Reponse,
        unite != 0 ? LongueurReponseRtu(v, VueOctets(requete.data(), requete.size())) : LongueurTrame{E::Inconnue}};
    const Lecture lectures[2] = {repond ? commeReponse : commeRequete, repond ? commeRequete : commeReponse};

    Q quoi[2] = {Q::Non, Q::Non};
    for (int i = 0; i < 2; ++i) {
        const LongueurTrame& l = lectures[i].longueur;
        if (l.cas == E::Incomplete) {
            quoi[i] = Q::Attendre;
        } else if (l.cas == E::Connue && l.octets >= kTrameMin && l.octets <= kTrameRtuMax) {
            if (reste < l.octets)
                quoi[i] = Q::Attendre;
            else if (CrcRtuBon(v.Debut(l.octets)))
                quoi[i] = Q::Bonne;
            else
                essai.fausses[i] = l.octets;
        }
    }
    // The awaited answer's bytes that fit no answer to its request, and are a good request too,
    // are that request: a read of three bytes answers no read of whole registers.
    if (repond && quoi[0] == Q::Bonne && quoi[1] == Q::Bonne) {
        Trame t;
        t.octets.assign(octets_.begin() + static_cast<std::ptrdiff_t>(p),
            octets_.begin() + static_cast<std::ptrdiff_t>(p + lectures[0].longueur.octets));
        if (RepondA(*attendue, t) != Accord::Oui)
            return {Q::Bonne, lectures[1].longueur.octets, lectures[1].sens};
    }
    if (quoi[0] == Q::Bonne)
        return {Q::Bonne, lectures[0].longueur.octets, lectures[0].sens};
    if (quoi[1] == Q::Bonne) {
        // The awaited answer still on its way goes first, until the line falls silent.
        if (quoi[0] == Q::Attendre && repond && !calme)
            return {Q::Attendre};
        return {Q::Bonne, lectures[1].longueur.octets, lectures[1].sens};
    }
    if (quoi[0] == Q::Attendre || quoi[1] == Q::Attendre)
        essai.quoi = Q::Attendre;
    return essai;
}

void DecoupageRtu::traiter(const Moment& maintenant, bool fin, Receveur& receveur)
{
    using Q = Essai::Quoi;
    traite_ = std::max(traite_, maintenant.t);
    while (!octets_.empty()) {
        const std::size_t n = octets_.size();
        const auto calmeDepuis = maintenant.t - moments_.back().t;
        const bool calme = fin || calmeDepuis >= silence_;
        const bool abandon = fin || (attente_.count() > 0 && calmeDepuis >= attente_);
        const Trame* attendue = receveur.Attendue();
        const Essai tete = essayer(0, calme, attendue);
        if (tete.quoi == Q::Bonne) {
            couper(Morceau::Quoi::Trame, tete.octets, tete.sens, receveur);
            continue;
        }
        if (tete.quoi == Q::Non) {
            // A frame whose CRC fails, where its announced length ends at a silence or at a good
            // frame.
            std::size_t faux = 0;
            for (const std::size_t l : tete.fausses) {
                if (faux == 0 && l > 0 && l <= n
                    && (l == n ? calme : coupure(l) || essayer(l, calme, attendue).quoi == Q::Bonne))
                    faux = l;
            }
            if (faux > 0) {
                couper(Morceau::Quoi::ControleFaux, faux, Sens::Requete, receveur);
                continue;
            }
        }
        // A good frame further on settles what is in front of it. While the front may still grow
        // into a frame, only one after a silence does: a CRC that holds by chance inside a frame
        // still coming must not cut it.
        std::size_t bonne = 0;
        for (std::size_t p = 1; p + kTrameMin <= n && bonne == 0; ++p) {
            if ((tete.quoi == Q::Non || coupure(p)) && essayer(p, calme, attendue).quoi == Q::Bonne)
                bonne = p;
        }
        if (bonne > 0) {
            restes(bonne, receveur);
            continue;
        }
        if (tete.quoi == Q::Attendre) {
            if (!abandon)
                return;
            restes(n, receveur);
            continue;
        }
        // Nothing can start at the front: settled once the line is silent, up to where a frame
        // may still start. Up to a silence, bytes whose CRC holds are a frame of a code whose
        // length nothing tells.
        if (!calme && n <= kTenusMax)
            return;
        if (calme) {
            std::size_t g = 1;
            while (g < n && !coupure(g))
                ++g;
            if (g >= kTrameMin && octets_[0] <= kUniteMax && CrcRtuBon(VueOctets(octets_.data(), g))) {
                couper(Morceau::Quoi::Trame, g, SensDe(VueOctets(octets_.data(), g), attendue), receveur);
                continue;
            }
        }
        std::size_t debut = 1;
        while (debut < n && essayer(debut, calme, attendue).quoi == Q::Non)
            ++debut;
        restes(debut, receveur);
    }
}

void DecoupageRtu::restes(std::size_t fin, Receveur& receveur)
{
    while (fin > 0) {
        const Trame* attendue = receveur.Attendue();
        const Essai essai = essayer(0, true, attendue);
        std::size_t faux = 0;
        for (const std::size_t l : essai.fausses) {
            if (faux == 0 && l > 0 && l <= fin && (l == fin || coupure(l)))
                faux = l;
        }
        if (faux > 0) {
            couper(Morceau::Quoi::ControleFaux, faux, Sens::Requete, receveur);
            fin -= faux;
            continue;
        }
        std::size_t g = 1;
        while (g < fin && !coupure(g))
            ++g;
        // Between two silences, a frame of a code whose length nothing tells ends with its CRC.
        const VueOctets morceau(octets_.data(), g);
        if (g >= kTrameMin && octets_[0] <= kUniteMax && CrcRtuBon(morceau))
            couper(Morceau::Quoi::Trame, g, SensDe(morceau, attendue), receveur);
        else
            couper(Morceau::Quoi::Bruit, g, Sens::Requete, receveur);
        fin -= g;
    }
}

void DecoupageRtu::couper(Morceau::Quoi quoi, std::size_t n, Trame::Sens sens, Receveur& receveur)
{
    Morceau m;
    m.quoi = quoi;
    m.debut = moments_.front();
    m.fin = moments_[n - 1];
    std::vector<uint8_t> octets(octets_.begin(), octets_.begin() + static_cast<std::ptrdiff_t>(n));
    if (quoi == Morceau::Quoi::Trame) {
        m.trame.sens = sens;
        m.trame.octets = std::move(octets);
        m.trame.controle = 2;
        m.trame.debut = m.debut;
        m.trame.fin = m.fin;
    } else {
        m.octets = std::move(octets);
    }
    octets_.erase(octets_.begin(), octets_.begin() + static_cast<std::ptrdiff_t>(n));
    moments_.erase(moments_.begin(), moments_.begin() + static_cast<std::ptrdiff_t>(n));
    receveur.Prendre(std::move(m));
}

} // namespace vantrel::cli::moniteur
