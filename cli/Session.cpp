#include "cli/Session.h"

#include "modbus/exchange/Transactions.h"
#include "modbus/request/Commande.h"
#include "modbus/response/Traitement.h"
#include "modbus/text/Hexa.h"
#include "platform/PlatformError.h"
#include "platform/PreciseTimer.h"
#include "platform/QtClientSocket.h"
#include "platform/QtSerialLine.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <algorithm>
#include <climits>
#include <cstring>

#ifdef __linux__
#include <sched.h>
#endif

namespace vantrel::cli {

namespace {

// The longest wait for a connection: the response timeout, but never less than 5 s.
constexpr int kAttenteConnexionMinMs = 5000;
// Lines gathered for the output wait at most this long before they are written.
constexpr int kVidageMs = 100;

int enMs(uint64_t ms)
{
    return static_cast<int>(std::min<uint64_t>(ms, INT_MAX));
}

ComSettings reglages(const OptionsCli& o)
{
    ComSettings s;
    s.port = o.peripherique;
    s.baudRate = o.baud;
    s.dataBits = o.bitsDonnees;
    switch (o.parite) {
    case OptionsCli::Parite::Aucune:
        s.parity = ComSettings::Parity::None;
        break;
    case OptionsCli::Parite::Paire:
        s.parity = ComSettings::Parity::Even;
        break;
    case OptionsCli::Parite::Impaire:
        s.parity = ComSettings::Parity::Odd;
        break;
    case OptionsCli::Parite::Marque:
        s.parity = ComSettings::Parity::Mark;
        break;
    case OptionsCli::Parite::Espace:
        s.parity = ComSettings::Parity::Space;
        break;
    }
    switch (o.bitsStop) {
    case OptionsCli::BitsStop::Un:
        s.stopBits = ComSettings::StopBits::One;
        break;
    case OptionsCli::BitsStop::UnEtDemi:
        s.stopBits = ComSettings::StopBits::OneAndHalf;
        break;
    case OptionsCli::BitsStop::Deux:
        s.stopBits = ComSettings::StopBits::Two;
        break;
    }
    s.flowControl = ComSettings::FlowControl::None;
    return s;
}

Cadence::Rythme rythme(const OptionsCli& o)
{
    if (o.cycleMs)
        return Cadence::Rythme::Cycle;
    return o.tours || o.dureeS ? Cadence::Rythme::Enchaine : Cadence::Rythme::UneFois;
}

} // namespace

Session::Session(const OptionsCli& options, std::FILE* sortie, std::FILE* erreurs)
    : options_(options)
    , tcp_(options.lien == OptionsCli::Lien::Tcp)
    , flux_(sortie)
    , erreurs_(erreurs)
    , garde_(*this)
    , cadence_(options.requetes.size(), tcp_ ? 3 : 1, rythme(options), options.tours)
    , sortie_(sortie, options.csv)
{
    for (const RequeteCli& r : options_.requetes)
        descriptions_.push_back(
            {"0x" + std::string(CodeFonction(CommandeDe(r.champs.commande))), "0x" + r.champs.adresse});
    vidage_.setSingleShot(true);
    QObject::connect(&vidage_, &QTimer::timeout, [this] { garde_([&] { sortie_.Vider(); }); });
    duree_.setSingleShot(true);
    duree_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&duree_, &QTimer::timeout, [this] {
        garde_([&] {
            cadence_.Arreter();
            apres();
        });
    });
    reveil_.setSingleShot(true);
    reveil_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reveil_, &QTimer::timeout, [this] { garde_([&] { reveil(); }); });
    if (options_.cycleMs) {
        cycle_ = std::make_unique<PreciseTimer>();
        cycle_->SetInterval(*options_.cycleMs);
        cycle_->OnTimer = [this] {
            garde_([&] {
                cadence_.Echeance();
                apres();
            });
        };
    }
}

Session::~Session() = default;

int Session::Executer()
{
    if (!(tcp_ ? ouvrirTcp() : ouvrirRtu()))
        return 2;
    demarrer();
    if (fini_)
        return statut_;
    return QCoreApplication::exec();
}

bool Session::ouvrirTcp()
{
    socket_ = std::make_unique<QtClientSocket>();
    QEventLoop attente;
    bool connecte = false;
    int code = 0;
    socket_->OnConnect = [&] {
        connecte = true;
        attente.quit();
    };
    socket_->OnError = [&](SocketErrorKind, int& c) {
        code = c;
        // Reported here, with the address, rather than by the socket layer.
        c = 0;
        attente.quit();
    };
    QTimer delai;
    delai.setSingleShot(true);
    QObject::connect(&delai, &QTimer::timeout, &attente, &QEventLoop::quit);
    socket_->SetAddress(options_.adresse);
    socket_->SetPort(options_.port);
    socket_->SetActive(true);
    delai.start(std::max(kAttenteConnexionMinMs, enMs(options_.timeoutMs)));
    if (!connecte && code == 0) {
        attenteConnexion_ = &attente;
        attente.exec();
        attenteConnexion_ = nullptr;
    }
    socket_->OnConnect = nullptr;
    socket_->OnError = nullptr;
    if (!connecte || interrompu_) {
        socket_->SetActive(false);
        std::fprintf(erreurs_, "vantrel-cli: connexion impossible à %s : %s\n", options_.nomLien().c_str(),
            interrompu_     ? "interrompue"
                : code != 0 ? std::strerror(code)
                            : "pas de réponse");
        return false;
    }
    socket_->OnRead = [this] { garde_([&] { lireSocket(); }); };
    socket_->OnDisconnect = [this] { garde_([&] { lienPerdu("connexion fermée"); }); };
    socket_->OnError = [this](SocketErrorKind, int& c) {
        const int erreur = c;
        c = 0;
        garde_([&] { lienPerdu(std::strerror(erreur)); });
    };
    ouvert_ = true;
    return true;
}

bool Session::ouvrirRtu()
{
    port_ = std::make_unique<QtSerialLine>();
    port_->SetSettings(reglages(options_));
    try {
        port_->SetConnected(true);
    } catch (const PlatformError& e) {
        std::fprintf(erreurs_, "vantrel-cli: impossible d'ouvrir %s : %s\n", options_.peripherique.c_str(),
            e.systemError() != 0 ? std::strerror(e.systemError()) : e.what());
        return false;
    }
    port_->OnRxChar = [this](int count) { garde_([&] { lireSerie(count); }); };
    port_->OnError = [this](unsigned) {
        garde_([&] {
            port_->SetConnected(false);
            lienPerdu("erreur de ligne");
        });
    };
    ouvert_ = true;
    return true;
}

void Session::demarrer()
{
#ifdef __linux__
    // Back to back, throughput is what counts: as a batch task the program does not preempt
    // a slave on the same processor each time an answer comes in, so the slave answers
    // everything in flight and the program reads it all in one go and refills the places in
    // one write. The CPU per request falls by a third to a half; a cycle keeps the usual
    // policy, for its ticks must come on time; so does a policy the user chose (chrt).
    if (rythme(options_) == Cadence::Rythme::Enchaine && sched_getscheduler(0) == SCHED_OTHER) {
        const sched_param parametres{};
        sched_setscheduler(0, SCHED_BATCH, &parametres);
    }
#endif
    garde_([&] {
        if (cycle_)
            cycle_->SetEnabled(true);
        if (options_.dureeS)
            duree_.start(enMs(static_cast<uint64_t>(*options_.dureeS * 1000.0 + 0.5)));
        apres();
    });
}

bool Session::EnvoyerHexa(const std::string& requete)
{
    if (!ouvert_)
        return false;
    // Over TCP the requests of a step gather and leave in one write; a serial request leaves
    // at once.
    AjouterOctetsDeTexteHexa(envoi_, requete);
    if (!tcp_)
        envoyerTampon();
    return true;
}

void Session::envoyerTampon()
{
    if (envoi_.empty())
        return;
    if (ouvert_ && tcp_)
        socket_->SendBuf(envoi_.data(), static_cast<int>(envoi_.size()));
    else if (ouvert_)
        port_->Write(envoi_.data(), static_cast<int>(envoi_.size()));
    envoi_.clear();
}

void Session::RedemarrerTimer(int k)
{
    if (options_.timeoutMs == 0)
        return;
    echeances_[static_cast<size_t>(k - 1)] = Horloge::now() + std::chrono::milliseconds(options_.timeoutMs);
    if (!reveil_.isActive())
        reveil_.start(enMs(options_.timeoutMs));
}

void Session::reveil()
{
    const Horloge::time_point maintenant = Horloge::now();
    for (int k = 1; k <= 3; ++k) {
        const auto& echeance = echeances_[static_cast<size_t>(k - 1)];
        if (echeance && *echeance <= maintenant && !fini_)
            timeout(k);
    }
    std::optional<Horloge::time_point> prochaine;
    for (const auto& echeance : echeances_) {
        if (echeance && (!prochaine || *echeance < *prochaine))
            prochaine = echeance;
    }
    if (prochaine && !fini_) {
        const auto reste = std::chrono::ceil<std::chrono::milliseconds>(*prochaine - Horloge::now()).count();
        reveil_.start(enMs(static_cast<uint64_t>(std::max<int64_t>(reste, 0))));
    }
}

void Session::AfficherRegistres(Page, const std::vector<std::string>& lignes)
{
    if (!options_.csv) {
        for (const std::string& ligne : lignes)
            sortie_.Ligne(ligne);
        return;
    }
    resultat_.registres.assign(lignes.begin(), lignes.end());
}

void Session::AjouterErreur(Page, const std::string& ligne)
{
    if (!options_.csv) {
        sortie_.Ligne(ligne);
        return;
    }
    resultat_.erreurs.push_back(ligne);
}

void Session::ArreterTimer(int k)
{
    if (k < 1 || k > 3)
        return;
    echeances_[static_cast<size_t>(k - 1)].reset();
    ecrireResultat(k);
}

// The exchange of place k ended: what the core wrote since the last one is its result.
void Session::ecrireResultat(int k)
{
    const bool enVol = k >= 1 && cadence_.EnVol(k) >= 0;
    if (enVol) {
        const Place& place = places_[static_cast<size_t>(k - 1)];
        const Description& d = descriptions_[static_cast<size_t>(cadence_.EnVol(k))];
        resultat_.transaction = place.numero;
        resultat_.fonction = d.fonction;
        resultat_.adresse = d.adresse;
        if (decodage_) {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(instantLecture_ - place.envoi);
            resultat_.latenceUs = static_cast<uint64_t>(std::max<int64_t>(0, us.count()));
            latences_.Ajouter(*resultat_.latenceUs);
        }
        cadence_.Liberer(k);
    } else {
        // An answer to no request in flight (a late RTU answer), or an error that leaves its
        // exchange open: the error line starts with the transaction it names.
        int trouve = 0;
        for (int j = 1; j <= 3 && !resultat_.erreurs.empty(); ++j) {
            const std::string& numero = places_[static_cast<size_t>(j - 1)].numero;
            if (cadence_.EnVol(j) >= 0 && !numero.empty() && resultat_.erreurs.front().rfind(numero, 0) == 0)
                trouve = j;
        }
        if (trouve != 0) {
            const Description& d = descriptions_[static_cast<size_t>(cadence_.EnVol(trouve))];
            resultat_.transaction = places_[static_cast<size_t>(trouve - 1)].numero;
            resultat_.fonction = d.fonction;
            resultat_.adresse = d.adresse;
        }
    }
    if (options_.csv && (!resultat_.registres.empty() || !resultat_.erreurs.empty() || enVol))
        sortie_.Ecrire(resultat_, decodage_ ? heureLecture_ : std::chrono::system_clock::now());
    resultat_.transaction.clear();
    resultat_.fonction.clear();
    resultat_.adresse.clear();
    resultat_.registres.clear();
    resultat_.erreurs.clear();
    resultat_.latenceUs.reset();
}

void Session::MessageBox(const std::string& text)
{
    std::fprintf(erreurs_, "%s\n", text.c_str());
}

void Session::ShowError(const std::string& text)
{
    std::fprintf(erreurs_, "vantrel-cli: %s\n", text.c_str());
}

void Session::emettre()
{
    if (!ouvert_ || fini_)
        return;
    const std::array<int, 3> assignees = cadence_.Remplir();
    if (std::all_of(assignees.begin(), assignees.end(), [](int r) { return r < 0; }))
        return;
    if (tcp_) {
        std::array<const ChampsTrame*, 3> trames{};
        for (size_t i = 0; i < 3; ++i) {
            if (assignees[i] >= 0)
                trames[i] = &options_.requetes[static_cast<size_t>(assignees[i])].champs;
        }
        EmettreTramesModbusTCP(etat_, options_.unite, trames, false, *this, *this);
        envoyerTampon();
    } else {
        EmettreTrameModbus(
            etat_, options_.unite, options_.requetes[static_cast<size_t>(assignees[0])].champs, true, *this, *this);
    }
    const Horloge::time_point maintenant = Horloge::now();
    for (size_t i = 0; i < 3; ++i) {
        if (assignees[i] >= 0)
            places_[i] = {etat_.TransactionsEnCours[i].numero, maintenant};
    }
}

void Session::lireSocket()
{
    const int n = socket_->ReceiveLength();
    if (n <= 0)
        return;
    lecture_.resize(static_cast<size_t>(n));
    const int recus = socket_->ReceiveBuf(lecture_.data(), n);
    if (recus <= 0)
        return;
    instantLecture_ = Horloge::now();
    if (options_.csv)
        heureLecture_ = std::chrono::system_clock::now();
    AjouterTexteHexa(etat_.TamponReception, lecture_.data(), static_cast<size_t>(recus));
    decodage_ = true;
    try {
        TraiterReponseModbusTCP(etat_, *this);
    } catch (...) {
        decodage_ = false;
        apres();
        throw;
    }
    decodage_ = false;
    apres();
}

void Session::lireSerie(int count)
{
    instantLecture_ = Horloge::now();
    if (options_.csv)
        heureLecture_ = std::chrono::system_clock::now();
    // Read in pieces of the state's byte buffer, as the window does.
    int restant = count;
    while (restant > 0) {
        const int lus = port_->Read(
            etat_.TamponOctets.data(), std::min<int>(restant, static_cast<int>(etat_.TamponOctets.size())));
        if (lus <= 0)
            break;
        AjouterTexteHexa(etat_.TamponReception, etat_.TamponOctets.data(), static_cast<size_t>(lus));
        restant -= lus;
    }
    decodage_ = true;
    try {
        TraiterReponseModbus(etat_, options_.unite, *this);
    } catch (...) {
        decodage_ = false;
        apres();
        throw;
    }
    decodage_ = false;
    apres();
}

void Session::timeout(int k)
{
    TimeoutReponse(etat_, k, !tcp_, *this);
    apres();
}

void Session::lienPerdu(const std::string& raison)
{
    if (!ouvert_ || fini_)
        return;
    ouvert_ = false;
    perdu_ = true;
    std::fprintf(erreurs_, "vantrel-cli: liaison perdue avec %s : %s\n", options_.nomLien().c_str(), raison.c_str());
    // The requests in flight end in their timeouts, reported as the window reports them;
    // without a timeout nothing would end them.
    cadence_.Interrompre();
    if (options_.timeoutMs == 0)
        fin();
    else
        apres();
}

void Session::Interrompre()
{
    garde_([&] {
        if (attenteConnexion_) {
            interrompu_ = true;
            attenteConnexion_->quit();
            return;
        }
        if (interrompu_) {
            abandon_ = true;
            fin();
            return;
        }
        interrompu_ = true;
        cadence_.Interrompre();
        apres();
    });
}

void Session::apres()
{
    if (fini_)
        return;
    // Lines no stopped timer took: errors that leave their exchange open.
    if (!resultat_.registres.empty() || !resultat_.erreurs.empty())
        ecrireResultat(0);
    emettre();
    if (cycle_ && cadence_.DernierTour())
        cycle_->SetEnabled(false);
    if (cadence_.Termine()) {
        fin();
        return;
    }
    if (sortie_.EnAttente() && !vidage_.isActive())
        vidage_.start(kVidageMs);
}

void Session::fin()
{
    if (fini_)
        return;
    fini_ = true;
    reveil_.stop();
    if (cycle_)
        cycle_->SetEnabled(false);
    duree_.stop();
    vidage_.stop();

    bool sansReponse = false;
    for (int k = 1; k <= cadence_.Places(); ++k)
        sansReponse = sansReponse || cadence_.EnVol(k) >= 0;
    statut_ = (etat_.CompteurErreurs > 0 || perdu_ || sansReponse) ? 1 : 0;

    sortie_.Vider();
    const std::string compteurs = Sortie::LigneCompteurs(
        etat_, latences_, options_.cycleMs ? std::optional<uint64_t>(cadence_.ToursEnRetard()) : std::nullopt);
    std::FILE* flux = options_.csv ? erreurs_ : flux_;
    std::fprintf(flux, "%s\n", compteurs.c_str());
    std::fflush(flux);

    ouvert_ = false;
    if (socket_) {
        socket_->OnDisconnect = nullptr;
        socket_->OnRead = nullptr;
        socket_->SetActive(false);
    }
    if (port_)
        port_->SetConnected(false);
    QCoreApplication::exit(statut_);
}

} // namespace vantrel::cli
