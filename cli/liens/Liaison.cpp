#include "cli/liens/Liaison.h"

#include <utility>

namespace vantrel::cli {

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
    ouverte_ = false;
    fermer();
}

void Liaison::perdue(const std::string& raison)
{
    if (!ouverte_)
        return;
    ouverte_ = false;
    std::fprintf(erreurs_, "vantrel-cli: liaison perdue avec %s : %s\n", nom_.c_str(), raison.c_str());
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
