#pragma once
// A buffered writer for what is recorded as it happens (trace lines, pcap records): lines
// gather in memory and leave in one write once 64 KiB have gathered or when the owner says so,
// so that a fast exchange costs a copy per frame, not a system call.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli::fil {

class Ecrivain {
public:
    // Written out once this much has gathered.
    static constexpr std::size_t kSeuil = 64 * 1024;

    // Onto a descriptor that stays open after it (standard error); `nom` names it in errors.
    Ecrivain(int descripteur, std::string nom);
    // Creates or empties the file; nullptr, and the reason in `erreur`, when it cannot.
    static std::unique_ptr<Ecrivain> Creer(const std::string& chemin, std::string& erreur);
    // Writes out what is left (and closes the file it created).
    ~Ecrivain();
    Ecrivain(const Ecrivain&) = delete;
    Ecrivain& operator=(const Ecrivain&) = delete;

    // Room for n more bytes at the end of what has gathered; the caller fills them, then
    // says how many it used with Ajoute. Valid until the next call.
    char* Place(std::size_t n);
    void Ajoute(std::size_t n);
    void Ecrire(std::string_view octets);
    void Ecrire(const void* octets, std::size_t n);

    // Writes out what has gathered.
    void Vider();
    bool EnAttente() const { return taille_ != 0; }

    // After the first failed write nothing more is written: the reason, once, for the owner
    // to report. Empty while all is well.
    const std::string& Erreur() const { return erreur_; }

private:
    Ecrivain(int descripteur, std::string nom, bool proprietaire);
    void apresAjout();

    int descripteur_;
    std::string nom_;
    bool proprietaire_;
    std::vector<char> tampon_;
    std::size_t taille_ = 0;
    std::string erreur_;
};

} // namespace vantrel::cli::fil
