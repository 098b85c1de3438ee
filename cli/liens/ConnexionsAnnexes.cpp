/*
 * Keeps a list of extra connections, each with its own socket, state and gathering of received
 * frames. Ajuster grows or shrinks the list; the socket callbacks it installs work inside garde_,
 * update the state and tell the owner through the hooks. Ecrire starts a new gathering and sends
 * or queues the bytes, lire feeds it what arrives, and Cueillir ends it and takes the frames.
 * Viser must give the address before Ajuster creates sockets, since those already made keep
 * theirs.
 */
#include "cli/liens/ConnexionsAnnexes.h"

#include "cli/liens/FabriqueLiaison.h"

#include <cstring>

namespace vantrel::cli {

// Held by pointer, so that references to a record stay good while the vector grows; they end when
// Ajuster removes it.
struct ConnexionsAnnexes::Connexion {
    Connexion(const Tramage& tramage, FilSonde fil)
        : cueillette(tramage, fil)
    {}
    std::unique_ptr<QtSocketBase> socket;
    Cueillette cueillette;
    Etat etat;
    // Written once it opens.
    std::string enAttente;
    std::vector<uint8_t> lecture;
};

ConnexionsAnnexes::ConnexionsAnnexes(const OptionsCli& options, const Tramage& tramage, const Guard& garde)
    : options_(options)
    , tramage_(tramage)
    , garde_(garde)
    , modele_(SocketDuLien(options))
{}

ConnexionsAnnexes::~ConnexionsAnnexes()
{
    // Runs SurFermeture for connections still open, so what that hook uses must outlive this
    // object.
    Ajuster(0);
}

void ConnexionsAnnexes::Viser(std::string adresse, uint16_t port)
{
    adresse_ = std::move(adresse);
    port_ = port;
}

const ConnexionsAnnexes::Etat& ConnexionsAnnexes::EtatDe(std::size_t i) const
{
    return connexions_.at(i)->etat;
}

void ConnexionsAnnexes::Ajuster(std::size_t n)
{
    while (connexions_.size() > n) {
        // Removal is from the back, since the callbacks of the remaining sockets hold their index:
        // going from 3 to 1 drops index 2, then 1.
        Connexion& c = *connexions_.back();
        const bool ouverte = c.etat.ouverte;
        // Cleared before closing, so that SetActive(false) cannot call back into a record about to
        // go; the closing is reported below instead, as not the server's doing.
        c.socket->OnDisconnect = nullptr;
        c.socket->OnError = nullptr;
        c.socket->OnRead = nullptr;
        c.socket->OnConnect = nullptr;
        c.socket->SetActive(false);
        if (ouverte && SurFermeture)
            SurFermeture(connexions_.size() - 1, false);
        connexions_.pop_back();
    }
    while (connexions_.size() < n) {
        const std::size_t i = connexions_.size();
        auto c = std::make_unique<Connexion>(
            tramage_, options_.lien == OptionsCli::Lien::Udp ? FilSonde::Datagrammes : FilSonde::Flux);
        std::optional<SocketLiaison> s;
        if (modele_ && modele_->empechement.empty())
            s = SocketCommeLui(options_, *modele_->socket);
        if (!s || !s->empechement.empty()) {
            c->etat.erreur = modele_ ? modele_->empechement : "pas de connexion supplémentaire sur cette liaison";
            connexions_.push_back(std::move(c));
            continue;
        }
        c->socket = std::move(s->socket);
        QtSocketBase& socket = *c->socket;
        socket.OnConnect = [this, i] {
            garde_([&] {
                Connexion& k = *connexions_[i];
                k.etat.ouverte = true;
                // The opening is announced before the queued bytes leave, so that whoever records
                // the connection hears of it ahead of its first Prise.
                if (SurOuverture)
                    SurOuverture(i, {k.socket->localAddress(), static_cast<uint16_t>(k.socket->localPort()), adresse_,
                                        port_});
                if (!k.enAttente.empty())
                    envoyer(i, std::exchange(k.enAttente, {}));
                if (SurChangement)
                    SurChangement(i);
            });
        };
        socket.OnRead = [this, i] { garde_([&] { lire(i); }); };
        socket.OnDisconnect = [this, i] {
            garde_([&] {
                Connexion& k = *connexions_[i];
                // An error may already have marked it closed; this test keeps SurFermeture to one
                // call per opening.
                const bool etaitOuverte = k.etat.ouverte;
                k.etat.ouverte = false;
                k.etat.fermeeParServeur = true;
                if (k.etat.erreur.empty())
                    k.etat.erreur = "connexion fermée par l'esclave";
                if (etaitOuverte && SurFermeture)
                    SurFermeture(i, true);
                if (SurChangement)
                    SurChangement(i);
            });
        };
        socket.OnError = [this, i](SocketErrorKind, int& code) {
            // Copied first, since the caller's code is zeroed before strerror needs it.
            const int erreur = code;
            code = 0;
            garde_([&] {
                Connexion& k = *connexions_[i];
                // While open, an earlier reason is kept; a failure before opening replaces it.
                if (!k.etat.ouverte || k.etat.erreur.empty()) {
                    const std::string raison = k.socket->failureReason();
                    k.etat.erreur = !raison.empty() ? raison : std::strerror(erreur);
                }
                const bool etaitOuverte = k.etat.ouverte;
                k.etat.ouverte = false;
                if (etaitOuverte) {
                    k.etat.fermeeParServeur = true;
                    if (SurFermeture)
                        SurFermeture(i, true);
                }
                if (SurChangement)
                    SurChangement(i);
            });
        };
        socket.SetAddress(adresse_);
        socket.SetPort(port_);
        connexions_.push_back(std::move(c));
        // The socket may tell of a failure before SetActive returns: its record is in place.
        connexions_.back()->socket->SetActive(true);
    }
}

void ConnexionsAnnexes::Ecrire(std::size_t i, const std::string& octets)
{
    Connexion& c = *connexions_.at(i);
    // The result of the last gathering is discarded here: frames still wanted must be taken with
    // Cueillir before the next Ecrire.
    c.cueillette.Fin(std::chrono::steady_clock::now());
    c.cueillette.Debut(octets, std::chrono::steady_clock::now());
    // Before the opening, bytes wait for OnConnect, successive writes joined in order. After an
    // error or a close, erreur is set and they are dropped.
    if (c.etat.ouverte)
        envoyer(i, octets);
    else if (c.socket && c.etat.erreur.empty())
        c.enAttente += octets;
}

void ConnexionsAnnexes::envoyer(std::size_t i, const std::string& octets)
{
    Connexion& c = *connexions_[i];
    const auto* o = reinterpret_cast<const uint8_t*>(octets.data());
    c.socket->SendBuf(o, static_cast<int>(octets.size()));
    if (Prise)
        Prise(i, true, o, octets.size());
}

void ConnexionsAnnexes::lire(std::size_t i)
{
    Connexion& c = *connexions_[i];
    const int n = c.socket->ReceiveLength();
    if (n <= 0)
        return;
    c.lecture.resize(static_cast<std::size_t>(n));
    const int lus = c.socket->ReceiveBuf(c.lecture.data(), n);
    if (lus <= 0)
        return;
    if (Prise)
        Prise(i, false, c.lecture.data(), static_cast<std::size_t>(lus));
    c.cueillette.Recu(c.lecture.data(), static_cast<std::size_t>(lus), std::chrono::steady_clock::now());
    if (SurLecture)
        SurLecture(i, c.lecture.data(), static_cast<std::size_t>(lus));
}

} // namespace vantrel::cli

namespace vantrel::cli {

bool ConnexionsAnnexes::ATrame(std::size_t i) const
{
    return !connexions_.at(i)->cueillette.Trames().empty();
}

std::vector<TrameRecue> ConnexionsAnnexes::Cueillir(std::size_t i)
{
    // Ends the gathering, unlike ATrame, which only looks; the next Ecrire starts another.
    RecuSonde r = connexions_.at(i)->cueillette.Fin(std::chrono::steady_clock::now());
    return std::move(r.trames);
}

} // namespace vantrel::cli
