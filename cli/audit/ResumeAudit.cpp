#include "cli/audit/ResumeAudit.h"

#include "cli/audit/EstimationLigne.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace vantrel::cli::audit {

namespace {

bool large(uint32_t p)
{
    return (p >= 0x1100 && p <= 0x115F) || (p >= 0x2E80 && p <= 0xA4CF && p != 0x303F) || (p >= 0xAC00 && p <= 0xD7A3)
        || (p >= 0xF900 && p <= 0xFAFF) || (p >= 0xFE30 && p <= 0xFE4F) || (p >= 0xFF00 && p <= 0xFF60)
        || (p >= 0xFFE0 && p <= 0xFFE6) || (p >= 0x1F300 && p <= 0x1F64F) || (p >= 0x1F900 && p <= 0x1F9FF)
        || (p >= 0x20000 && p <= 0x3FFFD);
}

// The text's words, a unit kept with its number ("20 ms", "37 %", "3 min 05 s") and French quotes with what
// they quote, so that no line starts with what belongs to the end of the one before.
std::vector<std::string> mots(std::string_view texte)
{
    static constexpr std::string_view kUnites[] = {"µs", "ms", "s", "min", "h", "%"};
    std::vector<std::string> liste;
    std::size_t i = 0;
    while (i < texte.size()) {
        while (i < texte.size() && texte[i] == ' ')
            ++i;
        if (i >= texte.size())
            break;
        std::size_t fin = texte.find(' ', i);
        if (fin == std::string_view::npos)
            fin = texte.size();
        const std::string_view mot = texte.substr(i, fin - i);
        i = fin;
        std::string_view nu = mot;
        while (!nu.empty() && std::string_view(",.;:)").find(nu.back()) != std::string_view::npos)
            nu.remove_suffix(1);
        const bool unite = std::find(std::begin(kUnites), std::end(kUnites), nu) != std::end(kUnites);
        const auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
        // "3 min 05 s" and "1 h 02 min" are one word too.
        const bool suiteDuree = !liste.empty() && chiffre(mot.front())
            && (liste.back().ends_with(" min") || liste.back().ends_with(" h"));
        const bool colle = !liste.empty()
            && ((unite && chiffre(liste.back().back())) || suiteDuree || mot.starts_with("»") || liste.back() == "«");
        if (colle)
            liste.back() += " " + std::string(mot);
        else
            liste.emplace_back(mot);
    }
    return liste;
}

// The text's words in lines of at most kColonnesResume columns: the first behind `premier`, the
// others behind `suite`. A word longer than a line is cut between characters.
std::string replier(std::string_view texte, const std::string& premier, const std::string& suite)
{
    std::string sortie;
    std::string ligne = premier;
    std::size_t colonnes = Colonnes(premier);
    bool vide = true; // no word on the line yet
    const auto finir = [&] {
        sortie += ligne;
        sortie += '\n';
        ligne = suite;
        colonnes = Colonnes(suite);
        vide = true;
    };
    for (const std::string& entier : mots(texte)) {
        std::string_view mot = entier;
        if (!vide && colonnes + 1 + Colonnes(mot) > kColonnesResume)
            finir();
        if (!vide) {
            ligne += ' ';
            ++colonnes;
        }
        // Cut where even a line of its own cannot hold it.
        while (colonnes + Colonnes(mot) > kColonnesResume) {
            std::size_t coupe = 0, c = colonnes;
            while (coupe < mot.size()) {
                const Piece p = PieceSuivante(mot, coupe);
                const std::size_t w = p.genre == Piece::Caractere && large(p.point) ? 2 : 1;
                if (c + w > kColonnesResume)
                    break;
                c += w;
                coupe += p.octets;
            }
            if (coupe == 0)
                coupe = PieceSuivante(mot, 0).octets;
            ligne += mot.substr(0, coupe);
            mot.remove_prefix(coupe);
            finir();
        }
        ligne += mot;
        colonnes += Colonnes(mot);
        vide = false;
    }
    if (!vide || sortie.empty())
        finir();
    return sortie;
}

std::string aGauche(std::string_view texte, std::size_t largeur)
{
    const std::size_t c = Colonnes(texte);
    return std::string(texte) + std::string(c < largeur ? largeur - c : 0, ' ');
}

std::string aDroite(const std::string& texte, std::size_t largeur)
{
    const std::size_t c = Colonnes(texte);
    return std::string(c < largeur ? largeur - c : 0, ' ') + texte;
}

class Resume {
public:
    Resume(const RapportAudit& r, Jeu jeu)
        : r_(r)
        , jeu_(jeu)
    {
    }

    std::string sur(std::string_view octets) const { return TexteImprimable(octets, false, jeu_); }
    std::string cite(std::string_view octets) const { return "« " + sur(octets) + " »"; }

    std::string Entete() const
    {
        const Lancement& l = r_.lancement;
        std::string t = replier("Audit Modbus de l'esclave 0x" + EntierEnHexa(l.unite, 2) + " par " + sur(l.liaison)
                + (l.reglages.empty() ? "" : " : " + sur(l.reglages)),
            "", "  ");
        t += replier("Commencé le " + TexteHeure(l.debut) + ", durée " + TexteDuree(l.dureeUs)
                + (l.version.empty() ? "" : ", vantrel-cli " + sur(l.version)),
            "", "  ");
        t += replier(TexteIdentite(), "", "  ");
        if (l.interrompu)
            t += replier("Interrompu : ce rapport dit ce qui a été fait avant l'interruption.", "", "  ");
        t += replier("Verdict : " + TexteVerdict(r_), "", "  ");
        return t;
    }

    std::string TexteIdentite() const
    {
        const Identite& id = r_.identite;
        std::string t;
        const auto ajouter = [&](const std::string& morceau) { t += (t.empty() ? "" : ", ") + morceau; };
        for (const ObjetIdentification& o : id.objets)
            ajouter(NomObjet(o.id) + " " + cite(o.valeur));
        if (id.conformite)
            ajouter("niveau de conformité 0x" + EntierEnHexa(*id.conformite, 2));
        if (id.idServeur) {
            std::string s = "identifiant serveur " + cite(id.idServeur->octets);
            if (id.idServeur->indicateurMarche)
                s += " (marche " + EntierEnHexa(*id.idServeur->indicateurMarche, 2) + ")";
            ajouter(s);
        }
        return "Identité : " + (t.empty() ? std::string("aucune donnée d'identification") : t);
    }

    std::string Tableau() const
    {
        static constexpr std::size_t kSection = 18;
        const auto ligne = [&](std::string_view nom, const Comptes& c) {
            std::string l = aGauche(nom, kSection);
            for (const Verdict v : kVerdicts)
                l += "  " + aDroite(std::to_string(c[v]), Colonnes(LibelleVerdicts(v)));
            return l + '\n';
        };
        if (r_.verifications.empty())
            return {};
        std::string t = aGauche("section", kSection);
        for (const Verdict v : kVerdicts)
            t += "  " + std::string(LibelleVerdicts(v));
        t += '\n';
        for (const Section s : kSections) {
            const Comptes c = Compter(r_.verifications, s);
            if (c.Total() > 0)
                t += ligne(LibelleSection(s), c);
        }
        return t + ligne("total", Compter(r_.verifications));
    }

    std::string Echecs() const
    {
        std::string t;
        for (const Verification& v : r_.verifications) {
            if (v.verdict != Verdict::Echoue)
                continue;
            t += replier(sur(v.id) + " (" + std::string(LibelleSection(v.section)) + ")", "  ", "    ");
            t += replier(sur(v.attendu), "    attendu : ", "      ");
            t += replier(sur(v.constate), "    constaté : ", "      ");
        }
        return t.empty() ? t : "Échecs\n" + t;
    }

    std::string Carte() const
    {
        std::string t;
        for (const TableCarte& table : r_.carte) {
            std::string plages;
            for (const Plage& p : table.plages) {
                plages += (plages.empty() ? "" : ", ") + TextePlage(p) + " ("
                    + std::to_string(p.Nombre()) + ")";
            }
            t += replier(plages.empty() ? "aucune plage lisible" : plages,
                "  " + EntierEnHexa(table.fonction, 2) + " " + std::string(NomTable(table.fonction)) + " : ", "    ");
        }
        return t.empty() ? t : "Carte des adresses\n" + t;
    }

    std::string Changements(const Comparaison& c) const
    {
        const std::string depuis = "Depuis l'audit du " + TexteHeure(c.ancien.debut);
        if (c.Vide())
            return replier(depuis + " : rien n'a changé.", "", "  ");
        std::string t = replier(depuis + " :", "", "  ");
        const auto valeur = [&](const std::optional<std::string>& v) { return v ? cite(*v) : std::string("absent"); };
        for (const ObjetChange& o : c.identite)
            t += replier(NomObjet(o.id) + " : " + valeur(o.avant) + " → " + valeur(o.apres), "  ", "    ");
        const auto verdict = [](const std::optional<Verdict>& v) {
            return v ? std::string(LibelleVerdict(*v)) : std::string("non faite");
        };
        for (const VerdictChange& v : c.verdicts)
            t += replier(sur(v.id) + " : " + verdict(v.avant) + " → " + verdict(v.apres), "  ", "    ");
        const auto plages = [](const std::vector<Plage>& liste) {
            std::string texte;
            for (const Plage& p : liste)
                texte += (texte.empty() ? "" : ", ") + TextePlage(p);
            return texte;
        };
        for (const CarteChange& m : c.carte) {
            std::string texte = "carte " + EntierEnHexa(m.fonction, 2) + " " + std::string(NomTable(m.fonction)) + " :";
            if (!m.apparues.empty())
                texte += " apparues " + plages(m.apparues) + (m.disparues.empty() ? "" : " ;");
            if (!m.disparues.empty())
                texte += " disparues " + plages(m.disparues);
            t += replier(texte, "  ", "    ");
        }
        for (const TempsChange& d : c.temps) {
            t += replier("temps " + EntierEnHexa(d.fonction, 2) + " : " + std::string(d.percentile) + " "
                    + TexteDuree(d.avantUs) + " → " + TexteDuree(d.apresUs) + " (" + TexteEcart(d.avantUs, d.apresUs) + ")",
                "  ", "    ");
        }
        return t;
    }

private:
    const RapportAudit& r_;
    Jeu jeu_;
};

} // namespace

std::size_t Colonnes(std::string_view texte)
{
    std::size_t n = 0;
    for (std::size_t i = 0; i < texte.size();) {
        const Piece p = PieceSuivante(texte, i);
        n += p.genre == Piece::Caractere && large(p.point) ? 2 : 1;
        i += p.octets;
    }
    return n;
}

std::string ResumeAudit(const RapportAudit& rapport, const Comparaison* comparaison, Jeu jeu)
{
    const Resume resume(rapport, jeu);
    std::vector<std::string> blocs
        = {resume.Entete(), resume.Tableau(), resume.Echecs(), resume.Carte(), replier(TexteEstimation(Estimer9600(rapport)), "", "  ")};
    if (comparaison)
        blocs.push_back(resume.Changements(*comparaison));
    std::string texte;
    for (const std::string& b : blocs) {
        if (b.empty())
            continue;
        if (!texte.empty())
            texte += '\n';
        texte += b;
    }
    return texte;
}

std::string ResumeAudit(const RapportAudit& rapport, const Comparaison* comparaison)
{
    return ResumeAudit(rapport, comparaison, JeuChoisi());
}

} // namespace vantrel::cli::audit
