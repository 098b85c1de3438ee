/*
 * Builds the texts the Modbus pages show from the session's counters and the register texts handed
 * in, and compares hex texts regardless of letter case. The functions keep no state and call no
 * view: each returns its result to the caller.
 */
#include "modbus/session/Affichage.h"

#include "modbus/text/Texte.h"

#include <array>
#include <utility>

namespace vantrel {

std::optional<std::string_view> LibelleException(std::string_view codeTexte)
{
    // The array size must match the rows: one row too few would leave an empty pair that matches
    // an empty code. 0x07 and 0x09 have no row, so they give no label.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 9> libelles{{
        {"0x01", " Illegal Function"},
        {"0x02", " Illegal Data Address"},
        {"0x03", " Illegal Data Value"},
        {"0x04", " Slave Device Failure"},
        {"0x05", " Acknowledge"},
        {"0x06", " Slave Device Busy"},
        {"0x08", " Memory Parity Error"},
        {"0x0A", " Gateway Path Unavailable"},
        {"0x0B", " Gateway Target Device Failed To Respond"},
    }};
    for (const auto& [code, libelle] : libelles) {
        if (code == codeTexte)
            return libelle;
    }
    return std::nullopt;
}

std::string TexteCompteurs(const Etat& etat)
{
    return "Questions: " + std::to_string(etat.NombreQuestions)
        + "     Erreurs: " + std::to_string(etat.CompteurErreurs);
}

std::vector<std::string> LignesRegistres(std::string_view premiereAdresse, const std::vector<std::string>& registres)
{
    std::vector<std::string> lignes;
    lignes.reserve(registres.size());
    std::string adresse(premiereAdresse);
    for (size_t j = 0; j < registres.size(); ++j) {
        // The first address is never parsed, so a single register gives its line even when the
        // address is no number.
        if (j > 0) {
            // The address is read as hex text on each step, so it may grow past four digits.
            const int64_t valeur = EntierDeTexte(adresse);
            // 0x0009 is followed by 0x000A, and 0xFFFF by 0x10000, with no wrap to zero.
            adresse = "0x" + EntierEnHexa(static_cast<uint64_t>(valeur + 1), 4);
        }
        lignes.push_back("(" + adresse + ") - 0x" + registres[j]);
    }
    return lignes;
}

bool MemeTexteHexa(std::string_view tape, std::string_view recu)
{
    if (tape.size() != recu.size())
        return false;
    // Folds A to Z only, so digits and other characters must match exactly.
    const auto minuscule = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < tape.size(); ++i) {
        if (minuscule(tape[i]) != minuscule(recu[i]))
            return false;
    }
    return true;
}

} // namespace vantrel
