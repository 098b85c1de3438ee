#pragma once
// The probe in flight of a plan that writes probes (Demande::sonde): its pieces written on the
// link one after the other with their pauses, the bytes read cut into frames (Cueillette), the
// wait for its answer ended as the probe says, by its delay, or by the loss of the link; its
// extra connections (ConnexionsAnnexes) opened, written and read beside it. What came is handed
// back once, as a RecuSonde. One probe at a time.
#include "cli/liens/ConnexionsAnnexes.h"
#include "cli/protocole/Sonde.h"
#include "cli/protocole/Tramage.h"
#include "platform/Guard.h"

#include <QTimer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::cli {

class EchangeSonde {
public:
    // `ecrire` writes bytes on the link, through the tap on the wire; false when the link did
    // not take them. `delaiMs`: the run's response timeout. `annexes` may be null: a link with
    // no extra connections.
    EchangeSonde(const Tramage& tramage, FilSonde fil, uint32_t delaiMs, std::function<bool(const std::string&)> ecrire,
        ConnexionsAnnexes* annexes, const Guard& garde);
    ~EchangeSonde();
    EchangeSonde(const EchangeSonde&) = delete;
    EchangeSonde& operator=(const EchangeSonde&) = delete;

    // Writes it; SurFin comes once, after this call has returned.
    void Envoyer(const Sonde& sonde);
    // Bytes read from the link, whether a probe waits or not.
    void Lus(const uint8_t* octets, std::size_t n);
    // The link was lost: the probe in flight ends with what came.
    void Perdue();

    std::function<void(RecuSonde&&)> SurFin;

private:
    using Horloge = std::chrono::steady_clock;

    void morceauSuivant();
    void verifier();
    void finir(bool perdue);
    bool annexesFinies() const;

    const Tramage& tramage_;
    uint32_t delaiMs_;
    std::function<bool(const std::string&)> ecrire_;
    ConnexionsAnnexes* annexes_;
    const Guard& garde_;
    Cueillette cueillette_;
    const Sonde* sonde_ = nullptr;
    std::size_t morceau_ = 0;
    std::string envoye_;
    bool ecriteEntiere_ = false;
    bool perdue_ = false;
    QTimer pause_;
    QTimer delai_;
    QTimer silence_;
    QTimer fin_;
    std::optional<RecuSonde> recu_;
};

} // namespace vantrel::cli
