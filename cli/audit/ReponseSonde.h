#pragma once
// A probe's frames read as the audit judges them: the frame of a PDU to a unit under a transaction
// identifier, and of what came back, the answer (its PDU, an exception, another function's frame,
// or silence) and what its header says (transaction, protocol, MBAP length, unit, CRC), whatever
// it says: a wrong field is for its check to judge, not a reason to drop the answer. Standard C++
// only.
#include "cli/protocole/Sonde.h"
#include "cli/protocole/Tramage.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::cli::audit {

// What a frame's header says.
struct Entete {
    std::optional<uint16_t> transaction;
    std::optional<uint16_t> protocole;
    // The MBAP length field, and whether it counts the bytes that follow it.
    std::optional<uint16_t> longueur;
    bool longueurJuste = true;
    int unite = -1;
    // RTU: the CRC holds.
    bool controle = true;
    bool operator==(const Entete&) const = default;
};

struct ReponseSonde {
    enum class Genre {
        Normale,   // the request's function code
        Exception, // that code with its high bit, and an exception code
        Autre,     // another function code, or a PDU that is neither
        Silence,   // nothing came
        Perdue,    // the link was lost
    };
    Genre genre = Genre::Silence;
    // The answer's PDU, function code first.
    std::string pdu;
    int exception = -1;
    Entete entete;
    // The frame of the answer as it came, and the request's.
    std::string trame;
    std::string requete;
    bool entiere = true;
    // From the request's last byte to the read that brought the answer's last one; to the first
    // one's; the longest wait between two of its pieces.
    int64_t latenceUs = 0;
    int64_t premierUs = 0;
    int64_t ecartMaxUs = 0;
    // Everything that came for the probe.
    RecuSonde recu;

    bool Repondu() const { return genre != Genre::Silence && genre != Genre::Perdue; }
    bool Normale() const { return genre == Genre::Normale; }
    bool EstException(int code) const { return genre == Genre::Exception && exception == code; }
    // The data bytes of a read's answer: behind its byte count, as far as the PDU goes.
    std::string Donnees() const { return pdu.size() > 2 ? pdu.substr(2) : std::string(); }
};

// The bytes of a PDU to `unite` under `transaction` (Modbus/TCP; no field of the frame on RTU).
std::string Trame(const Tramage& tramage, uint8_t unite, uint16_t transaction, std::string_view pdu);
Entete LireEntete(const Tramage& tramage, std::string_view trame);
std::string PduDe(const Tramage& tramage, std::string_view trame);

// The answer to a request of `fonction` in what came for its probe: its first frame or, given
// `octetsPdu` (a probe that awaits a shape), the first of that shape, else the first.
ReponseSonde LireReponse(const Tramage& tramage, int fonction, std::string requete, RecuSonde recu,
    std::optional<std::size_t> octetsPdu = std::nullopt);

// What an answer was, in French, for a check's "seen": "une réponse normale", "l'exception 02
// (Illegal Data Address)", "le silence", "une trame de la fonction 0x10", "la liaison perdue".
std::string TexteReponse(const ReponseSonde& reponse);
// "l'exception 02 (Illegal Data Address)"
std::string TexteException(int code);

// Two bytes, high first, as a PDU holds them.
void AjouterMot(std::string& octets, uint16_t mot);
uint16_t Mot(std::string_view octets, std::size_t position);
std::string Octets(std::initializer_list<int> octets);

} // namespace vantrel::cli::audit
