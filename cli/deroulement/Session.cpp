#include "cli/deroulement/Session.h"

#include "cli/protocole/Echappement.h"
#include "modbus/exchange/Transactions.h"
#include "modbus/session/Affichage.h"
#include "modbus/text/Texte.h"

#include <QCoreApplication>

#include <algorithm>

namespace vantrel::cli {

namespace {

// Lines gathered for the output wait at most this long before they are written.
constexpr int kVidageMs = 100;

// The line of a request the run ended before its answer or its timeout, in the style of the
// timeout's: the transaction number first on the Modbus/TCP page.
constexpr std::string_view kInterrompue = "Requête interrompue";

// Notes of bytes of no frame come at most this often; the bytes in between are added up.
constexpr auto kNotesSansTrame = std::chrono::milliseconds(100);

std::array<Echeance*, 3> echeancesDe(Vols& vols)
{
    return {&vols[0].echeance, &vols[1].echeance, &vols[2].echeance};
}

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

Session::Session(const OptionsCli& options, std::unique_ptr<Plan> plan, std::unique_ptr<Format> format,
    std::FILE* sortie, std::FILE* erreurs)
    : options_(options)
    , ecoute_(Ecoute::Creer(options_, erreurs, erreurEcoute_))
    , erreursSures_(ecoute_ ? ecoute_->Erreurs() : erreurs)
    , erreurs_(erreursSures_.Flux())
    , garde_(*this)
    , sortie_(sortie, std::move(format))
    , delais_(options_.timeoutMs, echeancesDe(vols_), garde_)
    , liaison_(CreerLiaison(options_, delais_.Timers(), erreurs_, garde_))
    , tramage_(TramageDe(options_))
    , plan_(std::move(plan))
    , tempo_(options_, *plan_, garde_, [this] { apres(); }, [this] { liberer(1); })
    , attribution_(options_, etat_, vols_, tramage_, delais_.Timers(), sortie_.FormatDesResultats().Valeurs(),
          sortie_.FormatDesResultats().Horodate())
    , emission_(etat_, tramage_, attribution_)
{
    emission_.ChoisirPage();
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
        silence_ = Tempo::SilenceRtu(options_.serie);
    calme_.setSingleShot(true);
    calme_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&calme_, &QTimer::timeout, [this] { garde_([&] { apres(); }); });
    notes_.setSingleShot(true);
    QObject::connect(&notes_, &QTimer::timeout, [this] { garde_([&] { noterSansTrame(); }); });
    liaison_->SurLecture = [this] { lire(); };
    liaison_->SurPerte = [this] { perdue(); };
    attribution_.SurResultat = [this](int k, Resultat&& r) { resultat(k, std::move(r)); };
    attribution_.SurIgnores = [this](const Ignores& i) { ignorees(i); };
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
            note("Ligne jamais silencieuse : requête envoyée sans attendre 3,5 caractères de silence");
        }
        return false;
    }
    if (!calme_.isActive())
        calme_.start(static_cast<int>(ceil<milliseconds>(reste).count()));
    return true;
}

void Session::note(const std::string& texte)
{
    std::fprintf(erreurs_, "vantrel-cli: %s\n", texte.c_str());
    if (ecoute_)
        ecoute_->Note(texte);
}

bool Session::horsEchange()
{
    if (tramage_.PageDuCoeur() != Page::Modbus || etat_.TransactionsEnCours[0].attendReponse
        || etat_.TamponReception.empty())
        return false;
    note("Octets hors échange ignorés : " + std::to_string(etat_.TamponReception.size() / 2));
    etat_.TamponReception.clear();
    return true;
}

void Session::ignorees(const Ignores& i)
{
    for (Vol& v : vols_) {
        if (v.demande && v.attente == Vol::Attente::Reponse)
            v.reponseIgnoree = true;
    }
    if (i.quoi == Ignores::Quoi::Identifiant) {
        note("Réponse ignorée : identifiant 0x" + std::string(i.identifiant) + " inattendu");
        return;
    }
    sansTrame_ += i.octets;
    if (std::chrono::steady_clock::now() - noteSansTrame_ >= kNotesSansTrame)
        noterSansTrame();
    else if (!notes_.isActive())
        notes_.start(static_cast<int>(kNotesSansTrame.count()));
}

void Session::noterSansTrame()
{
    if (sansTrame_ == 0)
        return;
    note("Réponse ignorée : " + std::to_string(sansTrame_) + (sansTrame_ == 1 ? " octet" : " octets") + " sans trame");
    sansTrame_ = 0;
    noteSansTrame_ = std::chrono::steady_clock::now();
}

void Session::emettre()
{
    if (!liaison_->Ouverte() || fini_)
        return;
    // A request that left while the line still carried bytes would run into them.
    if (ligneAgitee())
        return;
    std::array<std::optional<Demande>, 3> nouvelles;
    bool une = false;
    for (int k = 1; k <= tramage_.PlacesMax(); ++k) {
        if (!vols_[static_cast<size_t>(k - 1)].Libre())
            continue;
        std::optional<Demande> d = plan_->Suivante();
        if (!d)
            break;
        nouvelles[static_cast<size_t>(k - 1)] = std::move(d);
        une = true;
    }
    if (une)
        envoyer(nouvelles);
}

void Session::envoyer(const std::array<std::optional<Demande>, 3>& nouvelles)
{
    RequestSender& expediteur = liaison_->Expediteur();
    const bool diffusion = emission_.Envoyer(nouvelles, emetteur());
    expediteur.flush();

    const auto maintenant = std::chrono::steady_clock::now();
    for (size_t i = 0; i < nouvelles.size(); ++i) {
        if (!nouvelles[i])
            continue;
        Vol& v = vols_[i];
        v.demande = nouvelles[i];
        v.numero = etat_.TransactionsEnCours[i].numero;
        v.envoi = maintenant;
        v.attente = Vol::Attente::Reponse;
        v.reponseIgnoree = false;
    }
    if (!diffusion)
        return;
    // With --echo, the slaves have a broadcast once its echo is back: the turnaround starts then.
    // Its echo is awaited as a request's answer is.
    if (ecoute_ && ecoute_->EchoAttendu()) {
        vols_[0].attente = Vol::Attente::Echo;
        expediteur.RedemarrerTimer(1);
        return;
    }
    // Nothing is decoded against it: no slave answers a broadcast.
    etat_.TransactionsEnCours[0] = Transaction{};
    vols_[0].attente = Vol::Attente::Tour;
    tempo_.Diffusion();
}

std::string Session::ligneTimeout(int k) const
{
    const Vol& v = vols_[static_cast<size_t>(k - 1)];
    if (!v.reponseIgnoree)
        return {};
    const bool serie = k == 1 && EnModeSerie(etat_);
    const std::string ligne
        = serie ? "Erreur Timeout" : "(" + etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].numero + ") Erreur Timeout";
    return ligne + " (réponse ignorée)";
}

void Session::timeoutPremiere()
{
    const bool echo = vols_[0].attente == Vol::Attente::Echo;
    const std::optional<Ecoute::DefautEcho> defaut = ecoute_ ? ecoute_->ExpirationEcho() : std::nullopt;
    if (defaut)
        TimeoutReponse(etat_, 1, attribution_, defaut->ligne, defaut->issue);
    else
        TimeoutReponse(etat_, 1, attribution_, ligneTimeout(1));
    if (echo)
        etat_.TransactionsEnCours[0] = Transaction{};
}

void Session::lire()
{
    attribution_.Lecture();
    if (!liaison_->Lire(etat_, prise_))
        return;
    if (silence_.count() > 0)
        dernierOctet_ = std::chrono::steady_clock::now();
    // A broadcast's echo is back whole: the slaves have it, their turnaround starts.
    Vol& premier = vols_[0];
    if (premier.demande && premier.attente == Vol::Attente::Echo && !ecoute_->EchoJuge() && !ecoute_->EchoAttendu()) {
        delais_.Timers()[0]->SetEnabled(false);
        etat_.TransactionsEnCours[0] = Transaction{};
        premier.attente = Vol::Attente::Tour;
        tempo_.Diffusion();
    }
    // An echo missing or wrong ends the exchange at its timeout; without one, at once.
    if (ecoute_ && ecoute_->EchoJuge() && options_.timeoutMs == 0) {
        timeoutPremiere();
        apres();
        return;
    }
    if (horsEchange()) {
        apres();
        return;
    }
    try {
        emission_.Decoder(premier.demande ? premier.demande->unite : options_.unite);
    } catch (...) {
        apres();
        throw;
    }
    apres();
}

void Session::timeout(int k)
{
    if (k == 1)
        timeoutPremiere();
    else
        TimeoutReponse(etat_, k, attribution_, ligneTimeout(k));
    apres();
}

void Session::resultat(int k, Resultat&& r)
{
    Vol& v = vols_[static_cast<size_t>(k - 1)];
    const std::optional<Demande> demande = v.demande;
    const bool fin = r.fin && demande;
    if (fin)
        v.demande.reset();
    const bool ecrire = !r.registres.empty() || !r.erreurs.empty() || fin;
    std::optional<Resultat> sortie = demande ? plan_->Voir(*demande, std::move(r)) : std::optional(std::move(r));
    if (sortie && ecrire) {
        if (sortie->latenceUs)
            latences_.Ajouter(*sortie->latenceUs);
        sortie_.Ecrire(*sortie, sortie->heure);
    }
    if (fin)
        plan_->Liberee(*demande);
}

void Session::liberer(int k)
{
    Vol& v = vols_[static_cast<size_t>(k - 1)];
    if (!v.demande)
        return;
    const Demande d = *v.demande;
    v.demande.reset();
    plan_->Liberee(d);
}

void Session::perdue()
{
    if (fini_)
        return;
    perdu_ = true;
    // The requests in flight end in their timeouts, reported as the window reports them;
    // without a timeout nothing would end them.
    plan_->Interrompre();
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
        plan_->Interrompre();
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
    for (int k = 1; k <= tramage_.PlacesMax(); ++k) {
        const Vol& v = vols_[static_cast<size_t>(k - 1)];
        if (!v.demande || v.attente == Vol::Attente::Tour)
            continue;
        if (v.attente == Vol::Attente::Reponse && !etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse)
            continue;
        // An echo already found missing or wrong ends the exchange with its own line.
        if (k == 1 && ecoute_ && ecoute_->EchoJuge()) {
            timeoutPremiere();
            continue;
        }
        const std::string ligne = k == 1 && EnModeSerie(etat_)
            ? std::string(kInterrompue)
            : "(" + etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].numero + ") " + std::string(kInterrompue);
        const bool echo = v.attente == Vol::Attente::Echo;
        TimeoutReponse(etat_, k, attribution_, ligne, Issue::Interrompue);
        if (echo)
            etat_.TransactionsEnCours[0] = Transaction{};
    }
}

bool Session::termine() const
{
    for (const Vol& v : vols_) {
        if (!v.Libre())
            return false;
    }
    return plan_->Termine();
}

void Session::apres()
{
    if (fini_)
        return;
    emettre();
    tempo_.Suivre();
    if (termine()) {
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
    noterSansTrame();
    delais_.ToutArreter();
    tempo_.Arreter();
    vidage_.stop();
    calme_.stop();
    notes_.stop();

    if (ecoute_) {
        ecoute_->Terminer(perdu_);
        viderEcoute();
    }
    // A plan may judge the run itself: a scan looks for the units that are there, and the
    // others' silence is no failure.
    const std::optional<bool> reussite = plan_->Reussite();
    const bool echec = reussite ? !*reussite : etat_.CompteurErreurs > 0;
    statut_ = (echec || perdu_ || ecritureEchouee_) ? 1 : 0;
    sortie_.Terminer(Sortie::LigneCompteurs(etat_, latences_, plan_->ToursEnRetard()), erreurs_, plan_->LigneFin());
    liaison_->Fermer();
    QCoreApplication::exit(statut_);
}

} // namespace vantrel::cli
