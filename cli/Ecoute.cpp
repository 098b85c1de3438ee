/*
 * Observes the traffic between the sender and the link, copying it to a trace and a capture file
 * and removing the local echo from what was received. Sent requests pass through EnvoyerHexa on
 * their way to the real sender; received pieces come in through the tap prise_, which calls recu.
 * Relier must come before either, as both use the pointers it sets, and Ouverte must run once the
 * connection exists for a TCP capture to start. Both writers hold data back until Vider, which
 * Terminer calls last.
 */
#include "cli/Ecoute.h"

#include "modbus/text/Hexa.h"

#include <cerrno>
#include <unistd.h>

namespace vantrel::cli {

using fil::EchoLocal;
using fil::Horloge;

std::unique_ptr<Ecoute> Ecoute::Creer(const OptionsCli& options, std::FILE* erreurs, std::string& erreur)
{
    // Null has two meanings for the caller: here nothing was asked for and `erreur` is left alone;
    // further down a file could not be created.
    if (!options.trace && options.pcap.empty() && !options.echo)
        return nullptr;
    std::unique_ptr<Ecoute> e(new Ecoute(options, erreurs));
    if (options.trace) {
        if (options.trace->empty()) {
            // An empty trace name selects the error output, which the trace then shares with the
            // program's own messages.
            e->sortieTrace_ = std::make_unique<fil::Ecrivain>(fileno(erreurs), "la sortie d'erreur");
            // The program's own lines on the error output go through a stream that first empties
            // the trace: it is line buffered, and every line ends with its line break.
            const cookie_io_functions_t fonctions{nullptr, &Ecoute::ecrireErreurs, nullptr, nullptr};
            e->erreursOrdonnees_ = fopencookie(e.get(), "w", fonctions);
            if (e->erreursOrdonnees_)
                setvbuf(e->erreursOrdonnees_, nullptr, _IOLBF, 0);
        } else {
            e->sortieTrace_ = fil::Ecrivain::Creer(*options.trace, erreur);
            if (!e->sortieTrace_)
                return nullptr;
        }
        e->trace_ = std::make_unique<fil::Trace>(*e->sortieTrace_);
    }
    if (!options.pcap.empty()) {
        e->sortiePcap_ = fil::Ecrivain::Creer(options.pcap, erreur);
        if (!e->sortiePcap_)
            return nullptr;
        // RTU frames need no connection: the file starts now.
        if (!e->tramageTcp_)
            e->pcapRtu_ = std::make_unique<fil::PcapRtu>(*e->sortiePcap_, options.echo);
    }
    if (options.echo)
        e->echo_.emplace();
    return e;
}

Ecoute::Ecoute(const OptionsCli& options, std::FILE* erreurs)
    : tramageTcp_(options.tramageTcp())
    , erreurs_(erreurs)
    , prise_([this](const uint8_t* octets, int n) { recu(octets, n); })
{}

Ecoute::~Ecoute()
{
    // Closing flushes any unfinished line through ecrireErreurs, which uses sortieTrace_. That
    // works here because members are destroyed only after this body.
    if (erreursOrdonnees_)
        std::fclose(erreursOrdonnees_);
}

ssize_t Ecoute::ecrireErreurs(void* ecoute, const char* octets, size_t n)
{
    auto* e = static_cast<Ecoute*>(ecoute);
    // The trace goes out first, so that a message appears after the traffic that preceded it.
    e->sortieTrace_->Vider();
    size_t ecrits = 0;
    // write may take only part of the bytes or be interrupted by a signal, so the loop resumes
    // from what has already gone.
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
    etat_ = &etat;
    suivant_ = &suivant;
}

void Ecoute::Ouverte(const Liaison& liaison)
{
    // A timeout or a slow answer is read against it: it comes first.
    if (const auto latence = liaison.LatenceAdaptateurMs(); trace_ && latence)
        trace_->Note(Horloge::now(), "latency_timer " + std::to_string(*latence) + " ms");
    // Only a TCP capture needs the two ends of a connection; the RTU one was created in Creer.
    if (!sortiePcap_ || !tramageTcp_)
        return;
    const std::optional<Liaison::Extremites> c = liaison.Connexion();
    if (!c)
        return;
    const auto extremite = [](const std::string& adresse, uint16_t port) {
        // An address that cannot be read becomes 0 with its port kept, so the capture still
        // starts.
        return fil::Extremite::Lire(adresse, port).value_or(fil::Extremite::Ipv4(0, port));
    };
    pcapTcp_ = std::make_unique<fil::PcapTcp>(*sortiePcap_, extremite(c->adresseLocale, c->portLocal),
        extremite(c->adresseDistante, c->portDistant), Horloge::now());
}

bool Ecoute::EnvoyerHexa(const std::string& requete)
{
    // Nothing is recorded for a request the sender refused, so the trace and the capture show only
    // what was accepted.
    if (!suivant_->EnvoyerHexa(requete))
        return false;
    octets_.clear();
    AjouterOctetsDeTexteHexa(octets_, requete);
    const Horloge::time_point t = Horloge::now();
    if (trace_)
        trace_->Envoye(t, octets_.data(), octets_.size());
    if (pcapTcp_)
        pcapTcp_->Envoye(t, octets_.data(), octets_.size());
    if (pcapRtu_)
        pcapRtu_->Envoye(t, octets_.data(), octets_.size());
    // The filter needs the exact bytes sent to recognise their echo. A defect left from the
    // previous request is forgotten, or it would be reported against this one.
    if (echo_) {
        echo_->Requete(octets_.data(), octets_.size());
        defautEcho_ = {};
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
    if (pcapRtu_)
        pcapRtu_->Recu(t, octets, taille);
    if (!echo_)
        return;
    // The piece's hex text is the end of the receive buffer: what the filter drops goes from there.
    std::string& tampon = etat_->TamponReception;
    // The buffer must already hold this piece, at two digits a byte. With 20 characters in it and
    // 8 bytes received, the piece starts at 20 - 16 = 4, and what came before is never touched.
    const std::size_t piece = tampon.size() - 2 * taille;
    const EchoLocal::Tri tri = echo_->Recu(octets, taille);
    switch (tri.verdict) {
    case EchoLocal::Verdict::Reponse:
        // The echo and the start of the answer can share a piece: with debut = 8, the first 16
        // digits go and the rest stays for decoding.
        tampon.erase(piece, 2 * tri.debut);
        break;
    case EchoLocal::Verdict::Absent:
        // Kept until ExpirationEcho hands it over; meanwhile the piece is removed so that it is
        // not decoded as an answer.
        defautEcho_ = EchoLocal::kAbsent;
        tampon.erase(piece);
        break;
    case EchoLocal::Verdict::Different:
        defautEcho_ = EchoLocal::kDifferent;
        tampon.erase(piece);
        break;
    case EchoLocal::Verdict::Attente:
    case EchoLocal::Verdict::Ecarte:
        tampon.erase(piece);
        break;
    }
}

std::string_view Ecoute::ExpirationEcho()
{
    if (!echo_)
        return {};
    // Asked even when a defect is already noted; the noted one then wins over this verdict, and is
    // cleared so that it is returned once.
    const EchoLocal::Verdict verdict = echo_->Expiration();
    if (!defautEcho_.empty()) {
        const std::string_view ligne = defautEcho_;
        defautEcho_ = {};
        return ligne;
    }
    switch (verdict) {
    case EchoLocal::Verdict::Absent:
        return EchoLocal::kAbsent;
    case EchoLocal::Verdict::Different:
        return EchoLocal::kDifferent;
    default:
        return {};
    }
}

void Ecoute::Issue(const IssueEchange& issue, const Resultat& resultat)
{
    if (!trace_)
        return;
    const Horloge::time_point t = Horloge::now();
    // The error is looked at first because an exception answer has a latency too, and the trace
    // must show the exception.
    if (!issue.ligneErreur.empty())
        trace_->Issue(t, issue.numero, issue.ligneErreur);
    else if (resultat.latenceUs)
        trace_->Issue(t, issue.numero, fil::Trace::Repondue(*resultat.latenceUs));
    else
        // An answer decoded after its request was given up (the serial page keeps the entry).
        trace_->Issue(t, issue.numero, "répondue hors délai");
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
    // The captures are ended before the last Vider, so that whatever this adds to them is written
    // as well.
    if (pcapTcp_)
        pcapTcp_->Fermeture(Horloge::now(), parLeServeur);
    if (pcapRtu_)
        pcapRtu_->Relacher();
    Vider();
}

std::string Ecoute::ErreurEcriture()
{
    // One write error is reported per run, the trace's before the capture's; later calls return an
    // empty text.
    if (erreurDite_)
        return {};
    for (const fil::Ecrivain* e : {sortieTrace_.get(), sortiePcap_.get()}) {
        if (e && !e->Erreur().empty()) {
            erreurDite_ = true;
            return e->Erreur();
        }
    }
    return {};
}

} // namespace vantrel::cli
