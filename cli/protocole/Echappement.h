#pragma once
// Bytes a device sent, made safe to show: no byte of theirs reaches a terminal raw.
#include <string>
#include <string_view>

namespace vantrel::cli {

// Printable ASCII (0x20 to 0x7E) as it is, every other byte as \xNN (upper-case digits), the
// backslash doubled so that a \x in the text is always an escape. With `guillemets`, for a
// text shown between double quotes, the double quote is written \".
std::string TexteImprimable(std::string_view octets, bool guillemets);

} // namespace vantrel::cli
