#pragma once
// The run's messages while watch's screen holds the terminal they would go to: kept, in order,
// and written once it has given it back, so that nothing else writes to the terminal meanwhile.
// A night of messages cannot fill the memory: past 256 KiB the lines are counted, not kept, and
// the count is said at the end. Standard C++ only.
#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace vantrel::cli {

class MessagesRetenus {
public:
    static constexpr std::size_t kGardesMax = 256 * 1024;

    // What is written to Flux() goes on to `suite` at once, unless held.
    explicit MessagesRetenus(std::FILE* suite);
    // What is still held is written out.
    ~MessagesRetenus();
    MessagesRetenus(const MessagesRetenus&) = delete;
    MessagesRetenus& operator=(const MessagesRetenus&) = delete;

    std::FILE* Flux() const { return flux_ ? flux_ : suite_; }
    // From now on the messages are held; Liberer writes them out, in order, and lets the next
    // ones through.
    void Retenir();
    void Liberer();
    bool Retenus() const { return retenus_; }
    // Lines held (or counted past the limit) since Retenir.
    std::size_t Lignes() const { return lignes_; }

private:
    static ssize_t ecrire(void* cookie, const char* octets, size_t n);

    std::FILE* suite_;
    std::FILE* flux_ = nullptr;
    bool retenus_ = false;
    std::string gardes_;
    std::size_t lignes_ = 0;
    // Something was not kept; the lines it ended.
    bool coupe_ = false;
    std::size_t perdues_ = 0;
};

} // namespace vantrel::cli
