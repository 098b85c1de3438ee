/*
 * Draws the live table full screen with ncurses and turns keys into events for the run. Ouvrir
 * checks the terminal's description before the constructor takes the terminal over; the destructor
 * gives it back. The epoll set attente_ gathers the resize pipe and the keyboard, and Lire empties
 * both, redrawing at once where a key or a new size calls for it. Dessiner chooses between the
 * live model and the copy taken for a pause. The version and the clock flag left by the last
 * drawing then decide, through Attente, how soon the next one is due.
 */
#include "cli/tableau/EcranCurses.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <sys/epoll.h>
#include <sys/ioctl.h>
#include <unistd.h>

// Functions rather than macros: erase() or move() as macros would rewrite std::string's.
#define NCURSES_NOMACROS
#include <curses.h>
// Last: its capabilities are macros with short lower-case names.
#include <term.h>

namespace vantrel::cli::tableau {

namespace {

// Write end of the current screen's pipe, or -1 without a screen. A signal handler receives no
// object, so it has to be global, which is one reason two screens cannot coexist.
int tubeRedimension = -1;
// The signal actions found on opening, kept so that the destructor can put them back.
struct sigaction redimensionPrecedente {};
struct sigaction suspensionPrecedente {};

// Does no more than write a byte, since ncurses may not be called from a signal handler: the byte
// wakes whoever polls the pipe and Lire does the resizing. errno is put back because the
// interrupted code may be about to read it.
void surRedimension(int)
{
    const int e = errno;
    const char octet = 0;
    [[maybe_unused]] const ssize_t n = ::write(tubeRedimension, &octet, 1);
    errno = e;
}

// What writes without tputs: the delays ("$<5>", "$<2*/>") are for tputs to pad.
std::string sansDelai(const char* capacite)
{
    char* chaine = ::tigetstr(capacite);
    // tigetstr answers null for a capability the terminal lacks and -1 for a name that is not a
    // string capability; both count as empty.
    if (chaine == nullptr || chaine == reinterpret_cast<char*>(-1))
        return {};
    std::string texte;
    for (const char* p = chaine; *p != '\0'; ++p) {
        if (p[0] == '$' && p[1] == '<') {
            const char* fin = std::strchr(p, '>');
            if (fin != nullptr) {
                // Leaves p on the '>' and the loop steps over it, so a delay such as "$<5>"
                // vanishes whole. A "$<" that is never closed is copied as it stands.
                p = fin;
                continue;
            }
        }
        texte += *p;
    }
    return texte;
}

// Empty when TERM is not set, since a std::string cannot be built from a null pointer.
std::string nomTerminal()
{
    const char* nom = std::getenv("TERM");
    return nom != nullptr ? nom : "";
}

// Pairs start at 1 because curses keeps pair 0 for the default colours.
constexpr short kPaireChange = 1;
constexpr short kPaireErreur = 2;

} // namespace

// Owns both streams and, when Ouvrir had to open the terminal itself, entreeOuverte. touches is
// only borrowed: it is either the caller's descriptor or that same entreeOuverte, so it is not
// closed here.
struct EcranCurses::Fichiers {
    std::FILE* sortie = nullptr;
    std::FILE* entree = nullptr;
    int entreeOuverte = -1;
    // The terminal's input while it is polled; -1 once it hung up.
    int touches = -1;

    ~Fichiers()
    {
        if (sortie != nullptr)
            std::fclose(sortie);
        if (entree != nullptr)
            std::fclose(entree);
        if (entreeOuverte >= 0)
            ::close(entreeOuverte);
    }
};

// Returns null with `raison` filled in when the terminal cannot serve, and throws when a screen is
// already in place, which is a mistake of the caller rather than a state of the terminal.
std::unique_ptr<EcranCurses> EcranCurses::Ouvrir(Tableau& modele, int sortie, int entree, std::string& raison)
{
    if (GardeTerminal::EnPlace())
        throw std::logic_error("EcranCurses: un seul écran à la fois");
    // Asked of the terminal's description before anything is sent to it: whether ncurses can
    // drive it, and what gives it back.
    std::string sequence;
    {
        // setupterm replaces this global, so it is saved and put back on each way out of the
        // block.
        TERMINAL* precedent = cur_term;
        int erreur = 0;
        // Given a place for the error, setupterm returns; with a null pointer it would print a
        // message and end the program.
        if (::setupterm(nullptr, sortie, &erreur) != OK) {
            raison = "terminal " + Citer(nomTerminal()) + " "
                + (erreur == 0 ? "inconnu de terminfo" : "sans description terminfo lisible");
            set_curterm(precedent);
            return nullptr;
        }
        const bool adressable = !sansDelai("cup").empty();
        // Attributes and colours back to normal, cursor shown, keypad mode and alternate screen
        // left. A capability the terminal lacks adds nothing to the sequence.
        for (const char* capacite : {"sgr0", "op", "cnorm", "rmkx", "rmcup"})
            sequence += sansDelai(capacite);
        // Freed only now because tigetstr reads the current description.
        del_curterm(cur_term);
        set_curterm(precedent);
        if (!adressable) {
            raison = "terminal " + Citer(nomTerminal()) + " qui ne sait pas placer le curseur";
            return nullptr;
        }
    }
    // Keys come from `entree` when it is a terminal, otherwise from /dev/tty, as when data is
    // piped in. If that cannot be opened either, `lecture` stays negative and the screen works
    // without a keyboard.
    int lecture = entree >= 0 && ::isatty(entree) ? entree : -1;
    int ouverte = -1;
    if (lecture < 0)
        lecture = ouverte = ::open("/dev/tty", O_RDONLY | O_CLOEXEC | O_NOCTTY);
    std::unique_ptr<EcranCurses> ecran(new EcranCurses(modele, sortie, lecture, ouverte, sequence));
    // The constructor gave up early. Returning destroys `ecran`, and its destructor undoes what
    // was already set up.
    if (ecran->ecran_ == nullptr) {
        raison = "ncurses n'a pas pu prendre le terminal " + Citer(nomTerminal());
        return nullptr;
    }
    return ecran;
}

EcranCurses::EcranCurses(Tableau& modele, int sortie, int entree, int entreeOuverte, const std::string& sequence)
    : modele_(modele)
    , sortie_(sortie)
    , jeu_(JeuChoisi())
    , fichiers_(std::make_unique<Fichiers>())
{
    fichiers_->entreeOuverte = entreeOuverte;
    fichiers_->touches = entree;
    // Non-blocking at both ends: the handler must not hang on a full pipe, and Lire reads until
    // nothing is left.
    if (::pipe2(tube_, O_CLOEXEC | O_NONBLOCK) != 0)
        throw std::runtime_error("EcranCurses: pipe2");
    // Set before the handler is installed, as a signal may arrive right after.
    tubeRedimension = tube_[1];
    struct sigaction action {};
    action.sa_handler = surRedimension;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGWINCH, &action, &redimensionPrecedente);
    // Only read here, before newterm, because ncurses puts its own handler on Ctrl-Z.
    sigaction(SIGTSTP, nullptr, &suspensionPrecedente);

    // What the run wrote before goes out before the screen takes the terminal.
    std::fflush(stdout);
    // Before ncurses: it leaves the signals it finds handled alone.
    garde_ = std::make_unique<GardeTerminal>(sortie, entree, sequence);
    // Streams on duplicates, so that closing them leaves the caller's descriptors open. A failed
    // duplication gives a null stream, caught below.
    fichiers_->sortie = ::fdopen(::fcntl(sortie, F_DUPFD_CLOEXEC, 0), "w");
    // newterm needs an input stream even without a keyboard; /dev/null is at its end from the
    // start.
    fichiers_->entree
        = entree >= 0 ? ::fdopen(::fcntl(entree, F_DUPFD_CLOEXEC, 0), "r") : std::fopen("/dev/null", "re");
    if (fichiers_->sortie == nullptr || fichiers_->entree == nullptr)
        return;
    ecran_ = ::newterm(nullptr, fichiers_->sortie, fichiers_->entree);
    if (ecran_ == nullptr)
        return;
    ::set_term(ecran_);
    ::cbreak();
    ::noecho();
    ::keypad(stdscr, TRUE);
    ::nodelay(stdscr, TRUE);
    ::intrflush(stdscr, FALSE);
    ::leaveok(stdscr, TRUE);
    ::curs_set(0);
    ::set_escdelay(25);
    if (::has_colors() && ::start_color() == OK) {
        // -1 keeps the terminal's own background; black is the fallback where default colours are
        // not supported.
        const short fond = ::use_default_colors() == OK ? -1 : COLOR_BLACK;
        couleurs_
            = ::init_pair(kPaireChange, COLOR_YELLOW, fond) == OK && ::init_pair(kPaireErreur, COLOR_RED, fond) == OK;
    }

    // One descriptor to wait on for both resizes and keys; a missing keyboard is left out of it.
    attente_ = ::epoll_create1(EPOLL_CLOEXEC);
    for (const int fd : {tube_[0], entree}) {
        if (fd < 0)
            continue;
        struct epoll_event ev {};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        ::epoll_ctl(attente_, EPOLL_CTL_ADD, fd, &ev);
    }
}

// The order matters: endwin still writes through the streams, so they are closed later, and the
// pipe is closed once the resize handler that writes to it is gone.
EcranCurses::~EcranCurses()
{
    if (ecran_ != nullptr) {
        ::set_term(ecran_);
        ::endwin();
        ::delscreen(ecran_);
        // Its handler of Ctrl-Z knows no screen now.
        sigaction(SIGTSTP, &suspensionPrecedente, nullptr);
    }
    // Before fichiers_, which may own the keyboard descriptor that garde_ was given.
    garde_.reset();
    sigaction(SIGWINCH, &redimensionPrecedente, nullptr);
    tubeRedimension = -1;
    fichiers_.reset();
    for (const int fd : {tube_[0], tube_[1], attente_})
        if (fd >= 0)
            ::close(fd);
}

// A paused picture does not change, so nothing is due for a full second. After a reset during the
// pause the usual cadence applies until the new picture is drawn.
Horloge::duration EcranCurses::Attente(Horloge::time_point maintenant) const
{
    if (pause_ && !reprendreInstantane_)
        return CadenceDessin::kSeconde;
    return cadence_.Attente(maintenant, modele_.Version() != versionDessinee_, horloge_);
}

// Returns at the first key the run must know about, so keys typed after it wait for the next call.
// Scrolling and resizing are handled here and the loop goes on; Aucun means that no key is left.
Evenement EcranCurses::Lire(Horloge::time_point maintenant)
{
    char vide[64];
    bool redimension = false;
    // Several resizes may have left several bytes; emptying the pipe turns them into one redraw.
    while (::read(tube_[0], vide, sizeof vide) > 0)
        redimension = true;
    if (redimension) {
        Redimensionner();
        Dessiner(maintenant);
    }
    for (;;) {
        const int touche = ::wgetch(stdscr);
        switch (touche) {
        case ERR: {
            // A terminal hung up stays readable for ever: it leaves the set the run polls.
            struct pollfd p {
                fichiers_->touches, POLLIN, 0
            };
            // poll reports a hang-up or an error even though only POLLIN was asked for, and the
            // zero timeout keeps it from waiting.
            if (fichiers_->touches >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
                ::epoll_ctl(attente_, EPOLL_CTL_DEL, fichiers_->touches, nullptr);
                fichiers_->touches = -1;
            }
            return Evenement::Aucun;
        }
        case 'q':
        case 'Q':
            return Evenement::Quitter;
        case ' ':
            if (!pause_) {
                // The drawing takes the picture it then stands on.
                pause_ = reprendreInstantane_ = true;
                Dessiner(maintenant);
                return Evenement::Pause;
            }
            pause_ = reprendreInstantane_ = false;
            // Frees the copy, which is not needed outside a pause.
            instantane_ = Tableau();
            // Back on the live table, where values changed since the last drawing stand out.
            Dessiner(maintenant);
            return Evenement::Reprise;
        case 'r':
        case 'R':
            modele_.Reinitialiser();
            // Shown at the next drawing, once the run has reset its counters too; while paused,
            // as a new picture of the table.
            reprendreInstantane_ = pause_;
            return Evenement::Reinitialiser;
        // resizeterm can queue this key itself; the new size is already applied, so drawing is
        // enough.
        case KEY_RESIZE:
            Dessiner(maintenant);
            break;
        case KEY_UP:
        case KEY_DOWN:
        case KEY_PPAGE:
        case KEY_NPAGE:
        case KEY_HOME:
        case KEY_END:
            Defiler(touche);
            Dessiner(maintenant);
            break;
        default:
            break;
        }
    }
}

// With our handler on SIGWINCH, ncurses does not learn of the new size by itself. A size of zero
// or a failed request keeps the old one, and clearok has the next refresh repaint everything,
// since the terminal may have moved the text.
void EcranCurses::Redimensionner()
{
    struct winsize taille {};
    if (::ioctl(sortie_, TIOCGWINSZ, &taille) == 0 && taille.ws_row > 0 && taille.ws_col > 0)
        ::resizeterm(taille.ws_row, taille.ws_col);
    ::clearok(curscr, TRUE);
}

// Moves premiere_ without checking bounds; DessinerTableau brings it back into the table it really
// draws. With 50 lines on 24 rows, End sets 50 and the drawing settles on 30.
void EcranCurses::Defiler(int touche)
{
    // The same height as the drawing's zone, so 20 lines on 24 rows, but at least one on a tiny
    // screen.
    const int page = std::max(1, LINES - 4);
    const int n = static_cast<int>(modele_.Lignes().size());
    switch (touche) {
    case KEY_UP:
        --premiere_;
        break;
    case KEY_DOWN:
        ++premiere_;
        break;
    case KEY_PPAGE:
        premiere_ -= page;
        break;
    case KEY_NPAGE:
        premiere_ += page;
        break;
    case KEY_HOME:
        premiere_ = 0;
        break;
    case KEY_END:
        premiere_ = n;
        break;
    }
}

void EcranCurses::Dessiner(Horloge::time_point maintenant)
{
    if (pause_) {
        // Taken once per pause or reset: the later drawings of a pause reuse the picture, its time
        // and its starting version, so durations and highlights stand still.
        if (reprendreInstantane_) {
            instantane_ = modele_;
            instant_ = maintenant;
            depuisInstantane_ = versionDessinee_;
            reprendreInstantane_ = false;
        }
        DessinerTableau(instantane_, instant_, depuisInstantane_);
    } else {
        DessinerTableau(modele_, maintenant, versionDessinee_);
    }
    // Updated after the drawing, which needs the previous value to tell what has changed since.
    versionDessinee_ = modele_.Version();
    cadence_.Dessine(maintenant);
}

// Redraws the whole window in memory; doupdate then sends the terminal only the differences. A
// value whose change is later than `depuisVersion` is highlighted.
void EcranCurses::DessinerTableau(const Tableau& t, Horloge::time_point maintenant, uint64_t depuisVersion)
{
    const int hauteur = LINES;
    const int largeur = COLS;
    const auto ecrire = [&](int y, int x, const std::string& texte, attr_t attributs) {
        ::wattrset(stdscr, static_cast<int>(attributs));
        ::mvwaddstr(stdscr, y, x, texte.c_str());
    };
    // Cellule expects text already escaped, so what comes from the model passes through here
    // first.
    const auto texte = [&](std::string_view octets) { return TexteImprimable(octets, false, jeu_); };
    ::werase(stdscr);
    // Title, headings, counters and keys take four rows, which leaves at least one for the table.
    if (hauteur < 5 || largeur < 20) {
        ecrire(0, 0, Cellule(NotreTexte("Terminal trop petit", jeu_), largeur, false, jeu_), A_NORMAL);
        ::wnoutrefresh(stdscr);
        ::doupdate();
        return;
    }

    const auto& lignes = t.Lignes();
    const int n = static_cast<int>(lignes.size());
    const int zone = hauteur - 4;
    // The table may have shrunk, the screen grown or Defiler overshot since the last drawing. The
    // inner max keeps the upper bound at zero when everything fits.
    premiere_ = std::clamp(premiere_, 0, std::max(0, n - zone));
    const int fin = std::min(n, premiere_ + zone);

    std::string droite = n <= zone
        ? std::to_string(n) + (n == 1 ? " ligne" : " lignes")
        : "lignes " + std::to_string(premiere_ + 1) + "-" + std::to_string(fin) + " sur " + std::to_string(n);
    // Never more than half the screen, so that the title keeps some room.
    droite = Cellule(droite, std::min(largeur / 2, LargeurAffichee(droite)), false, jeu_);
    const int largeurDroite = LargeurAffichee(droite);
    const std::string gauche = " " + texte(t.Titre()) + (pause_ ? "   PAUSE" : "");
    ::wattrset(stdscr, A_REVERSE);
    ::mvwhline(stdscr, 0, 0, ' ', largeur);
    // One blank separates the two texts and one closes the row. On 80 columns with "12 lignes",
    // the title has columns 0 to 68 and the count 70 to 78.
    ecrire(0, 0, Cellule(gauche, largeur - largeurDroite - 2, false, jeu_), A_REVERSE);
    ecrire(0, largeur - largeurDroite - 1, droite, A_REVERSE);

    const Disposition d = Disposer(largeur);
    const auto cellule = [&](int y, int colonne, std::string_view contenu, bool aDroite, attr_t attributs) {
        const int x = d.debut[colonne];
        // Below 68 columns the layout overflows: a column that starts beyond the edge is skipped
        // and one that crosses it is cut. On 60 columns the error starts at 58 and keeps 2.
        if (x >= largeur)
            return;
        const int l = std::min(d.largeur[colonne], largeur - x);
        std::string c = Cellule(contenu, l, aDroite, jeu_);
        if (attributs == A_NORMAL) {
            ecrire(y, x, c, A_NORMAL);
            return;
        }
        // Only the text takes the attributes, not the blanks that align it.
        const std::size_t debut = c.find_first_not_of(' ');
        const std::size_t finTexte = c.find_last_not_of(' ');
        if (debut == std::string::npos) {
            ecrire(y, x, c, A_NORMAL);
            return;
        }
        ecrire(y, x, c.substr(0, debut), A_NORMAL);
        ecrire(y, x + static_cast<int>(debut), c.substr(debut, finTexte + 1 - debut), attributs);
        ecrire(y, x + static_cast<int>(finTexte + 1), c.substr(finTexte + 1), A_NORMAL);
    };
    // In the order of Colonne, which indexes it.
    static constexpr const char* kEntetes[NombreColonnes]
        = {"nom", "valeur", "min", "max", "chang.", "depuis", "dernière erreur"};
    for (int c = 0; c < NombreColonnes; ++c) {
        // Names and errors read from the left; values, counts and durations line up on the right.
        const bool aDroite = c != Nom && c != Erreur;
        cellule(1, c, NotreTexte(kEntetes[c], jeu_), aDroite, A_NORMAL);
    }
    ::mvwchgat(stdscr, 1, 0, -1, A_BOLD, 0, nullptr);

    // Without colours a change still shows in reverse and bold, while an error is plain text.
    const attr_t change = A_REVERSE | A_BOLD | (couleurs_ ? COLOR_PAIR(kPaireChange) : 0);
    const attr_t erreur = couleurs_ ? COLOR_PAIR(kPaireErreur) : A_NORMAL;
    bool horloge = false;
    for (int i = premiere_; i < fin; ++i) {
        const Ligne& l = lignes[static_cast<std::size_t>(i)];
        const int y = 2 + i - premiere_;
        cellule(y, Nom, texte(l.nom), false, A_NORMAL);
        // After a drawing at version 40, a value changed at 42 is highlighted and one changed at
        // 40 is not.
        cellule(y, Valeur, l.aValeur ? texte(l.valeur) : "-", true,
            l.versionChangement > depuisVersion ? change : A_NORMAL);
        cellule(y, Min, l.nombreMin ? texte(l.min) : "-", true, A_NORMAL);
        cellule(y, Max, l.nombreMax ? texte(l.max) : "-", true, A_NORMAL);
        // Shortened to the column's width with a suffix, where Cellule alone would cut digits off.
        cellule(y, Changements, TexteCompte(l.changements, d.largeur[Changements]), true, A_NORMAL);
        cellule(y, Depuis, l.dernierChangement ? TexteDepuis(maintenant - *l.dernierChangement) : "-", true, A_NORMAL);
        cellule(y, Erreur, texte(l.erreur), false, l.erreur.empty() ? A_NORMAL : erreur);
        // Only the rows on the screen count: if none of them shows an elapsed time, no drawing is
        // needed each second.
        horloge = horloge || l.dernierChangement.has_value();
    }
    horloge_ = horloge;

    const Compteurs& p = t.Pied();
    // Indexed by the numeric value of p.liaison, so the order must follow that enumeration.
    static constexpr const char* kLiaisons[] = {"ouverture…", "ouverte", "perdue", "reconnexion…", "fermée"};
    const std::string pied = " questions " + std::to_string(p.questions) + "   erreurs " + std::to_string(p.erreurs)
        + "   latence p50 " + TexteLatence(p.p50Us, jeu_) + "   p99 " + TexteLatence(p.p99Us, jeu_) + "   liaison "
        + NotreTexte(kLiaisons[static_cast<int>(p.liaison)], jeu_);
    ecrire(hauteur - 2, 0, Cellule(pied, largeur, false, jeu_), A_NORMAL);
    ::mvwchgat(stdscr, hauteur - 2, 0, -1, A_REVERSE, 0, nullptr);
    const std::string touches = NotreTexte(" q quitter   espace pause   r remise à zéro   ↑ ↓ pages : défiler", jeu_);
    // One column short, because writing in the bottom right corner leaves curses nowhere to put
    // the cursor and is reported as an error.
    ecrire(hauteur - 1, 0, Cellule(touches, largeur - 1, false, jeu_), A_DIM);
    ::wnoutrefresh(stdscr);
    ::doupdate();
}

} // namespace vantrel::cli::tableau
