#include "cli/deroulement/EchangeSonde.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

// A frame not yet as long as it says is taken as it is once the line has been silent this long:
// longer than a USB adapter holds a read back (16 ms at most), so that an answer in pieces is
// not cut.
constexpr int kSilenceFinMs = 30;

} // namespace

EchangeSonde::EchangeSonde(const Tramage& tramage, FilSonde fil, uint32_t delaiMs,
    std::function<bool(const std::string&)> ecrire, ConnexionsAnnexes* annexes, const Guard& garde)
    : tramage_(tramage)
    , delaiMs_(delaiMs)
    , ecrire_(std::move(ecrire))
    , annexes_(annexes)
    , garde_(garde)
    , cueillette_(tramage, fil)
{
    for (QTimer* t : {&pause_, &delai_, &silence_, &fin_}) {
        t->setSingleShot(true);
        t->setTimerType(Qt::PreciseTimer);
    }
    QObject::connect(&pause_, &QTimer::timeout, [this] { garde_([&] { morceauSuivant(); }); });
    QObject::connect(&delai_, &QTimer::timeout, [this] { garde_([&] { finir(perdue_); }); });
    QObject::connect(&silence_, &QTimer::timeout, [this] {
        garde_([&] {
            cueillette_.Silence();
            verifier();
        });
    });
    // The end is told from the event loop, never from inside Envoyer or a read.
    QObject::connect(&fin_, &QTimer::timeout, [this] {
        garde_([&] {
            if (!recu_)
                return;
            RecuSonde r = std::move(*recu_);
            recu_.reset();
            if (SurFin)
                SurFin(std::move(r));
        });
    });
    if (annexes_) {
        annexes_->SurLecture = [this](std::size_t, const uint8_t*, std::size_t) { verifier(); };
        annexes_->SurChangement = [this](std::size_t) { verifier(); };
    }
}

EchangeSonde::~EchangeSonde() = default;

void EchangeSonde::Envoyer(const Sonde& sonde)
{
    sonde_ = &sonde;
    morceau_ = 0;
    envoye_.clear();
    ecriteEntiere_ = false;
    perdue_ = false;
    if (annexes_ && sonde.genre == Sonde::Genre::Connexions)
        annexes_->Ajuster(sonde.annexes.size());
    if (sonde.genre == Sonde::Genre::Pause) {
        ecriteEntiere_ = true;
        cueillette_.Debut({}, Horloge::now());
        delai_.start(static_cast<int>(sonde.delaiMs));
        return;
    }
    if (sonde.morceaux.empty()) {
        // Only extra connections: their frames, then the wait.
        ecriteEntiere_ = true;
        cueillette_.Debut({}, Horloge::now());
        if (annexes_) {
            for (std::size_t i = 0; i < sonde.annexes.size(); ++i)
                annexes_->Ecrire(i, sonde.annexes[i]);
        }
        if (sonde.annexes.empty()) {
            finir(false);
            return;
        }
        delai_.start(static_cast<int>(sonde.delaiMs ? sonde.delaiMs : delaiMs_));
        return;
    }
    morceauSuivant();
}

void EchangeSonde::morceauSuivant()
{
    if (!sonde_)
        return;
    const MorceauSonde& m = sonde_->morceaux[morceau_];
    if (morceau_ == 0)
        cueillette_.Ouvrir();
    envoye_ += m.octets;
    const bool pris = ecrire_(m.octets);
    // The write may have lost the link, and ended the probe with it.
    if (!sonde_ || recu_)
        return;
    if (!pris) {
        finir(true);
        return;
    }
    ++morceau_;
    if (morceau_ < sonde_->morceaux.size()) {
        pause_.start(static_cast<int>(sonde_->morceaux[morceau_].pauseAvantMs));
        return;
    }
    ecriteEntiere_ = true;
    cueillette_.Debut(sonde_->Octets(), Horloge::now());
    if (annexes_ && sonde_->genre == Sonde::Genre::Connexions) {
        for (std::size_t i = 0; i < sonde_->annexes.size(); ++i)
            annexes_->Ecrire(i, sonde_->annexes[i]);
    }
    delai_.start(static_cast<int>(sonde_->delaiMs ? sonde_->delaiMs : delaiMs_));
    verifier();
}

void EchangeSonde::Lus(const uint8_t* octets, std::size_t n)
{
    cueillette_.Recu(octets, n, Horloge::now());
    verifier();
}

bool EchangeSonde::annexesFinies() const
{
    if (!annexes_ || sonde_->genre != Sonde::Genre::Connexions)
        return true;
    // Each has its frame or cannot get one.
    for (std::size_t i = 0; i < sonde_->annexes.size(); ++i) {
        const auto& e = annexes_->EtatDe(i);
        if (e.ouverte && !annexes_->ATrame(i))
            return false;
        if (!e.ouverte && e.erreur.empty())
            return false;
    }
    return true;
}

void EchangeSonde::verifier()
{
    if (!sonde_ || !ecriteEntiere_ || recu_)
        return;
    if (cueillette_.Tient())
        silence_.start(kSilenceFinMs);
    else
        silence_.stop();
    if (sonde_->genre == Sonde::Genre::Pause)
        return;
    const bool principale
        = perdue_ || sonde_->morceaux.empty() || AttenteSatisfaite(*sonde_, cueillette_.Trames(), tramage_);
    if (principale && annexesFinies())
        finir(perdue_);
}

void EchangeSonde::Perdue()
{
    perdue_ = true;
    if (!sonde_ || recu_)
        return;
    // Extra connections still have their answers to give: the one lost is one of the findings.
    if (sonde_->genre == Sonde::Genre::Connexions && ecriteEntiere_ && !annexesFinies()) {
        verifier();
        return;
    }
    finir(true);
}

void EchangeSonde::finir(bool perdue)
{
    if (!sonde_ || recu_)
        return;
    pause_.stop();
    delai_.stop();
    silence_.stop();
    RecuSonde r = cueillette_.Fin(Horloge::now());
    r.envoye = envoye_;
    r.perdue = perdue;
    if (annexes_ && sonde_->genre == Sonde::Genre::Connexions) {
        for (std::size_t i = 0; i < sonde_->annexes.size(); ++i) {
            RecuConnexion c;
            const auto& e = annexes_->EtatDe(i);
            c.ouverte = e.ouverte || e.fermeeParServeur;
            c.erreur = e.erreur;
            c.fermeeParEsclave = e.fermeeParServeur;
            c.trames = annexes_->Cueillir(i);
            r.annexes.push_back(std::move(c));
        }
    }
    sonde_ = nullptr;
    recu_ = std::move(r);
    fin_.start(0);
}

} // namespace vantrel::cli
