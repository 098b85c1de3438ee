/*
 * Keeps the open flag around a derived link's own opening and closing, and passes its readable
 * bytes and its loss on to the run's callbacks, a loss only while the flag is set.
 */
#include "cli/liens/Liaison.h"

#include <ctime>
#include <utility>

namespace vantrel::cli {

std::string HeureLocale(std::chrono::system_clock::time_point t)
{
    const std::time_t secondes = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secondes, &tm);
    char texte[16];
    return {texte, std::strftime(texte, sizeof texte, "%H:%M:%S", &tm)};
}

Liaison::Liaison(std::string nom, std::FILE* erreurs, const Guard& garde)
    : nom_(std::move(nom))
    , erreurs_(erreurs)
    , garde_(garde)
{}

Liaison::~Liaison() = default;

bool Liaison::Ouvrir()
{
    ouverte_ = ouvrir();
    return ouverte_;
}

void Liaison::Fermer()
{
    // Cleared before the derived close, so that a loss reported while closing is not said.
    ouverte_ = false;
    fermer();
}

void Liaison::perdue(const std::string& raison)
{
    if (!ouverte_)
        return;
    // Down before SurPerte runs, so a second report of the same loss is dropped.
    ouverte_ = false;
    const std::string heure = horodate_ ? HeureLocale(std::chrono::system_clock::now()) + " " : std::string();
    std::fprintf(
        erreurs_, "vantrel-cli: %sliaison perdue avec %s : %s\n", heure.c_str(), nom_.c_str(), raison.c_str());
    if (SurPerte)
        SurPerte();
}

void Liaison::lisible()
{
    // Bytes that came before a loss are still answers.
    if (SurLecture)
        SurLecture();
}

} // namespace vantrel::cli
