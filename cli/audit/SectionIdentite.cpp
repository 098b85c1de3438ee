// The identity section: Read Device Identification (43 / 14) walked code by code, one object
// alone and one that is not there, Report Server ID (17), and Diagnostics' echo (08 / 00).
#include "cli/audit/Auditeur.h"

#include "cli/audit/RequetesAudit.h"
#include "cli/protocole/Identification.h"
#include "modbus/frame/FinTrame.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli::audit {

namespace {

// A walk that names ever later objects ends within 255 answers; more cannot be a walk.
constexpr int kReponsesMax = 64;
constexpr uint8_t kObjetAbsent = 0x7F;
constexpr std::array<uint8_t, 3> kObjetsBase = {0x00, 0x01, 0x02};

const Section I = Section::Identite;

std::string hexa(unsigned octet)
{
    return "0x" + EntierEnHexa(octet, 2);
}

std::string listeObjets(const std::vector<ObjetIdentification>& objets)
{
    if (objets.empty())
        return "aucun objet";
    std::string texte = objets.size() > 1 ? "les objets " : "l'objet ";
    for (std::size_t i = 0; i < objets.size(); ++i) {
        if (i > 0)
            texte += i + 1 < objets.size() ? ", " : " et ";
        texte += EntierEnHexa(objets[i].id, 2);
    }
    return texte;
}

bool contient(const std::vector<ObjetIdentification>& objets, uint8_t id)
{
    return std::any_of(objets.begin(), objets.end(), [&](const ObjetIdentification& o) { return o.id == id; });
}

} // namespace

struct Auditeur::Marche {
    ReponseSonde premiere;
    ReponseSonde derniere;
    std::vector<ObjetIdentification> objets;
    std::optional<uint8_t> conformite;
    // What is malformed; empty when every answer was well formed.
    std::string faute;
    int reponses = 0;
};

Tache<Auditeur::Marche> Auditeur::marcherIdentification(uint8_t code)
{
    Marche m;
    uint8_t objet = 0;
    for (int n = 0; n < kReponsesMax; ++n) {
        ReponseSonde r = co_await demander(PduIdentification(code, objet));
        ++m.reponses;
        if (n == 0)
            m.premiere = r;
        m.derniere = r;
        if (!r.Normale()) {
            if (n > 0)
                m.faute = "la demande de l'objet " + hexa(objet) + " a reçu " + TexteReponse(r);
            co_return m;
        }
        const auto* pdu = reinterpret_cast<const uint8_t*>(r.pdu.data());
        const LongueurTrame l = LongueurPduIdentification(VueOctets(pdu, r.pdu.size()), r.pdu.size());
        if (l.cas != LongueurTrame::Cas::Connue || l.octets != r.pdu.size()) {
            m.faute = "la liste d'objets ne tombe pas juste sur les " + std::to_string(r.pdu.size())
                + " octets de la réponse";
            co_return m;
        }
        const auto lue = LireIdentification(pdu, r.pdu.size());
        if (const auto* faute = std::get_if<std::string>(&lue)) {
            m.faute = *faute;
            co_return m;
        }
        const Identification& id = std::get<Identification>(lue);
        if (id.code != code) {
            m.faute = "code de lecture " + hexa(id.code) + " au lieu de " + hexa(code);
            co_return m;
        }
        if (static_cast<uint8_t>(r.pdu[6]) != id.objets.size()) {
            m.faute = std::to_string(static_cast<uint8_t>(r.pdu[6])) + " objets annoncés, "
                + std::to_string(id.objets.size()) + " donnés";
            co_return m;
        }
        if (!m.conformite)
            m.conformite = id.conformite;
        m.objets.insert(m.objets.end(), id.objets.begin(), id.objets.end());
        if (!id.suite)
            co_return m;
        if (code == 0x04) {
            m.faute = "« more follows » dans une réponse à un objet seul";
            co_return m;
        }
        if (id.objetSuivant <= objet) {
            m.faute = "« more follows » annonce l'objet " + hexa(id.objetSuivant) + " après la demande de l'objet "
                + hexa(objet);
            co_return m;
        }
        objet = id.objetSuivant;
    }
    m.faute = "« more follows » encore après " + std::to_string(kReponsesMax) + " réponses";
}

void Auditeur::garderIdentite(const Marche& m)
{
    Identite& identite = rapport_.identite;
    for (const ObjetIdentification& o : m.objets) {
        if (!contient(identite.objets, o.id))
            identite.objets.push_back(o);
    }
    if (m.conformite && !identite.conformite)
        identite.conformite = m.conformite;
}

void Auditeur::refusIdentite(const std::string& id, const std::string& attendu, const ReponseSonde& r)
{
    // 01 says 43 is not served at all.
    if (r.EstException(0x01)) {
        refusees_.insert(0x2B);
        noter(id, I, Verdict::NonPrisEnCharge, attendu, TexteReponse(r), &r);
    } else {
        noter(id, I, Verdict::Echoue, attendu, TexteReponse(r), &r);
    }
}

// Regular and extended: the objects agree with the level claimed.
Tache<> Auditeur::categorieIdentite(uint8_t code, std::string id, uint8_t niveauRequis, uint8_t dernierObjet,
    std::string attendu)
{
    const uint8_t niveau = rapport_.identite.conformite.value_or(0);
    const Marche m = co_await marcherIdentification(code);
    if (!m.premiere.Normale()) {
        // A device whose level lacks the category may refuse it.
        if ((niveau & 0x7F) < niveauRequis && identificationServie_
            && m.premiere.genre == ReponseSonde::Genre::Exception)
            noter(id, I, Verdict::NonPrisEnCharge, attendu,
                TexteReponse(m.premiere) + " (niveau de conformité " + hexa(niveau) + ")", &m.premiere);
        else
            refusIdentite(id, attendu, m.premiere);
        co_return;
    }
    garderIdentite(m);
    std::string faute = m.faute;
    bool audela = false;
    for (const ObjetIdentification& o : m.objets) {
        if (faute.empty() && o.id > dernierObjet)
            faute = "l'objet " + EntierEnHexa(o.id, 2) + " hors de la catégorie";
        if ((niveauRequis == 2 && o.id > 0x02 && o.id <= 0x7F) || (niveauRequis == 3 && o.id >= 0x80))
            audela = true;
    }
    // Objects of a category the level does not claim.
    if (faute.empty() && audela && (niveau & 0x7F) < niveauRequis)
        faute = listeObjets(m.objets) + " alors que le niveau de conformité " + hexa(niveau) + " ne les annonce pas";
    if (!faute.empty())
        noter(id, I, Verdict::Echoue, attendu, faute, &m.derniere);
    else if ((niveau & 0x7F) < niveauRequis)
        noter(id, I, Verdict::NonPrisEnCharge, attendu,
            listeObjets(m.objets) + " (niveau de conformité " + hexa(niveau) + ")", &m.derniere);
    else
        noter(id, I, Verdict::Reussi, attendu, listeObjets(m.objets), &m.derniere);
}

Tache<> Auditeur::sectionIdentite()
{
    sectionCourante_ = I;
    Identite& identite = rapport_.identite;

    // Basic: the three objects every device that serves 43 / 14 has.
    const std::string attenduBase = "les objets 00 à 02, « more follows » jusqu'au bout, un niveau de conformité connu";
    const Marche base = co_await marcherIdentification(0x01);
    identificationServie_ = base.premiere.Normale();
    if (!identificationServie_) {
        refusIdentite("identity.device-id.basic", attenduBase, base.premiere);
    } else {
        garderIdentite(base);
        std::string faute = base.faute;
        const uint8_t niveauBase = base.conformite.value_or(0) & 0x7F;
        if (faute.empty() && (niveauBase < 1 || niveauBase > 3))
            faute = "niveau de conformité " + hexa(base.conformite.value_or(0)) + " inconnu";
        for (const uint8_t o : kObjetsBase) {
            if (faute.empty() && !contient(base.objets, o))
                faute = "l'objet " + EntierEnHexa(o, 2) + " (" + NomObjet(o) + ") manque";
        }
        for (const ObjetIdentification& o : base.objets) {
            if (faute.empty() && o.id > 0x02)
                faute = "l'objet " + EntierEnHexa(o.id, 2) + " dans la catégorie de base";
        }
        noter("identity.device-id.basic", I, faute.empty() ? Verdict::Reussi : Verdict::Echoue, attenduBase,
            faute.empty() ? listeObjets(base.objets) + " en " + std::to_string(base.reponses)
                    + (base.reponses > 1 ? " réponses" : " réponse")
                          : faute,
            &base.derniere);
    }
    co_await categorieIdentite(0x02, "identity.device-id.regular", 2, 0x7F,
        "les objets 00 à 7F, en accord avec le niveau de conformité");
    co_await categorieIdentite(0x03, "identity.device-id.extended", 3, 0xFF,
        "les objets 00 à FF, en accord avec le niveau de conformité");
    const uint8_t niveau = identite.conformite.value_or(0);

    // One object alone: VendorName, which every device has.
    const std::string attenduSeul = "l'objet 00 seul";
    const Marche seul = co_await marcherIdentification(0x04);
    const bool individuel = (niveau & 0x80) != 0;
    if (!seul.premiere.Normale()) {
        if (!individuel && identificationServie_ && seul.premiere.genre == ReponseSonde::Genre::Exception)
            noter("identity.device-id.individual", I, Verdict::NonPrisEnCharge, attenduSeul,
                TexteReponse(seul.premiere) + " (niveau de conformité " + hexa(niveau) + " : pas d'accès individuel)",
                &seul.premiere);
        else
            refusIdentite("identity.device-id.individual", attenduSeul, seul.premiere);
    } else {
        std::string faute = seul.faute;
        if (faute.empty() && (seul.objets.size() != 1 || seul.objets[0].id != 0x00))
            faute = listeObjets(seul.objets) + " au lieu de l'objet 00 seul";
        noter("identity.device-id.individual", I, faute.empty() ? Verdict::Reussi : Verdict::Echoue, attenduSeul,
            faute.empty() ? "l'objet 00 seul" : faute, &seul.derniere);
    }

    // An object that is not there.
    uint8_t absent = kObjetAbsent;
    while (contient(identite.objets, absent) && absent > 0x07)
        --absent;
    const std::string attenduAbsent = "l'exception 02 pour l'objet " + hexa(absent);
    const ReponseSonde r = co_await demander(PduIdentification(0x04, absent));
    if (r.EstException(0x02)) {
        noter("identity.device-id.bad-object", I, Verdict::Reussi, attenduAbsent, TexteReponse(r), &r);
    } else if (r.genre == ReponseSonde::Genre::Exception
        && (r.exception == 0x01 || (!individuel && r.exception == 0x03))) {
        noter("identity.device-id.bad-object", I, Verdict::NonPrisEnCharge, attenduAbsent, TexteReponse(r), &r);
    } else if (r.Normale()) {
        const auto lue = LireIdentification(reinterpret_cast<const uint8_t*>(r.pdu.data()), r.pdu.size());
        const auto* id = std::get_if<Identification>(&lue);
        std::string vu = "une réponse normale";
        if (id && id->objets.size() == 1 && id->objets[0].valeur.empty())
            vu = "l'objet " + EntierEnHexa(id->objets[0].id, 2) + " vide";
        else if (id)
            vu = listeObjets(id->objets);
        noter("identity.device-id.bad-object", I, Verdict::Echoue, attenduAbsent, vu, &r);
    } else {
        noter("identity.device-id.bad-object", I, Verdict::Echoue, attenduAbsent, TexteReponse(r), &r);
    }

    co_await serveurEtEcho();
}

// Report Server ID: a byte count that holds, and somewhere after the server's own bytes its run
// indicator, 00 or FF. Diagnostics 00: its data back exactly.
Tache<> Auditeur::serveurEtEcho()
{
    const std::string attenduId = "un nombre d'octets juste et l'indicateur de marche 00 ou FF";
    const std::string rapport(1, '\x11');
    const ReponseSonde r = co_await demander(rapport);
    if (r.Normale()) {
        const std::size_t annonces = r.pdu.size() >= 2 ? static_cast<uint8_t>(r.pdu[1]) : 0;
        const std::string donnees = r.Donnees();
        IdServeur id;
        id.octets = donnees;
        std::string faute;
        if (r.pdu.size() < 2 || annonces != donnees.size()) {
            faute = std::to_string(annonces) + " octets annoncés, " + std::to_string(donnees.size()) + " donnés";
        } else {
            // The server id is the device's own, of its own length: the indicator is the first 00
            // or FF behind its first byte.
            for (std::size_t i = 1; i < donnees.size(); ++i) {
                const auto o = static_cast<uint8_t>(donnees[i]);
                if (o == 0x00 || o == 0xFF) {
                    id.indicateurMarche = o;
                    break;
                }
            }
            if (!id.indicateurMarche)
                faute = "aucun indicateur de marche (00 ou FF) parmi les " + std::to_string(donnees.size()) + " octets";
        }
        rapport_.identite.idServeur = id;
        noter("identity.server-id", I, faute.empty() ? Verdict::Reussi : Verdict::Echoue, attenduId,
            faute.empty() ? std::to_string(donnees.size()) + " octets, l'indicateur " + EntierEnHexa(*id.indicateurMarche, 2)
                          : faute,
            &r);
    } else {
        noter("identity.server-id", I, r.EstException(0x01) ? Verdict::NonPrisEnCharge : Verdict::Echoue, attenduId,
            TexteReponse(r), &r);
    }

    const std::string donnees("\x12\x34", 2);
    const std::string pdu = PduDiagnostic(0x0000, donnees);
    const std::string attenduEcho = "08/00 renvoie ses données 12 34 à l'identique";
    const ReponseSonde e = co_await demander(pdu);
    if (e.Normale())
        noter("identity.diagnostic-echo", I, e.pdu == pdu ? Verdict::Reussi : Verdict::Echoue, attenduEcho,
            e.pdu == pdu ? "les mêmes octets" : "la réponse " + HexaEspace(e.pdu), &e);
    else
        noter("identity.diagnostic-echo", I, e.EstException(0x01) ? Verdict::NonPrisEnCharge : Verdict::Echoue,
            attenduEcho, TexteReponse(e), &e);
}

} // namespace vantrel::cli::audit
