#pragma once
// Extra connections to the server of the link, beside it: how many clients at once a device
// serves, and what it does to the next one (the audit's concurrency). Each is a socket of the
// link's own kind (tcp, tls), opened without waiting, to the address the link connected to; its
// bytes go through a tap, as the link's do, for the trace and the capture. Events run through
// the guard.
#include "cli/liens/LiaisonSocket.h"
#include "cli/options/Options.h"
#include "cli/protocole/Sonde.h"
#include "cli/protocole/Tramage.h"
#include "platform/Guard.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::cli {

class ConnexionsAnnexes {
public:
    // Their answers are cut as `tramage` says, one connection's apart from the others'.
    ConnexionsAnnexes(const OptionsCli& options, const Tramage& tramage, const Guard& garde);
    ~ConnexionsAnnexes();
    ConnexionsAnnexes(const ConnexionsAnnexes&) = delete;
    ConnexionsAnnexes& operator=(const ConnexionsAnnexes&) = delete;

    // The address and port to connect to: the link's, numeric.
    void Viser(std::string adresse, uint16_t port);
    // Opens more until there are n, or closes those beyond n (the last opened first).
    void Ajuster(std::size_t n);
    std::size_t Nombre() const { return connexions_.size(); }

    struct Etat {
        bool ouverte = false;
        // Refused, or lost after it opened: the reason.
        std::string erreur;
        bool fermeeParServeur = false;
    };
    const Etat& EtatDe(std::size_t i) const;
    // Sent now when it is open, else once it opens; nothing when it failed. What it reads from
    // then on is its answer.
    void Ecrire(std::size_t i, const std::string& octets);
    // A frame has come on connection i since its last write.
    bool ATrame(std::size_t i) const;
    // The frames that came on connection i since its last write, handed over.
    std::vector<TrameRecue> Cueillir(std::size_t i);

    // Bytes read on connection i.
    std::function<void(std::size_t i, const uint8_t* octets, std::size_t n)> SurLecture;
    // Connection i opened, was refused or lost.
    std::function<void(std::size_t i)> SurChangement;
    // Every piece sent (true) and received on connection i, and its opening, for the tap.
    std::function<void(std::size_t i, bool envoye, const uint8_t* octets, std::size_t n)> Prise;
    std::function<void(std::size_t i, const Liaison::Extremites& extremites)> SurOuverture;
    std::function<void(std::size_t i, bool parLeServeur)> SurFermeture;

private:
    struct Connexion;
    void lire(std::size_t i);
    void envoyer(std::size_t i, const std::string& octets);

    const OptionsCli& options_;
    const Tramage& tramage_;
    const Guard& garde_;
    // The link's kind of socket, set up once before any connection is up: each extra one is
    // made like it.
    std::optional<SocketLiaison> modele_;
    std::string adresse_;
    uint16_t port_ = 0;
    std::vector<std::unique_ptr<Connexion>> connexions_;
};

} // namespace vantrel::cli
