#include "cli/deroulement/Session.h"

#include "cli/protocole/Adresses.h"
#include "cli/protocole/Echappement.h"
#include "modbus/text/Texte.h"

#include <QCoreApplication>

#include <algorithm>

namespace vantrel::cli {

namespace {

// Lines gathered for the output wait at most this long before they are written.
constexpr int kVidageMs = 100;

// The silence that separates RTU frames: 3.5 characters, or 1.75 ms at any speed above 19200
// baud, where the characters are too short for a line to time.
std::chrono::microseconds SilenceRtu(const ComSettings& serie)
{
    if (serie.baudRate <= 0 || serie.baudRate > 19200)
        return std::chrono::microseconds(1750);
    double bits = 1.0 + serie.dataBits + (serie.parity == ComSettings::Parity::None ? 0 : 1);
    bits += serie.stopBits == ComSettings::StopBits::One ? 1.0 : serie.stopBits == ComSettings::StopBits::Two ? 2.0 : 1.5;
    return std::chrono::microseconds(static_cast<int64_t>(3.5 * bits * 1e6 / serie.baudRate + 0.5));
}

// The line of a request the run ended before its answer or its timeout, in the style of the
// timeout's: the transaction number first on the Modbus/TCP page.
constexpr std::string_view kInterrompue = "Requête interrompue";

} // namespace

Session::ErreursSures::ErreursSures(std::FILE* suite)
    : suite_(suite)
{
    const cookie_io_functions_t fonctions{nullptr, &ErreursSures::ecrire, nullptr, nullptr};
    flux_ = fopencookie(this, "w", fonctions);
    if (flux_)
        setvbuf(flux_, nullptr, _IOLBF, 0);
}

Session::ErreursSures::~ErreursSures()
{
    if (flux_)
        std::fclose(flux_);
    if (!reste_.empty()) {
        const std::string sur = LigneSure(reste_);
        std::fwrite(sur.data(), 1, sur.size(), suite_);
        std::fflush(suite_);
    }
}

ssize_t Session::ErreursSures::ecrire(void* cookie, const char* octets, size_t n)
{
    auto* e = static_cast<ErreursSures*>(cookie);
    e->reste_.append(octets, n);
    const std::size_t fin = FinEntiere(e->reste_);
    const std::string sur = LigneSure(std::string_view(e->reste_).substr(0, fin));
    e->reste_.erase(0, fin);
    std::fwrite(sur.data(), 1, sur.size(), e->suite_);
    std::fflush(e->suite_);
    return static_cast<ssize_t>(n);
}

Session::Session(const OptionsCli& options, std::FILE* sortie, std::FILE* erreurs)
    : options_(options)
    , ecoute_(Ecoute::Creer(options_, erreurs, erreurEcoute_))
    , erreursSures_(ecoute_ ? ecoute_->Erreurs() : erreurs)
    , erreurs_(erreursSures_.Flux())
    , garde_(*this)
    , sortie_(sortie, FormatDe(options_))
    , delais_(options_.timeoutMs, garde_)
    , liaison_(CreerLiaison(options_, delais_.Timers(), erreurs_, garde_))
    , tramage_(liaison_->TrameDeLaLiaison())
    , cadence_(options_.requetes.size(), std::min(options_.enVol, PlacesMax(liaison_->TrameDeLaLiaison())),
          Tempo::RythmeDe(options_), Tempo::ToursDe(options_))
    , tempo_(options_, cadence_, garde_, [this] { apres(); })
    , attribution_(options_, etat_, cadence_, delais_.Timers(), sortie_)
    , unite_(options_.unite)
{
    ChoisirPage(etat_, liaison_->TrameDeLaLiaison());
    tramage_.GarderDiffusions(options_.echo);
    vidage_.setSingleShot(true);
    QObject::connect(&vidage_, &QTimer::timeout, [this] {
        garde_([&] {
            sortie_.Vider();
            viderEcoute();
        });
    });
    for (int k = 1; k <= 3; ++k)
        delais_.Timers()[static_cast<size_t>(k - 1)]->OnTimer = [this, k] { timeout(k); };
    if (options_.lien == OptionsCli::Lien::Rtu)
        silence_ = SilenceRtu(options_.serie);
    calme_.setSingleShot(true);
    calme_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&calme_, &QTimer::timeout, [this] { garde_([&] { apres(); }); });
    liaison_->SurLecture = [this] { lire(); };
    liaison_->SurPerte = [this] { perdue(); };
    if (ecoute_) {
        ecoute_->Relier(etat_, liaison_->Expediteur());
        prise_ = ecoute_->Prise();
        attribution_.SurIssue = [this](const IssueEchange& issue, const Resultat& r) { ecoute_->Issue(issue, r); };
    }
}

Session::~Session() = default;

int Session::Executer()
{
    if (!erreurEcoute_.empty()) {
        std::fprintf(erreurs_, "vantrel-cli: %s\n", erreurEcoute_.c_str());
        return 2;
    }
    if (!liaison_->Ouvrir())
        return 2;
    if (ecoute_)
        ecoute_->Ouverte(*liaison_);
    garde_([&] {
        tempo_.Demarrer();
        apres();
    });
    if (fini_)
        return statut_;
    return QCoreApplication::exec();
}

void Session::MessageBox(const std::string& text)
{
    std::fprintf(erreurs_, "%s\n", text.c_str());
}

void Session::ShowError(const std::string& text)
{
    std::fprintf(erreurs_, "vantrel-cli: %s\n", text.c_str());
}

Emetteur& Session::emetteur()
{
    return ecoute_ ? static_cast<Emetteur&>(*ecoute_) : liaison_->Expediteur();
}

const std::string& Session::unite()
{
    if (options_.scan) {
        const uint64_t tour = std::max<uint64_t>(cadence_.ToursCommences(), 1);
        unite_ = IntToHex(options_.scan->premier + tour - 1, 2);
    }
    return unite_;
}

bool Session::ligneAgitee()
{
    using namespace std::chrono;
    if (silence_.count() == 0 || dernierOctet_ == steady_clock::time_point{})
        return false;
    const steady_clock::time_point maintenant = steady_clock::now();
    const auto reste = dernierOctet_ + silence_ - maintenant;
    if (reste.count() <= 0) {
        agiteeDepuis_.reset();
        return false;
    }
    // A line that never falls silent (a babbling device, noise) would hold every request back
    // for good: after a response timeout's worth of waiting (a second without one), the request
    // goes anyway, and that is said once.
    if (!agiteeDepuis_)
        agiteeDepuis_ = maintenant;
    const milliseconds patience(options_.timeoutMs > 0 ? std::min<uint32_t>(options_.timeoutMs, 1000) : 1000);
    if (maintenant - *agiteeDepuis_ >= patience) {
        agiteeDepuis_.reset();
        if (!ligneOccupeeDite_) {
            ligneOccupeeDite_ = true;
            const std::string note = "Ligne jamais silencieuse : requête envoyée sans attendre 3,5 caractères de silence";
            std::fprintf(erreurs_, "vantrel-cli: %s\n", note.c_str());
            if (ecoute_)
                ecoute_->Note(note);
        }
        return false;
    }
    if (!calme_.isActive())
        calme_.start(static_cast<int>(ceil<milliseconds>(reste).count()));
    return true;
}

bool Session::horsEchange()
{
    if (tramage_.TrameUtilisee() != Trame::Rtu || etat_.TransactionsEnCours[0].attendReponse
        || etat_.TamponReception.empty())
        return false;
    const std::string note = "Octets hors échange ignorés : " + std::to_string(etat_.TamponReception.size() / 2);
    std::fprintf(erreurs_, "vantrel-cli: %s\n", note.c_str());
    if (ecoute_)
        ecoute_->Note(note);
    etat_.TamponReception.clear();
    return true;
}

void Session::emettre()
{
    if (!liaison_->Ouverte() || fini_)
        return;
    // A request that left while the line still carried bytes would run into them.
    if (ligneAgitee())
        return;
    const std::array<int, 3> places = cadence_.Remplir();
    if (std::all_of(places.begin(), places.end(), [](int r) { return r < 0; }))
        return;
    std::array<const RequeteCli*, 3> requetes{};
    for (size_t i = 0; i < places.size(); ++i) {
        if (places[i] >= 0)
            requetes[i] = &options_.requetes[static_cast<size_t>(places[i])];
    }
    const std::string& vers = unite();
    RequestSender& expediteur = liaison_->Expediteur();
    const bool diffusion = tramage_.Emettre(etat_, vers, requetes, attribution_, emetteur());
    expediteur.flush();
    attribution_.Envoyees(places, etat_, vers);
    if (!diffusion)
        return;
    // With --echo, the slaves have a broadcast once its echo is back: the turnaround starts then.
    // Its echo is awaited as a request's answer is.
    diffusionEcho_ = ecoute_ && ecoute_->EchoAttendu();
    if (diffusionEcho_) {
        expediteur.RedemarrerTimer(1);
        return;
    }
    tramage_.Diffusee(etat_);
    tempo_.Diffusion();
}

void Session::timeoutPremiere(std::string_view ligne)
{
    tramage_.Timeout(etat_, 1, attribution_, ligne);
    if (diffusionEcho_) {
        diffusionEcho_ = false;
        tramage_.Diffusee(etat_);
    }
}

void Session::lire()
{
    attribution_.Lecture();
    if (!liaison_->Lire(etat_, prise_))
        return;
    if (silence_.count() > 0)
        dernierOctet_ = std::chrono::steady_clock::now();
    // A broadcast's echo is back whole: the slaves have it, their turnaround starts.
    if (diffusionEcho_ && !ecoute_->EchoJuge() && !ecoute_->EchoAttendu()) {
        diffusionEcho_ = false;
        delais_.Timers()[0]->SetEnabled(false);
        tramage_.Diffusee(etat_);
        tempo_.Diffusion();
    }
    // An echo missing or wrong ends the exchange at its timeout; without one, at once.
    if (ecoute_ && ecoute_->EchoJuge() && options_.timeoutMs == 0) {
        timeoutPremiere(ecoute_->ExpirationEcho());
        apres();
        return;
    }
    if (horsEchange()) {
        apres();
        return;
    }
    try {
        // A read-device-id follow-up leaves at once.
        if (tramage_.Decoder(etat_, unite(), attribution_, emetteur()))
            liaison_->Expediteur().flush();
    } catch (...) {
        apres();
        throw;
    }
    apres();
}

void Session::timeout(int k)
{
    if (k == 1 && ecoute_) {
        // With --echo, the timeout of a request whose echo never passed is the echo's.
        timeoutPremiere(ecoute_->ExpirationEcho());
    } else {
        tramage_.Timeout(etat_, k, attribution_);
    }
    apres();
}

void Session::perdue()
{
    if (fini_)
        return;
    perdu_ = true;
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
        if (liaison_->InterrompreOuverture())
            return;
        if (interrompu_) {
            fin();
            return;
        }
        interrompu_ = true;
        cadence_.Interrompre();
        apres();
        // With no timeout, or a long one, the run could seem to ignore the key.
        if (!fini_)
            std::fprintf(erreurs_,
                "vantrel-cli: interrompu : plus rien ne part, les réponses attendues sont "
                "attendues ; un second Ctrl-C arrête tout\n");
    });
}

void Session::Arreter()
{
    garde_([&] {
        if (!liaison_->InterrompreOuverture())
            fin();
    });
}

void Session::interrompreEnVol()
{
    for (int k = 1; k <= cadence_.Places(); ++k) {
        const bool diffusion = k == 1 && diffusionEcho_;
        if (cadence_.EnVol(k) < 0
            || (!diffusion && !etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse))
            continue;
        // An echo already found missing or wrong ends the exchange with its own line.
        if (k == 1 && ecoute_ && ecoute_->EchoJuge()) {
            timeoutPremiere(ecoute_->ExpirationEcho());
            continue;
        }
        const std::string ligne = k == 1 && EnModeSerie(etat_)
            ? std::string(kInterrompue)
            : "(" + etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].numero + ") " + std::string(kInterrompue);
        if (k == 1)
            timeoutPremiere(ligne);
        else
            tramage_.Timeout(etat_, k, attribution_, ligne);
    }
}

void Session::apres()
{
    if (fini_)
        return;
    emettre();
    tempo_.Suivre();
    if (cadence_.Termine()) {
        fin();
        return;
    }
    if ((sortie_.EnAttente() || (ecoute_ && ecoute_->EnAttente())) && !vidage_.isActive())
        vidage_.start(kVidageMs);
}

void Session::viderEcoute()
{
    if (!ecoute_)
        return;
    ecoute_->Vider();
    if (const std::string erreur = ecoute_->ErreurEcriture(); !erreur.empty()) {
        ecritureEchouee_ = true;
        std::fprintf(erreurs_, "vantrel-cli: %s\n", erreur.c_str());
    }
}

void Session::fin()
{
    if (fini_)
        return;
    fini_ = true;
    // The counters line and the exit status then say the same: no request ends unsaid.
    interrompreEnVol();
    delais_.ToutArreter();
    tempo_.Arreter();
    vidage_.stop();
    calme_.stop();

    if (ecoute_) {
        ecoute_->Terminer(perdu_);
        viderEcoute();
    }
    statut_ = (etat_.CompteurErreurs > 0 || perdu_ || ecritureEchouee_) ? 1 : 0;
    // A scan looks for the units that are there: the others' silence is no failure.
    if (options_.scan)
        statut_ = attribution_.EsclavesTrouves() > 0 && !perdu_ && !ecritureEchouee_ ? 0 : 1;

    sortie_.Terminer(Sortie::LigneCompteurs(etat_, attribution_.LatencesDesReponses(),
                         options_.cycleMs ? std::optional<uint64_t>(cadence_.ToursEnRetard()) : std::nullopt),
        erreurs_, options_.scan ? LigneEsclavesTrouves(attribution_.EsclavesTrouves()) : std::string());
    liaison_->Fermer();
    QCoreApplication::exit(statut_);
}

} // namespace vantrel::cli
