// Modbus ASCII: RTU's frames (the slave address, the PDU) as pairs of hex digits between ':' and
// CR LF, checked by an LRC instead of a CRC; on a serial line (ascii) or over TCP as a gateway
// carries them (asciitcp). Everything the run asks of a frame is RTU's: one request at a time,
// unit 00 a broadcast, the core's serial page reading the answers in the form its decoder knows
// (the address, the PDU and a CRC of our own, TrameAscii.h), so that the decoding, its lines and
// its counters are RTU's. What differs is the wire. Each request goes out as its characters. The
// characters that come back are cut into frames here, before the decoder sees them: a ':' always
// starts a frame over, and what is outside a frame is noise. The decoder is handed only a frame it
// reads whole, from the slave the request went to, as long as its function code and byte count
// say; a frame from that slave whose LRC fails and that answers the request is "Erreur LRC" (as
// the serial page's "Erreur CRC"); everything else is let go, counted in characters of the wire.
#include "cli/protocole/Tramage.h"
#include "cli/protocole/TrameAscii.h"

#include "modbus/frame/Positions.h"
#include "modbus/text/Hexa.h"

namespace vantrel::cli {

namespace {

constexpr std::string_view kErreurLrc = "Erreur LRC";

// The address and PDU of an RTU frame (its CRC left out), as bytes.
std::vector<uint8_t> sansCrc(std::string_view trameHexa)
{
    std::vector<uint8_t> o = OctetsDeTexteHexa(trameHexa);
    o.resize(o.size() >= rtu::TailleCrc ? o.size() - rtu::TailleCrc : 0);
    return o;
}

std::string_view texte(VueOctets octets, std::vector<uint8_t>& copie)
{
    copie.resize(octets.size());
    for (std::size_t i = 0; i < octets.size(); ++i)
        copie[i] = static_cast<uint8_t>(octets[i]);
    return {reinterpret_cast<const char*>(copie.data()), copie.size()};
}

// Whether a frame (address and PDU) answers this RTU request: its slave, its function code or
// that code's exception.
bool repond(const std::vector<uint8_t>& trame, VueOctets requete)
{
    return requete.size() > rtu::Pdu && trame.size() > rtu::Pdu && trame[rtu::Esclave] == requete[rtu::Esclave]
        && (trame[rtu::Pdu] & 0x7F) == requete[rtu::Pdu];
}

class ReceptionAscii final : public Reception {
public:
    std::vector<Morceau> Lire(VueOctets lus, VueOctets requete) override
    {
        std::vector<uint8_t> copie;
        tenus_.append(texte(lus, copie));
        std::vector<Morceau> morceaux;
        const auto ecarter = [&](std::size_t n) {
            if (n > 0)
                morceaux.push_back({.quoi = Morceau::Quoi::Ecarte, .taille = n});
        };
        std::size_t fait = 0;
        using Quoi = LectureAscii::Quoi;
        for (;;) {
            LectureAscii l = LireTrameAscii(std::string_view(tenus_).substr(fait));
            if (l.quoi == Quoi::Rien || l.quoi == Quoi::Attendre) {
                // Noise is said at once; a frame under way waits for its end.
                ecarter(l.quoi == Quoi::Rien ? l.fin : l.bruit);
                fait += l.quoi == Quoi::Rien ? l.fin : l.bruit;
                break;
            }
            ecarter(l.bruit);
            const std::size_t caracteres = l.fin - l.bruit;
            fait += l.fin;
            if (l.quoi == Quoi::Invalide || !repondable(l.octets, requete)) {
                ecarter(caracteres);
                continue;
            }
            if (l.quoi == Quoi::LrcFaux) {
                if (repond(l.octets, requete))
                    morceaux.push_back({.quoi = Morceau::Quoi::ControleFaux,
                        .taille = caracteres,
                        .unite = l.octets[rtu::Esclave],
                        .ligne = kErreurLrc,
                        .issue = Issue::ErreurLrc});
                else
                    ecarter(caracteres);
                continue;
            }
            std::vector<uint8_t> rtuLu = RtuDeAscii(l.octets);
            const LongueurTrame longueur
                = LongueurReponseRtu(VueOctets(rtuLu.data(), rtuLu.size()), requete);
            // A frame whose own byte count says another length is no frame the decoder could cut;
            // one of a function code whose length nothing tells (raw) ends where its CR LF is.
            if (longueur.cas == LongueurTrame::Cas::Incomplete
                || (longueur.cas == LongueurTrame::Cas::Connue && longueur.octets != rtuLu.size())) {
                ecarter(caracteres);
                continue;
            }
            morceaux.push_back({.quoi = Morceau::Quoi::Trame,
                .octets = std::move(rtuLu),
                .taille = caracteres,
                .unite = l.octets[rtu::Esclave]});
        }
        tenus_.erase(0, fait);
        return morceaux;
    }

    std::size_t Oublier() override
    {
        const std::size_t n = tenus_.size();
        tenus_.clear();
        return n;
    }

private:
    // From the slave awaited: only its frames may answer.
    static bool repondable(const std::vector<uint8_t>& trame, VueOctets requete)
    {
        return !requete.empty() && !trame.empty() && trame[rtu::Esclave] == requete[rtu::Esclave];
    }

    // The characters from the ':' of a frame under way.
    std::string tenus_;
};

// --echo: the characters that came back instead of the request's, judged as an answer once its
// frame is whole (an LRC that fails, noise in front, or a frame of another slave or function
// cannot be one).
std::optional<bool> reponseSurLeFil(VueOctets requete, VueOctets recus)
{
    std::vector<uint8_t> a, b;
    const LectureAscii q = LireTrameAscii(texte(requete, a));
    const LectureAscii r = LireTrameAscii(texte(recus, b));
    if (r.quoi == LectureAscii::Quoi::Attendre && r.bruit == 0)
        return std::nullopt;
    if (r.quoi != LectureAscii::Quoi::Trame || r.bruit > 0 || q.quoi != LectureAscii::Quoi::Trame)
        return false;
    // As RTU frames, each with a CRC of our own: an RTU answer's own rule.
    const std::vector<uint8_t> rq = RtuDeAscii(q.octets);
    const std::vector<uint8_t> rr = RtuDeAscii(r.octets);
    return EstReponseRtu(VueOctets(rq.data(), rq.size()), VueOctets(rr.data(), rr.size()));
}

class Ascii final : public TramageSurAutre {
public:
    Ascii()
        : TramageSurAutre(TramageRtu())
    {}
    std::string_view Nom() const override { return "Modbus ASCII"; }

    std::string SurLeFil(std::string trame) const override
    {
        const std::vector<uint8_t> adressePdu = sansCrc(trame);
        const std::string caracteres = EnvelopperAscii(VueOctets(adressePdu.data(), adressePdu.size()));
        std::string hexa;
        AjouterTexteHexa(hexa, reinterpret_cast<const uint8_t*>(caracteres.data()), caracteres.size());
        return hexa;
    }
    std::unique_ptr<Reception> NouvelleReception() const override { return std::make_unique<ReceptionAscii>(); }
    JugeEcho JugeReponseSurLeFil() const override { return &reponseSurLeFil; }
};

} // namespace

const Tramage& TramageAscii()
{
    static const Ascii ascii;
    return ascii;
}

} // namespace vantrel::cli
