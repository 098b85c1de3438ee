#include "cli/moniteur/Moniteur.h"

#include <algorithm>
#include <utility>

namespace vantrel::cli::moniteur {

Moniteur::Moniteur(const ReglagesEcoute& reglages)
    : decoupage_(CreerDecoupage(reglages.tramage, reglages.silence, reglages.attente))
    , appariement_(reglages.attente)
{}

void Moniteur::Prendre(Morceau&& m)
{
    if (SurTrame && m.quoi != Morceau::Quoi::Bruit)
        SurTrame(m);
    switch (m.quoi) {
    case Morceau::Quoi::Trame: {
        std::vector<Evenement> evenements;
        appariement_.Prendre(std::move(m.trame), evenements);
        ajouter(std::move(evenements));
        return;
    }
    case Morceau::Quoi::Bruit:
        if (bruit_) {
            bruit_->octets.insert(bruit_->octets.end(), m.octets.begin(), m.octets.end());
            bruit_->fin = m.fin;
            return;
        }
        bruit_.emplace();
        bruit_->quoi = Evenement::Quoi::Bruit;
        bruit_->octets = std::move(m.octets);
        bruit_->debut = m.debut;
        bruit_->fin = m.fin;
        return;
    case Morceau::Quoi::ControleFaux: {
        relacherBruit();
        Evenement e;
        e.quoi = Evenement::Quoi::ControleFaux;
        e.octets = std::move(m.octets);
        e.debut = m.debut;
        e.fin = m.fin;
        sortie_.push_back(std::move(e));
        return;
    }
    }
}

void Moniteur::ajouter(std::vector<Evenement>&& evenements)
{
    for (Evenement& e : evenements) {
        relacherBruit();
        sortie_.push_back(std::move(e));
    }
}

void Moniteur::relacherBruit()
{
    if (bruit_)
        sortie_.push_back(std::move(*bruit_));
    bruit_.reset();
}

void Moniteur::temps(const Moment& maintenant)
{
    // What came due since the last call, in the order it came due: a timeout before the bytes a
    // later silence gives up. Each call moves its side's next moment on, so this ends.
    const auto a = [&](std::chrono::steady_clock::time_point t) {
        return Moment{t, maintenant.heure - std::chrono::duration_cast<std::chrono::system_clock::duration>(maintenant.t - t)};
    };
    for (;;) {
        const auto decoupage = decoupage_->Prochaine();
        const auto appariement = appariement_.Prochaine();
        const bool d = decoupage && *decoupage <= maintenant.t;
        const bool p = appariement && *appariement <= maintenant.t;
        if (d && (!p || *decoupage <= *appariement))
            decoupage_->Avancer(a(*decoupage), *this);
        else if (p) {
            std::vector<Evenement> evenements;
            appariement_.Avancer(a(*appariement), evenements);
            ajouter(std::move(evenements));
        } else
            break;
    }
    decoupage_->Avancer(maintenant, *this);
}

std::vector<Evenement> Moniteur::Recevoir(const uint8_t* octets, std::size_t n, const Moment& quand)
{
    temps(quand);
    decoupage_->Recevoir(octets, n, quand, *this);
    return rendre();
}

std::vector<Evenement> Moniteur::Avancer(const Moment& maintenant)
{
    temps(maintenant);
    return rendre();
}

std::vector<Evenement> Moniteur::Terminer(const Moment& maintenant)
{
    decoupage_->Vider(maintenant, *this);
    relacherBruit();
    std::vector<Evenement> evenements;
    appariement_.Terminer(evenements);
    ajouter(std::move(evenements));
    return rendre();
}

std::optional<std::chrono::steady_clock::time_point> Moniteur::Prochaine() const
{
    const auto a = decoupage_->Prochaine();
    const auto b = appariement_.Prochaine();
    if (a && b)
        return std::min(*a, *b);
    return a ? a : b;
}

void Moniteur::compter(const Evenement& e)
{
    using Q = Evenement::Quoi;
    switch (e.quoi) {
    case Q::Paire:
        comptes_.trames += 2;
        ++comptes_.paires;
        if (e.reponse->Fonction() & 0x80)
            ++comptes_.exceptions;
        break;
    case Q::Diffusion:
        ++comptes_.trames;
        ++comptes_.diffusions;
        break;
    case Q::SansReponse:
        ++comptes_.trames;
        if (e.raison != Evenement::Raison::FinEcoute)
            ++comptes_.sansReponse;
        break;
    case Q::ReponseSeule:
        ++comptes_.trames;
        ++comptes_.reponsesSeules;
        break;
    case Q::ControleFaux:
        ++comptes_.erreursControle;
        break;
    case Q::Bruit:
        comptes_.octetsBruit += e.octets.size();
        break;
    }
}

std::vector<Evenement> Moniteur::rendre()
{
    // A line that never stops babbling still gets its noise written, a piece at a time.
    if (decoupage_->Vide() || (bruit_ && bruit_->octets.size() >= kBruitMax))
        relacherBruit();
    for (const Evenement& e : sortie_)
        compter(e);
    return std::exchange(sortie_, {});
}

} // namespace vantrel::cli::moniteur
