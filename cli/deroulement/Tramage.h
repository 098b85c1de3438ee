#pragma once
// How requests are framed and answers decoded: Modbus/TCP (up to three requests in flight,
// recognised by their transaction identifier, on the window's Modbus/TCP page) or RTU (one at a
// time, on the serial page), whatever carries the bytes. The core's five requests go through the
// core's send steps and decoders; the requests only vantrel-cli sends (01, 02, 05, 15, 43/14)
// through cli/protocole's frames and decoder, their answers told from the core's by the entry
// they answer, so that one run mixes both kinds in flight.
#include "cli/options/Options.h"
#include "cli/protocole/Identification.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/exchange/Envoi.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

// Requests awaited at once at most: the core's entries 1 to 3, or entry 1.
int PlacesMax(Trame trame);

// The page the core's lines are written for: entry 1 reports its timeouts on it.
void ChoisirPage(Etat& etat, Trame trame);

// What an answer to a request only vantrel-cli sends carries beyond the core's announcement.
struct DetailReponse {
    // The bits read.
    const std::vector<ValeurLue>* valeurs = nullptr;
    // read-device-id: the objects gathered over its follow-up requests.
    const std::vector<ObjetIdentification>* objets = nullptr;
};

// The view of a run: the core's, also told what the core's announcement does not carry.
class VueCli : public VueModbus {
public:
    // Comes just before the announcement of an outcome of a request only vantrel-cli sends;
    // what it points to lives until that announcement has returned.
    virtual void Detail(const DetailReponse& detail) = 0;
    // The request in place k went out again under this number: a read-device-id follow-up, the
    // same exchange, whose latency still counts from its first request.
    virtual void Relance(int k, const std::string& numero) = 0;
};

class Tramage {
public:
    explicit Tramage(Trame trame);

    Trame TrameUtilisee() const { return trame_; }

    // One send step to `unite`: the request in place k for each k whose pointer is set (RTU:
    // place 1 only). On RTU, unit 00 is a broadcast: the request is sent, counted as a question,
    // its timer is not started and nothing is awaited; true then. With GarderDiffusions, its
    // entry stays until Diffusee.
    bool Emettre(Etat& etat, std::string_view unite, const std::array<const RequeteCli*, 3>& requetes, VueCli& vue,
        Emetteur& emetteur);

    // The receive buffer through the decoders, `unite` being the slave a serial answer must come
    // from. A read-device-id answer that says more follows sends the next request at once through
    // `emetteur`: true when one went out, and the step ends with the link's flush.
    bool Decoder(Etat& etat, std::string_view unite, VueCli& vue, Emetteur& emetteur);

    // With --echo a broadcast awaits its echo as a request awaits its answer: its entry stays,
    // so that a fault of the echo is reported against it, until Diffusee.
    void GarderDiffusions(bool garder) { garderDiffusions_ = garder; }
    // The broadcast in entry 1 is over (its echo has passed, or was found at fault): nothing is
    // decoded against it.
    void Diffusee(Etat& etat);

    // The response timeout of entry k, announced with `ligne` in place of the timeout's when it is
    // given (an echo missing or wrong); the objects a read-device-id had gathered are shown with it.
    void Timeout(Etat& etat, int k, VueCli& vue, std::string_view ligne = {});

private:
    // A request only vantrel-cli sends, in the place of its entry.
    struct EnVol {
        // The entry's number when it went out: the entry still holds it while they are equal.
        std::string numero;
        RequeteEtendue requete;
        std::string unite;
        SuiteIdentification suite;
    };

    void emettreEtendue(Etat& etat, int k, VueModbus& vue, Emetteur& emetteur, bool relance);
    // Entry k holds a request of ours.
    bool notre(const Etat& etat, int k) const;
    bool notresEnAttente(const Etat& etat) const;
    // The entry of ours whose answer starts the buffer (identifier and protocol), or 0.
    int entreeDuDebut(const Etat& etat) const;
    // An answer to one of ours may start at character p: as far as the buffer goes, or, with
    // `entier`, its identifier and protocol all there.
    bool debutPossible(const Etat& etat, size_t p, bool entier) const;
    // The core decodes the front of the buffer, up to where an answer of ours may start; false
    // when more bytes must come first.
    bool partieDuCoeur(Etat& etat, VueModbus& vue);
    // An answer of ours decoded; true when a follow-up request went out.
    bool traiter(Etat& etat, int k, const ReponseEtendue& reponse, VueCli& vue, Emetteur& emetteur);

    Trame trame_;
    Page page_;
    bool garderDiffusions_ = false;
    std::array<std::optional<EnVol>, 3> enVol_;
};

} // namespace vantrel::cli
