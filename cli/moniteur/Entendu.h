#pragma once
// What the bus monitor hears, as data: the moments bytes came, the frames cut out of them, and
// what the pairing makes of those frames. Standard C++ only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace vantrel::cli::moniteur {

// When a read came: the steady clock for the silences and the latencies, the system's for the
// lines (UTC).
struct Moment {
    std::chrono::steady_clock::time_point t{};
    std::chrono::system_clock::time_point heure{};
};

// The two framings a serial line carries.
enum class Tramage { Rtu, Ascii };

// A frame heard whose check holds (RTU: its CRC; ASCII: its LRC).
struct Trame {
    enum class Sens { Requete, Reponse };
    Sens sens = Sens::Requete;
    // The slave address, the PDU, then the check as it came: two CRC bytes, or the LRC byte.
    std::vector<uint8_t> octets;
    std::size_t controle = 2;
    // The reads that brought its first and its last byte.
    Moment debut;
    Moment fin;

    int Unite() const { return octets.empty() ? -1 : octets[0]; }
    int Fonction() const { return octets.size() < 2 ? -1 : octets[1]; }
    // From the function code to the check, excluded.
    std::vector<uint8_t> Pdu() const;
    // The frame as RTU carries it: address, PDU, CRC (an ASCII frame with a CRC of ours).
    std::vector<uint8_t> EnRtu() const;
};

// What the framing cuts out of the bytes.
struct Morceau {
    enum class Quoi {
        Trame,        // a frame whose check holds
        ControleFaux, // the bytes of a frame whose length they announce, whose check fails
        Bruit,        // bytes that make no frame
    };
    Quoi quoi = Quoi::Bruit;
    // For Trame.
    Trame trame;
    // For ControleFaux and Bruit: the bytes (ASCII: for a frame, its address, PDU and LRC; for
    // noise, the characters), and when the first and last came.
    std::vector<uint8_t> octets;
    Moment debut;
    Moment fin;
};

// What the monitor writes: a request and its answer, a frame alone, or bytes of no frame.
struct Evenement {
    enum class Quoi {
        Paire,        // a request and its answer
        Diffusion,    // a request to unit 0: no answer comes
        SansReponse,  // a request whose answer never came
        ReponseSeule, // an answer that answers no request awaited
        ControleFaux, // a CRC (RTU) or LRC (ASCII) that fails
        Bruit,        // bytes of no frame
    };
    // Why a frame is alone.
    enum class Raison {
        Aucune,
        Delai,             // SansReponse: the response timeout passed
        RequeteSuivante,   // SansReponse: another request came first
        FinEcoute,         // SansReponse: the monitor stopped first
        AucuneAttendue,    // ReponseSeule: no request was awaited
        Tardive,           // ReponseSeule: it answers the last request given up at its timeout
        AutreRequete,      // ReponseSeule: the request awaited is another slave's or function's
        LongueurDifferente // ReponseSeule: its length does not fit the request awaited
    };
    Quoi quoi = Quoi::Bruit;
    Raison raison = Raison::Aucune;
    std::optional<Trame> requete;
    std::optional<Trame> reponse;
    // ControleFaux and Bruit: as in Morceau.
    std::vector<uint8_t> octets;
    Moment debut;
    Moment fin;
    // The request awaited when an answer fits it not (AutreRequete, LongueurDifferente, Tardive).
    std::optional<Trame> attendue;

    // When it starts: its request's first read, else its answer's, else its bytes'.
    const Moment& Debut() const;
};

// What has been heard so far.
struct Compteurs {
    uint64_t trames = 0;
    uint64_t paires = 0;
    // Among the pairs: exception answers.
    uint64_t exceptions = 0;
    uint64_t diffusions = 0;
    // Requests whose answer never came, but for those the end of the monitor cut off.
    uint64_t sansReponse = 0;
    uint64_t reponsesSeules = 0;
    uint64_t erreursControle = 0;
    uint64_t octetsBruit = 0;
};

} // namespace vantrel::cli::moniteur
