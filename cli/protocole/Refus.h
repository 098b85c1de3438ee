#pragma once
// A word of the command line or a request that cannot be used, with the message that says why.
#include <string>

namespace vantrel::cli {

struct Refus {
    std::string message;
    bool operator==(const Refus&) const = default;
};

} // namespace vantrel::cli
