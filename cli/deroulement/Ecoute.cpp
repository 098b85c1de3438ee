/*
 * Copies the traffic of a link to a text trace and a packet capture, and can strip a local echo
 * from what is received. Creer builds the outputs the options ask for, Relier must then supply the
 * receive buffer and the next sender, and Ouverte starts the TCP or UDP capture once the addresses
 * are known. After that, requests pass through EnvoyerHexa and reads through recu, each stamped
 * with one clock reading shared by trace and capture. An echo fault found during a read is kept
 * until ExpirationEcho hands it over at the timeout. Terminer writes the closings and empties both
 * writers.
 */
#include "cli/deroulement/Ecoute.h"

#include "cli/liens/FabriqueLiaison.h"
#include "cli/protocole/Echappement.h"
#include "modbus/text/Hexa.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::cli {

using fil::EchoLocal;
using fil::Horloge;

namespace {

// Whether the file takes bytes, before anything is sent: a full disk, a quota or /dev/full is
// found now rather than once the requests have gone out. A regular file is given one byte, then
// emptied again; anything else a write of nothing, which /dev/full refuses as it refuses all. A
// pipe or a socket is left alone: a reader at its other end would take the probe for the end
// of the stream.
int sonder(int fd)
{
    struct stat etat {};
    if (::fstat(fd, &etat) != 0)
        return errno;
    if (S_ISFIFO(etat.st_mode) || S_ISSOCK(etat.st_mode))
        return 0;
    if (S_ISREG(etat.st_mode)) {
        // The byte written is the terminating zero of the empty string. pwrite leaves the file
        // offset at 0, so after the truncation the first real write still lands at the start. A
        // short write may set no errno, hence EIO; the caller clears errno beforehand so that no
        // stale reason is reported.
        if (::pwrite(fd, "", 1, 0) != 1 || ::ftruncate(fd, 0) != 0)
            return errno ? errno : EIO;
        return 0;
    }
    return ::write(fd, "", 0) < 0 ? errno : 0;
}

} // namespace

std::unique_ptr<fil::Ecrivain> Ecoute::creerFichier(const std::string& chemin, std::string& erreur)
{
    // The path as the user typed it, escaped in every message that names the file.
    const std::string nom = TexteImprimable(chemin, false);
    const int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        erreur = "impossible de créer " + nom + " : " + std::strerror(errno);
        return nullptr;
    }
    // Recorded before the trial, so that a file that fails it is still closed by the destructor of
    // Fichiers.
    fichiers_.descripteurs.push_back(fd);
    errno = 0;
    if (const int raison = sonder(fd); raison != 0) {
        erreur = "impossible d'écrire dans " + nom + " : " + std::strerror(raison);
        return nullptr;
    }
    return std::make_unique<fil::Ecrivain>(fd, nom);
}

Ecoute::Fichiers::~Fichiers()
{
    // fichiers_ is declared before the writers and members are destroyed in reverse order, so the
    // descriptors are still open while the writers go.
    for (const int fd : descripteurs)
        ::close(fd);
}

std::unique_ptr<Ecoute> Ecoute::Creer(const OptionsCli& options, std::FILE* erreurs, std::string& erreur)
{
    // Null here leaves erreur untouched, which is how a caller tells nothing asked for from a file
    // that failed.
    if (!options.trace && options.pcap.empty() && !options.echo)
        return nullptr;
    std::unique_ptr<Ecoute> e(new Ecoute(options, erreurs));
    if (options.trace) {
        // A trace option present but empty means the error output; a value is a path.
        if (options.trace->empty()) {
            e->sortieTrace_ = std::make_unique<fil::Ecrivain>(fileno(erreurs), "la sortie d'erreur");
            // The program's own lines on the error output go through a stream that first empties
            // the trace: it is line buffered, and every line ends with its line break.
            const cookie_io_functions_t fonctions{nullptr, &Ecoute::ecrireErreurs, nullptr, nullptr};
            // The stream keeps the raw address of this object as its cookie, which stays valid
            // when the unique_ptr is moved. If the stream cannot be made, Erreurs falls back to
            // the plain error output.
            e->erreursOrdonnees_ = fopencookie(e.get(), "w", fonctions);
            if (e->erreursOrdonnees_)
                setvbuf(e->erreursOrdonnees_, nullptr, _IOLBF, 0);
        } else {
            e->sortieTrace_ = e->creerFichier(*options.trace, erreur);
            if (!e->sortieTrace_)
                return nullptr;
        }
        e->trace_ = std::make_unique<fil::Trace>(*e->sortieTrace_);
    }
    if (!options.pcap.empty()) {
        e->sortiePcap_ = e->creerFichier(options.pcap, erreur);
        if (!e->sortiePcap_)
            return nullptr;
        // RTU frames need no connection: the file starts now.
        if (!e->tramageTcp_)
            e->pcapRtu_ = std::make_unique<fil::PcapRtu>(*e->sortiePcap_, options.echo);
    }
    if (options.echo)
        e->echo_.emplace(TramageDe(options).JugeReponseSurLeFil());
    return e;
}

// The tap captures this, so the object has to stay at one address; its copies are deleted.
Ecoute::Ecoute(const OptionsCli& options, std::FILE* erreurs)
    : tramageTcp_(options.tramageTcp())
    , datagrammes_(options.lien == OptionsCli::Lien::Udp)
    , ecouteSeule_(options.ecoute.has_value())
    , erreurs_(erreurs)
    , prise_([this](const uint8_t* octets, int n) { recu(octets, n); })
{}

Ecoute::~Ecoute()
{
    // Closed in the destructor's body, while the members still exist: closing may flush a last
    // piece through ecrireErreurs, which uses sortieTrace_.
    if (erreursOrdonnees_)
        std::fclose(erreursOrdonnees_);
}

ssize_t Ecoute::ecrireErreurs(void* ecoute, const char* octets, size_t n)
{
    auto* e = static_cast<Ecoute*>(ecoute);
    // The trace gathered so far goes out first, then the line is written straight to the
    // descriptor, so the two keep their order.
    e->sortieTrace_->Vider();
    size_t ecrits = 0;
    while (ecrits < n) {
        const ssize_t k = ::write(fileno(e->erreurs_), octets + ecrits, n - ecrits);
        if (k < 0 && errno == EINTR)
            continue;
        if (k <= 0)
            return ecrits > 0 ? static_cast<ssize_t>(ecrits) : -1;
        ecrits += static_cast<size_t>(k);
    }
    return static_cast<ssize_t>(n);
}

void Ecoute::Relier(Etat& etat, RequestSender& suivant)
{
    // Both are borrowed and must outlive their use here. EnvoyerHexa, TerminerEtape and
    // RedemarrerTimer use suivant_ without a test, and recu needs etat_ when the echo is filtered.
    etat_ = &etat;
    suivant_ = &suivant;
}

void Ecoute::Ouverte(const Liaison& liaison)
{
    // A timeout or a slow answer is read against it: it comes first.
    if (const auto latence = liaison.LatenceAdaptateurMs(); trace_ && latence)
        trace_->Note(Horloge::now(), "latency_timer " + std::to_string(*latence) + " ms");
    if (!sortiePcap_ || !tramageTcp_)
        return;
    const std::optional<Liaison::Extremites> c = liaison.Connexion();
    if (!c)
        return;
    const auto extremite = [](const std::string& adresse, uint16_t port) {
        // An address that cannot be read becomes IPv4 address zero with its port kept, so the
        // capture goes on.
        return fil::Extremite::Lire(adresse, port).value_or(fil::Extremite::Ipv4(0, port));
    };
    const fil::Extremite local = extremite(c->adresseLocale, c->portLocal);
    const fil::Extremite distant = extremite(c->adresseDistante, c->portDistant);
    if (datagrammes_) {
        // On a reopening the existing capture object takes the new addresses, so one file holds
        // the successive connections.
        if (pcapUdp_)
            pcapUdp_->Connexion(local, distant);
        else
            pcapUdp_ = std::make_unique<fil::PcapUdp>(*sortiePcap_, local, distant);
    } else if (pcapTcp_) {
        pcapTcp_->Connexion(local, distant, Horloge::now());
    } else {
        pcapTcp_ = std::make_unique<fil::PcapTcp>(*sortiePcap_, local, distant, Horloge::now());
    }
    connectee_ = true;
}

void Ecoute::Perdue()
{
    Fermee(true);
}

void Ecoute::Fermee(bool parLeServeur)
{
    // connectee_ lets a connection be ended once: after a loss, Terminer adds no second closing
    // unless Ouverte has run again.
    if (pcapTcp_ && connectee_)
        pcapTcp_->Fermeture(Horloge::now(), parLeServeur);
    connectee_ = false;
    if (pcapRtu_)
        pcapRtu_->Relacher();
}

fil::Extremite Ecoute::extremite(const std::string& adresse, uint16_t port)
{
    return fil::Extremite::Lire(adresse, port).value_or(fil::Extremite::Ipv4(0, port));
}

void Ecoute::AnnexeOuverte(std::size_t i, const Liaison::Extremites& c)
{
    // Extra connections are captured only once the main TCP one has started its capture.
    if (!sortiePcap_ || !pcapTcp_)
        return;
    // Slots may open out of order: i = 2 on an empty list makes three, the first two null, which
    // is why the other methods test the pointer.
    if (pcapAnnexes_.size() <= i)
        pcapAnnexes_.resize(i + 1);
    pcapAnnexes_[i] = std::make_unique<fil::PcapTcp>(*sortiePcap_, extremite(c.adresseLocale, c.portLocal),
        extremite(c.adresseDistante, c.portDistant), Horloge::now(), false);
}

void Ecoute::AnnexeOctets(std::size_t i, bool envoye, const uint8_t* octets, std::size_t n)
{
    const Horloge::time_point t = Horloge::now();
    // The main connection counts as 1, so index 0 is shown as 2.
    const auto numero = static_cast<unsigned>(i + 2);
    if (trace_)
        envoye ? trace_->Envoye(t, numero, octets, n) : trace_->Recu(t, numero, octets, n);
    if (i < pcapAnnexes_.size() && pcapAnnexes_[i])
        envoye ? pcapAnnexes_[i]->Envoye(t, octets, n) : pcapAnnexes_[i]->Recu(t, octets, n);
}

void Ecoute::AnnexeFermee(std::size_t i, bool parLeServeur)
{
    if (i < pcapAnnexes_.size() && pcapAnnexes_[i]) {
        pcapAnnexes_[i]->Fermeture(Horloge::now(), parLeServeur);
        // Emptied so that the sweep in Terminer does not close it again.
        pcapAnnexes_[i].reset();
    }
}

bool Ecoute::EnvoyerHexa(const std::string& requete)
{
    // Sent first: a request the link refused leaves no mark in the trace, the capture or the echo
    // filter.
    if (!suivant_->EnvoyerHexa(requete))
        return false;
    octets_.clear();
    AjouterOctetsDeTexteHexa(octets_, requete);
    const Horloge::time_point t = Horloge::now();
    if (trace_)
        trace_->Envoye(t, octets_.data(), octets_.size());
    if (pcapTcp_)
        pcapTcp_->Envoye(t, octets_.data(), octets_.size());
    if (pcapUdp_)
        pcapUdp_->Envoye(t, octets_.data(), octets_.size());
    if (pcapRtu_)
        pcapRtu_->Envoye(t, octets_.data(), octets_.size());
    if (echo_) {
        echo_->Requete(octets_.data(), octets_.size());
        // A fault kept from the previous request must not be charged to this one.
        defautEcho_.reset();
    }
    return true;
}

void Ecoute::RedemarrerTimer(int k)
{
    suivant_->RedemarrerTimer(k);
}

void Ecoute::recu(const uint8_t* octets, int n)
{
    const auto taille = static_cast<std::size_t>(n);
    const Horloge::time_point t = Horloge::now();
    if (trace_)
        trace_->Recu(t, octets, taille);
    if (pcapTcp_)
        pcapTcp_->Recu(t, octets, taille);
    if (pcapUdp_)
        pcapUdp_->Recu(t, octets, taille);
    // When only listening, the capture gets whole frames through Trame; adding the raw reads would
    // record the same bytes twice.
    if (pcapRtu_ && !ecouteSeule_)
        pcapRtu_->Recu(t, octets, taille);
    if (!echo_)
        return;
    // The piece's hex text is the end of the receive buffer: what the filter drops goes from there.
    std::string& tampon = etat_->TamponReception;
    // Two characters stand for each byte: with 20 characters in the buffer after a read of 4
    // bytes, the piece starts at 12. This relies on the text having been appended before the tap
    // is called.
    const std::size_t piece = tampon.size() - 2 * taille;
    const EchoLocal::Tri tri = echo_->Recu(octets, taille);
    switch (tri.verdict) {
    case EchoLocal::Verdict::Reponse:
        // Only what precedes the answer is cut: if debut is 8 in a read of 13 bytes, 16 characters
        // go and the last 5 bytes stay for the decoder.
        tampon.erase(piece, 2 * tri.debut);
        break;
    case EchoLocal::Verdict::Absent:
        // The fault is only noted here and its bytes dropped; ExpirationEcho reports it when the
        // timeout comes.
        defautEcho_ = DefautEcho{EchoLocal::kAbsent, vantrel::Issue::EchoLocalAbsent};
        tampon.erase(piece);
        break;
    case EchoLocal::Verdict::Different:
        defautEcho_ = DefautEcho{EchoLocal::kDifferent, vantrel::Issue::EchoLocalDifferent};
        tampon.erase(piece);
        break;
    case EchoLocal::Verdict::Attente:
    case EchoLocal::Verdict::Ecarte:
        tampon.erase(piece);
        break;
    }
}

std::optional<Ecoute::DefautEcho> Ecoute::ExpirationEcho()
{
    if (!echo_)
        return std::nullopt;
    // The filter is told of the timeout even when a fault is already noted. The noted fault then
    // wins over this verdict, and the exchange empties it so that it is reported once.
    const EchoLocal::Verdict verdict = echo_->Expiration();
    if (defautEcho_)
        return std::exchange(defautEcho_, std::nullopt);
    switch (verdict) {
    case EchoLocal::Verdict::Absent:
        return DefautEcho{EchoLocal::kAbsent, vantrel::Issue::EchoLocalAbsent};
    case EchoLocal::Verdict::Different:
        return DefautEcho{EchoLocal::kDifferent, vantrel::Issue::EchoLocalDifferent};
    default:
        return std::nullopt;
    }
}

void Ecoute::NoterIssue(const IssueEchange& issue, const Resultat& resultat)
{
    if (!trace_)
        return;
    const Horloge::time_point t = Horloge::now();
    // The order matters: an error line wins over the rest, and a latency is looked at only when an
    // answer was expected.
    if (!issue.ligneErreur.empty())
        trace_->NoterIssue(t, issue.numero, issue.ligneErreur);
    else if (issue.issue == vantrel::Issue::SansReponseAttendue)
        trace_->NoterIssue(t, issue.numero, "sans réponse attendue");
    else if (resultat.latenceUs)
        trace_->NoterIssue(t, issue.numero, fil::Trace::Repondue(*resultat.latenceUs));
    else
        // An answer decoded after its request was given up (the serial page keeps the entry).
        trace_->NoterIssue(t, issue.numero, "répondue hors délai");
}

void Ecoute::Trame(Horloge::time_point t, bool requete, const uint8_t* octets, std::size_t n)
{
    if (pcapRtu_)
        pcapRtu_->Trame(t, requete, octets, n);
}

void Ecoute::NoteLigne(std::string_view texte)
{
    if (trace_)
        trace_->Note(Horloge::now(), texte);
}

void Ecoute::Note(std::string_view texte)
{
    if (trace_)
        trace_->NoterIssue(Horloge::now(), {}, texte);
}

bool Ecoute::EnAttente() const
{
    return (sortieTrace_ && sortieTrace_->EnAttente()) || (sortiePcap_ && sortiePcap_->EnAttente());
}

void Ecoute::Vider()
{
    if (sortieTrace_)
        sortieTrace_->Vider();
    if (sortiePcap_)
        sortiePcap_->Vider();
}

void Ecoute::Terminer(bool parLeServeur)
{
    // Extra connections still open are ended as closed by our side, whatever parLeServeur says of
    // the main one.
    for (std::size_t i = 0; i < pcapAnnexes_.size(); ++i)
        AnnexeFermee(i, false);
    if (pcapTcp_ && connectee_)
        pcapTcp_->Fermeture(Horloge::now(), parLeServeur);
    if (pcapRtu_)
        pcapRtu_->Relacher();
    // Last, so that the closings and any incomplete frame released above are written out too.
    Vider();
}

std::string Ecoute::ErreurEcriture()
{
    if (erreurDite_)
        return {};
    // The trace is looked at before the capture; if both failed, only the trace's error is ever
    // returned, since erreurDite_ silences later calls.
    for (const fil::Ecrivain* e : {sortieTrace_.get(), sortiePcap_.get()}) {
        if (e && !e->Erreur().empty()) {
            erreurDite_ = true;
            return e->Erreur();
        }
    }
    return {};
}

} // namespace vantrel::cli
