#include "cli/moniteur/RenduEcoute.h"

#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/Identification.h"
#include "cli/protocole/Json.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/frame/VueOctets.h"
#include "modbus/response/Decodage.h"
#include "modbus/response/ReponseModbus.h"
#include "modbus/session/Etat.h"
#include "modbus/text/Hexa.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::moniteur {

namespace {

using Q = Evenement::Quoi;
using R = Evenement::Raison;

constexpr std::string_view kEchoDifferent = "Écho différent de la requête";

std::string hexa(const std::vector<uint8_t>& octets, bool espaces)
{
    if (espaces)
        return OctetsEnHexa(VueOctets(octets.data(), octets.size()));
    std::string h;
    AjouterTexteHexa(h, octets.data(), octets.size());
    return h;
}

std::string deuxChiffres(int octet)
{
    std::string h;
    AjouterOctetHexa(h, static_cast<uint8_t>(octet));
    return h;
}

// "03 (0x03) Read Holding Registers" for a code of the function table, else "fonction 0x41".
std::string libelle(int fonction)
{
    const int code = fonction & 0x7F;
    if (const LigneFonction* ligne = FonctionDuCode(code))
        return std::string(ligne->libelle);
    return "fonction 0x" + deuxChiffres(code);
}

std::string esclave(const Trame& t)
{
    return "esclave 0x" + deuxChiffres(t.Unite()) + ", " + libelle(t.Fonction());
}

std::string ligneException(int code)
{
    return decodage::LigneException("", "0x" + deuxChiffres(code));
}

// The outcome, lines and values the core's serial decoder gives for this answer to this request,
// as the window would show them.
class VueDechiffrage final : public VueModbus {
public:
    explicit VueDechiffrage(Dechiffrage& d)
        : d_(d)
    {}
    void AfficherRegistres(Page, const std::vector<std::string>& lignes) override
    {
        d_.lignes.insert(d_.lignes.end(), lignes.begin(), lignes.end());
    }
    void AjouterErreur(Page, const std::string& ligne) override { erreurs_.push_back(ligne); }
    void AfficherCompteurs(Page, const std::string&) override {}
    void AnnoncerIssue(const IssueEchange& issue) override
    {
        d_.connu = true;
        d_.issue = issue.issue;
        if (issue.codeException >= 0)
            d_.exception = issue.codeException;
        registres = std::string(issue.registres);
    }
    void Finir() { d_.lignes.insert(d_.lignes.end(), erreurs_.begin(), erreurs_.end()); }

    std::string registres;

private:
    Dechiffrage& d_;
    std::vector<std::string> erreurs_;
};

Dechiffrage parLeCoeur(const Trame& requete, const Trame& reponse)
{
    Dechiffrage d;
    Etat etat;
    Transaction& entree = etat.TransactionsEnCours[0];
    entree.numero = "0x0001";
    entree.requete = hexa(requete.EnRtu(), false);
    entree.attendReponse = true;
    etat.TamponReception = hexa(reponse.EnRtu(), false);
    VueDechiffrage vue(d);
    DecoderTamponModbus(etat, deuxChiffres(requete.Unite()), vue);
    vue.Finir();
    if (d.connu && d.issue == Issue::Lecture) {
        const std::vector<uint8_t> pdu = requete.Pdu();
        const auto adresse = static_cast<uint32_t>(pdu.size() >= 3 ? pdu[1] << 8 | pdu[2] : 0);
        d.valeurs = DecoderValeurs(adresse, vue.registres, TypeValeur::Hexa, Ordre::ABCD).valeurs;
    }
    return d;
}

const char* motEvenement(const Evenement& e, Tramage tramage)
{
    switch (e.quoi) {
    case Q::Paire:
        return "pair";
    case Q::Diffusion:
        return "broadcast";
    case Q::SansReponse:
        return "no_answer";
    case Q::ReponseSeule:
        return "lone_answer";
    case Q::ControleFaux:
        return tramage == Tramage::Ascii ? "lrc_error" : "crc_error";
    case Q::Bruit:
        return "noise";
    }
    return "";
}

std::optional<std::string> motRaison(R raison)
{
    switch (raison) {
    case R::Aucune:
        return std::nullopt;
    case R::Delai:
        return "timeout";
    case R::RequeteSuivante:
        return "next_request";
    case R::FinEcoute:
        return "end_of_listen";
    case R::AucuneAttendue:
        return "none_awaited";
    case R::Tardive:
        return "late";
    case R::AutreRequete:
        return "other_request";
    case R::LongueurDifferente:
        return "length_mismatch";
    }
    return std::nullopt;
}

std::string octetsEtBytes(std::size_t n)
{
    return std::to_string(n) + (n == 1 ? " octet" : " octets");
}

// The code of an exception answer that answers no request.
std::optional<int> exceptionSeule(const Evenement& e)
{
    if (e.quoi != Q::ReponseSeule || !(e.reponse->Fonction() & 0x80))
        return std::nullopt;
    const std::vector<uint8_t> pdu = e.reponse->Pdu();
    if (pdu.size() < 2)
        return std::nullopt;
    return pdu[1];
}

// The lines a pair's answer, or an exception alone, gives.
std::vector<std::string> lignesDe(const Evenement& e, const Dechiffrage* d)
{
    if (d)
        return d->lignes;
    if (const std::optional<int> code = exceptionSeule(e))
        return {ligneException(*code)};
    return {};
}

} // namespace

Dechiffrage Dechiffrer(const Trame& requete, const Trame& reponse)
{
    const LigneFonction* ligne = FonctionDuCode(requete.Fonction());
    if (ligne && ligne->coeur) {
        Dechiffrage d = parLeCoeur(requete, reponse);
        if (d.issue == Issue::EchoDifferent)
            d.lignes.emplace_back(kEchoDifferent);
        return d;
    }
    const std::vector<uint8_t> q = requete.Pdu();
    const std::vector<uint8_t> r = reponse.Pdu();
    Dechiffrage d;
    if (ligne && ligne->reponse) {
        ReponseEtendue lue = DecoderPduEtendue(VueOctets(q.data(), q.size()), VueOctets(r.data(), r.size()), "");
        if (!lue.Jugee())
            return d;
        d.connu = true;
        d.issue = lue.issue;
        d.lignes = std::move(lue.lignes);
        if (!lue.erreur.empty())
            d.lignes.push_back(lue.erreur);
        if (lue.issue == Issue::EchoDifferent)
            d.lignes.emplace_back(kEchoDifferent);
        d.valeurs = std::move(lue.valeurs);
        if (lue.identification)
            d.identification = IdentificationJson(lue.identification->objets);
    } else if ((reponse.Fonction() & 0x80) && r.size() >= 2) {
        d.connu = true;
        d.issue = Issue::Exception;
        d.lignes.push_back(ligneException(r[1]));
    }
    if (d.issue == Issue::Exception && r.size() >= 2)
        d.exception = r[1];
    return d;
}

std::optional<uint64_t> LatenceUs(const Evenement& e)
{
    if (e.quoi != Q::Paire)
        return std::nullopt;
    const auto d = e.reponse->fin.t - e.requete->fin.t;
    return static_cast<uint64_t>(std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::microseconds>(d).count()));
}

std::string ResumeEvenement(const Evenement& e, const ContexteRendu& c)
{
    const std::string controle = c.tramage == Tramage::Ascii ? "Erreur LRC, " : "Erreur CRC, ";
    switch (e.quoi) {
    case Q::Paire:
        return esclave(*e.requete) + " : réponse en " + std::to_string(LatenceUs(e).value_or(0)) + " µs";
    case Q::Diffusion:
        return "diffusion, " + libelle(e.requete->Fonction()) + " : aucune réponse attendue";
    case Q::SansReponse: {
        std::string texte = esclave(*e.requete) + " : sans réponse ";
        if (e.raison == R::Delai)
            texte += "en " + std::to_string(c.attente.count()) + " ms";
        else if (e.raison == R::RequeteSuivante)
            texte += "avant la requête suivante";
        else
            texte += "avant la fin de l'écoute";
        return texte;
    }
    case Q::ReponseSeule: {
        std::string texte = esclave(*e.reponse) + " : ";
        if (e.raison == R::Tardive)
            return texte + "réponse arrivée après le délai de sa requête";
        if (e.raison == R::LongueurDifferente)
            return texte + "réponse dont la longueur ne répond pas à la requête attendue";
        texte += "réponse sans requête";
        if (e.raison == R::AutreRequete && e.attendue)
            texte += " (la requête attendue : " + esclave(*e.attendue) + ")";
        return texte;
    }
    case Q::ControleFaux:
        return controle + octetsEtBytes(e.octets.size()) + " : " + hexa(e.octets, true);
    case Q::Bruit:
        return "Bruit, " + octetsEtBytes(e.octets.size()) + " : " + hexa(e.octets, true);
    }
    return {};
}

std::string TexteEvenement(const Evenement& e, const ContexteRendu& c)
{
    std::string texte = HeureRfc3339(e.Debut().heure) + " " + ResumeEvenement(e, c) + "\n";
    if (e.requete)
        texte += "  >> " + hexa(e.requete->octets, true) + "\n";
    if (e.reponse)
        texte += "  << " + hexa(e.reponse->octets, true) + "\n";
    std::optional<Dechiffrage> d;
    if (e.quoi == Q::Paire)
        d = Dechiffrer(*e.requete, *e.reponse);
    for (const std::string& ligne : lignesDe(e, d ? &*d : nullptr))
        texte += "  " + ligne + "\n";
    return texte;
}

std::string JsonEvenement(const Evenement& e, const ContexteRendu& c)
{
    const Trame* trame = e.requete ? &*e.requete : e.reponse ? &*e.reponse : nullptr;
    std::optional<Dechiffrage> d;
    if (e.quoi == Q::Paire)
        d = Dechiffrer(*e.requete, *e.reponse);
    const auto chaineDe = [](const std::optional<Trame>& t) {
        return t ? std::optional<std::string>(hexa(t->octets, false)) : std::nullopt;
    };

    ObjetJson o;
    o.Chaine("time", HeureRfc3339(e.Debut().heure));
    o.Chaine("link", c.lien);
    o.Chaine("framing", c.tramage == Tramage::Ascii ? "ascii" : "rtu");
    o.Chaine("event", motEvenement(e, c.tramage));
    o.ChaineOuNul("reason", motRaison(e.raison));
    const int fonction = trame ? trame->Fonction() & 0x7F : -1;
    const LigneFonction* ligne = trame ? FonctionDuCode(fonction) : nullptr;
    o.ChaineOuNul("unit", trame ? std::optional<std::string>(deuxChiffres(trame->Unite())) : std::nullopt);
    o.Membre("function", trame ? std::to_string(fonction) : "null");
    o.ChaineOuNul("request", ligne ? std::optional<std::string>(std::string(ligne->mot)) : std::nullopt);
    // The address of the requests that have one, as the run's JSON gives it.
    std::optional<std::string> adresse;
    if (e.requete && ligne && ligne->code != 0x2B) {
        const std::vector<uint8_t> pdu = e.requete->Pdu();
        if (pdu.size() >= 3)
            adresse = "0x" + EntierEnHexa(static_cast<unsigned>(pdu[1] << 8 | pdu[2]), 4);
    }
    o.ChaineOuNul("address", adresse);
    o.ChaineOuNul("request_bytes", chaineDe(e.requete));
    o.ChaineOuNul("answer_bytes", chaineDe(e.reponse));
    o.ChaineOuNul("bytes", e.requete || e.reponse ? std::nullopt : std::optional<std::string>(hexa(e.octets, false)));
    o.ChaineOuNul("answer_time",
        e.quoi == Q::Paire ? std::optional<std::string>(HeureRfc3339(e.reponse->debut.heure)) : std::nullopt);
    o.NombreOuNul("latency_us", LatenceUs(e));
    o.ChaineOuNul("outcome", d && d->connu ? std::optional<std::string>(std::string(MotIssue(d->issue))) : std::nullopt);
    const std::optional<int> exception = d ? d->exception : exceptionSeule(e);
    o.Membre("exception", exception ? std::to_string(*exception) : "null");
    std::string valeurs = "null";
    if (d && !d->identification.empty())
        valeurs = d->identification;
    else if (d && !d->valeurs.empty())
        valeurs = ValeursJson(d->valeurs);
    o.Membre("values", valeurs);
    std::string lignes = "[";
    for (const std::string& l : lignesDe(e, d ? &*d : nullptr)) {
        if (lignes.size() > 1)
            lignes += ',';
        AjouterChaineJson(lignes, l);
    }
    o.Membre("lines", lignes + "]");
    return o.Texte();
}

std::string LigneCompteurs(
    const Compteurs& c, Tramage tramage, std::optional<uint64_t> p50, std::optional<uint64_t> p99)
{
    const auto latence = [](std::optional<uint64_t> us) { return us ? std::to_string(*us) + " µs" : std::string("-"); };
    return "Trames: " + std::to_string(c.trames) + "     Paires: " + std::to_string(c.paires)
        + "     Exceptions: " + std::to_string(c.exceptions) + "     Diffusions: " + std::to_string(c.diffusions)
        + "     Sans réponse: " + std::to_string(c.sansReponse) + "     Réponses seules: "
        + std::to_string(c.reponsesSeules) + (tramage == Tramage::Ascii ? "     Erreurs LRC: " : "     Erreurs CRC: ")
        + std::to_string(c.erreursControle) + "     Octets de bruit: " + std::to_string(c.octetsBruit)
        + "     Latence p50: " + latence(p50) + "     p99: " + latence(p99);
}

} // namespace vantrel::cli::moniteur
