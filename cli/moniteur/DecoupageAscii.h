#pragma once
// Modbus ASCII frames out of the characters of a serial line (TrameAscii.h: ':' starts a frame,
// CR LF ends it, the LRC checks it): each frame as its address, PDU and LRC, told a request or
// an answer by its length and the request awaited; a frame whose LRC fails; the characters
// outside a frame, or of a broken one, as noise. A frame still open is given up after the
// response timeout of silence.
#include "cli/moniteur/Decoupage.h"

#include <string>
#include <vector>

namespace vantrel::cli::moniteur {

class DecoupageAscii final : public Decoupage {
public:
    explicit DecoupageAscii(std::chrono::milliseconds attente);

    void Recevoir(const uint8_t* octets, std::size_t n, const Moment& quand, Receveur& receveur) override;
    std::optional<std::chrono::steady_clock::time_point> Prochaine() const override;
    bool Vide() const override { return caracteres_.empty(); }

private:
    void traiter(const Moment& maintenant, bool fin, Receveur& receveur) override;
    // The first n characters, as noise, or with the bytes they carry.
    void couper(Morceau::Quoi quoi, std::size_t n, std::vector<uint8_t> octets, Receveur& receveur);

    std::chrono::milliseconds attente_;
    std::string caracteres_;
    std::vector<Moment> moments_;
    std::chrono::steady_clock::time_point traite_{};
};

} // namespace vantrel::cli::moniteur
