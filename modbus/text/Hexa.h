#pragma once
// Hex text <-> bytes, as the links send and receive them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The bytes a hex text spells, two characters a byte from the start: L div 2 bytes for L
// characters (up to a zero character), a lone last digit not sent. A pair that is not two
// hex digits (either case) gives the byte 0 and keeps its place.
std::vector<uint8_t> OctetsDeTexteHexa(std::string_view hexa);

// Appends two upper-case hex digits per byte.
void AjouterTexteHexa(std::string& texte, const uint8_t* octets, size_t count);

} // namespace vantrel
