#pragma once
// The bus monitor's core: the bytes a serial line carries, with the moment each read came, in;
// what was heard out, as events (a request and its answer, a frame alone, a failed check,
// noise), with the counters of all of it. Framing (Decoupage.h) and pairing (Appariement.h)
// behind one face, so that the program around it only reads the line and writes. It never sends
// anything: there is nothing here to send with. Standard C++ only.
#include "cli/moniteur/Appariement.h"
#include "cli/moniteur/Decoupage.h"
#include "cli/moniteur/Entendu.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::cli::moniteur {

struct ReglagesEcoute {
    Tramage tramage = Tramage::Rtu;
    // RTU: the quiet that hints a frame's end.
    std::chrono::microseconds silence{1750};
    // The response timeout: a request alone after it, held bytes given up after it (0: never).
    std::chrono::milliseconds attente{1000};
};

class Moniteur final : private Receveur {
public:
    explicit Moniteur(const ReglagesEcoute& reglages);

    // One read.
    std::vector<Evenement> Recevoir(const uint8_t* octets, std::size_t n, const Moment& quand);
    // The time is now: what a silence or a timeout settles.
    std::vector<Evenement> Avancer(const Moment& maintenant);
    // The end: everything held, then the request awaited, alone.
    std::vector<Evenement> Terminer(const Moment& maintenant);
    // When Avancer may settle something next.
    std::optional<std::chrono::steady_clock::time_point> Prochaine() const;

    const Compteurs& Comptes() const { return comptes_; }

    // Each frame as it is cut out, its check good or not, in the order they came on the line
    // (the events may come later: a request waits for its answer): for a capture.
    std::function<void(const Morceau&)> SurTrame;

private:
    const Trame* Attendue() const override { return appariement_.Attendue(); }
    void Prendre(Morceau&& morceau) override;
    void temps(const Moment& maintenant);
    // The pairing's events, behind the noise held before them.
    void ajouter(std::vector<Evenement>&& evenements);
    void relacherBruit();
    void compter(const Evenement& e);
    std::vector<Evenement> rendre();

    std::unique_ptr<Decoupage> decoupage_;
    Appariement appariement_;
    std::vector<Evenement> sortie_;
    // Noise is held while the bytes behind it may still be more of it: one event for a burst, of
    // this many bytes at most, or a little more.
    static constexpr std::size_t kBruitMax = 256;
    std::optional<Evenement> bruit_;
    Compteurs comptes_;
};

} // namespace vantrel::cli::moniteur
