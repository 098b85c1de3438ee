#include "cli/deroulement/MessagesRetenus.h"

#include <algorithm>

namespace vantrel::cli {

MessagesRetenus::MessagesRetenus(std::FILE* suite)
    : suite_(suite)
{
    const cookie_io_functions_t fonctions{nullptr, &MessagesRetenus::ecrire, nullptr, nullptr};
    flux_ = fopencookie(this, "w", fonctions);
    // Every write reaches ecrire at once: nothing waits in a buffer of its own when holding ends.
    if (flux_)
        setvbuf(flux_, nullptr, _IONBF, 0);
}

MessagesRetenus::~MessagesRetenus()
{
    if (flux_)
        std::fclose(flux_);
    Liberer();
}

void MessagesRetenus::Retenir()
{
    retenus_ = true;
}

void MessagesRetenus::Liberer()
{
    if (!retenus_)
        return;
    retenus_ = false;
    std::fwrite(gardes_.data(), 1, gardes_.size(), suite_);
    if (coupe_) {
        if (!gardes_.empty() && gardes_.back() != '\n')
            std::fputc('\n', suite_);
        const std::size_t n = std::max<std::size_t>(perdues_, 1);
        std::fprintf(suite_, "vantrel-cli: %zu %s de plus pendant le tableau, non %s\n", n,
            n == 1 ? "ligne de message" : "lignes de messages", n == 1 ? "gardée" : "gardées");
    }
    std::fflush(suite_);
    gardes_.clear();
    gardes_.shrink_to_fit();
    lignes_ = perdues_ = 0;
    coupe_ = false;
}

ssize_t MessagesRetenus::ecrire(void* cookie, const char* octets, size_t n)
{
    auto* m = static_cast<MessagesRetenus*>(cookie);
    if (!m->retenus_) {
        std::fwrite(octets, 1, n, m->suite_);
        std::fflush(m->suite_);
        return static_cast<ssize_t>(n);
    }
    const auto lignes = static_cast<std::size_t>(std::count(octets, octets + n, '\n'));
    m->lignes_ += lignes;
    // Once one piece has not been kept, none after it is, so that no line is kept in part.
    if (!m->coupe_ && m->gardes_.size() + n <= kGardesMax) {
        m->gardes_.append(octets, n);
    } else {
        m->coupe_ = true;
        m->perdues_ += lignes;
    }
    return static_cast<ssize_t>(n);
}

} // namespace vantrel::cli
