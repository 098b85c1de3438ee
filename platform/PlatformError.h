#pragma once
// An error raised by the platform layer (a port that will not open, a socket failure).
// Like a conversion error it ends the running handler and reaches the top-level display.
#include <stdexcept>
#include <string>

namespace vantrel {

class PlatformError : public std::runtime_error {
public:
    explicit PlatformError(const std::string& text, int systemError = 0)
        : std::runtime_error(text)
        , systemError_(systemError)
    {}
    // The system's error number behind it (errno), 0 when there is none.
    int systemError() const { return systemError_; }

private:
    int systemError_;
};

} // namespace vantrel
