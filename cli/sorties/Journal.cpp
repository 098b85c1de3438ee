/*
 * Reads the --log-rotation argument and writes the run's records to a log file, starting a
 * numbered file when the size or interval runs out. Records gather in a buffer beside a list of
 * where each one ends, and Vider hands the buffer to the file; those ends tell which records
 * survive a partial write. Ecrire decides on rotation before it adds a record, and tourner
 * flushes, closes and opens the next file. The first failure sets enEchec_, which is never
 * cleared: later records are only counted as lost, and messages queue until the caller collects
 * them.
 */
#include "cli/sorties/Journal.h"

#include "cli/protocole/Echappement.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>

namespace vantrel::cli {

namespace {

// Written out once this much has gathered, as the output does.
constexpr size_t kTamponMax = 64 * 1024;

struct Unite {
    std::string_view mot;
    uint64_t facteur;
    // True for a size in bytes, false for a duration in seconds; it picks the limit and the
    // Rotation field that receives the number.
    bool taille;
};

constexpr std::array<Unite, 8> kUnites{{
    {"k", uint64_t{1} << 10, true},
    {"K", uint64_t{1} << 10, true},
    {"M", uint64_t{1} << 20, true},
    {"G", uint64_t{1} << 30, true},
    {"s", 1, false},
    {"min", 60, false},
    {"h", 3600, false},
    {"d", 86400, false},
}};

constexpr uint64_t kTailleMax = uint64_t{1024} << 30;
constexpr uint64_t kDureeMax = 365 * 86400;

} // namespace

// Splits the text at its first character that is not a digit and looks up the rest exactly, so
// "100" (no unit) and "10g" are both refused.
std::variant<Rotation, Refus> LireRotation(std::string_view texte)
{
    const Refus forme{
        "--log-rotation attend une taille (10k, 100M, 1G) ou une durée (15s, 30min, 1h, 1d) : " + Citer(texte)};
    const size_t chiffres = static_cast<size_t>(
        std::find_if(texte.begin(), texte.end(), [](char c) { return c < '0' || c > '9'; }) - texte.begin());
    const std::string_view mot = texte.substr(chiffres);
    if (mot == "m")
        return Refus{"--log-rotation : " + Citer(texte) + " se lit de deux façons : " + std::string(texte.substr(0, chiffres))
            + "min pour des minutes, " + std::string(texte.substr(0, chiffres)) + "M pour des mégaoctets"};
    const auto unite = std::find_if(kUnites.begin(), kUnites.end(), [&](const Unite& u) { return u.mot == mot; });
    uint64_t n = 0;
    // Twelve digits always fit in 64 bits, so the conversion cannot overflow.
    if (chiffres == 0 || chiffres > 12 || unite == kUnites.end()
        || std::from_chars(texte.data(), texte.data() + chiffres, n).ec != std::errc{})
        return forme;
    if (n == 0)
        return Refus{"--log-rotation : " + Citer(texte) + " : au moins 1"};
    const uint64_t max = unite->taille ? kTailleMax : kDureeMax;
    // Dividing the limit instead of multiplying n avoids an overflow: for 2000G the limit is 2^40
    // / 2^30 = 1024, and 2000 is refused.
    if (n > max / unite->facteur)
        return Refus{"--log-rotation : " + Citer(texte) + " : au plus " + (unite->taille ? "1024G" : "365d")};
    Rotation r;
    if (unite->taille)
        r.octets = n * unite->facteur;
    else
        r.duree = std::chrono::seconds(n * unite->facteur);
    return r;
}

Journal::Journal(std::string chemin, std::string entete, Rotation rotation)
    : chemin_(std::move(chemin))
    , entete_(std::move(entete))
    , rotation_(rotation)
{
}

std::variant<std::unique_ptr<Journal>, Refus> Journal::Ouvrir(
    const std::string& chemin, std::string entete, Rotation rotation)
{
    std::unique_ptr<Journal> journal(new Journal(chemin, std::move(entete), rotation));
    if (!journal->ouvrir(chemin))
        return Refus{"--log : " + Citer(chemin) + " ne peut être créé : " + std::strerror(errno)};
    std::error_code ec;
    if ((rotation.octets > 0 || rotation.duree.count() > 0) && std::filesystem::exists(chemin + ".1", ec))
        journal->messages_.push_back("--log : " + Citer(chemin + ".1")
            + ", d'une exécution précédente, sera remplacé à la première rotation, et les suivants de même");
    return journal;
}

Journal::~Journal()
{
    Fermer();
}

// Resets the state kept per file. It overwrites flux_ and the buffer, so the previous file must be
// flushed and closed first. The header is only buffered here; it reaches the file with the first
// Vider.
bool Journal::ouvrir(const std::string& fichier)
{
    fichier_ = fichier;
    flux_ = std::fopen(fichier.c_str(), "wb");
    if (!flux_)
        return false;
    // Our own buffer gathers; each Vider is one write whose failure says how far it went.
    std::setvbuf(flux_, nullptr, _IONBF, 0);
    ecrits_ = 0;
    taille_ = entete_.size();
    enregistrements_ = 0;
    tampon_ = entete_;
    bornes_.clear();
    // The header is marked as no record: if a failure cuts it, the file is emptied but nothing is
    // counted as lost.
    if (!entete_.empty())
        bornes_.emplace_back(entete_.size(), false);
    return true;
}

void Journal::Ecrire(std::string_view enregistrement, Instant maintenant)
{
    if (!enregistrement.empty() && enregistrement.back() == '\n')
        enregistrement.remove_suffix(1);
    if (enEchec_ || !flux_) {
        ++perdus_;
        return;
    }
    const uint64_t taille = enregistrement.size() + 1;
    // A file without records is never turned, which lets an oversized first record through and
    // keeps a header-only file from being left behind.
    if (enregistrements_ > 0) {
        const bool duree = rotation_.duree.count() > 0 && maintenant - premier_ >= rotation_.duree;
        // taille_ already counts the header and what is still buffered. With 10k (10240 bytes) and
        // 10200 taken, a record of 40 bytes with its line break still fits; one of 41 turns the
        // file.
        const bool octets = rotation_.octets > 0 && taille_ + taille > rotation_.octets;
        if (duree || octets) {
            tourner();
            if (enEchec_) {
                ++perdus_;
                return;
            }
        }
    }
    if (enregistrements_ == 0)
        premier_ = maintenant;
    tampon_.append(enregistrement);
    tampon_ += '\n';
    bornes_.emplace_back(tampon_.size(), true);
    taille_ += taille;
    ++enregistrements_;
    if (tampon_.size() >= kTamponMax)
        Vider();
}

void Journal::Vider()
{
    if (!flux_ || tampon_.empty())
        return;
    errno = 0;
    const size_t ecrit = std::fwrite(tampon_.data(), 1, tampon_.size(), flux_);
    if (ecrit == tampon_.size()) {
        ecrits_ += ecrit;
        tampon_.clear();
        bornes_.clear();
        return;
    }
    const int numero = errno;
    // What went out whole stays; a record the failure cut is taken out again, so that the file
    // still reads to its end.
    uint64_t garde = ecrits_;
    // The ends are offsets in the buffer, ecrits_ the bytes of earlier flushes. With ecrits_ at
    // 1000, records ending at 40, 90 and 150, and 100 bytes written, garde becomes 1090 and the
    // third record is counted as lost.
    for (const auto& [fin, record] : bornes_) {
        if (fin <= ecrit)
            garde = ecrits_ + fin;
        else if (record)
            ++perdus_;
    }
    std::fclose(flux_);
    flux_ = nullptr;
    std::error_code ec;
    // Only a regular file can be cut back; a pipe or a device is left as it is.
    if (std::filesystem::is_regular_file(fichier_, ec))
        std::filesystem::resize_file(fichier_, garde, ec);
    tampon_.clear();
    bornes_.clear();
    echec(fichier_, numero);
}

void Journal::tourner()
{
    // The flush comes first because ouvrir replaces the buffer. If it fails, Vider has already
    // closed the file and queued its message.
    Vider();
    if (enEchec_)
        return;
    errno = 0;
    const int ferme = std::fclose(flux_);
    flux_ = nullptr;
    if (ferme != 0) {
        echec(fichier_, errno);
        return;
    }
    ++numero_;
    const std::string suivant = chemin_ + "." + std::to_string(numero_);
    if (!ouvrir(suivant)) {
        // errno is saved before the calls that build the message can change it.
        const int numero = errno;
        enEchec_ = true;
        messages_.push_back("--log : " + Citer(suivant) + " ne peut être créé (" + std::strerror(numero)
            + ") : le journal s'arrête, l'exécution continue");
    }
}

void Journal::echec(const std::string& fichier, int numeroErreur)
{
    if (enEchec_)
        return;
    enEchec_ = true;
    messages_.push_back("--log : " + Citer(fichier) + " ne s'écrit plus ("
        + (numeroErreur != 0 ? std::strerror(numeroErreur) : "erreur d'écriture")
        + ") : le journal s'arrête à son dernier enregistrement entier, l'exécution continue");
}

// May be called again: once flux_ is null it does nothing. Records that come after it are counted
// as lost.
void Journal::Fermer()
{
    Vider();
    if (!flux_)
        return;
    errno = 0;
    const int ferme = std::fclose(flux_);
    flux_ = nullptr;
    if (ferme != 0)
        echec(fichier_, errno);
}

// Gives the oldest message and removes it; call it until it returns nothing to get them all.
std::optional<std::string> Journal::Message()
{
    if (messages_.empty())
        return std::nullopt;
    std::string m = std::move(messages_.front());
    messages_.erase(messages_.begin());
    return m;
}

} // namespace vantrel::cli
