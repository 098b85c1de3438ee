/*
 * Runs the core's checks on the slave address, then on each request, and reports the messages
 * through the caller's function. A failure does not stop the loop, so one run shows the faults of
 * all requests.
 */
#include "cli/Validation.h"

#include "modbus/request/Verification.h"
#include "modbus/text/Texte.h"

#include <vector>

namespace vantrel::cli {

bool ValiderRequetes(const OptionsCli& options, const std::function<void(const std::string&)>& ecrire)
{
    const bool tcp = options.lien == OptionsCli::Lien::Tcp;
    bool valide = VerifierAdresseEsclave(options.unite, tcp, ecrire);
    for (size_t i = 0; i < options.requetes.size(); ++i) {
        const RequeteCli& requete = options.requetes[i];
        std::vector<std::string> messages;
        const Signalement signaler = [&](const std::string& m) { messages.push_back(m); };
        // TCP texts go by entry 1 to 3, in turn: the fifth request (i = 4) gets those of entry 2.
        const MessagesTrame textes
            = tcp ? MessagesTrame::ModbusTCP(static_cast<int>(i % 3) + 1) : MessagesTrame::Modbus();
        try {
            VerifierTrame(requete.champs, textes, signaler);
        } catch (const ConversionError& e) {
            // A conversion error ends this request's checks, but the messages gathered before it
            // are kept.
            messages.push_back(e.what());
        }
        if (messages.empty())
            continue;
        valide = false;
        ecrire("vantrel-cli: requête " + std::to_string(i + 1) + " : " + requete.texte);
        for (const std::string& m : messages)
            ecrire(m);
    }
    return valide;
}

} // namespace vantrel::cli
