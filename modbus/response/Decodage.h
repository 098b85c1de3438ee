#pragma once
// What the serial and the Modbus/TCP decoders share: reading a byte or a field of hex text,
// the kind of answer a function code gets, the exception line, the registers of a read
// response, the echo of a write, and the counters.
#include "modbus/frame/Positions.h"
#include "modbus/request/Commande.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"
#include "modbus/text/Texte.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::decodage {

// Byte i of a hex text, or -1 for a pair that is not hexadecimal; the caller has checked
// that the text holds it.
inline int Octet(std::string_view hex, std::size_t i)
{
    return ValeurPaireHexa(hex[Caracteres(i)], hex[Caracteres(i) + 1]);
}

// The n characters of a text from position debut on, as far as the text goes: a request
// written by hand or without a command may end before the field.
inline std::string_view Champ(std::string_view texte, std::size_t debut, std::size_t n)
{
    return debut < texte.size() ? texte.substr(debut, n) : std::string_view();
}

// Whether a function code answers the request's function code with an exception: the
// same code with its high bit set. A request function code that is no hex pair (-1) is
// answered by none.
bool EstExceptionDe(int fonction, int fonctionRequete);

// What the response to a command carries.
enum class Contenu { Registres, Echo, Inconnu };
Contenu ContenuReponse(Commande commande);

// "(0x02) Illegal Data Address" behind the prefix; a code the table lacks is its text alone,
// without the prefix.
std::string LigneException(std::string_view prefixe, const std::string& code);

// The characters of a request's starting address, and of the address and quantity or
// value that a write response echoes.
inline constexpr std::size_t CaracteresAdresse = Caracteres(pdu::Quantite - pdu::Adresse);
inline constexpr std::size_t CaracteresEcho = Caracteres(pdu::FinQuantite - pdu::Adresse);

// The characters of the registers in a read response whose byte count is n: two bytes a
// register, an odd last data byte left out.
constexpr std::size_t CaracteresRegistres(int n)
{
    return Caracteres(pdu::OctetsRegistre * static_cast<std::size_t>(n / 2));
}

// The result lines of a read response: one per register in these characters, numbered from
// the request's starting address. A starting address that is no number raises
// ErreurConversion after the receive buffer is emptied: kept, the same response would fail
// again at every later byte received and hold back every answer behind it.
std::vector<std::string> LignesLues(Etat& etat, std::string_view adresseRequete, std::string_view registres);

// A write response echoes the request's address and quantity or value; an echo that
// differs counts one error and writes no line. The request holds them as typed, so either
// letter case is the same digit. Gives the outcome: the echo as sent, or differing.
Issue VerifierEcho(Etat& etat, std::string_view echoRequete, std::string_view echoReponse);

// One more error, shown at once on the page's counters line.
void CompterErreur(Etat& etat, VueModbus& vue, Page page);

// The page's counters line as the state has it.
void RafraichirCompteurs(const Etat& etat, VueModbus& vue, Page page);

} // namespace vantrel::decodage
