#include "cli/deroulement/LignesVeille.h"

#include "cli/protocole/Carte.h"
#include "cli/protocole/Identification.h"
#include "modbus/request/Commande.h"
#include "modbus/text/Texte.h"

#include <algorithm>
#include <charconv>
#include <ctime>
#include <utility>

namespace vantrel::cli {

namespace {

std::string_view etiquette(Table table)
{
    switch (table) {
    case Table::Bobines:
        return "CO";
    case Table::Discretes:
        return "DI";
    case Table::Entrees:
        return "IR";
    case Table::Maintien:
        break;
    }
    return "HR";
}

// "10:42:07", local time: the error cell says when, so that one long past is not taken for now.
std::string heureDuJour(std::chrono::system_clock::time_point heure)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(heure);
    std::tm tm{};
    localtime_r(&t, &tm);
    char texte[16];
    const std::size_t n = std::strftime(texte, sizeof texte, "%H:%M:%S", &tm);
    return std::string(texte, n);
}

// What a request reads: its table, first register or bit, and count; none for one that reads
// no table (read-device-id).
struct Portee {
    Table table = Table::Maintien;
    uint32_t adresse = 0;
    int nombre = 0;
};

std::optional<Portee> porteeDe(const RequeteCli& r)
{
    const auto nombre = [](const std::string& texte) { return EntierDeTexteOu(texte, 0); };
    const auto adresse = [](const std::string& texte) { return static_cast<uint32_t>(EntierDeTexteOu("0x" + texte, 0)); };
    if (r.etendue) {
        switch (r.etendue->fonction) {
        case FonctionCli::LectureBobines:
            return Portee{Table::Bobines, adresse(r.etendue->adresse), nombre(r.etendue->longueur)};
        case FonctionCli::LectureEntrees:
            return Portee{Table::Discretes, adresse(r.etendue->adresse), nombre(r.etendue->longueur)};
        default:
            return std::nullopt;
        }
    }
    switch (CommandeDe(r.champs.commande)) {
    case Commande::Lecture03:
    case Commande::LectureEcriture23:
        return Portee{Table::Maintien, adresse(r.champs.adresse), nombre(r.champs.longueur)};
    case Commande::Lecture04:
        return Portee{Table::Entrees, adresse(r.champs.adresse), nombre(r.champs.longueur)};
    default:
        return std::nullopt;
    }
}

// A typed value's text as the view should get it: the bytes as they came. An ascii value's text
// is already escaped for a line ("\"Vantrel\\x00\""), and the view escapes what it shows: its
// escapes are undone here, so that they are not doubled.
std::string brut(std::string_view texte)
{
    if (texte.size() < 2 || texte.front() != '"' || texte.back() != '"')
        return std::string(texte);
    std::string octets = "\"";
    for (std::size_t i = 1; i + 1 < texte.size(); ++i) {
        if (texte[i] != '\\' || i + 2 >= texte.size()) {
            octets += texte[i];
            continue;
        }
        const char suite = texte[i + 1];
        unsigned valeur = 0;
        if (suite == 'x' && i + 4 < texte.size()
            && std::from_chars(texte.data() + i + 2, texte.data() + i + 4, valeur, 16).ptr == texte.data() + i + 4) {
            octets += static_cast<char>(valeur);
            i += 3;
        } else {
            octets += suite;
            ++i;
        }
    }
    return octets + "\"";
}

// An error line without the transaction number the core puts first over Modbus/TCP ("(0x0005)
// Erreur Timeout", "0x0005 (0x02) Illegal Data Address"): in a cell that a narrow screen cuts,
// what went wrong comes first.
std::string_view sansNumero(std::string_view ligne, std::string_view numero)
{
    if (numero.empty())
        return ligne;
    const std::string entreParentheses = "(" + std::string(numero) + ") ";
    if (ligne.starts_with(entreParentheses))
        return ligne.substr(entreParentheses.size());
    if (ligne.starts_with(numero) && ligne.substr(numero.size()).starts_with(' '))
        return ligne.substr(numero.size() + 1);
    return ligne;
}

} // namespace

LignesVeille::LignesVeille(const OptionsCli& options, tableau::Tableau& table)
    : table_(table)
    , carte_(options.carte)
    , unites_(options.unites.size() > 1)
{
    const std::vector<RequeteCli>& requetes = options.requetes;
    requetes_.resize(requetes.size());
    // The map's entries each request reads, to be rows in the order of the map's file.
    std::vector<std::pair<std::size_t, std::size_t>> entrees;
    for (std::size_t i = 0; i < requetes.size(); ++i) {
        Requete& q = requetes_[i];
        const RequeteCli& r = requetes[i];
        if (r.lectureCarte && carte_) {
            q.genre = Requete::Genre::Carte;
            for (const std::size_t e : r.lectureCarte->entrees) {
                q.noms.push_back(entree(e).nom);
                entrees.emplace_back(e, i);
            }
            continue;
        }
        if (r.etendue && r.etendue->fonction == FonctionCli::Identification) {
            q.genre = Requete::Genre::Identification;
            // The basic category's objects, which every device that answers has.
            for (uint8_t objet = 0; objet <= 2; ++objet)
                q.noms.push_back(NomObjet(objet));
            continue;
        }
        const std::optional<Portee> p = porteeDe(r);
        if (!p) {
            q.genre = Requete::Genre::Lignes;
            q.noms.push_back(r.texte.empty() ? r.mot : r.texte);
            continue;
        }
        q.table = p->table;
        // An ascii text is one value, however many registers it takes.
        const TypeValeur type = options.type;
        const int pas = TableDeBits(p->table) ? 1 : type == TypeValeur::Ascii ? p->nombre : RegistresParValeur(type);
        for (int k = 0; pas > 0 && k + pas <= p->nombre; k += pas)
            q.noms.push_back(Nom(p->table, p->adresse + static_cast<uint32_t>(k)));
    }
    std::sort(entrees.begin(), entrees.end());

    // Unit by unit, then request by request; the map's entries all at the place of its first read.
    const std::vector<std::string> unites = unites_ ? options.unites : std::vector<std::string>{""};
    for (const std::string& u : unites) {
        bool carte = false;
        for (Requete& q : requetes_) {
            if (q.genre != Requete::Genre::Carte) {
                for (const std::string& nom : std::vector<std::string>(q.noms))
                    ligne(u, nom, q);
                continue;
            }
            if (std::exchange(carte, true))
                continue;
            for (const auto& [e, i] : entrees)
                ligne(u, entree(e).nom, requetes_[i]);
        }
    }
}

std::string LignesVeille::Nom(Table table, uint32_t adresse)
{
    return std::string(etiquette(table)) + " 0x" + EntierEnHexa(adresse, 4);
}

std::optional<double> LignesVeille::Nombre(std::string_view texte)
{
    if (texte.size() > 2 && texte[0] == '0' && (texte[1] == 'x' || texte[1] == 'X')) {
        uint64_t valeur = 0;
        const auto [fin, erreur] = std::from_chars(texte.data() + 2, texte.data() + texte.size(), valeur, 16);
        if (erreur != std::errc{} || fin != texte.data() + texte.size())
            return std::nullopt;
        return static_cast<double>(valeur);
    }
    // Decimal, and nan, inf and -inf as the typed values write them.
    double valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    if (erreur != std::errc{} || fin != texte.data() + texte.size())
        return std::nullopt;
    return valeur;
}

std::size_t LignesVeille::ligne(const std::string& unite, const std::string& nom, Requete& requete)
{
    const std::string complet = unite.empty() ? nom : unite + " " + nom;
    auto [place, nouveau] = parNom_.try_emplace(complet, 0);
    if (nouveau)
        place->second = table_.Ajouter(complet);
    if (std::find(requete.noms.begin(), requete.noms.end(), nom) == requete.noms.end())
        requete.noms.push_back(nom);
    return place->second;
}

void LignesVeille::Resultat(const cli::Resultat& r, tableau::Horloge::time_point quand,
    std::chrono::system_clock::time_point heure)
{
    if (!r.rang || *r.rang >= requetes_.size())
        return;
    Requete& q = requetes_[*r.rang];
    const std::string unite = unites_ ? r.unite : std::string();
    // Only an error cell says the time: the clock is read for none other.
    std::string heureErreur;
    const auto aLHeure = [&]() -> const std::string& {
        if (heureErreur.empty())
            heureErreur = " (" + heureDuJour(heure) + ")";
        return heureErreur;
    };
    switch (q.genre) {
    case Requete::Genre::Table:
        for (const ValeurLue& v : r.valeurs)
            table_.Valeur(ligne(unite, Nom(q.table, v.adresse), q), brut(v.texte), Nombre(v.texte), quand);
        break;
    case Requete::Genre::Identification:
        for (const ObjetIdentification& o : r.objets)
            table_.Valeur(ligne(unite, NomObjet(o.id), q), o.valeur, std::nullopt, quand);
        break;
    case Requete::Genre::Carte:
        for (const ValeurCarte& v : r.valeursCarte) {
            if (v.entree >= carte_->entrees.size())
                continue;
            const EntreeCarte& e = entree(v.entree);
            const std::size_t l = ligne(unite, e.nom, q);
            if (v.texte)
                table_.Valeur(l, brut(*v.texte) + (e.unite.empty() ? "" : " " + e.unite), Nombre(*v.texte), quand);
            else if (r.erreurs.empty() && !v.erreur.empty())
                table_.Erreur(l, v.erreur + aLHeure());
        }
        break;
    case Requete::Genre::Lignes:
        if (!r.registres.empty()) {
            std::string texte;
            for (const std::string& l : r.registres)
                texte += (texte.empty() ? "" : " ; ") + l;
            table_.Valeur(ligne(unite, q.noms.front(), q), texte, std::nullopt, quand);
        }
        break;
    }
    if (r.erreurs.empty())
        return;
    std::string erreur;
    for (std::string_view e : r.erreurs) {
        if (!erreur.empty())
            erreur += " ; ";
        erreur += sansNumero(e, r.transaction);
    }
    erreur += aLHeure();
    for (const std::string& nom : std::vector<std::string>(q.noms))
        table_.Erreur(ligne(unite, nom, q), erreur);
}

} // namespace vantrel::cli
