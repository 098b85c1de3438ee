#pragma once
// An error raised by the platform layer (a port that will not open, a socket failure).
// Like a conversion error it ends the running handler and reaches the top-level display.
#include <stdexcept>
#include <string>

namespace vantrel {

class PlatformError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vantrel
