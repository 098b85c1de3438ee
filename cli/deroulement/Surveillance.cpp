/*
 * Listens to a serial line passively and reports what passes on it, driven by Qt's event loop.
 * Received bytes are drained from the port, stamped with one moment, copied to the optional
 * recorder and given to the monitor, whose events become text or JSON lines. A single-shot timer
 * is rearmed after each read or wake-up so that the monitor can also conclude from silence.
 * Opening must come before the loop starts, since the port's callbacks use the monitor built
 * there. Ending, whether by duration, request or line error, goes through one path that drains,
 * prints the counters and leaves the loop.
 */
#include "cli/deroulement/Surveillance.h"

#include "cli/deroulement/Tempo.h"
#include "cli/ports/InventairePorts.h"
#include "cli/protocole/Echappement.h"
#include "platform/PlatformError.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace vantrel::cli {

namespace {

using namespace std::chrono;

// The line's settings as people write them: "9600 bauds, 8N1".
std::string reglages(const ComSettings& s)
{
    // Indexed by the numeric value of the parity, so the letters must keep the order of its
    // enumerators.
    const char parite[] = {'N', 'O', 'E', 'M', 'S'};
    const char* stop = s.stopBits == ComSettings::StopBits::One ? "1" : s.stopBits == ComSettings::StopBits::Two ? "2" : "1.5";
    return std::to_string(s.baudRate) + " bauds, " + std::to_string(s.dataBits) + parite[static_cast<int>(s.parity)] + stop;
}

} // namespace

// Initialisation follows the declaration order in the class: erreurEcoute_ must exist before Creer
// fills it, and ecoute_ must be set before erreurs_ chooses its stream. Moving those fields would
// break this.
Surveillance::Surveillance(const OptionsCli& options, std::FILE* sortie, std::FILE* erreurs)
    : options_(options)
    , ecoute_(Ecoute::Creer(options_, erreurs, erreurEcoute_))
    , sortie_(sortie)
    , erreurs_(ecoute_ ? ecoute_->Erreurs() : erreurs)
    , garde_(*this)
{
    contexte_.tramage = options_.ecoute && options_.ecoute->ascii ? moniteur::Tramage::Ascii : moniteur::Tramage::Rtu;
    contexte_.attente = milliseconds(options_.timeoutMs);
    contexte_.lien = options_.serie.port;
    port_.setListenOnly(true);
    reveil_.setSingleShot(true);
    reveil_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&reveil_, &QTimer::timeout, [this] {
        garde_([&] {
            ecrire(moniteur_->Avancer(maintenant()));
            reveiller();
        });
    });
    duree_.setSingleShot(true);
    // Passing statut_ on, not 0, keeps the 1 left by an earlier write failure of the recorder.
    QObject::connect(&duree_, &QTimer::timeout, [this] { garde_([&] { finir(statut_); }); });
}

Surveillance::~Surveillance() = default;

void Surveillance::MessageBox(const std::string& text)
{
    std::fprintf(erreurs_, "%s\n", LigneSure(text).c_str());
}

void Surveillance::ShowError(const std::string& text)
{
    dire(text);
}

void Surveillance::dire(const std::string& ligne)
{
    // The device's path as typed may hold anything.
    std::fprintf(erreurs_, "vantrel-cli: %s\n", LigneSure(ligne).c_str());
    std::fflush(erreurs_);
}

moniteur::Moment Surveillance::maintenant() const
{
    return {steady_clock::now(), system_clock::now()};
}

int Surveillance::Executer()
{
    if (!erreurEcoute_.empty()) {
        dire(erreurEcoute_);
        return 2;
    }
    if (!ouvrir())
        return 2;
    // Rounded up to whole milliseconds: 1.2345 s gives 1235. The count starts once the line is
    // open.
    if (options_.dureeS)
        duree_.start(static_cast<int>(std::ceil(*options_.dureeS * 1000)));
    // Qt ignores exit() while no loop runs, so an end reached before exec() must return here or
    // the loop would never stop.
    if (fini_)
        return statut_;
    return QCoreApplication::exec();
}

bool Surveillance::ouvrir()
{
    port_.SetSettings(options_.serie);
    try {
        port_.SetConnected(true);
    } catch (const PlatformError& e) {
        dire("impossible d'ouvrir " + options_.serie.port + " : "
            + (e.systemError() != 0 ? std::strerror(e.systemError()) : e.what()));
        return false;
    }
    // A USB adapter hands its bytes over after up to latency_timer: a silence shorter than that
    // says nothing of the line.
    const std::optional<int> latence = ports::LireLatencyTimer(ports::RacineSysteme(), options_.serie.port);
    // The larger of the two silences wins: at 38400 baud with a latency of 16 ms, 1750 µs becomes
    // 18000 µs, so a pause made by the adapter does not cut a frame in two.
    microseconds silence = Tempo::SilenceRtu(options_.serie);
    if (latence)
        silence = std::max<microseconds>(silence, milliseconds(*latence + 2));
    moniteur_ = std::make_unique<moniteur::Moniteur>(moniteur::ReglagesEcoute{contexte_.tramage, silence, contexte_.attente});
    if (ecoute_) {
        if (latence)
            ecoute_->NoteLigne("latency_timer " + std::to_string(*latence) + " ms");
        // A piece that is not a frame is recorded too, from its own bytes, and is never marked as
        // a request.
        moniteur_->SurTrame = [this](const moniteur::Morceau& m) {
            const bool requete = m.quoi == moniteur::Morceau::Quoi::Trame && m.trame.sens == moniteur::Trame::Sens::Requete;
            const std::vector<uint8_t>& octets = m.quoi == moniteur::Morceau::Quoi::Trame ? m.trame.octets : m.octets;
            ecoute_->Trame(m.fin.heure, requete, octets.data(), octets.size());
        };
    }
    port_.OnRxChar = [this](int) { garde_([&] { lire(); }); };
    port_.OnError = [this](unsigned) {
        garde_([&] {
            // An error arriving after the end must not replace the status already settled.
            if (fini_)
                return;
            dire("liaison perdue avec " + options_.serie.port + " : erreur de ligne");
            finir(1);
        });
    };
    dire("écoute de " + options_.serie.port + " en "
        + (contexte_.tramage == moniteur::Tramage::Ascii ? "Modbus ASCII" : "RTU") + " (" + reglages(options_.serie)
        + "), sans rien envoyer ; Ctrl-C pour finir");
    return true;
}

void Surveillance::lire()
{
    if (!fini_)
        prendre();
}

// Reads until the port has nothing more, then treats the whole as one arrival. The buffer starts
// at 4096 bytes and doubles when less than 1024 remain free, so past 3072 bytes read it grows to
// 8192.
void Surveillance::prendre()
{
    lus_.resize(4096);
    std::size_t n = 0;
    for (;;) {
        if (lus_.size() - n < 1024)
            lus_.resize(2 * lus_.size());
        const int k = port_.Read(lus_.data() + n, static_cast<int>(lus_.size() - n));
        if (k <= 0)
            break;
        n += static_cast<std::size_t>(k);
    }
    if (n == 0)
        return;
    const moniteur::Moment quand = maintenant();
    if (ecoute_)
        ecoute_->Prise()(lus_.data(), static_cast<int>(n));
    ecrire(moniteur_->Recevoir(lus_.data(), n, quand));
    reveiller();
}

// An empty list still matters: the recorder is flushed and its write error checked even when no
// event came out.
void Surveillance::ecrire(std::vector<moniteur::Evenement>&& evenements)
{
    for (const moniteur::Evenement& e : evenements) {
        if (const auto latence = moniteur::LatenceUs(e))
            latences_.Ajouter(*latence);
        if (options_.json)
            texte_ += moniteur::JsonEvenement(e, contexte_) + "\n";
        else
            texte_ += moniteur::TexteEvenement(e, contexte_);
        if (ecoute_)
            ecoute_->Note(moniteur::ResumeEvenement(e, contexte_));
    }
    // A line comes seldom enough on a serial line for each read's lines to go out at once.
    if (!texte_.empty()) {
        std::fwrite(texte_.data(), 1, texte_.size(), sortie_);
        texte_.clear();
        std::fflush(sortie_);
    }
    if (ecoute_) {
        ecoute_->Vider();
        if (const std::string erreur = ecoute_->ErreurEcriture(); !erreur.empty()) {
            dire(erreur);
            // Listening goes on after a failed record; only the exit status remembers it.
            statut_ = 1;
        }
    }
}

void Surveillance::reveiller()
{
    if (fini_)
        return;
    const auto prochaine = moniteur_->Prochaine();
    if (!prochaine) {
        reveil_.stop();
        return;
    }
    // Rounded up so that the timer does not aim before the deadline: 2.3 ms left gives 3. A
    // deadline already past is clamped to 0 and fires on the next pass of the loop.
    const auto reste = ceil<milliseconds>(*prochaine - steady_clock::now()).count();
    reveil_.start(static_cast<int>(std::clamp<int64_t>(reste, 0, INT32_MAX)));
}

void Surveillance::Arreter()
{
    garde_([&] { finir(statut_); });
}

void Surveillance::finir(int statut)
{
    if (fini_)
        return;
    // Set before the last read: prendre ends in reveiller, which would otherwise restart the timer
    // stopped just below. It also makes a second call harmless.
    fini_ = true;
    statut_ = statut;
    reveil_.stop();
    duree_.stop();
    if (moniteur_) {
        // What came before the end is still heard.
        if (port_.Connected())
            prendre();
        // Events still held by the monitor come out before the counters are read, so the final
        // line includes them.
        ecrire(moniteur_->Terminer(maintenant()));
        const std::string compteurs = moniteur::LigneCompteurs(
            moniteur_->Comptes(), contexte_.tramage, latences_.Centile(50), latences_.Centile(99));
        // In JSON mode the counters go to the error stream, which keeps plain text out of the JSON
        // lines.
        std::FILE* flux = options_.json ? erreurs_ : sortie_;
        std::fprintf(flux, "%s\n", compteurs.c_str());
        std::fflush(flux);
    }
    port_.SetConnected(false);
    // Reads the member, not the parameter, because the last ecrire may have turned it to 1.
    QCoreApplication::exit(statut_);
}

} // namespace vantrel::cli
