#include "cli/deroulement/Attribution.h"

#include "cli/protocole/Identification.h"
#include "modbus/frame/FinTrame.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/session/Affichage.h"
#include "modbus/session/Annonce.h"
#include "modbus/text/Texte.h"

#include <QLoggingCategory>

#include <algorithm>
#include <utility>

namespace vantrel::cli {

namespace {

Q_LOGGING_CATEGORY(lcCli, "vantrel.cli", QtInfoMsg)

// The object a read-device-id request asks from: its PDU's last byte.
uint8_t objetDemande(VueOctets pdu)
{
    return pdu.empty() ? 0 : static_cast<uint8_t>(std::max(pdu[pdu.size() - 1], 0));
}

} // namespace

Attribution::Attribution(const OptionsCli& options, Etat& etat, Vols& vols, const Tramage& tramage,
    const ResponseTimers& timers, bool valeurs, bool horodate)
    : options_(options)
    , etat_(etat)
    , vols_(vols)
    , tramage_(tramage)
    , timers_(timers)
    , valeurs_(valeurs || !options.journal.empty())
    , lignes_(!valeurs)
    , horodate_(horodate)
{
    for (const RequeteCli& r : options.requetes) {
        Description d;
        if (r.etendue) {
            // Its PDU's first byte: raw's is the one typed.
            const std::string pdu = ConstruirePduEtendue(*r.etendue);
            d.code = pdu.size() >= 2 ? std::max(ValeurPaireHexa(pdu[0], pdu[1]), 0) : static_cast<int>(r.etendue->fonction);
            if (!r.etendue->adresse.empty())
                d.adresse = "0x" + r.etendue->adresse;
        } else {
            const Commande commande = CommandeDe(r.champs.commande);
            d.code = EntierDeTexteOu("0x" + std::string(CodeFonction(commande)), 0);
            d.adresse = "0x" + r.champs.adresse;
            if (commande == Commande::Lecture03 || commande == Commande::Lecture04
                || commande == Commande::LectureEcriture23) {
                d.registres = true;
                d.premierRegistre = static_cast<uint32_t>(EntierDeTexteOu(d.adresse, 0));
            }
        }
        d.fonction = "0x" + EntierEnHexa(static_cast<uint64_t>(d.code), 2);
        descriptions_.push_back(std::move(d));
    }
}

void Attribution::Lecture()
{
    instantLecture_ = Horloge::now();
    if (horodate_)
        heureLecture_ = std::chrono::system_clock::now();
}

bool Attribution::JugerTrame(const TrameAJuger& t)
{
    const int k = t.k;
    const Transaction& entree = etat_.TransactionsEnCours[static_cast<size_t>(k - 1)];
    const VueOctets trame = VueOctets::DeTexteHexa(t.trame);
    const VueOctets pduRequete = tramage_.Pdu(VueOctets::DeTexteHexa(entree.requete));
    const Page page = tramage_.PageDuCoeur();
    const int unite = tramage_.Unite(trame);
    // The request's row: raw sends any function code.
    const Vol& vol = vols_[static_cast<size_t>(k - 1)];
    const LigneFonction* ligne = vol.demande && vol.demande->requete->etendue
        ? FonctionDuCode(static_cast<int>(vol.demande->requete->etendue->fonction))
        : nullptr;

    ReponseEtendue r = t.controleBon ? DecoderPduEtendue(pduRequete, tramage_.Pdu(trame), tramage_.Prefixe(trame), ligne)
                                     : ReponseJugee(Issue::ErreurCrc, "Erreur CRC");
    // An answer that ended at no silence within an RTU frame's 256 bytes is none.
    if (page == Page::Modbus && trame.size() > kTrameRtuMax)
        r = ReponseMalFormee({}, "la réponse dépasse les " + std::to_string(kTrameRtuMax) + " octets d'une trame RTU");
    TyperReponseEtendue(pduRequete, r, options_.type, options_.ordre, tramage_.Prefixe(trame));
    // A device that says more follows must name a later object than the one asked, so that one
    // that always names the same, or an earlier one, ends the follow-up with an error instead
    // of a loop.
    if (r.identification && r.identification->suite && r.identification->objetSuivant <= objetDemande(pduRequete)) {
        r.erreur = "Identification : l'esclave annonce encore l'objet 0x" + EntierEnHexa(r.identification->objetSuivant, 2)
            + " après avoir reçu la demande de l'objet 0x" + EntierEnHexa(objetDemande(pduRequete), 2)
            + ", suite abandonnée";
        r.identification->suite = false;
    }
    // Moved: what follows reads only the outcome, the error and the lines.
    detail_ = Detail{std::move(r.valeurs), std::move(r.identification), std::move(r.pdu), std::move(r.valeursJson)};
    const int codeException = r.issue == Issue::Exception ? std::max(tramage_.Pdu(trame)[1], 0) : -1;
    const auto annoncer = [&](Issue issue, Suite suite, const std::string& ligne) {
        Annoncer(etat_, *this,
            {.page = page,
                .k = k,
                .issue = issue,
                .ligneErreur = ligne,
                .lignes = r.lignes,
                .uniteRecue = unite,
                .codeException = codeException},
            suite);
    };
    // An error line, counted, shown on the page as the core shows its own.
    const auto erreur = [&](Issue issue, Suite suite) {
        ++etat_.CompteurErreurs;
        AfficherCompteurs(page, TexteCompteurs(etat_));
        AjouterErreur(page, r.erreur);
        annoncer(issue, suite, r.erreur);
    };

    switch (r.issue) {
    case Issue::Lecture:
        if (!r.erreur.empty()) {
            erreur(Issue::Lecture, Suite::Libere);
        } else {
            AfficherRegistres(page, r.lignes);
            annoncer(Issue::Lecture, Suite::Libere, {});
        }
        return true;
    case Issue::Ecriture:
        annoncer(Issue::Ecriture, Suite::Libere, {});
        return true;
    case Issue::EchoDifferent:
        // An echo that is no write's says what it echoes ("Écho du diagnostic différent").
        if (!r.erreur.empty()) {
            erreur(Issue::EchoDifferent, Suite::Libere);
            return true;
        }
        ++etat_.CompteurErreurs;
        annoncer(Issue::EchoDifferent, Suite::Libere, {});
        return true;
    case Issue::CodeCommandeInconnu:
    case Issue::CodeErreurInconnu: {
        // As the core: the request may still get its own answer; on the serial page, the
        // exception of another function ends the wait but keeps the entry.
        const bool serie = page == Page::Modbus;
        const Suite suite = r.issue == Issue::CodeErreurInconnu && serie ? Suite::Termine : Suite::Ouvert;
        detail_.reset();
        r.lignes.clear();
        erreur(r.issue, suite);
        // A stray frame on a serial line is cut off alone: the answer may be behind it.
        return !(serie && r.issue == Issue::CodeCommandeInconnu);
    }
    default:
        erreur(r.issue, Suite::Libere);
        return true;
    }
}

void Attribution::Ignorer(const Ignores& ignores)
{
    if (SurIgnores)
        SurIgnores(ignores);
}

void Attribution::contenu(const IssueEchange& issue, const Vol& vol, Resultat& resultat)
{
    std::optional<Detail> detail = std::exchange(detail_, std::nullopt);
    if (detail)
        resultat.pdu = std::move(detail->pdu);
    if (detail && detail->identification) {
        resultat.objets = std::move(detail->identification->objets);
        resultat.suiteAnnoncee = detail->identification->suite;
        resultat.objetSuivant = detail->identification->objetSuivant;
        resultat.ObjetsEnLignes();
        return;
    }
    if (detail && !detail->valeurs.empty())
        resultat.valeurs = std::move(detail->valeurs);
    if (detail)
        resultat.valeursJson = std::move(detail->valeursJson);
    const Description* d = vol.demande ? &descriptions_[vol.demande->rang] : nullptr;
    const bool typees = options_.type != TypeValeur::Hexa || valeurs_;
    if (issue.registres.empty() || !d || !d->registres || !typees) {
        resultat.registres.assign(issue.lignes.begin(), issue.lignes.end());
        return;
    }
    ValeursLues lues = DecoderValeurs(d->premierRegistre, issue.registres, options_.type, options_.ordre);
    // hex keeps the core's lines exactly; a type writes its own; a format of values needs none.
    if (lignes_) {
        if (options_.type == TypeValeur::Hexa) {
            resultat.registres.assign(issue.lignes.begin(), issue.lignes.end());
        } else {
            resultat.registres.reserve(lues.valeurs.size());
            for (const ValeurLue& v : lues.valeurs)
                resultat.registres.push_back(LigneValeur(v));
        }
    }
    resultat.valeurs = std::move(lues.valeurs);
    // A device that answered fewer registers than a value takes: said and counted.
    if (!lues.erreur.empty()) {
        ++etat_.CompteurErreurs;
        resultat.erreurs.push_back(std::move(lues.erreur));
    }
}

void Attribution::donneesCarte(const IssueEchange& issue, Resultat& r)
{
    if (!issue.registres.empty()) {
        r.donnees.assign(issue.registres);
        return;
    }
    // Bits come as values of 0 and 1.
    r.donnees.reserve(r.valeurs.size());
    for (const ValeurLue& v : r.valeurs)
        r.donnees += v.texte;
}

void Attribution::uniteEtrangere(const IssueEchange& issue, Resultat& r)
{
    const std::string prefixe = tramage_.Transactions() && !r.transaction.empty() ? r.transaction + " " : "";
    // An answer the core counted no error for (a read, a write) is one now.
    if (r.issue == Issue::Lecture || r.issue == Issue::Ecriture)
        ++etat_.CompteurErreurs;
    r.issue = Issue::UniteEtrangere;
    r.registres.clear();
    r.valeurs.clear();
    r.objets.clear();
    r.identification.clear();
    r.exception.reset();
    r.pdu.reset();
    r.erreurs
        = {prefixe + "Unité 0x" + EntierEnHexa(static_cast<unsigned>(issue.uniteRecue), 2) + " au lieu de 0x" + r.unite};
}

void Attribution::AnnoncerIssue(const IssueEchange& issue)
{
    const int k = issue.k;
    const size_t place = static_cast<size_t>(k - 1);
    if (issue.finEchange && k >= 1 && k <= static_cast<int>(timers_.size()))
        timers_[place]->SetEnabled(false);
    const Vol& vol = vols_[place];

    Resultat resultat;
    resultat.issue = issue.issue;
    resultat.fin = issue.finEchange;
    if (issue.codeException >= 0)
        resultat.exception = issue.codeException;
    if (issue.uniteRecue >= 0)
        resultat.uniteRecue = issue.uniteRecue;
    contenu(issue, vol, resultat);
    if (!issue.ligneErreur.empty())
        resultat.erreurs.emplace_back(issue.ligneErreur);
    // The window counts a differing echo with no line; at a shell the error must say itself.
    if (issue.issue == Issue::EchoDifferent && issue.ligneErreur.empty())
        resultat.erreurs.push_back(
            (tramage_.Transactions() && vol.demande ? vol.numero + " " : std::string()) + "Écho de l'écriture différent");
    resultat.unite = vol.demande ? vol.demande->unite : options_.unite;
    const bool reponse = resultat.Repondu();
    if (vol.demande) {
        const Description& d = descriptions_[vol.demande->rang];
        resultat.transaction = vol.numero;
        resultat.fonction = d.fonction;
        resultat.adresse = d.adresse;
        resultat.codeFonction = d.code;
        resultat.mot = vol.demande->requete->mot;
        resultat.rang = vol.demande->rang;
        resultat.envoi = vol.envoi;
        if (reponse) {
            resultat.arrivee = instantLecture_;
            if (issue.finEchange) {
                const auto us = std::chrono::duration_cast<std::chrono::microseconds>(instantLecture_ - vol.envoi);
                resultat.latenceUs = static_cast<uint64_t>(std::max<int64_t>(0, us.count()));
            }
        }
        if (reponse && tramage_.Transactions() && resultat.uniteRecue
            && *resultat.uniteRecue != EntierDeTexteOu("0x" + vol.demande->unite, -1))
            uniteEtrangere(issue, resultat);
    }
    if (vol.demande && vol.demande->requete->lectureCarte)
        donneesCarte(issue, resultat);
    resultat.heure = heure(reponse);
    qCDebug(lcCli, "%s", trace(issue, vol, resultat.latenceUs).c_str());
    if (SurIssue)
        SurIssue(issue, resultat);
    if (SurResultat)
        SurResultat(k, std::move(resultat));
}

void Attribution::SansReponse(int k)
{
    const Vol& vol = vols_[static_cast<size_t>(k - 1)];
    AnnoncerIssue({.page = tramage_.PageDuCoeur(), .k = k, .issue = Issue::SansReponseAttendue, .numero = vol.numero});
}

std::chrono::system_clock::time_point Attribution::heure(bool reponse) const
{
    if (!horodate_)
        return {};
    return reponse ? heureLecture_ : std::chrono::system_clock::now();
}

std::string Attribution::trace(const IssueEchange& issue, const Vol& vol, std::optional<uint64_t> latenceUs) const
{
    std::string texte = DecrireIssue(issue);
    if (vol.demande)
        texte += " | request " + std::to_string(vol.demande->rang + 1) + ": " + vol.demande->requete->texte;
    if (latenceUs)
        texte += " | " + std::to_string(*latenceUs) + " µs";
    return texte;
}

} // namespace vantrel::cli
