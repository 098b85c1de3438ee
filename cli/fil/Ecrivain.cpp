/*
 * Gathers bytes in one buffer and writes them to a descriptor when the threshold is reached, when
 * room runs out, on Vider or at destruction. Callers either copy in with Ecrire or build a record
 * in place with Place, then Ajoute.
 */
#include "cli/fil/Ecrivain.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace vantrel::cli::fil {

Ecrivain::Ecrivain(int descripteur, std::string nom)
    : Ecrivain(descripteur, std::move(nom), false)
{}

Ecrivain::Ecrivain(int descripteur, std::string nom, bool proprietaire)
    : descripteur_(descripteur)
    , nom_(std::move(nom))
    , proprietaire_(proprietaire)
    , tampon_(2 * kSeuil)
{}

std::unique_ptr<Ecrivain> Ecrivain::Creer(const std::string& chemin, std::string& erreur)
{
    const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        erreur = "impossible de créer " + chemin + " : " + std::strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<Ecrivain>(new Ecrivain(fd, chemin, true));
}

Ecrivain::~Ecrivain()
{
    Vider();
    if (proprietaire_)
        ::close(descripteur_);
}

// The returned pointer dies with a flush or a resize. The buffer is twice the threshold and less
// than kSeuil is held between calls, so a record of up to 64 KiB fits without an early flush.
char* Ecrivain::Place(std::size_t n)
{
    if (taille_ + n > tampon_.size()) {
        Vider();
        // A line longer than the buffer (a very large read) makes it grow once, for good.
        if (n > tampon_.size())
            tampon_.resize(n);
    }
    return tampon_.data() + taille_;
}

void Ecrivain::Ajoute(std::size_t n)
{
    taille_ += n;
    apresAjout();
}

void Ecrivain::Ecrire(std::string_view octets)
{
    Ecrire(octets.data(), octets.size());
}

void Ecrivain::Ecrire(const void* octets, std::size_t n)
{
    std::memcpy(Place(n), octets, n);
    Ajoute(n);
}

void Ecrivain::apresAjout()
{
    if (taille_ >= kSeuil)
        Vider();
}

void Ecrivain::Vider()
{
    const char* p = tampon_.data();
    std::size_t reste = taille_;
    // Reset before writing, so that after a failure the held bytes are dropped and the buffer
    // cannot keep growing.
    taille_ = 0;
    if (!erreur_.empty())
        return;
    while (reste > 0) {
        const ssize_t n = ::write(descripteur_, p, reste);
        if (n > 0) {
            p += n;
            reste -= static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // A descriptor someone made non-blocking (a terminal shared with another program).
            pollfd attente{descripteur_, POLLOUT, 0};
            (void)::poll(&attente, 1, 1000);
            continue;
        }
        // A write that returns 0 sets no errno, hence EIO in its place.
        erreur_ = "écriture impossible dans " + nom_ + " : " + std::strerror(n < 0 ? errno : EIO);
        return;
    }
}

} // namespace vantrel::cli::fil
