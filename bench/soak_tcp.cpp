// Soak run: the real window offscreen with real timers cycles every millisecond with three
// frames (reads of 10 holding registers) against the slave simulator, through a relay on
// 127.0.0.1 that now and then splits, glues, delays or drops an answer, or resets the
// connection (the driver then reconnects as a user would). The relay runs on a thread of
// its own, so that it adds no wait for the window's event loop to the round trip. Every
// minute, and at the end, it prints what was sent, decoded and lost, the resident memory and
// the open descriptors.
//
//   vantrel_soak [--seconds N] [--report N] [--interval MS] [--faults X] [--seed N] [--slave PATH]
//
// --faults scales the fault rates (0: a clean relay). Every answer the window reads is
// framed here as well, independently of the window's decoder: an answer that was complete in
// a read while its request was pending must be decoded by that read. An answer the window no
// longer waits for (one that came after the next cycle had replaced its request) is skipped
// by its length, so it spoils nothing behind it. Only what stands behind bytes the window
// keeps but this side does not frame (a piece left from a connection that was reset) is
// counted apart; any other answer not decoded is a fault of the window. What became of each
// request (answered, timed out, written over unanswered) is counted from the window's
// announcements (TVaduDud::issueAnnoncee).
#include "platform/Dialogs.h"
#include "tests/support/EsclaveDefaillant.h"
#include "tests/support/Esclaves.h"
#include "tests/support/Fenetre.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct Options {
    int secondes = 600;
    int rapport = 60;
    int intervalle = 1;
    double fautes = 1.0;
    unsigned graine = 1;
    // Another simulator than the vantrel-slave of this build.
    std::string esclave;
};

Options lireOptions(const QStringList& args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool suivant = i + 1 < args.size();
        if (a == "--seconds" && suivant)
            o.secondes = args[++i].toInt();
        else if (a == "--report" && suivant)
            o.rapport = args[++i].toInt();
        else if (a == "--interval" && suivant)
            o.intervalle = args[++i].toInt();
        else if (a == "--faults" && suivant)
            o.fautes = args[++i].toDouble();
        else if (a == "--seed" && suivant)
            o.graine = args[++i].toUInt();
        else if (a == "--slave" && suivant)
            o.esclave = args[++i].toStdString();
        else {
            std::fprintf(stderr,
                "usage: vantrel_soak [--seconds N] [--report N] [--interval MS] [--faults X] "
                "[--seed N] [--slave PATH]\n");
            std::exit(2);
        }
    }
    o.rapport = std::max(1, o.rapport);
    o.intervalle = std::max(1, o.intervalle);
    return o;
}

// Boxes counted, not kept: a long run must not grow with them.
class DialoguesComptes : public Dialogs {
public:
    void MessageBox(const std::string& text) override { noter(text); }
    void ShowError(const std::string& text) override { noter(text); }
    long total = 0;
    std::map<std::string, long> parTexte;

private:
    void noter(const std::string& text)
    {
        ++total;
        if (parTexte.size() < 20 || parTexte.count(text))
            ++parTexte[text];
    }
};

// The real socket, keeping a copy of the bytes of the read in progress.
class SocketObservee : public QtClientSocket {
public:
    QByteArray lus;
    int ReceiveBuf(uint8_t* buffer, int count) override
    {
        const int n = QtClientSocket::ReceiveBuf(buffer, count);
        if (n > 0)
            lus.append(reinterpret_cast<const char*>(buffer), n);
        return n;
    }
};

// The window as the program runs it, its socket observed, its boxes counted.
using FenetreSoak = Fenetre<QtSerialPort, SocketObservee, PreciseTimer, DialoguesComptes>;

long residentKo()
{
    FILE* f = std::fopen("/proc/self/status", "r");
    if (!f)
        return -1;
    char ligne[256];
    long ko = -1;
    while (std::fgets(ligne, sizeof ligne, f))
        if (std::sscanf(ligne, "VmRSS: %ld kB", &ko) == 1)
            break;
    std::fclose(f);
    return ko;
}

int descripteurs()
{
    return static_cast<int>(
        QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

std::string numero(const QByteArray& adu)
{
    return "0x" + adu.left(2).toHex().toUpper().toStdString();
}

struct Fautes {
    std::atomic<long> coupees{0}, octetParOctet{0}, collees{0}, retardees{0}, abandonnees{0}, resets{0};
    std::atomic<int> requetes{0};
};

// The relay and its fault policy, on their own thread and event loop.
class FilRelais : public QThread {
public:
    FilRelais(quint16 portAmont, const Options& o, Fautes& compte, const std::atomic<qint64>& lusParLaFenetre)
        : portAmont_(portAmont)
        , o_(o)
        , compte_(compte)
        , lus_(lusParLaFenetre)
    {}
    ~FilRelais() override
    {
        quit();
        wait();
    }
    std::atomic<quint16> port{0};

protected:
    void run() override
    {
        EsclaveDefaillant relais;
        relais.relayer(portAmont_);
        // The pieces of a cut answer reach the window in reads of their own.
        relais.octetsLusParLeClient = [this] { return lus_.load(); };
        std::mt19937 alea(o_.graine);
        std::uniform_real_distribution<double> tirage(0.0, 1.0);
        const auto chance = [&](double p) { return tirage(alea) < p * o_.fautes; };
        std::vector<QByteArray> enCollage;
        size_t tailleCollage = 0;
        int connexion = 0;
        relais.surReponse = [&](const QByteArray& r) {
            compte_.requetes = relais.requetesRecues();
            if (relais.connexions() != connexion) {
                // Nothing held over from a connection that was reset.
                connexion = relais.connexions();
                enCollage.clear();
            }
            if (!enCollage.empty()) {
                enCollage.push_back(r);
                if (enCollage.size() >= tailleCollage) {
                    QByteArray toutes;
                    for (auto it = enCollage.rbegin(); it != enCollage.rend(); ++it)
                        toutes += *it;
                    relais.segment(toutes, false);
                    enCollage.clear();
                }
                return;
            }
            if (chance(0.00002) && relais.connecte()) {
                ++compte_.resets;
                relais.reinitialiser();
            } else if (chance(0.002)) {
                ++compte_.abandonnees;
            } else if (chance(0.003)) {
                ++compte_.retardees;
                relais.pause(std::uniform_int_distribution<int>(1, 20)(alea));
                relais.segment(r, false);
            } else if (chance(0.005)) {
                // Glued to the next one or two, in reverse order.
                ++compte_.collees;
                tailleCollage = std::uniform_int_distribution<size_t>(2, 3)(alea);
                enCollage.push_back(r);
            } else if (chance(0.001)) {
                ++compte_.octetParOctet;
                relais.segments(OctetParOctet(r), false);
            } else if (chance(0.005)) {
                ++compte_.coupees;
                std::vector<int> coupures;
                const int n = std::uniform_int_distribution<int>(1, 3)(alea);
                for (int i = 0; i < n; ++i)
                    coupures.push_back(std::uniform_int_distribution<int>(1, static_cast<int>(r.size()) - 1)(alea));
                std::sort(coupures.begin(), coupures.end());
                coupures.erase(std::unique(coupures.begin(), coupures.end()), coupures.end());
                relais.segments(Couper(r, coupures), false);
            } else {
                relais.segment(r, false);
            }
        };
        if (!relais.ecouter())
            return;
        port = relais.port();
        exec();
    }

private:
    quint16 portAmont_;
    const Options& o_;
    Fautes& compte_;
    const std::atomic<qint64>& lus_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = lireOptions(app.arguments());

    // The simulator, on a port of its choosing.
    const std::vector<std::string> optionsEsclave{"--tcp", "0", "--quiet"};
    std::vector<std::string> autre{o.esclave};
    autre.insert(autre.end(), optionsEsclave.begin(), optionsEsclave.end());
    const auto simulateur = o.esclave.empty() ? Esclave::vantrel(optionsEsclave) : Esclave::programme(autre);
    const quint16 portSimulateur = simulateur->pret() ? static_cast<quint16>(simulateur->portTCP()) : 0;
    if (portSimulateur == 0) {
        std::fprintf(stderr, "the simulator did not say its port\n%s", simulateur->rapport().c_str());
        return 1;
    }

    std::atomic<qint64> lusParLaFenetre{0};
    Fautes fautes;
    FilRelais fil(portSimulateur, o, fautes, lusParLaFenetre);
    fil.start();
    {
        QElapsedTimer attente;
        attente.start();
        while (fil.port == 0 && fil.isRunning() && attente.elapsed() < 5000)
            QThread::msleep(1);
    }
    if (fil.port == 0) {
        std::fprintf(stderr, "the relay cannot listen\n");
        return 1;
    }

    // The window with the program's own components, closed before the relay and the simulator stop.
    FenetreSoak t;
    t.garderResultats = false;
    TVaduDud& f = t.f();
    SocketObservee& socket = t.socket;

    // What became of the requests, as the window announces it, and of the answers read.
    long decodees = 0, supplantees = 0, expirees = 0, reconnexions = 0;
    long lues = 0, luesEnAttente = 0, perduesDerrierePerimee = 0, perduesAutres = 0;
    // The transaction numbers whose exchange an answer ended during the read in progress.
    std::vector<std::string> finiesParLaLecture;
    QObject::connect(&f, &TVaduDud::issueAnnoncee, [&](const IssueEchange& issue) {
        if (issue.issue == Issue::Remplacee)
            ++supplantees;
        else if (issue.issue == Issue::Timeout)
            ++expirees;
        else if (issue.finEchange && issue.enAttente) {
            ++decodees;
            finiesParLaLecture.emplace_back(issue.numero);
        }
    });
    QByteArray flux; // what the window has read of the current connection, not yet a whole answer
    bool debutPerime = false;

    auto lire = socket.OnRead;
    socket.OnRead = [&, lire] {
        // The requests awaiting their answers when the read comes.
        std::array<std::string, 3> enAttente;
        for (size_t i = 0; i < 3; ++i)
            enAttente[i] = f.etat.TransactionsEnCours[i].numero;
        // The read starts behind a piece the window keeps that this side no longer frames
        // (left from a closed connection), or behind answers that came after such a piece.
        const bool perimee = debutPerime || (flux.isEmpty() && !f.etat.TamponReception.empty());
        socket.lus.clear();
        finiesParLaLecture.clear();
        lire();
        lusParLaFenetre = t.liens.octetsSocket;
        flux += socket.lus;
        while (flux.size() >= 6) {
            const int taille = 6 + (static_cast<uint8_t>(flux[4]) << 8 | static_cast<uint8_t>(flux[5]));
            if (flux.size() < taille)
                break;
            const std::string n = numero(flux.left(taille));
            flux.remove(0, taille);
            ++lues;
            // A late answer: skipped by the window, it changes nothing for what follows.
            if (std::find(enAttente.begin(), enAttente.end(), n) == enAttente.end())
                continue;
            ++luesEnAttente;
            if (std::find(finiesParLaLecture.begin(), finiesParLaLecture.end(), n) == finiesParLaLecture.end())
                ++(perimee ? perduesDerrierePerimee : perduesAutres);
        }
        debutPerime = perimee && !flux.isEmpty();
    };

    // The user reconnects whenever the connection drops.
    bool reconnexionPrevue = false;
    const auto reconnecter = [&] {
        reconnexionPrevue = false;
        flux.clear();
        debutPerime = false;
        if (f.etat.EtatConnexion == 1)
            t.cliquer("ButtonConnect");
        t.cliquer("ButtonConnect");
        ++reconnexions;
    };
    const auto prevoirReconnexion = [&] {
        if (!reconnexionPrevue) {
            reconnexionPrevue = true;
            QTimer::singleShot(20, f.ButtonConnect, reconnecter);
        }
    };
    auto deconnexion = socket.OnDisconnect;
    socket.OnDisconnect = [&, deconnexion] {
        deconnexion();
        prevoirReconnexion();
    };
    auto erreurSocket = socket.OnError;
    socket.OnError = [&, erreurSocket](SocketErrorKind kind, int& code) {
        erreurSocket(kind, code);
        prevoirReconnexion();
    };

    if (!t.connecterSocket(fil.port.load())) {
        std::fprintf(stderr, "cannot connect to the relay\n");
        return 1;
    }
    for (int k = 0; k < 3; ++k) {
        const QString s = QString::number(k + 1);
        t.choisir("ComboBoxSelectCommandeModbusTCP" + s, Lecture03);
        t.taper("EditAdressModbusTCP" + s, hexa(0x64 * k));
        t.taper("EditLongueurModbusTCP" + s, "10");
    }
    t.choisir("ComboBoxNbTransacModbusTCP", "3");
    t.taper("EditIntervalModbusTCP", QString::number(o.intervalle));
    t.cliquer("CheckBoxIntervalModbusTCP");

    std::printf("soak: %d s, %d ms cycle, 3 frames of 10 registers, faults x%g, seed %u, simulator port %u, "
                "relay port %u\n",
        o.secondes, o.intervalle, o.fautes, o.graine, portSimulateur, fil.port.load());
    std::printf("%6s %9s %9s %9s %9s %6s %6s %9s %6s %6s | %5s %5s %5s %5s %5s %5s %5s | %8s %4s\n", "time", "requests",
        "reached", "decoded", "superseded", "tmout", "errors", "read", "lostB", "lostX", "split", "bytes", "glued",
        "delay", "drop", "reset", "recon", "RSS kB", "fds");
    std::fflush(stdout);

    QElapsedTimer horloge;
    horloge.start();
    const auto rapport = [&](qint64 ms) {
        std::printf(
            "%5llds %9llu %9d %9ld %9ld %6ld %6lld %9ld %6ld %6ld | %5ld %5ld %5ld %5ld %5ld %5ld %5ld | %8ld %4d\n",
            static_cast<long long>(ms / 1000), static_cast<unsigned long long>(f.etat.NombreQuestions),
            fautes.requetes.load(), decodees, supplantees, expirees, static_cast<long long>(f.etat.CompteurErreurs),
            lues, perduesDerrierePerimee, perduesAutres, fautes.coupees.load(), fautes.octetParOctet.load(),
            fautes.collees.load(), fautes.retardees.load(), fautes.abandonnees.load(), fautes.resets.load(),
            reconnexions, residentKo(), descripteurs());
        std::fflush(stdout);
    };

    const qint64 fin = static_cast<qint64>(o.secondes) * 1000;
    qint64 prochainRapport = static_cast<qint64>(o.rapport) * 1000;
    long rssApresUneMinute = -1;
    int fdsApresUneMinute = -1;
    while (horloge.elapsed() < fin) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const qint64 maintenant = horloge.elapsed();
        if (maintenant >= prochainRapport) {
            rapport(maintenant);
            if (rssApresUneMinute < 0 && maintenant >= 60000) {
                rssApresUneMinute = residentKo();
                fdsApresUneMinute = descripteurs();
            }
            prochainRapport += static_cast<qint64>(o.rapport) * 1000;
        }
        if (!simulateur->enVie()) {
            std::fprintf(stderr, "the simulator stopped\n");
            break;
        }
    }

    // Stop the cycle and let the last answers in.
    t.cliquer("CheckBoxIntervalModbusTCP");
    const qint64 arret = horloge.elapsed();
    while (horloge.elapsed() < arret + 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    rapport(horloge.elapsed());

    std::printf("answers read whole: %ld, %ld of them while pending: %ld decoded, %ld lost behind a piece left "
                "from a reset connection, %ld lost otherwise\n",
        lues, luesEnAttente, luesEnAttente - perduesDerrierePerimee - perduesAutres, perduesDerrierePerimee,
        perduesAutres);
    if (rssApresUneMinute >= 0)
        std::printf("since the first minute: RSS %+ld kB, descriptors %+d\n", residentKo() - rssApresUneMinute,
            descripteurs() - fdsApresUneMinute);
    std::printf("boxes and errors shown: %ld\n", t.dialogs.total);
    for (const auto& [texte, n] : t.dialogs.parTexte)
        std::printf("  %6ld  %s\n", n, texte.c_str());

    return perduesAutres == 0 ? 0 : 3;
}
