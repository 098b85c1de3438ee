#pragma once
// What the decoders and the response timeouts write to, and how they tell the end of each
// exchange. The window implements it on its memos, edits and timers; the command-line
// companion on its output; tests record the calls.
#include "modbus/session/Etat.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// How an exchange went, as far as the core can tell.
enum class Issue {
    Lecture,             // a read answered: its registers shown
    Ecriture,            // a write answered, its echo as sent
    EchoDifferent,       // a write answered, its echo differing (an error counted)
    Exception,           // an exception answer to the request's function
    ErreurCrc,           // a serial answer whose CRC is wrong
    ErreurLongueur,      // a read answer whose byte count is not the quantity asked, or a Modbus/TCP
                         // answer whose PDU does not fill its length field
    CodeErreurInconnu,   // a function code of 0x80 or more that is not the request's exception
    CodeCommandeInconnu, // a function code below 0x80 that is not the request's
    Timeout,             // no answer before the response timer ran out
    Remplacee,           // written over by a send step while still awaiting its answer
    MalFormee,           // an answer whose fields do not hold together (only vantrel-cli's own requests)
    // What only vantrel-cli tells apart, announced through the same path:
    EchoLocalAbsent,     // the line's local echo of the request never came back
    EchoLocalDifferent,  // it came back changed
    Interrompue,         // the run ended before the answer or the timeout
    UniteEtrangere,      // a Modbus/TCP answer from another unit identifier than the one asked
    Perdue,              // the link was lost while it was awaited (vantrel-cli --reconnect)
    ErreurLrc,           // a Modbus ASCII answer whose LRC is wrong (counted as a CRC error is)
    SansReponseAttendue, // sent, and no answer awaited by design (diagnostic 04, listen only mode)
};

// One announcement: the outcome of the exchange of entry k, once, as the core has just written
// its lines. The views point into the core's state and are valid during the call only.
struct IssueEchange {
    Page page = Page::Modbus;
    int k = 1;
    Issue issue = Issue::Lecture;
    // The entry's transaction number text.
    std::string_view numero = {};
    // The exchange is over: its response timer stops. False for an error line that leaves the
    // request pending, to be answered still or to end in its timeout.
    bool finEchange = true;
    // The entry still awaited its answer: false for a serial answer decoded after its timeout
    // (a late one) or for the timeout of a request the link refused.
    bool enAttente = true;
    // The error line written for it, if any.
    std::string_view ligneErreur = {};
    // A read: the registers' hex text as received, and the result lines shown.
    std::string_view registres = {};
    std::span<const std::string> lignes = {};
    // An answer: the unit identifier (Modbus/TCP) or slave address (RTU) it came from; -1 for
    // none (a timeout, a line of no frame).
    int uniteRecue = -1;
    // An exception answer: its exception code; -1 otherwise.
    int codeException = -1;
};

// Bytes a decoder let go without an answer: what they were.
struct Ignores {
    enum class Quoi {
        Identifiant, // a whole Modbus/TCP frame whose transaction identifier no entry awaits
        SansTrame,   // bytes that start no frame an entry awaits (noise, another slave's frame)
    };
    Quoi quoi = Quoi::SansTrame;
    std::size_t octets = 0;
    // Identifiant: the identifier's four hex digits.
    std::string_view identifiant = {};
};

// A whole frame an entry's request awaits (Transaction::jugee), for the view to judge.
struct TrameAJuger {
    Page page = Page::Modbus;
    int k = 1;
    // The frame's hex text: from the MBAP header on (Modbus/TCP), or from the slave address to
    // the CRC (RTU).
    std::string_view trame = {};
    // RTU: its CRC checks; always true over Modbus/TCP.
    bool controleBon = true;
};

class VueModbus {
public:
    virtual ~VueModbus() = default;
    // Replaces the page's result memo by these lines (one per register).
    virtual void AfficherRegistres(Page page, const std::vector<std::string>& lignes) = 0;
    // Appends one line to the page's last-errors memo.
    virtual void AjouterErreur(Page page, const std::string& ligne) = 0;
    // Sets the page's counters edit to this text.
    virtual void AfficherCompteurs(Page page, const std::string& ligne) = 0;
    // How an exchange went; one that ends stops the response timer of its entry.
    virtual void AnnoncerIssue(const IssueEchange& issue) = 0;
    // The answer's frame of a request the core does not read: the view decodes it and announces
    // its outcome (Annoncer). True when the frame answers the request, whatever it says (the
    // decoder is done with the bytes behind it on RTU); false for a stray frame of another
    // function that leaves the exchange open (the bytes behind it are still decoded). The window
    // writes no such request.
    virtual bool JugerTrame(const TrameAJuger& trame)
    {
        (void)trame;
        return true;
    }
    // Bytes let go: the window says nothing of them; vantrel-cli notes them.
    virtual void Ignorer(const Ignores& ignores) { (void)ignores; }
};

} // namespace vantrel
