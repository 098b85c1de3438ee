#pragma once
// The send steps of the two Modbus pages, apart from any widget: validation, building, the
// report of requests about to be written over, the transaction number, the pending entry,
// the hand-over to the link and the response timer of each request. The window and the
// command-line companion each give them their link and timers.
#include "modbus/request/Commande.h"
#include "modbus/request/Verification.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

// How a send step ended: its request(s) handed to the link, refused by it (port or socket
// not open: numbered and recorded all the same), or stopped by the validation.
enum class Envoi { Envoye, Refuse, Invalide };

// What a send step hands its requests to, and whose response timers it starts: the link and
// timers of the window or of the command-line companion.
class Emetteur {
public:
    virtual ~Emetteur() = default;
    // Sends the bytes a request's hex text spells; false when the link is not open.
    virtual bool EnvoyerHexa(const std::string& requete) = 0;
    // Starts the response timer of entry k (1 to 3) again from its full interval.
    virtual void RedemarrerTimer(int k) = 0;
    // The end of a send step that handed over n requests: a link that gathers them writes them
    // now, in one write, and says how many of them, from the first on, it took whole. A link
    // that wrote each as it was handed over took them all.
    virtual std::size_t TerminerEtape(std::size_t n) { return n; }
};

// How the validation reports: a failed check (a modal box in the window), and a quantity
// that is no integer (the top-level error display), after which the step ends as after a
// failed check.
struct Signalements {
    Signalement verification;
    Signalement conversion;
};

// The texts of the serial page a send step reads.
struct FormulaireModbus {
    std::string adresseEsclave;
    ChampsTrame trame;
};

// The texts of the Modbus/TCP page: the unit identifier the frames share, the frame count
// and the three frames.
struct FormulaireModbusTCP {
    std::string adresseEsclave;
    std::string nombreTrames;
    std::array<ChampsTrame, 3> trames;
};

// Serial step: validation, then EmettreTrameModbus.
Envoi EnvoyerFormulaireModbus(Etat& etat, const FormulaireModbus& formulaire, const Signalements& signalements,
    VueModbus& vue, Emetteur& emetteur);

// Modbus/TCP step: validation, then EmettreTramesModbusTCP with frame 1 and the frames the
// count adds.
Envoi EnvoyerFormulaireModbusTCP(Etat& etat, const FormulaireModbusTCP& formulaire, const Signalements& signalements,
    VueModbus& vue, Emetteur& emetteur);

// A validated serial request into entry 1: built, then entry 1 reported if it still awaits
// an answer (on the page of the link mode, Etat::ModeSerie), the number advanced, the entry
// written and the request handed to the link. Refused by the link, it stays numbered and
// recorded but awaits nothing and its timer is left as it was; sent, it awaits its answer and
// timer 1 starts again.
Envoi EmettreTrameModbus(
    Etat& etat, std::string_view adresseEsclave, const ChampsTrame& trame, VueModbus& vue, Emetteur& emetteur);

// Validated Modbus/TCP frames, frame k into entry k for each k whose pointer is set. First
// every such entry still awaiting an answer is reported; then, in the order 1, 2, 3, each
// frame is built with the next transaction identifier, numbered, recorded and handed to
// the link, marked as awaiting its answer if the link took it, and its timer started
// again whether it did or not, so that an unsent frame ends in its timeout. At the end the
// link writes what it gathered (Emetteur::TerminerEtape): a frame it did not take whole
// awaits nothing, as one it refused.
Envoi EmettreTramesModbusTCP(Etat& etat, std::string_view unite, const std::array<const ChampsTrame*, 3>& trames,
    VueModbus& vue, Emetteur& emetteur);

// A request typed on the terminal page and sent over the serial link becomes entry 1, as the
// text that went out, so that the decoder finds its fields in place: numbered and recorded,
// awaiting nothing (no timer guards it), the entry it replaces not reported.
void EnregistrerRequeteTerminal(Etat& etat, std::string requete);

} // namespace vantrel
