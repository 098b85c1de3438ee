#include "cli/protocole/Sonde.h"

#include "cli/protocole/TrameAscii.h"
#include "modbus/frame/FinTrame.h"
#include "modbus/frame/Positions.h"

#include <algorithm>

namespace vantrel::cli {

namespace {

VueOctets vue(const std::string& octets)
{
    return {reinterpret_cast<const uint8_t*>(octets.data()), octets.size()};
}

// Fewer bytes than this, held when the line falls silent, are no frame: an MBAP header and a
// function code; an RTU address, a function code and a CRC.
constexpr std::size_t kMinimumTcp = mbap::Taille + 1;
constexpr std::size_t kMinimumRtu = 4;

} // namespace

std::string Sonde::Octets() const
{
    std::string tout;
    for (const MorceauSonde& m : morceaux)
        tout += m.octets;
    return tout;
}

Cueillette::Cueillette(const Tramage& tramage, FilSonde fil)
    : tramage_(tramage)
    , fil_(fil)
{}

int64_t Cueillette::depuisDebut(Instant t) const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(t - debut_).count();
}

void Cueillette::Debut(std::string requete, Instant t)
{
    requete_ = std::move(requete);
    debut_ = t;
    ouvert_ = true;
}

void Cueillette::Recu(const uint8_t* octets, std::size_t n, Instant t)
{
    if (n == 0)
        return;
    if (tenus_.empty()) {
        premierTenu_ = t;
        ecartTenu_ = 0;
    } else {
        ecartTenu_ = std::max<int64_t>(
            ecartTenu_, std::chrono::duration_cast<std::chrono::microseconds>(t - dernier_).count());
    }
    dernier_ = t;
    tenus_.append(reinterpret_cast<const char*>(octets), n);
    if (fil_ == FilSonde::Datagrammes) {
        // A datagram is a whole: one frame, whatever its header says.
        std::string d = std::move(tenus_);
        tenus_.clear();
        const bool juste
            = d.size() >= mbap::Unite && ChampLongueurMbap(vue(d)) == static_cast<int>(d.size() - mbap::Unite);
        if (d.size() < kMinimumTcp)
            reste_ += d;
        else
            ajouter(d, d, juste, true);
        return;
    }
    couper(false);
}

void Cueillette::ajouter(std::string octets, std::string fil, bool entiere, bool controle)
{
    TrameRecue trame;
    trame.octets = std::move(octets);
    trame.fil = std::move(fil);
    trame.premierUs = depuisDebut(premierTenu_);
    trame.dernierUs = depuisDebut(dernier_);
    trame.ecartMaxUs = ecartTenu_;
    trame.entiere = entiere;
    trame.controle = controle;
    (ouvert_ ? trames_ : avant_).push_back(std::move(trame));
    // What follows came with the last piece.
    premierTenu_ = dernier_;
    ecartTenu_ = 0;
}

void Cueillette::couperAscii(bool silence)
{
    for (;;) {
        const LectureAscii l = LireTrameAscii(tenus_);
        if (l.quoi == LectureAscii::Quoi::Rien) {
            reste_ += tenus_;
            tenus_.clear();
            return;
        }
        if (l.quoi == LectureAscii::Quoi::Attendre) {
            reste_ += tenus_.substr(0, l.bruit);
            tenus_.erase(0, l.bruit);
            // A frame never ended is no frame.
            if (silence) {
                reste_ += tenus_;
                tenus_.clear();
            }
            return;
        }
        reste_ += tenus_.substr(0, l.bruit);
        std::string caracteres = tenus_.substr(l.bruit, l.fin - l.bruit);
        tenus_.erase(0, l.fin);
        if (l.quoi == LectureAscii::Quoi::Invalide) {
            reste_ += caracteres;
            continue;
        }
        const std::vector<uint8_t> r = RtuDeAscii(l.octets);
        ajouter(std::string(r.begin(), r.end()), std::move(caracteres), true, l.quoi == LectureAscii::Quoi::Trame);
    }
}

void Cueillette::Silence()
{
    couper(true);
}

void Cueillette::couper(bool silence)
{
    if (fil_ == FilSonde::Ascii) {
        couperAscii(silence);
        return;
    }
    const bool tcp = tramage_.Transactions();
    while (!tenus_.empty()) {
        // How long the frame at the front is, when its bytes tell.
        std::size_t longueur = 0;
        bool connue = false;
        if (tcp) {
            // The length field alone: a frame whose identifiers are wrong is still a frame, to
            // judge.
            const int champ = ChampLongueurMbap(vue(tenus_));
            if (champ > 0) {
                connue = true;
                longueur = mbap::Unite + static_cast<std::size_t>(champ);
            }
        } else {
            const LongueurTrame l = tramage_.FinReponse(vue(tenus_), vue(requete_));
            connue = l.cas == LongueurTrame::Cas::Connue;
            longueur = l.octets;
        }
        const bool entiere = connue && tenus_.size() >= longueur;
        if (!entiere && !silence)
            return;
        if (!entiere) {
            // Silent: what is held is one frame, shorter than announced or of no telling length.
            longueur = tenus_.size();
            if (longueur < (tcp ? kMinimumTcp : kMinimumRtu)) {
                reste_ += tenus_;
                tenus_.clear();
                return;
            }
        }
        std::string trame = tenus_.substr(0, longueur);
        tenus_.erase(0, longueur);
        ajouter(trame, trame, entiere, true);
    }
}

RecuSonde Cueillette::Fin(Instant t)
{
    couper(true);
    RecuSonde r;
    r.avant = std::move(avant_);
    r.trames = std::move(trames_);
    r.reste = std::move(reste_);
    r.attenteUs = ouvert_ ? depuisDebut(t) : 0;
    avant_.clear();
    trames_.clear();
    reste_.clear();
    ouvert_ = false;
    return r;
}

bool AttenteSatisfaite(const Sonde& sonde, const std::vector<TrameRecue>& trames, const Tramage& tramage)
{
    switch (sonde.attente) {
    case Sonde::Attente::Premiere:
        return !trames.empty();
    case Sonde::Attente::Nombre:
        return trames.size() >= sonde.trames;
    case Sonde::Attente::Forme:
        return std::any_of(trames.begin(), trames.end(), [&](const TrameRecue& t) {
            const VueOctets pdu = tramage.Pdu(vue(t.octets));
            if (pdu.empty())
                return false;
            if (pdu[0] == (sonde.fonction | pdu::BitException))
                return pdu.size() == 2;
            return pdu[0] == sonde.fonction && pdu.size() == sonde.octetsPdu;
        });
    case Sonde::Attente::Silence:
        return false;
    }
    return false;
}

} // namespace vantrel::cli
