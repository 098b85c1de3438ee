#pragma once
// Texts of the Modbus pages: exception labels, the counters line, result lines, and how a
// received hex text is compared with one the user typed.
#include "modbus/session/Etat.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// Label of an exception code text ("0x02" gives " Illegal Data Address"); none for a
// code the table lacks. Codes are compared as texts, so "0x0a" has no label.
std::optional<std::string_view> LibelleException(std::string_view codeTexte);

// "Questions: 12     Erreurs: 3".
std::string TexteCompteurs(const Etat& etat);

// One line per register: "(" + address + ") - 0x" + register characters. The first
// address is shown as given; each following one is the previous plus one, in upper-case
// hex with at least four digits. An address that is not a number raises ErreurConversion
// as soon as a following address is needed.
std::vector<std::string> LignesRegistres(std::string_view premiereAdresse, const std::vector<std::string>& registres);

// Whether a hex text typed by the user (slave address, address, value) says the same as a
// received one: the user may type hex letters in either case, the links write upper case.
bool MemeTexteHexa(std::string_view tape, std::string_view recu);

} // namespace vantrel
