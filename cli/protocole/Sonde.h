#pragma once
// A probe: bytes a plan writes on the link exactly as it chose them (a request under the
// transaction identifier it picked, a frame the checks of a request would refuse, a frame in
// pieces, several frames at once), and what came back for it, frame by frame. The audit's
// requests are probes. With one probe in flight whatever comes is its answer, so the answers are
// cut leniently, to be judged rather than refused: a Modbus/TCP frame by its MBAP length whatever
// its identifiers, an RTU frame by the length its function code and byte count announce; a frame
// shorter than its header says is taken as it is once the line falls silent. Standard C++ only.
#include "cli/protocole/Tramage.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::cli {

// A piece of a probe: written after a pause that follows the previous piece (an ADU split over
// two segments, a serial frame with a gap inside).
struct MorceauSonde {
    std::string octets;
    uint32_t pauseAvantMs = 0;
};

struct Sonde {
    enum class Genre {
        // `morceaux` on the link, the answer awaited as `attente` says.
        Octets,
        // The link closed and opened again.
        Reconnexion,
        // `morceaux` on the link and `annexes[i]` on extra connection i, opened to the same server
        // when fewer are open, each awaited for one frame; the extra connections beyond
        // `annexes.size()` are closed. With no `morceaux` and no `annexes`, all are closed.
        Connexions,
        // Nothing written: the link is listened to for `delaiMs` (a wait for a device to come
        // back, for a late answer).
        Pause,
    };
    // What ends the wait for its answer before its delay does.
    enum class Attente {
        // The first frame.
        Premiere,
        // `trames` frames.
        Nombre,
        // The first frame whose function code is `fonction` (or its exception) and whose PDU is
        // `octetsPdu` long (an exception's too): frames before it are kept, as a late answer is.
        Forme,
        // Nothing: the whole delay is waited, and what came is kept.
        Silence,
    };
    Genre genre = Genre::Octets;
    std::vector<MorceauSonde> morceaux;
    std::vector<std::string> annexes;
    Attente attente = Attente::Premiere;
    std::size_t trames = 1;
    int fonction = -1;
    std::size_t octetsPdu = 0;
    // Its answer is awaited this long after its last byte left; 0: the run's response timeout.
    uint32_t delaiMs = 0;

    // All its bytes on the link, pieces joined.
    std::string Octets() const;
};

// A frame as it came, and when: from the moment the probe's last byte left (before it, for a
// frame that came ahead of its probe).
struct TrameRecue {
    // In the form of the framing's frames (Modbus ASCII: the address, the PDU and a CRC, as an
    // RTU frame); as the wire carried it.
    std::string octets;
    std::string fil;
    int64_t premierUs = 0;
    int64_t dernierUs = 0;
    // The longest wait between two of its pieces.
    int64_t ecartMaxUs = 0;
    // As long as its header or its function says; false: cut where the line fell silent (shorter
    // than announced, or its length cannot be told).
    bool entiere = true;
    // Its check held where the wire has one of its own (an ASCII frame's LRC).
    bool controle = true;
};

// How a wire's bytes make frames: a stream cut by the frames' lengths (Modbus/TCP, RTU), one
// datagram a frame (UDP), Modbus ASCII's characters between ':' and CR LF.
enum class FilSonde { Flux, Datagrammes, Ascii };

// An extra connection of a probe.
struct RecuConnexion {
    bool ouverte = false;
    // Why it did not open, or was lost.
    std::string erreur;
    bool fermeeParEsclave = false;
    std::vector<TrameRecue> trames;
};

struct RecuSonde {
    // Frames that came since the previous probe ended and before this one left: late answers.
    std::vector<TrameRecue> avant;
    std::vector<TrameRecue> trames;
    // Bytes that made no frame.
    std::string reste;
    // What went out on the link.
    std::string envoye;
    // The link was lost during it (the device closed it): what came before is kept.
    bool perdue = false;
    // Reconnexion: the link is open again, or why not.
    bool reconnectee = false;
    std::string erreur;
    // From its last byte to the end of the wait.
    int64_t attenteUs = 0;
    std::vector<RecuConnexion> annexes;
    // The run was interrupted while it waited.
    bool interrompue = false;
};

// The frames in the bytes a link reads, cut as the framing says where they end, leniently. The
// clock is given, so that tests need none.
class Cueillette {
public:
    using Instant = std::chrono::steady_clock::time_point;

    Cueillette(const Tramage& tramage, FilSonde fil);

    // The probe's first piece is going out: the frames cut from now on are its, those before its
    // `avant` (a probe in several pieces may be answered in part before its last one leaves).
    void Ouvrir() { ouvert_ = true; }
    // Its last byte left, the time its frames are counted from. `requete` is its frame (an RTU
    // diagnostic's echo is as long as it).
    void Debut(std::string requete, Instant t);
    // A piece read: the frames it completes are cut at once.
    void Recu(const uint8_t* octets, std::size_t n, Instant t);
    // The line has been silent: what is held is cut as a frame (or, when its start holds no
    // frame at all, kept as bytes of no frame).
    void Silence();
    // Bytes of a frame not yet whole are held.
    bool Tient() const { return !tenus_.empty(); }
    // When the last byte came.
    Instant DernierOctet() const { return dernier_; }

    // Frames cut since Debut, in the order they came.
    const std::vector<TrameRecue>& Trames() const { return trames_; }
    // What came for the probe, held bytes included as bytes of no frame; the next probe starts
    // with nothing.
    RecuSonde Fin(Instant t);

private:
    void couper(bool silence);
    int64_t depuisDebut(Instant t) const;

    void couperAscii(bool silence);
    void ajouter(std::string octets, std::string fil, bool entiere, bool controle);

    const Tramage& tramage_;
    FilSonde fil_;
    std::string requete_;
    Instant debut_{};
    bool ouvert_ = false;
    std::string tenus_;
    Instant premierTenu_{};
    Instant dernier_{};
    int64_t ecartTenu_ = 0;
    std::vector<TrameRecue> avant_;
    std::vector<TrameRecue> trames_;
    std::string reste_;
};

// Whether these frames end the wait of `sonde` before its delay: Premiere at the first, Nombre at
// its count, Forme at the first of its shape; Silence never.
bool AttenteSatisfaite(const Sonde& sonde, const std::vector<TrameRecue>& trames, const Tramage& tramage);

} // namespace vantrel::cli
