#include "cli/liens/PortDirige.h"

namespace vantrel::cli {

int PortDirige::WriteStr(const std::string& bytes)
{
    return Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()));
}

int PortDirige::Write(const uint8_t* buffer, int count)
{
    if (!delais_)
        return port_.Write(buffer, count);
    if (!port_.Connected() || count <= 0)
        return 0;
    // Straight to the descriptor: every write of the run comes here, so Qt's own write buffer is
    // empty and the bytes keep their order; tcdrain then waits for these very bytes.
    ports::LigneFd ligne(port_.handle());
    if (const auto echec = ports::EmettreAvecRts(ligne, *delais_, buffer, static_cast<std::size_t>(count))) {
        if (SurEchec)
            SurEchec(echec->Texte());
        return 0;
    }
    return count;
}

} // namespace vantrel::cli
