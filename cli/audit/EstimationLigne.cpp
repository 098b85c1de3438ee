/*
 * Replays the measured exchanges on an imagined 9600-baud line. Frame lengths are turned into
 * bits, and the audit's own pauses and waits are added as measured; for RTU, so is the part of the
 * inter-frame silence that each pause did not cover. The three totals are kept apart until
 * TexteEstimation words them.
 */
#include "cli/audit/EstimationLigne.h"

#include <cmath>

namespace vantrel::cli::audit {

namespace {

// Characters of one frame around a PDU of n bytes.
uint64_t caracteres(uint32_t pdu, TrameLente trame)
{
    // A PDU of 5 bytes takes 8 characters in RTU and 1 + 2 × 7 + 2 = 17 in ASCII.
    if (trame == TrameLente::Rtu)
        return 1 + uint64_t{pdu} + 2;
    return 1 + 2 * (1 + uint64_t{pdu} + 1) + 2;
}

int64_t microsecondes(double bits)
{
    return static_cast<int64_t>(std::llround(bits * 1e6 / kBaudsEstimation));
}

} // namespace

TrameLente TrameDeLiaison(std::string_view liaison)
{
    return liaison.starts_with("ascii") ? TrameLente::Ascii : TrameLente::Rtu;
}

Estimation9600 Estimer9600(const std::vector<EchangeMesure>& echanges, TrameLente trame)
{
    Estimation9600 e;
    e.trame = trame;
    e.bitsParCaractere = trame == TrameLente::Rtu ? 11 : 10;
    e.requetes = echanges.size();
    // Counted in bits and rounded once, so that a thousand frames do not add a thousand roundings.
    uint64_t bitsTrames = 0;
    double bitsSilences = 0;
    // 3.5 characters of 11 bits make 38.5 bits, about 4010 µs at this speed.
    const double silenceRtuBits = 3.5 * e.bitsParCaractere;
    const double silenceRtuUs = silenceRtuBits * 1e6 / kBaudsEstimation;
    for (const EchangeMesure& x : echanges) {
        bitsTrames += caracteres(x.octetsRequete, trame) * static_cast<uint64_t>(e.bitsParCaractere);
        // A missing answer adds no frame bits; the time spent waiting for it is in attenteUs.
        if (x.octetsReponse)
            bitsTrames += caracteres(*x.octetsReponse, trame) * static_cast<uint64_t>(e.bitsParCaractere);
        e.pausesUs += x.pauseUs;
        e.attentesUs += x.attenteUs;
        // A pause of 1000 µs leaves about 3010 µs to wait, near 28.9 bits; a pause longer than the
        // silence adds none.
        if (trame == TrameLente::Rtu && x.pauseUs < silenceRtuUs)
            bitsSilences += (silenceRtuUs - static_cast<double>(x.pauseUs)) * kBaudsEstimation / 1e6;
    }
    e.tramesUs = microsecondes(static_cast<double>(bitsTrames));
    e.silencesUs = microsecondes(bitsSilences);
    return e;
}

Estimation9600 Estimer9600(const RapportAudit& rapport)
{
    return Estimer9600(rapport.echanges, TrameDeLiaison(rapport.lancement.liaison));
}

std::string TexteEstimation(const Estimation9600& e)
{
    const std::string debut = std::string("À 9600 bauds en ") + (e.trame == TrameLente::Rtu ? "RTU" : "ASCII");
    if (e.requetes == 0)
        return debut + ", aucune estimation : aucun échange n'a été mesuré.";
    return debut + ", le même audit durerait environ " + TexteDuree(e.TotalUs()) + " : trames "
        + TexteDuree(e.tramesUs) + ", silences " + TexteDuree(e.silencesUs) + ", pauses " + TexteDuree(e.pausesUs)
        + ", attente de l'esclave " + TexteDuree(e.attentesUs) + " (" + std::to_string(e.requetes)
        + (e.requetes > 1 ? " requêtes)." : " requête).");
}

} // namespace vantrel::cli::audit
