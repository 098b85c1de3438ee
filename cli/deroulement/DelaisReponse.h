#pragma once
// The three response timers of a vantrel-cli run, as RequestSender restarts them and the
// announcements stop them: each a Timer over one deadline of Echeances, all woken by one Qt
// timer, which is set again only when Echeances says the wake-up must change. A restart, once
// per request, reads the clock and moves a deadline. A deadline runs out once: its timer is
// then disabled and its OnTimer called.
#include "cli/deroulement/Echeances.h"
#include "link/RequestSender.h"
#include "platform/Guard.h"
#include "platform/Timer.h"

#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>

namespace vantrel::cli {

class DelaisReponse {
public:
    // Every timer of this interval; 0: none runs out. Each OnTimer runs through the guard. The
    // deadlines are kept where these point (the records of the places).
    DelaisReponse(uint32_t intervalleMs, const std::array<Echeance*, Echeances::kNombre>& echeances, const Guard& garde);
    ~DelaisReponse();
    DelaisReponse(const DelaisReponse&) = delete;
    DelaisReponse& operator=(const DelaisReponse&) = delete;

    // Timer k at index k - 1; its OnTimer is the response timeout of entry k.
    const ResponseTimers& Timers() const { return timers_; }
    // Nothing runs out any more.
    void ToutArreter();

private:
    class Delai;
    // Deadline k from now.
    void redemarrer(int k);
    // The Qt timer set again when the wake-up must change.
    void armer();
    void reveiller();

    const Guard& garde_;
    Echeances echeances_;
    std::array<std::unique_ptr<Delai>, Echeances::kNombre> delais_;
    ResponseTimers timers_{};
    QTimer reveil_;
};

} // namespace vantrel::cli
