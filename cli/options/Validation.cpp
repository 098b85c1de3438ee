#include "cli/options/Validation.h"

#include "modbus/request/Verification.h"
#include "modbus/text/Texte.h"

#include <vector>

namespace vantrel::cli {

namespace {

bool lecture(const RequeteCli& requete)
{
    const LigneFonction* f = FonctionDuMot(requete.mot);
    return f && f->lecture;
}

// The checks only vantrel-cli makes: values typed by --type, the count of registers a type
// reads, a read sent as a broadcast; then its own requests' fields.
void verifierCli(const OptionsCli& options, const RequeteCli& requete, const Signalement& signaler)
{
    for (const std::string& m : requete.refusChamps)
        signaler(m);
    if (!requete.refus.empty())
        signaler(requete.refus);
    if (options.diffusion() && lecture(requete))
        signaler("(" + requete.texte
            + ") --unit 00 est la diffusion : aucun esclave n'y répond, seules les écritures y partent !!!");
    if (requete.etendue) {
        VerifierRequeteEtendue(*requete.etendue, signaler);
        return;
    }
    const Commande commande = CommandeDe(requete.champs.commande);
    const int registres = EntierDeTexteOu(requete.champs.longueur, -1);
    if (options.type != TypeValeur::Hexa && registres >= 0
        && (commande == Commande::Lecture03 || commande == Commande::Lecture04
            || commande == Commande::LectureEcriture23)) {
        if (auto message = VerifierNombreRegistres(requete.texte, options.type, registres))
            signaler(*message);
    }
}

} // namespace

bool ValiderRequetes(const OptionsCli& options, const std::function<void(const std::string&)>& ecrire)
{
    const bool tcp = options.tramageTcp();
    // A scan's units come from its range.
    bool valide = options.scan || VerifierAdresseEsclave(options.unite, tcp, ecrire);
    for (size_t u = 1; u < options.unites.size(); ++u)
        valide = VerifierAdresseEsclave(options.unites[u], tcp, ecrire) && valide;
    for (size_t i = 0; i < options.requetes.size(); ++i) {
        const RequeteCli& requete = options.requetes[i];
        std::vector<std::string> messages;
        const Signalement signaler = [&](const std::string& m) { messages.push_back(m); };
        verifierCli(options, requete, signaler);
        // A value the type refused left DATA empty: the window's checks would only say so again.
        if (!requete.etendue && requete.refus.empty()) {
            const MessagesTrame textes
                = tcp ? MessagesTrame::ModbusTCP(static_cast<int>(i % 3) + 1) : MessagesTrame::Modbus();
            try {
                VerifierTrame(requete.champs, textes, signaler);
            } catch (const ErreurConversion& e) {
                messages.push_back(e.what());
            }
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
