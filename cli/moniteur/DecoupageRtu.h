#pragma once
// RTU frames out of the bytes of a serial line. A frame is where a request's or an answer's
// length (FinTrame.h) ends with a good CRC; the pairing's awaited request says which to try
// first. Bytes that start no such frame are settled once a good frame behind them shows where
// they end, or at a silence: a frame whose CRC fails when its announced length ends there,
// a frame of a code of no known length when a CRC ends there, else noise. A silence never cuts
// a frame that may still grow into a good one: only the response timeout gives such bytes up.
#include "cli/moniteur/Decoupage.h"

#include <vector>

namespace vantrel::cli::moniteur {

class DecoupageRtu final : public Decoupage {
public:
    DecoupageRtu(std::chrono::microseconds silence, std::chrono::milliseconds attente);

    void Recevoir(const uint8_t* octets, std::size_t n, const Moment& quand, Receveur& receveur) override;
    std::optional<std::chrono::steady_clock::time_point> Prochaine() const override;
    bool Vide() const override { return octets_.empty(); }

    // Bytes held at most while nothing settles them: two frames' worth.
    static constexpr std::size_t kTenusMax = 512;

private:
    struct Essai {
        enum class Quoi { Bonne, Attendre, Non };
        Quoi quoi = Quoi::Non;
        std::size_t octets = 0;
        Trame::Sens sens = Trame::Sens::Requete;
        // The lengths announced by the bytes there whose CRC fails.
        std::size_t fausses[2] = {0, 0};
    };
    // What the bytes from `p` on start; `calme`: the line is silent since the last byte.
    Essai essayer(std::size_t p, bool calme, const Trame* attendue) const;
    // A silence between byte i - 1 and byte i.
    bool coupure(std::size_t i) const;
    void traiter(const Moment& maintenant, bool fin, Receveur& receveur) override;
    // Settles the bytes before `fin`, which start no good frame: frames whose CRC fails, frames by
    // their CRC between silences, noise.
    void restes(std::size_t fin, Receveur& receveur);
    void couper(Morceau::Quoi quoi, std::size_t n, Trame::Sens sens, Receveur& receveur);

    std::chrono::microseconds silence_;
    std::chrono::milliseconds attente_;
    std::vector<uint8_t> octets_;
    std::vector<Moment> moments_;
    std::chrono::steady_clock::time_point traite_{};
};

} // namespace vantrel::cli::moniteur
