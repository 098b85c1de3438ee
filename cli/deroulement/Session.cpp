#include "cli/deroulement/Session.h"

#include "cli/protocole/Echappement.h"
#include "cli/protocole/TempsLigne.h"
#include "modbus/exchange/Transactions.h"
#include "modbus/session/Affichage.h"
#include "modbus/text/Hexa.h"
#include "modbus/text/Texte.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>

namespace vantrel::cli {

namespace {

// Lines gathered for the output wait at most this long before they are written.
constexpr int kVidageMs = 100;

// The timeout's line names an adapter that holds answers back longer than this.
constexpr int kLatenceSignaleeMs = 2;

// The line of a request the run ended before its answer or its timeout, in the style of the
// timeout's: the transaction number first on the Modbus/TCP page.
constexpr std::string_view kInterrompue = "Requête interrompue";
// Likewise, a request whose link was lost while it was awaited, when the run goes on.
constexpr std::string_view kPerdue = "Requête perdue";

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
    , retenus_(options_.veille ? std::make_unique<MessagesRetenus>(ecoute_ ? ecoute_->Erreurs() : erreurs) : nullptr)
    , erreursSures_(retenus_ ? retenus_->Flux() : ecoute_ ? ecoute_->Erreurs() : erreurs)
    , erreurs_(erreursSures_.Flux())
    , garde_(*this)
    , sortie_(sortie, std::move(format))
    , delais_(options_.timeoutMs, echeancesDe(vols_), garde_)
    , liaison_(CreerLiaison(options_, delais_.Timers(), erreurs_, garde_))
    , tramage_(TramageDe(options_))
    , plan_(std::move(plan))
    , tempo_(options_, *plan_, garde_, [this] { apres(); }, [this](int k) { finTour(k); })
    , attribution_(options_, etat_, vols_, tramage_, delais_.Timers(), sortie_.FormatDesResultats().Valeurs(),
          sortie_.FormatDesResultats().Horodate())
    , emission_(etat_, tramage_, attribution_)
    , veille_(options_.veille ? std::make_unique<Veille>(options_, *retenus_, garde_) : nullptr)
{
    emission_.ChoisirPage();
    sortie_.Messages(erreurs_);
    vidage_.setSingleShot(true);
    QObject::connect(&vidage_, &QTimer::timeout, [this] {
        garde_([&] {
            sortie_.Vider();
            viderEcoute();
        });
    });
    for (int k = 1; k <= 3; ++k)
        delais_.Timers()[static_cast<size_t>(k - 1)]->OnTimer = [this, k] { timeout(k); };
    if (options_.ligneSerie())
        silence_ = Tempo::SilenceRtu(options_.serie);
    calme_.setSingleShot(true);
    calme_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&calme_, &QTimer::timeout, [this] { garde_([&] { apres(); }); });
    finSilence_.setSingleShot(true);
    finSilence_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&finSilence_, &QTimer::timeout, [this] { garde_([&] { silenceVenue(); }); });
    notes_.setSingleShot(true);
    QObject::connect(&notes_, &QTimer::timeout, [this] { garde_([&] { noterSansTrame(); }); });
    liaison_->SurLecture = [this] { lire(); };
    liaison_->SurPerte = [this] { perdue(); };
    if (options_.reconnexion) {
        liaison_->Horodater(true);
        essai_.setSingleShot(true);
        // A coarse timer may end up to 5 % early: "1 s" would be 0.95 s.
        essai_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&essai_, &QTimer::timeout, [this] { garde_([&] { essayer(); }); });
    }
    liaison_->SurNote = [this](const std::string& texte) { note(texte); };
    attribution_.SurResultat = [this](int k, Resultat&& r) { resultat(k, std::move(r)); };
    attribution_.SurIgnores = [this](const Ignores& i) { ignorees(i); };
    if (ecoute_) {
        ecoute_->Relier(etat_, liaison_->Expediteur());
        prise_ = ecoute_->Prise();
        attribution_.SurIssue = [this](const IssueEchange& issue, const Resultat& r) { ecoute_->NoterIssue(issue, r); };
    }
    if (veille_) {
        veille_->SurQuitter = [this] { quitter(); };
        veille_->SurSortieEchouee = [this] {
            ecritureEchouee_ = true;
            fin();
        };
    }
    reveil_.setSingleShot(true);
    reveil_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reveil_, &QTimer::timeout, [this] { garde_([&] { apres(); }); });
    if (plan_->Sondes()) {
        if (SocketDuLien(options_)) {
            annexes_ = std::make_unique<ConnexionsAnnexes>(options_, tramage_, garde_);
            if (ecoute_) {
                annexes_->Prise = [this](std::size_t i, bool envoye, const uint8_t* o, std::size_t n) {
                    ecoute_->AnnexeOctets(i, envoye, o, n);
                };
                annexes_->SurOuverture
                    = [this](std::size_t i, const Liaison::Extremites& e) { ecoute_->AnnexeOuverte(i, e); };
                annexes_->SurFermeture = [this](std::size_t i, bool parLeServeur) { ecoute_->AnnexeFermee(i, parLeServeur); };
            }
        }
        const auto ecrire = [this](const std::string& octets) {
            std::string hexa;
            AjouterTexteHexa(hexa, reinterpret_cast<const uint8_t*>(octets.data()), octets.size());
            const bool pris = emetteur().EnvoyerHexa(hexa);
            liaison_->Expediteur().flush();
            return pris;
        };
        const FilSonde fil = options_.lien == OptionsCli::Lien::Udp ? FilSonde::Datagrammes
            : options_.tramageAscii()                              ? FilSonde::Ascii
                                                                    : FilSonde::Flux;
        sondes_ = std::make_unique<EchangeSonde>(tramage_, fil, options_.timeoutMs, ecrire, annexes_.get(), garde_);
        sondes_->SurFin = [this](RecuSonde&& r) { finSonde(std::move(r)); };
    }
}

Session::~Session() = default;

int Session::Executer()
{
    if (!erreurEcoute_.empty()) {
        std::fprintf(erreurs_, "vantrel-cli: %s\n", erreurEcoute_.c_str());
        return 2;
    }
    if (veille_) {
        if (const std::string empechement = Veille::Empechement(options_); !empechement.empty()) {
            std::fprintf(erreurs_, "vantrel-cli: %s\n", empechement.c_str());
            return 2;
        }
    }
    if (liaison_->Ouvrir()) {
        garde_([&] { ouverte(); });
    } else {
        // With --reconnect a device not there yet is awaited as one that went away is; not an
        // opening the user interrupted, nor one that cannot succeed.
        if (!options_.reconnexion || ouvertureInterrompue_ || liaison_->EchecDurable())
            return 2;
        garde_([&] { programmerEssai(true); });
    }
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

void Session::silenceVenue()
{
    if (fini_ || vols_[0].Libre() || vols_[0].attente != Vol::Attente::Reponse
        || !etat_.TransactionsEnCours[0].attendReponse)
        return;
    // Its latency and time are those of the read that brought its last byte.
    emission_.Silence(vols_[0].demande->unite);
    apres();
}

void Session::verifierPrecocite()
{
    using namespace std::chrono;
    if (entendue_ || !cadencee_ || options_.echo || vols_[0].Libre() || vols_[0].attente != Vol::Attente::Reponse)
        return;
    entendue_ = true;
    const auto ecoule = duration_cast<microseconds>(steady_clock::now() - debutEcriture_);
    if (!ReponseAvantRequete(ecoule, octetsEcrits_, caractereUs_))
        return;
    const std::string texte = "Réponse entendue " + std::to_string(ecoule.count()) + " µs après l'envoi, avant que les "
        + std::to_string(octetsEcrits_) + " octets de la requête aient pu passer à "
        + std::to_string(options_.serie.baudRate) + " bauds ("
        + std::to_string(DureeEmission(octetsEcrits_, caractereUs_).count())
        + " µs) : un écho local, un autre maître ou une autre vitesse de ligne ?";
    if (!precociteDite_) {
        precociteDite_ = true;
        note(texte);
    } else if (ecoute_) {
        ecoute_->Note(texte);
    }
}

void Session::note(const std::string& texte)
{
    std::fprintf(erreurs_, "vantrel-cli: %s\n", texte.c_str());
    if (ecoute_)
        ecoute_->Note(texte);
}

bool Session::horsEchange()
{
    if (tramage_.PageDuCoeur() != Page::Modbus || etat_.TransactionsEnCours[0].attendReponse)
        return false;
    // With what the framing held of a frame under way (Modbus ASCII).
    const std::size_t n = etat_.TamponReception.size() / 2 + emission_.Oublier();
    if (n == 0)
        return false;
    note("Octets hors échange ignorés : " + std::to_string(n));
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
    if (sondes_) {
        emettreSonde();
        return;
    }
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

void Session::emettreSonde()
{
    Vol& v = vols_[0];
    if (fini_ || reconnexion_ || !v.Libre())
        return;
    // A probe that left while the line still carried bytes would run into them.
    if (liaison_->Ouverte() && ligneAgitee())
        return;
    std::optional<Demande> d = plan_->Suivante();
    if (!d) {
        if (const auto quand = plan_->Reveil()) {
            const auto reste = std::chrono::ceil<std::chrono::milliseconds>(*quand - std::chrono::steady_clock::now());
            reveil_.start(static_cast<int>(std::clamp<int64_t>(reste.count(), 0, INT32_MAX)));
        }
        return;
    }
    reveil_.stop();
    v.demande = std::move(d);
    v.envoi = std::chrono::steady_clock::now();
    v.attente = Vol::Attente::Reponse;
    v.reponseIgnoree = false;
    if (v.demande->sonde->genre == Sonde::Genre::Reconnexion) {
        reconnecter();
        return;
    }
    sondes_->Envoyer(*v.demande->sonde);
}

void Session::reconnecter()
{
    // Opening waits in an event loop of its own: nothing may go out meanwhile, and the end of
    // the run waits for it to return.
    reconnexion_ = true;
    liaison_->Fermer();
    if (ecoute_)
        ecoute_->Fermee(false);
    etat_.TamponReception.clear();
    dernierOctet_ = {};
    enEssai_ = true;
    const bool reussi = liaison_->Ouvrir();
    enEssai_ = false;
    reconnexion_ = false;
    if (finApresEssai_ || ouvertureInterrompue_) {
        fin();
        return;
    }
    if (reussi)
        ouverte();
    RecuSonde r;
    r.reconnectee = reussi;
    if (!reussi)
        r.erreur = "la liaison ne s'ouvre plus";
    // Told from the event loop, as any other probe's end.
    QTimer::singleShot(0, &reveil_, [this, r = std::move(r)]() mutable {
        garde_([&] {
            finSonde(std::move(r));
        });
    });
}

void Session::finSonde(RecuSonde&& recu)
{
    Vol& v = vols_[0];
    if (!v.demande)
        return;
    Resultat r;
    r.fin = true;
    r.unite = v.demande->unite;
    r.envoi = v.envoi;
    r.arrivee = std::chrono::steady_clock::now();
    r.recuSonde = std::move(recu);
    resultat(1, std::move(r));
    apres();
}

void Session::envoyer(const std::array<std::optional<Demande>, 3>& nouvelles)
{
    // No answer starts before its request: what the framing holds of a frame under way
    // (Modbus ASCII, a frame cut by a timeout) would only run into it.
    if (const std::size_t tenus = emission_.Oublier(); tenus > 0)
        note("Octets hors échange ignorés : " + std::to_string(tenus));
    RequestSender& expediteur = liaison_->Expediteur();
    // Before the write, which may wait for the line to drain (--rts).
    debutEcriture_ = std::chrono::steady_clock::now();
    const bool diffusion = emission_.Envoyer(nouvelles, emetteur());
    expediteur.flush();
    octetsEcrits_ = etat_.TransactionsEnCours[0].requete.size() / 2;
    entendue_ = false;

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
    if (!diffusion) {
        // Over Modbus/TCP a request no device answers awaits nothing either, each in its place.
        for (size_t i = 0; i < nouvelles.size(); ++i) {
            if (!nouvelles[i] || AttendUneReponse(*nouvelles[i]))
                continue;
            etat_.TransactionsEnCours[i] = Transaction{};
            vols_[i].attente = Vol::Attente::Tour;
            tempo_.Diffusion(static_cast<int>(i) + 1);
        }
        return;
    }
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
    // An adapter that holds answers back may be why none came in time.
    const std::optional<int> latence = liaison_->LatenceAdaptateurMs();
    const bool lente = latence && *latence > kLatenceSignaleeMs;
    if (!v.reponseIgnoree && !lente)
        return {};
    const bool serie = k == 1 && EnModeSerie(etat_);
    std::string ligne
        = serie ? "Erreur Timeout" : "(" + etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].numero + ") Erreur Timeout";
    if (v.reponseIgnoree)
        ligne += " (réponse ignorée)";
    if (lente)
        ligne += " ; latency_timer " + std::to_string(*latence) + " ms : voir vantrel-cli ports";
    return ligne;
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
    if (sondes_) {
        // Each read on its own: a datagram is one frame, and each waiting is read.
        bool lu = false;
        do {
            if (!liaison_->Lire(etat_, prise_))
                break;
            lu = true;
            const std::vector<uint8_t> octets = OctetsDeTexteHexa(etat_.TamponReception);
            etat_.TamponReception.clear();
            sondes_->Lus(octets.data(), octets.size());
        } while (options_.lien == OptionsCli::Lien::Udp);
        if (!lu)
            return;
        if (silence_.count() > 0)
            dernierOctet_ = std::chrono::steady_clock::now();
        apres();
        return;
    }
    attribution_.Lecture();
    // Where this read's bytes start in the receive buffer, for a framing that cuts its reads.
    const std::size_t avant = etat_.TamponReception.size();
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
    if (!etat_.TamponReception.empty())
        verifierPrecocite();
    try {
        // An answer that ends at a silence: the silence starts again with each read.
        if (emission_.Decoder(premier.demande ? premier.demande->unite : options_.unite, avant))
            finSilence_.start(static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(silenceFin_).count()));
        else
            finSilence_.stop();
    } catch (...) {
        apres();
        throw;
    }
    apres();
}

void Session::timeout(int k)
{
    if (k == 1) {
        finSilence_.stop();
        timeoutPremiere();
    } else {
        TimeoutReponse(etat_, k, attribution_, ligneTimeout(k));
    }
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
    if (options_.reconnexion && r.Repondu())
        reprise_.Repondue();
    std::optional<Resultat> sortie = demande ? plan_->Voir(*demande, std::move(r)) : std::optional(std::move(r));
    if (sortie && ecrire) {
        if (sortie->latenceUs)
            latences_.Ajouter(*sortie->latenceUs);
        if (veille_)
            veille_->Resultat(*sortie);
        sortie_.Ecrire(*sortie, sortie->heure);
    }
    if (fin) {
        plan_->Liberee(*demande);
        ecrireRetenus(false);
    }
}

void Session::ecrireRetenus(bool fin)
{
    for (Resultat& r : plan_->Retenus(fin)) {
        if (r.latenceUs)
            latences_.Ajouter(*r.latenceUs);
        sortie_.Ecrire(r, r.heure);
    }
}

void Session::finTour(int k)
{
    const Vol& v = vols_[static_cast<size_t>(k - 1)];
    // A request that awaited no answer has its outcome, as any other; a broadcast has none.
    if (v.demande && !AttendUneReponse(*v.demande))
        attribution_.SansReponse(k);
    else
        liberer(k);
}

void Session::liberer(int k)
{
    Vol& v = vols_[static_cast<size_t>(k - 1)];
    if (!v.demande)
        return;
    const Demande d = *v.demande;
    v.demande.reset();
    plan_->Liberee(d);
    ecrireRetenus(false);
}

void Session::perdue()
{
    if (fini_)
        return;
    if (sondes_ && plan_->SurvitPerte()) {
        if (ecoute_)
            ecoute_->Fermee(true);
        sondes_->Perdue();
        apres();
        return;
    }
    perdu_ = true;
    if (options_.reconnexion) {
        reprendre();
        return;
    }
    // The requests in flight end in their timeouts, reported as the window reports them;
    // without a timeout nothing would end them.
    plan_->Interrompre();
    if (options_.timeoutMs == 0)
        fin();
    else
        apres();
}

void Session::ouverte()
{
    const bool premiere = !demarre_;
    demarre_ = true;
    if (!options_.tramageTcp()) {
        // rtutcp: the line behind the gateway, at --baud or 9600, in Modbus's 11-bit characters.
        caractereUs_ = options_.lien == OptionsCli::Lien::Rtu
            ? Tempo::CaractereUs(options_.serie)
            : DureeCaractereUs(options_.serie.baudRate, kBitsCaractereRtu);
        silenceFin_ = options_.silenceMs ? std::chrono::milliseconds(*options_.silenceMs)
                                         : SilenceFinReponse(caractereUs_, liaison_->LatenceAdaptateurMs());
        cadencee_ = liaison_->CadenceeParLaLigne() || (options_.lien == OptionsCli::Lien::RtuTcp && options_.baudDonne);
    }
    if (ecoute_)
        ecoute_->Ouverte(*liaison_);
    if (premiere && veille_)
        veille_->Ouvrir(erreurs_);
    if (annexes_)
        if (const auto c = liaison_->Connexion())
            annexes_->Viser(c->adresseDistante, c->portDistant);
    if (premiere)
        tempo_.Demarrer();
    apres();
}

void Session::reprendre()
{
    reprise_.Perdue(std::chrono::steady_clock::now());
    if (ecoute_)
        ecoute_->Note("liaison perdue");
    // Their answers cannot come over another connection, nor after the line was gone.
    finirEnVol(Issue::Perdue, kPerdue);
    etat_.TamponReception.clear();
    dernierOctet_ = {};
    agiteeDepuis_.reset();
    calme_.stop();
    finSilence_.stop();
    if (ecoute_)
        ecoute_->Perdue();
    // The run may have nothing left to do (its one round was in flight whole).
    apres();
    if (!fini_)
        programmerEssai(true);
}

void Session::programmerEssai(bool premier)
{
    const std::chrono::seconds attente = reprise_.Attente();
    std::fprintf(erreurs_, "vantrel-cli: %s nouvel essai dans %lld s%s\n",
        HeureLocale(std::chrono::system_clock::now()).c_str(), static_cast<long long>(attente.count()),
        premier ? " (--reconnect ; Ctrl-C arrête)" : "");
    essai_.start(static_cast<int>(std::chrono::milliseconds(attente).count()));
}

void Session::essayer()
{
    if (fini_)
        return;
    // A request that left in the very step the link failed in is as lost as the others.
    finirEnVol(Issue::Perdue, kPerdue);
    if (termine()) {
        fin();
        return;
    }
    // What the lost link left is closed first; the device is looked for again at its path.
    liaison_->Fermer();
    enEssai_ = true;
    const bool reussi = liaison_->Ouvrir();
    enEssai_ = false;
    if (finApresEssai_ || ouvertureInterrompue_) {
        fin();
        return;
    }
    if (!reussi) {
        if (liaison_->EchecDurable())
            fin();
        else
            programmerEssai(false);
        return;
    }
    const auto maintenant = std::chrono::steady_clock::now();
    const bool retour = reprise_.SansLiaison();
    const std::string sans = SecondesEnFrancais(reprise_.PerteEnCours(maintenant));
    reprise_.Retablie(maintenant);
    const std::string heure = HeureLocale(std::chrono::system_clock::now());
    if (retour)
        std::fprintf(erreurs_, "vantrel-cli: %s liaison rétablie avec %s après %s sans liaison\n", heure.c_str(),
            liaison_->Nom().c_str(), sans.c_str());
    else
        std::fprintf(erreurs_, "vantrel-cli: %s liaison ouverte avec %s\n", heure.c_str(), liaison_->Nom().c_str());
    if (ecoute_)
        ecoute_->Note(retour ? "liaison rétablie" : "liaison ouverte");
    ouverte();
}

void Session::Interrompre()
{
    garde_([&] {
        if (liaison_->InterrompreOuverture()) {
            ouvertureInterrompue_ = true;
            return;
        }
        finDemandee("interrompu : réponses attendues, Ctrl-C : tout de suite",
            "interrompu : plus rien ne part, les réponses attendues sont attendues ; un second Ctrl-C arrête tout");
    });
}

void Session::quitter()
{
    // An attempt to open the link again waits in an event loop of its own: it ends first.
    if (liaison_->InterrompreOuverture()) {
        ouvertureInterrompue_ = true;
        return;
    }
    finDemandee("fin : réponses attendues, q : tout de suite", "fin demandée : les réponses attendues sont attendues");
}

void Session::finDemandee(const std::string& titre, const std::string& ligne)
{
    if (interrompu_) {
        fin();
        return;
    }
    interrompu_ = true;
    plan_->Interrompre();
    apres();
    // With no timeout, or a long one, the run could seem to ignore the key.
    if (fini_)
        return;
    if (veille_ && veille_->Ecran())
        veille_->Annoncer(titre);
    else if (const std::string propre = plan_->LigneInterruption(); !propre.empty())
        std::fprintf(erreurs_, "vantrel-cli: %s\n", propre.c_str());
    else
        std::fprintf(erreurs_, "vantrel-cli: %s\n", ligne.c_str());
}

tableau::EtatLiaison Session::EtatLien() const
{
    if (fini_)
        return tableau::EtatLiaison::Fermee;
    // --reconnect: lost, and opened again at growing intervals while the run goes on.
    if (options_.reconnexion && reprise_.SansLiaison())
        return demarre_ ? tableau::EtatLiaison::Reconnexion : tableau::EtatLiaison::Ouverture;
    if (perdu_ && !options_.reconnexion)
        return tableau::EtatLiaison::Perdue;
    return liaison_->Ouverte() ? tableau::EtatLiaison::Ouverte : tableau::EtatLiaison::Ouverture;
}

void Session::Arreter()
{
    garde_([&] {
        if (liaison_->InterrompreOuverture())
            ouvertureInterrompue_ = true;
        else
            fin();
    });
}

void Session::interrompreEnVol()
{
    finirEnVol(Issue::Interrompue, kInterrompue);
}

void Session::finirEnVol(Issue issue, std::string_view texte)
{
    for (int k = 1; k <= tramage_.PlacesMax(); ++k) {
        const Vol& v = vols_[static_cast<size_t>(k - 1)];
        if (!v.demande || v.attente == Vol::Attente::Tour || v.demande->sonde)
            continue;
        if (v.attente == Vol::Attente::Reponse && !etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].attendReponse)
            continue;
        // An echo already found missing or wrong ends the exchange with its own line.
        if (k == 1 && ecoute_ && ecoute_->EchoJuge()) {
            timeoutPremiere();
            continue;
        }
        const std::string ligne = k == 1 && EnModeSerie(etat_)
            ? std::string(texte)
            : "(" + etat_.TransactionsEnCours[static_cast<size_t>(k - 1)].numero + ") " + std::string(texte);
        const bool echo = v.attente == Vol::Attente::Echo;
        TimeoutReponse(etat_, k, attribution_, ligne, issue);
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
    // --duration counts wall time: once it is over, a run without its link ends rather than
    // wait for the link to finish the round under way.
    if (reprise_.SansLiaison() && tempo_.DureeEcoulee())
        plan_->Interrompre();
    emettre();
    tempo_.Suivre();
    if (termine()) {
        fin();
        return;
    }
    if ((sortie_.EnAttente() || (ecoute_ && ecoute_->EnAttente())) && !vidage_.isActive())
        vidage_.start(kVidageMs);
    if (veille_)
        veille_->Suivre(etat_, EtatLien());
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
    // An attempt's opening waits in an event loop of its own: it is ended first, and the run
    // ends once it has returned.
    if (enEssai_) {
        finApresEssai_ = true;
        liaison_->InterrompreOuverture();
        return;
    }
    fini_ = true;
    // A plan of probes learns that it was cut short, so that its report says so.
    if (sondes_ && !termine())
        plan_->Interrompre();
    // The counters line and the exit status then say the same: no request ends unsaid.
    interrompreEnVol();
    ecrireRetenus(true);
    noterSansTrame();
    delais_.ToutArreter();
    tempo_.Arreter();
    essai_.stop();
    vidage_.stop();
    calme_.stop();
    finSilence_.stop();
    notes_.stop();
    reveil_.stop();
    if (annexes_)
        annexes_->Ajuster(0);

    if (ecoute_) {
        // With --reconnect the capture has had the FIN of each connection lost.
        ecoute_->Terminer(perdu_ && !options_.reconnexion);
        viderEcoute();
    }
    // A plan may judge the run itself: a scan looks for the units that are there, and the
    // others' silence is no failure.
    const std::optional<bool> reussite = plan_->Reussite();
    const bool echec = reussite ? !*reussite : etat_.CompteurErreurs > 0;
    // With --reconnect a link lost and found again fails nothing by itself: its lost requests
    // are errors; a run that ends without its link fails.
    const bool sansLiaison = options_.reconnexion ? reprise_.SansLiaison() : perdu_;
    statut_ = (echec || sansLiaison || ecritureEchouee_) ? 1 : 0;
    // A link that never opened is a link that does not open.
    if (options_.reconnexion && !demarre_)
        statut_ = 2;
    // The terminal given back, and the messages held written out, before the counters line.
    if (veille_)
        veille_->Terminer();
    std::string compteurs = Sortie::LigneCompteurs(etat_, latences_, plan_->ToursEnRetard());
    if (options_.reconnexion)
        compteurs += "     " + reprise_.Ligne(std::chrono::steady_clock::now());
    if (const std::optional<int> statut = plan_->Statut())
        statut_ = *statut == 0 && ecritureEchouee_ ? 1 : *statut;
    sortie_.Terminer(compteurs, erreurs_, plan_->LigneFin());
    liaison_->Fermer();
    QCoreApplication::exit(statut_);
}

} // namespace vantrel::cli
