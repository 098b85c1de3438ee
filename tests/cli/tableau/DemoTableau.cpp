// A run's stand-in for the live table's tests: it drives the view as `watch` will, over the
// same event loop shape (poll the view's descriptor, wake for its next drawing, update at the
// cycle), with rows that change, rows that do not, device text that must not reach the
// terminal raw, and an ending of the test's choosing.
//
//   vantrel_demo_tableau [--lignes N] [--cycle-us N] [--duree-ms N]
//                        [--fin exception|terminate|exit] [--fin-apres-ms N] [--mesure FICHIER]
#include <langinfo.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "cli/protocole/Echappement.h"
#include "cli/tableau/VueTableau.h"

using namespace vantrel::cli;
using namespace vantrel::cli::tableau;
using namespace std::chrono_literals;

namespace {

struct Reglages {
    int lignes = 5;
    long cycleUs = 1000;
    long dureeMs = 0;
    std::string fin;
    long finApresMs = 0;
    std::string mesure;
};

Reglages lire(int argc, char** argv)
{
    Reglages r;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const char* valeur = argv[i + 1];
        if (option == "--lignes")
            r.lignes = std::atoi(valeur);
        else if (option == "--cycle-us")
            r.cycleUs = std::atol(valeur);
        else if (option == "--duree-ms")
            r.dureeMs = std::atol(valeur);
        else if (option == "--fin")
            r.fin = valeur;
        else if (option == "--fin-apres-ms")
            r.finApresMs = std::atol(valeur);
        else if (option == "--mesure")
            r.mesure = valeur;
        else
            throw std::invalid_argument("option inconnue : " + option);
    }
    return r;
}

double cpu()
{
    struct timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The rows every test looks at, then "ligne 6" and on with values that stay.
struct Banc {
    Tableau table;
    std::size_t compteur, fixe, lent, texte, erreur;
    uint64_t tours = 0;
    uint64_t questions = 0;
    char tampon[24];

    explicit Banc(int lignes)
    {
        table.Titre("démo du tableau");
        compteur = table.Ajouter("compteur");
        fixe = table.Ajouter("fixe");
        lent = table.Ajouter("température");
        texte = table.Ajouter("texte");
        erreur = table.Ajouter("erreur");
        const auto maintenant = Horloge::now();
        table.Valeur(fixe, "1234", 1234.0, maintenant);
        // What a device could send to take the terminal over: a colour, a title, a clear.
        table.Valeur(texte, "\x1b[31mROUGE\x1b]0;titre\x07", std::nullopt, maintenant);
        table.Valeur(erreur, "-", std::nullopt, maintenant);
        table.Erreur(erreur, "Exception 02 \x1b[2J");
        for (int i = 5; i < lignes; ++i)
            table.Valeur(table.Ajouter("ligne " + std::to_string(i + 1)), std::to_string(i + 1), i + 1.0, maintenant);
    }

    void tour(Horloge::time_point maintenant, Horloge::time_point debut)
    {
        ++tours;
        ++questions;
        const auto fin = std::to_chars(tampon, tampon + sizeof tampon, tours).ptr;
        table.Valeur(compteur, std::string_view(tampon, static_cast<std::size_t>(fin - tampon)),
            static_cast<double>(tours), maintenant);
        // Every half second, between 20.0 and 20.9.
        const auto demi = std::chrono::duration_cast<std::chrono::milliseconds>(maintenant - debut).count() / 500;
        const char lent[] = {'2', '0', '.', static_cast<char>('0' + demi % 10)};
        table.Valeur(
            this->lent, std::string_view(lent, sizeof lent), 20.0 + static_cast<double>(demi % 10) / 10, maintenant);
        table.Pied({questions, 1, 850, 1200, EtatLiaison::Ouverte});
    }
};

// The cost of an update that is not drawn (the table's and the view's parts, the update at
// 1 ms of a value, the foot, Rafraichir), and the processor's share at a 1 ms cycle.
int mesurer(const std::string& fichier)
{
    Banc banc(20);
    auto ouverture = OuvrirVue(banc.table, STDOUT_FILENO, STDIN_FILENO);
    VueTableau& vue = *ouverture.vue;
    const auto debut = Horloge::now();
    vue.Rafraichir(debut);
    constexpr int kTours = 2'000'000;
    // Inside the 100 ms after a drawing: none is due.
    const auto pendant = debut + 1ms;
    const double avant = cpu();
    for (int i = 0; i < kTours; ++i) {
        banc.tour(pendant, debut);
        vue.Rafraichir(pendant);
    }
    const double parMiseAJour = (cpu() - avant) / kTours * 1e9;

    const double cpuAvant = cpu();
    const auto depart = Horloge::now();
    auto prochain = depart;
    while (Horloge::now() - depart < 2s) {
        prochain += 1ms;
        const auto maintenant = Horloge::now();
        banc.tour(maintenant, depart);
        vue.Rafraichir(maintenant);
        const auto reste = std::chrono::duration_cast<std::chrono::microseconds>(prochain - Horloge::now());
        if (reste > 0us)
            ::usleep(static_cast<useconds_t>(reste.count()));
    }
    const double mur = std::chrono::duration<double>(Horloge::now() - depart).count();
    const double part = (cpu() - cpuAvant) / mur * 100;
    ouverture.vue.reset();
    std::ofstream(fichier) << "mise_a_jour_non_dessinee_ns " << parMiseAJour << "\n"
                           << "cycle_1ms_cpu_pourcent " << part << "\n"
                           << "tours_1ms " << banc.tours - kTours << "\n";
    return 0;
}

[[noreturn]] void lancer()
{
    throw std::runtime_error("fin forcée");
}

[[noreturn]] void finForcee(const std::string& fin) noexcept
{
    if (fin == "exit")
        std::exit(4);
    // Out of a noexcept function: std::terminate, with the screen still up.
    lancer();
}

int executer(const Reglages& r)
{
    Banc banc(r.lignes);
    auto ouverture = OuvrirVue(banc.table, STDOUT_FILENO, STDIN_FILENO);
    if (!ouverture.remarque.empty())
        std::fprintf(stderr, "%s\n", ouverture.remarque.c_str());
    VueTableau& vue = *ouverture.vue;
    const auto debut = Horloge::now();
    const auto cycle = std::chrono::microseconds(r.cycleUs);
    auto prochain = debut;
    for (;;) {
        auto maintenant = Horloge::now();
        if (r.dureeMs > 0 && maintenant - debut >= std::chrono::milliseconds(r.dureeMs))
            break;
        if (!r.fin.empty() && maintenant - debut >= std::chrono::milliseconds(r.finApresMs)) {
            if (r.fin == "exception")
                throw std::runtime_error("une exception traverse le tableau");
            finForcee(r.fin);
        }
        if (maintenant >= prochain) {
            banc.tour(maintenant, debut);
            prochain += cycle;
        }
        vue.Rafraichir(maintenant);
        const auto jusquA = std::min(prochain, maintenant + vue.Attente(maintenant));
        const auto delai = std::chrono::ceil<std::chrono::milliseconds>(jusquA - maintenant);
        struct pollfd p {
            vue.Descripteur(), POLLIN, 0
        };
        if (::poll(&p, p.fd >= 0 ? 1 : 0, static_cast<int>(std::max(delai.count(), 0L))) > 0) {
            for (Evenement e = vue.Lire(Horloge::now()); e != Evenement::Aucun; e = vue.Lire(Horloge::now())) {
                if (e == Evenement::Quitter)
                    return 0;
                if (e == Evenement::Reinitialiser)
                    banc.questions = 0;
            }
        }
    }
    vue.Terminer(Horloge::now());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_CTYPE, "");
    ChoisirJeu(std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0 ? Jeu::Utf8 : Jeu::Ascii);
    const Reglages r = lire(argc, argv);
    if (!r.mesure.empty())
        return mesurer(r.mesure);
    try {
        return executer(r);
    } catch (const std::exception& e) {
        // The screen is gone by now: the message shows on the terminal as it was.
        std::fprintf(stderr, "exception : %s\n", e.what());
        return 3;
    }
}
