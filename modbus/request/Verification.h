#pragma once
// Validation of the request forms before a request is built.
#include "modbus/request/Commande.h"

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace vantrel {

// The texts one form reports its failed checks with.
struct MessagesTrame {
    std::string adresseAbsente; // empty address
    std::string adresse;        // address not of four characters
    std::string longueur;
    std::string adresseEcriture;
    std::string longueurEcriture;
    std::string dataAbsent;
    std::string dataNonValide;

    // "(Trame Modbus) ..." of the serial page.
    static MessagesTrame Modbus();
    // "(Trame Modbus/TCP n) ..." of Modbus/TCP frame n, 1 to 3.
    static MessagesTrame ModbusTCP(int n);
};

using Signalement = std::function<void(const std::string& message)>;

// Runs every check of one form in order, calling `signaler` once per failed check, and
// returns whether all passed. Addresses and data sent must be hex digits (either case), of
// the length their field takes, counted in characters of the UTF-8 text. Quantities are
// converted only when their check needs the value; a quantity that is not an integer
// raises ErreurConversion at that point, after the reports of the checks before it, and
// the later checks do not run.
bool VerifierTrame(const ChampsTrame& champs, const MessagesTrame& messages, const Signalement& signaler);

// The slave address of the serial page, or the unit identifier of the Modbus/TCP page, which
// leads its page's checks: the first byte of every frame, exactly two hex digits. One box
// when it is not, in the page's words.
bool VerifierAdresseEsclave(std::string_view adresseEsclave, bool modbusTCP, const Signalement& signaler);

// The slave address, then the serial page's form. The slave address is the first byte of
// the frame: exactly two hex digits.
bool VerifierTrameModbus(std::string_view adresseEsclave, const ChampsTrame& champs, const Signalement& signaler);

// The unit identifier (checked once, as it is shared by the frames), then frame 1 of the
// Modbus/TCP page, then frames 2 and 3 when the frame count includes them. Inactive frames
// are not looked at.
bool VerifierTramesModbusTCP(std::string_view adresseEsclave, std::string_view nombreTrames,
    const std::array<ChampsTrame, 3>& trames, const Signalement& signaler);

} // namespace vantrel
