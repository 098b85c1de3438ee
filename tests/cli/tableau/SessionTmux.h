#pragma once
// A program on a real terminal for the live table's tests: a tmux session of its own (its own
// server, on a socket in a private folder, killed with the object), read back with
// capture-pane, escape sequences included, to see what is highlighted. The pane runs a shell
// that notes the terminal's modes before and after the program, and its status.
#include "tests/support/Processus.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::test::tmux {

// Polls every 20 ms, at most `delai`.
inline bool attendre(const std::function<bool()>& condition, std::chrono::milliseconds delai = std::chrono::seconds(10))
{
    const auto fin = Horloge::now() + delai;
    for (int essai = 0; essai < 2000; ++essai) {
        if (condition())
            return true;
        if (Horloge::now() >= fin)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

inline std::vector<std::string> decouper(const std::string& texte)
{
    std::vector<std::string> lignes;
    std::istringstream flux(texte);
    for (std::string ligne; std::getline(flux, ligne);)
        lignes.push_back(ligne);
    return lignes;
}

inline std::vector<std::string> mots(const std::string& texte)
{
    std::vector<std::string> m;
    std::istringstream flux(texte);
    for (std::string mot; flux >> mot;)
        m.push_back(mot);
    return m;
}

// The columns a line of the screen takes up to byte `octet`: one per character of UTF-8.
inline std::size_t colonne(const std::string& ligne, std::size_t octet)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < octet && i < ligne.size(); ++i)
        n += (static_cast<unsigned char>(ligne[i]) & 0xC0) != 0x80;
    return n;
}

// A line of capture-pane -e read as text with, for each byte, whether it shows in reverse.
struct LigneRendue {
    std::string texte;
    std::vector<bool> inverse;

    explicit LigneRendue(const std::string& brute)
    {
        bool enInverse = false;
        for (std::size_t i = 0; i < brute.size();) {
            if (brute[i] == '\x1b' && i + 1 < brute.size() && brute[i + 1] == '[') {
                const std::size_t fin = brute.find_first_of("ABCDEFGHJKSTfmhlnsu", i + 2);
                if (fin == std::string::npos)
                    break;
                if (brute[fin] == 'm') {
                    std::istringstream parametres(brute.substr(i + 2, fin - i - 2));
                    std::string p;
                    bool un = false;
                    while (std::getline(parametres, p, ';')) {
                        un = true;
                        if (p.empty() || p == "0" || p == "27")
                            enInverse = false;
                        else if (p == "7")
                            enInverse = true;
                    }
                    if (!un)
                        enInverse = false;
                }
                i = fin + 1;
                continue;
            }
            texte += brute[i];
            inverse.push_back(enInverse);
            ++i;
        }
    }

    // Whether every byte of the first `mot` of the line shows in reverse (true), none does
    // (false); nothing when the word is missing or mixed.
    std::optional<bool> enInverse(const std::string& mot) const
    {
        const std::size_t debut = texte.find(mot);
        if (debut == std::string::npos)
            return std::nullopt;
        std::size_t oui = 0;
        for (std::size_t i = debut; i < debut + mot.size(); ++i)
            oui += inverse[i];
        if (oui == mot.size())
            return true;
        if (oui == 0)
            return false;
        return std::nullopt;
    }
};

// A program in a tmux session of `largeur` × `hauteur`, between two readings of the terminal's
// modes; under a UTF-8 locale and tmux's own terminal type unless told. Its pid is noted by the
// shell that becomes it, its status and the modes after it by the pane's shell.
class SessionTmux {
public:
    SessionTmux(int largeur, int hauteur, const std::vector<std::string>& commande,
        const std::string& locale = "C.UTF-8", const std::string& terminal = "")
    {
        std::ostringstream script;
        script << "trap : INT\n"
               << "export LC_ALL=" << locale << "\n";
        if (!terminal.empty())
            script << "export TERM=" << terminal << "\n";
        script << "stty -a > avant.txt\n"
               << "sh -c 'echo $$ > pid.txt && exec \"$0\" \"$@\"'";
        for (const auto& a : commande)
            script << " '" << a << "'";
        script << "\necho $? > statut.tmp && mv statut.tmp statut.txt\n"
               << "stty -a > apres.txt && echo fini > fini.txt\n"
               << "exec sleep 120\n";
        std::ofstream(dossier_.fichier("session.sh")) << script.str();
        const auto e = tmux({"new-session", "-d", "-s", "t", "-c", dossier_.chemin(), "-x", std::to_string(largeur),
            "-y", std::to_string(hauteur), "sh " + dossier_.fichier("session.sh")});
        demarree_ = e.statut == 0;
        EXPECT_TRUE(demarree_) << e;
    }
    ~SessionTmux() { tmux({"kill-server"}); }
    SessionTmux(const SessionTmux&) = delete;
    SessionTmux& operator=(const SessionTmux&) = delete;

    Execution tmux(const std::vector<std::string>& arguments) const
    {
        std::vector<std::string> argv{TMUX_PROGRAM, "-S", dossier_.fichier("tmux.sock"), "-f", "/dev/null", "-u"};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        return executer(argv, 10s);
    }

    std::vector<std::string> ecran() const { return decouper(tmux({"capture-pane", "-p", "-t", "t"}).sortie); }
    std::vector<LigneRendue> ecranRendu() const
    {
        std::vector<LigneRendue> lignes;
        for (const auto& brute : decouper(tmux({"capture-pane", "-p", "-e", "-t", "t"}).sortie))
            lignes.emplace_back(brute);
        return lignes;
    }
    std::string texte() const { return tmux({"capture-pane", "-p", "-t", "t"}).sortie; }
    // With the lines scrolled off the top, those the terminal wrapped joined.
    std::string historique() const { return tmux({"capture-pane", "-p", "-J", "-S", "-", "-t", "t"}).sortie; }
    void touches(const std::vector<std::string>& noms) const
    {
        std::vector<std::string> argv{"send-keys", "-t", "t"};
        argv.insert(argv.end(), noms.begin(), noms.end());
        tmux(argv);
    }
    std::string format(const std::string& f) const
    {
        std::string s = tmux({"display-message", "-p", "-t", "t", f}).sortie;
        if (!s.empty() && s.back() == '\n')
            s.pop_back();
        return s;
    }
    // The line of the screen that starts with `debut`, once it shows.
    std::optional<LigneRendue> ligne(const std::string& debut) const
    {
        for (auto& l : ecranRendu())
            if (l.texte.rfind(debut, 0) == 0)
                return l;
        return std::nullopt;
    }
    bool montre(const std::string& texte, std::chrono::milliseconds delai = std::chrono::seconds(10)) const
    {
        return attendre([&] { return this->texte().find(texte) != std::string::npos; }, delai);
    }

    bool demarree() const { return demarree_; }
    std::string fichier(const std::string& nom) const { return lireFichier(dossier_.fichier(nom)); }
    pid_t pid() const { return static_cast<pid_t>(std::atol(fichier("pid.txt").c_str())); }
    // The program's status once the shell has noted it.
    std::optional<int> statut() const
    {
        if (!attendre([&] { return !fichier("fini.txt").empty(); }))
            return std::nullopt;
        return std::atoi(fichier("statut.txt").c_str());
    }
    const DossierTemporaire& dossier() const { return dossier_; }

private:
    DossierTemporaire dossier_{"vantrel-tmux"};
    bool demarree_ = false;
};

// Once the screen is laid out for `largeur` × `hauteur`: the title's right end (`droite`, "5
// lignes") at the last column but one, the counters and the keys on the last two lines, and
// whatever `aussi` asks of its lines.
inline bool dispose(const SessionTmux& s, std::size_t largeur, std::size_t hauteur, const std::string& droite,
    const std::function<bool(const std::vector<std::string>&)>& aussi = {})
{
    return attendre([&] {
        const auto l = s.ecran();
        return l.size() == hauteur && colonne(l[0], l[0].find(droite) + droite.size()) == largeur - 1
            && l[hauteur - 2].find("questions") != std::string::npos
            && l[hauteur - 1].find("q quitter") != std::string::npos && (!aussi || aussi(l));
    });
}

// The window resized to `largeur` × `hauteur`, and back.
inline void redimensionner(const SessionTmux& s, std::size_t largeur, std::size_t hauteur)
{
    s.tmux({"resize-window", "-t", "t", "-x", std::to_string(largeur), "-y", std::to_string(hauteur)});
}

} // namespace vantrel::test::tmux
