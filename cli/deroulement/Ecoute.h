#pragma once
// The tap on the wire of a run: --trace, --pcap and --echo, all of the bytes the wire carries
// (Modbus ASCII's characters, UDP's datagrams). Each frame a send step hands to the
// link passes through it (it is the step's Emetteur, and forwards to the link's RequestSender);
// each read reaches it (Prise, the tap of Liaison::Lire) just after its hex text has been
// appended to the receive buffer; each outcome reaches it from Attribution. So the trace lines
// and the capture's packets come in the order things happen. On tls both hold the Modbus bytes,
// as the socket hands them over. With --echo it takes the request's echo out of the receive
// buffer before the RTU decoder runs, and says when the echo is missing or wrong.
#include "cli/liens/Liaison.h"
#include "cli/options/Options.h"
#include "cli/sorties/Sortie.h"
#include "cli/fil/EchoLocal.h"
#include "cli/fil/Ecrivain.h"
#include "cli/fil/Pcap.h"
#include "cli/fil/Trace.h"
#include "link/ByteTransfer.h"
#include "link/RequestSender.h"
#include "modbus/exchange/Envoi.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace vantrel::cli {

class Ecoute final : public Emetteur {
public:
    // Null when the command line asks for none of them, or when a file cannot be created or
    // refuses the bytes it is given to try (the reason in `erreur`, the file named as typed,
    // escaped); else its files are created or emptied. `erreurs` is the error
    // output, where the trace goes without a file.
    static std::unique_ptr<Ecoute> Creer(const OptionsCli& options, std::FILE* erreurs, std::string& erreur);
    ~Ecoute() override;
    Ecoute(const Ecoute&) = delete;
    Ecoute& operator=(const Ecoute&) = delete;

    // The error output for the program's own lines. When the trace is written there, each of
    // those lines goes out after the trace lines gathered before it, never in between.
    std::FILE* Erreurs() const { return erreursOrdonnees_ ? erreursOrdonnees_ : erreurs_; }

    // The receive buffer it filters, and the link's sender the send steps go on to.
    void Relier(Etat& etat, RequestSender& suivant);
    // The link has opened: over TCP the capture starts with the connection's handshake, over UDP
    // with its first datagram; the trace's first line is a USB adapter's latency_timer, where the
    // link has one. Opened again (--reconnect): the new connection's handshake in the same capture.
    void Ouverte(const Liaison& liaison);
    // The link was lost and the run goes on (--reconnect): over TCP the connection ends with
    // the server's FIN; on RTU a frame left incomplete goes out as it is.
    void Perdue();
    // The link closed, by the server or by us, and opens again (the audit's reconnections): over
    // TCP the connection ends with a FIN from the side that closed; on RTU a frame left
    // incomplete goes out as it is.
    void Fermee(bool parLeServeur);

    // An extra connection to the same server (the audit's concurrency), i from 0: in the trace
    // as connection i + 2 ("T >>2 ..."), in the capture as a connection of its own.
    void AnnexeOuverte(std::size_t i, const Liaison::Extremites& extremites);
    void AnnexeOctets(std::size_t i, bool envoye, const uint8_t* octets, std::size_t n);
    void AnnexeFermee(std::size_t i, bool parLeServeur);

    // Emetteur: the request to the link, then, if the link took it, to the trace, the capture
    // and the echo filter.
    bool EnvoyerHexa(const std::string& requete) override;
    std::size_t TerminerEtape(std::size_t n) override { return suivant_->TerminerEtape(n); }
    void RedemarrerTimer(int k) override;

    // The tap of each read.
    const ByteTap& Prise() const { return prise_; }
    // An echo has been found missing or wrong: the exchange is over, its bytes are dropped, and
    // it ends at its response timeout (the line stays quiet until then, as after any error on
    // a bus), with the echo's line.
    bool EchoJuge() const { return defautEcho_.has_value(); }
    // Entry 1's response timeout has come: the line of an echo found missing or wrong, still
    // awaited or being judged; empty when the echo had passed and the timeout is the answer's.
    struct DefautEcho {
        std::string_view ligne;
        vantrel::Issue issue;
    };
    std::optional<DefautEcho> ExpirationEcho();
    // With --echo, the echo of the last request has neither passed nor been judged yet.
    bool EchoAttendu() const { return echo_ && echo_->Attendu(); }

    // An outcome as Attribution writes it: "== NUMÉRO répondue N µs" or its error line.
    void NoterIssue(const IssueEchange& issue, const Resultat& resultat);

    // The bus monitor (listen), which sends nothing: each frame it cut out of the reads goes to
    // the capture as a packet, the reads only to the trace; what the line says of itself
    // ("-- latency_timer 16 ms") heads the trace.
    void Trame(fil::Horloge::time_point t, bool requete, const uint8_t* octets, std::size_t n);
    void NoteLigne(std::string_view texte);

    // A note of the run in the trace, where it happens: "T == TEXTE".
    void Note(std::string_view texte);

    bool EnAttente() const;
    // Writes out what has gathered.
    void Vider();
    // The end of the run: over TCP the capture ends with a FIN from the side that closed.
    void Terminer(bool parLeServeur);
    // The first write that failed, said once; else empty.
    std::string ErreurEcriture();

private:
    // The files it created: closed once their writers have written out what was left.
    struct Fichiers {
        std::vector<int> descripteurs;
        ~Fichiers();
    };

    Ecoute(const OptionsCli& options, std::FILE* erreurs);
    // Creates or empties the file and tries it; null, and why, when it cannot serve.
    std::unique_ptr<fil::Ecrivain> creerFichier(const std::string& chemin, std::string& erreur);
    void recu(const uint8_t* octets, int n);
    static fil::Extremite extremite(const std::string& adresse, uint16_t port);
    static ssize_t ecrireErreurs(void* ecoute, const char* octets, size_t n);

    bool tramageTcp_;
    bool datagrammes_;
    // listen: the capture takes whole frames, never reads.
    bool ecouteSeule_;
    std::FILE* erreurs_;
    Fichiers fichiers_;
    // Writers first: the trace and the capture write into them up to their end.
    std::unique_ptr<fil::Ecrivain> sortieTrace_;
    std::unique_ptr<fil::Ecrivain> sortiePcap_;
    std::unique_ptr<fil::Trace> trace_;
    std::unique_ptr<fil::PcapTcp> pcapTcp_;
    std::unique_ptr<fil::PcapUdp> pcapUdp_;
    std::vector<std::unique_ptr<fil::PcapTcp>> pcapAnnexes_;
    std::unique_ptr<fil::PcapRtu> pcapRtu_;
    std::optional<fil::EchoLocal> echo_;
    std::FILE* erreursOrdonnees_ = nullptr;

    Etat* etat_ = nullptr;
    RequestSender* suivant_ = nullptr;
    ByteTap prise_;
    std::vector<uint8_t> octets_;
    std::optional<DefautEcho> defautEcho_;
    bool erreurDite_ = false;
    // The capture's connection is open: its FIN is still to come.
    bool connectee_ = false;
};

} // namespace vantrel::cli
