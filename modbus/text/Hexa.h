#pragma once
// Hex text <-> bytes, as the links send and receive them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The bytes a hex text spells, two characters a byte from the start: L div 2 bytes for L
// characters (up to a zero character), a lone last digit not sent. A pair that is not two
// hex digits (either case) gives the byte 0 and keeps its place.
std::vector<uint8_t> OctetsDeTexteHexa(std::string_view hexa);

// The same bytes, appended to `octets`: a link that gathers several requests in one write.
void AjouterOctetsDeTexteHexa(std::vector<uint8_t>& octets, std::string_view hexa);

// Hex text typed by hand, as the terminal sends it: the digit pairs without the blanks, tabs
// and line breaks (CR, LF) between them, in the case they were typed. Nothing when what
// remains is not whole pairs of hex digits: another character, a blank between the two
// digits of a pair, or a lone last digit.
std::optional<std::string> TexteHexaSaisi(std::string_view texte);

// Appends two upper-case hex digits per byte.
void AjouterTexteHexa(std::string& texte, const uint8_t* octets, size_t count);

} // namespace vantrel
