/*
 * Waits in the constructor for socat's two links and ignores the outcome, as prete() checks the
 * paths afresh. dossier_ must stay declared before socat_, whose arguments use it.
 */
#include "tests/support/PairePty.h"

#include <filesystem>

namespace vantrel::test {

PairePtySocat::PairePtySocat()
    : socat_(std::make_unique<Processus>(
        std::vector<std::string>{SOCAT_PROGRAM, "pty,raw,echo=0,link=" + esclave(), "pty,raw,echo=0,link=" + maitre()}))
{
    socat_->attendreChemins({esclave(), maitre()}, 5s);
}

bool PairePtySocat::prete() const
{
    return std::filesystem::exists(esclave()) && std::filesystem::exists(maitre());
}

} // namespace vantrel::test
