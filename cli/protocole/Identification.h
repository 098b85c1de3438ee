#pragma once
// Read Device Identification (43 / 14) answers: the objects a device names itself with, and
// the follow-up requests a "more follows" answer calls for. Standard C++ only.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vantrel::cli {

struct ObjetIdentification {
    uint8_t id = 0;
    std::string valeur; // the bytes as the device sent them
    bool operator==(const ObjetIdentification&) const = default;
};

// One answer, from its PDU: function 2B, MEI type 0E, read code, conformity level, more
// follows (FF) or not (00), the next object id, the number of objects, then each object: id,
// length, value.
struct Identification {
    uint8_t code = 0;
    uint8_t conformite = 0;
    bool suite = false;
    uint8_t objetSuivant = 0;
    std::vector<ObjetIdentification> objets;
    bool operator==(const Identification&) const = default;
};

// The answer in a PDU whose object walk (LongueurPduIdentification, modbus/frame) ends in these
// `n` bytes, or why it
// is malformed: "type MEI 0x0D au lieu de 0x0E", "« more follows » vaut 0x01 au lieu de 0x00 ou
// 0xFF".
std::variant<Identification, std::string> LireIdentification(const uint8_t* pdu, std::size_t n);

// VendorName, ProductCode and MajorMinorRevision for 00 to 02, the regular category's VendorUrl,
// ProductName, ModelName and UserApplicationName for 03 to 06; any other object by its number:
// "Objet 0x80".
std::string NomObjet(uint8_t id);

// "VendorName: Vantrel", the value as TexteImprimable shows a device's text.
std::string LigneObjet(const ObjetIdentification& objet);

// The objects as a JSON object, by their names: {"VendorName":"Vantrel",...}. A name that comes
// again (a device that sends an object twice) keeps its first value there; the lines show both.
std::string IdentificationJson(const std::vector<ObjetIdentification>& objets);

// Gathers the answers of one read-device-id and says which object to ask next. A device must
// move on: the next object it names must come after the one asked, so that one that always
// answers "more follows" with the same object, or with an earlier one, ends the follow-up with
// an error instead of a loop; at most 255 follow-ups can pass that test.
class SuiteIdentification {
public:
    // The object asked in the request now pending: 00 first.
    uint8_t Demande() const { return demande_; }

    struct Etape {
        // The object to ask in the next request; none when the device is done or in error.
        std::optional<uint8_t> suivant;
        // The device names no later object: "Identification : l'esclave annonce encore l'objet
        // 0x01 après avoir reçu la demande de l'objet 0x01, suite abandonnée".
        std::string erreur;
    };
    // An answer to the pending request: its objects are kept.
    Etape Apres(const Identification& reponse);

    const std::vector<ObjetIdentification>& Objets() const { return objets_; }

private:
    uint8_t demande_ = 0;
    std::vector<ObjetIdentification> objets_;
};

} // namespace vantrel::cli
