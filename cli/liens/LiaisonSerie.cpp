#include "cli/liens/LiaisonSerie.h"

#include "cli/ports/InventairePorts.h"
#include "platform/PlatformError.h"

#include <QTimer>

#include <cstring>

namespace vantrel::cli {

namespace {

constexpr const char* kAutreDirection = "--rts fait lever RTS par vantrel-cli autour de chaque requête";

} // namespace

LiaisonSerie::LiaisonSerie(
    const OptionsCli& options, const ResponseTimers& timers, std::FILE* erreurs, const Guard& garde)
    : Liaison(options.nomLien(), erreurs, garde)
    , reglages_(options.serie)
    , direction_(options.direction)
    , ecriture_(port_)
    , expediteur_(ecriture_, timers)
{
    // The write runs inside a send step: the loss is said once the step is over.
    ecriture_.SurEchec = [this](const std::string& raison) {
        QTimer::singleShot(0, &port_, [this, raison] {
            this->garde()([&] {
                port_.SetConnected(false);
                perdue("RTS : " + raison);
            });
        });
    };
}

bool LiaisonSerie::ouvrir()
{
    directionRefusee_ = false;
    port_.SetSettings(reglages_);
    try {
        port_.SetConnected(true);
    } catch (const PlatformError& e) {
        std::fprintf(erreurs(), "vantrel-cli: impossible d'ouvrir %s : %s\n", reglages_.port.c_str(),
            e.systemError() != 0 ? std::strerror(e.systemError()) : e.what());
        return false;
    }
    if (!diriger()) {
        directionRefusee_ = true;
        fermer();
        return false;
    }
    latence_ = ports::LireLatencyTimer(ports::RacineSysteme(), reglages_.port);
    // A tty sysfs knows has a line behind it; a pseudo-terminal has none.
    cadencee_ = ports::DossierSysfs(ports::RacineSysteme(), reglages_.port).has_value();
    // What a device said before the run, or the end of a previous run's answer, is not the
    // answer to the first request.
    const auto jetes = ports::JeterOctetsEnAttente(port_.handle());
    if (const auto* echec = std::get_if<ports::EchecLigne>(&jetes))
        std::fprintf(erreurs(), "vantrel-cli: octets en attente à l'ouverture non lus (%s)\n", echec->Texte().c_str());
    else if (const std::size_t n = std::get<std::size_t>(jetes); n > 0)
        std::fprintf(erreurs(), "vantrel-cli: Octets en attente à l'ouverture ignorés : %zu\n", n);
    port_.OnRxChar = [this](int count) {
        garde()([&] {
            enAttente_ = count;
            lisible();
        });
    };
    port_.OnError = [this](unsigned) {
        garde()([&] {
            port_.SetConnected(false);
            perdue("erreur de ligne");
        });
    };
    return true;
}

bool LiaisonSerie::diriger()
{
    using Mode = OptionsCli::Direction::Mode;
    if (direction_.mode == Mode::Noyau)
        return rs485();
    if (direction_.mode != Mode::Rts)
        return true;
    // RTS lowered: the adapter listens until a request goes out.
    if (const auto echec = ports::CommanderRts(port_.handle(), false)) {
        std::fprintf(erreurs(), "vantrel-cli: --rts : RTS de %s ne se commande pas (%s)%s\n", reglages_.port.c_str(),
            echec->Texte().c_str(),
            echec->NonPrisEnCharge() ? " : ce périphérique n'a pas de ligne RTS (un pseudo-terminal n'en a pas)" : "");
        return false;
    }
    ecriture_.Diriger(ports::DelaisRts{direction_.avantMs, direction_.apresMs});
    return true;
}

bool LiaisonSerie::rs485()
{
    const int fd = port_.handle();
    const auto dire = [&](const ports::EchecLigne& echec) {
        if (echec.NonPrisEnCharge())
            std::fprintf(erreurs(), "vantrel-cli: --rs485 : le pilote de %s n'a pas de mode RS-485 (%s) ; %s\n",
                reglages_.port.c_str(), echec.Texte().c_str(), kAutreDirection);
        else
            std::fprintf(erreurs(), "vantrel-cli: --rs485 : le mode RS-485 de %s ne se règle pas (%s)\n",
                reglages_.port.c_str(), echec.Texte().c_str());
        return false;
    };
    const auto avant = ports::LireRs485(fd);
    if (const auto* echec = std::get_if<ports::EchecLigne>(&avant))
        return dire(*echec);
    ports::ReglageRs485 voulu = std::get<ports::ReglageRs485>(avant);
    voulu.actif = true;
    voulu.rtsEnEmission = true;
    voulu.rtsApresEmission = false;
    voulu.delaiAvantMs = direction_.avantMs;
    voulu.delaiApresMs = direction_.apresMs;
    if (const auto echec = ports::EcrireRs485(fd, voulu))
        return dire(*echec);
    rs485Avant_ = std::get<ports::ReglageRs485>(avant);
    // A driver may take the call and keep its own idea: what it holds now is what counts.
    const auto pris = ports::LireRs485(fd);
    const auto* reglage = std::get_if<ports::ReglageRs485>(&pris);
    if (!reglage || !reglage->actif || !reglage->rtsEnEmission || reglage->rtsApresEmission) {
        std::fprintf(erreurs(),
            "vantrel-cli: --rs485 : le pilote de %s n'a pas pris le mode RS-485 voulu (RTS levé "
            "pendant l'émission) ; %s\n",
            reglages_.port.c_str(), kAutreDirection);
        return false;
    }
    if (reglage->delaiAvantMs != voulu.delaiAvantMs || reglage->delaiApresMs != voulu.delaiApresMs)
        std::fprintf(erreurs(), "vantrel-cli: --rs485 : le pilote de %s a retenu les délais %u,%u ms\n",
            reglages_.port.c_str(), reglage->delaiAvantMs, reglage->delaiApresMs);
    return true;
}

bool LiaisonSerie::Lire(Etat& etat, const ByteTap& tap)
{
    receiveSerial(port_, etat, enAttente_, tap);
    enAttente_ = 0;
    return true;
}

void LiaisonSerie::fermer()
{
    // The kernel keeps the RS-485 mode after the port closes: the next program finds it as it was.
    if (rs485Avant_ && port_.Connected())
        (void)ports::EcrireRs485(port_.handle(), *rs485Avant_);
    rs485Avant_.reset();
    // A closed port sends no event; its handlers stay, as fermer may run inside one.
    port_.SetConnected(false);
}

} // namespace vantrel::cli
