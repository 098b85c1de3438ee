/*
 * Holds at most one request awaiting its answer and turns the frames handed in into events,
 * appended to the caller's vector. A new request ends the wait of the one before; an answer is
 * tested with RepondA, and one that does not fit leaves the request waiting. At its timeout a
 * request moves to a second slot, where a late answer can still be recognised until the next
 * request clears it. Time comes only from the frames and from Avancer's argument.
 */
#include "cli/moniteur/Appariement.h"

namespace vantrel::cli::moniteur {

namespace {

using R = Evenement::Raison;

// Bytes of a request PDU: function code, address, quantity.
int mot(const std::vector<uint8_t>& pdu, std::size_t i)
{
    // High byte first, so 00 0A gives 10; -1 when the PDU ends before both bytes, which no real
    // quantity can equal.
    return i + 1 < pdu.size() ? pdu[i] << 8 | pdu[i + 1] : -1;
}

} // namespace

bool RepondAttendue(int unite, int fonction, const Trame* attendue)
{
    // Two frames too short for a function code would both give -1 and match, hence the test on
    // fonction.
    return attendue && unite == attendue->Unite() && fonction >= 0
        && (fonction == attendue->Fonction() || fonction == (attendue->Fonction() | 0x80));
}

Accord RepondA(const Trame& requete, const Trame& reponse)
{
    if (!RepondAttendue(reponse.Unite(), reponse.Fonction(), &requete))
        return Accord::AutreRequete;
    if (reponse.Fonction() & 0x80)
        return Accord::Oui;
    const std::vector<uint8_t> q = requete.Pdu();
    const std::vector<uint8_t> r = reponse.Pdu();
    // The byte count a read's answer must carry, from the quantity asked.
    int attendus = -1;
    switch (requete.Fonction()) {
    case 0x01:
    case 0x02:
        if (const int bits = mot(q, 3); bits >= 0)
            attendus = (bits + 7) / 8;
        break;
    case 0x03:
    case 0x04:
    case 0x17:
        if (const int registres = mot(q, 3); registres >= 0)
            attendus = 2 * registres;
        break;
    default:
        break;
    }
    // The answer's PDU is function code, byte count, data: 10 registers need r[1] == 20 and 22
    // bytes in all. With attendus still -1, as for writes, address and function code suffice.
    if (attendus >= 0 && (r.size() < 2 || r[1] != attendus || r.size() != 2u + static_cast<std::size_t>(attendus)))
        return Accord::LongueurDifferente;
    return Accord::Oui;
}

Appariement::Appariement(std::chrono::milliseconds attente)
    : attente_(attente)
{}

void Appariement::seule(Trame&& requete, Evenement::Raison raison, std::vector<Evenement>& sortie)
{
    Evenement e;
    e.quoi = Evenement::Quoi::SansReponse;
    e.raison = raison;
    e.requete = std::move(requete);
    sortie.push_back(std::move(e));
}

void Appariement::Prendre(Trame&& trame, std::vector<Evenement>& sortie)
{
    if (trame.sens == Trame::Sens::Requete) {
        if (attendue_) {
            seule(std::move(*attendue_), R::RequeteSuivante, sortie);
            // A moved-from optional still holds a value, so without the reset Attendue would go on
            // reporting this request.
            attendue_.reset();
        }
        expiree_.reset();
        if (trame.Unite() == 0) {
            Evenement e;
            e.quoi = Evenement::Quoi::Diffusion;
            e.requete = std::move(trame);
            sortie.push_back(std::move(e));
            return;
        }
        attendue_ = std::move(trame);
        return;
    }
    Evenement e;
    if (attendue_) {
        const Accord r = RepondA(*attendue_, trame);
        if (r == Accord::Oui) {
            e.quoi = Evenement::Quoi::Paire;
            e.requete = std::move(*attendue_);
            e.reponse = std::move(trame);
            attendue_.reset();
            sortie.push_back(std::move(e));
            return;
        }
        // The request may still get its own answer.
        e.raison = r == Accord::AutreRequete ? R::AutreRequete : R::LongueurDifferente;
        // Copied, not moved: the request stays awaited.
        e.attendue = *attendue_;
    } else if (expiree_ && RepondA(*expiree_, trame) == Accord::Oui) {
        e.raison = R::Tardive;
        e.attendue = std::move(*expiree_);
        expiree_.reset();
    } else {
        e.raison = R::AucuneAttendue;
    }
    e.quoi = Evenement::Quoi::ReponseSeule;
    e.reponse = std::move(trame);
    sortie.push_back(std::move(e));
}

void Appariement::Avancer(const Moment& maintenant, std::vector<Evenement>& sortie)
{
    // Counted from the request's last byte; a wait of exactly attente_ has expired, which agrees
    // with the deadline Prochaine gives.
    if (!attendue_ || attente_.count() == 0 || maintenant.t - attendue_->fin.t < attente_)
        return;
    expiree_ = *attendue_;
    seule(std::move(*attendue_), R::Delai, sortie);
    attendue_.reset();
}

void Appariement::Terminer(std::vector<Evenement>& sortie)
{
    if (attendue_)
        seule(std::move(*attendue_), R::FinEcoute, sortie);
    attendue_.reset();
}

std::optional<std::chrono::steady_clock::time_point> Appariement::Prochaine() const
{
    if (!attendue_ || attente_.count() == 0)
        return std::nullopt;
    return attendue_->fin.t + attente_;
}

} // namespace vantrel::cli::moniteur
