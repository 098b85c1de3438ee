/*
 * Prepares, checks, encodes and interprets the requests that ask a device about itself. Only the
 * diagnostic function takes arguments: Preparer reads them into a sub-function and data, or notes
 * in illisibles that the sub-function can't be read, which Verifier reports and which SansReponse
 * and Avertissement heed. Reponse picks a reader by the function code of the request. Each reader
 * checks lengths before it touches a field, then fills both the text lines and the JSON values of
 * the result, except for acknowledgements and errors, which return a bare judgement or message.
 */
#include "cli/protocole/FonctionsDiagnostic.h"

#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/Echappement.h"
#include "cli/protocole/Json.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/frame/Positions.h"
#include "modbus/text/Texte.h"

#include <algorithm>

namespace vantrel::cli::diagnostic {

namespace {

using F = FonctionCli;

// Sub-functions by what their answer says.
constexpr uint16_t kRetourDonnees = 0x00;
constexpr uint16_t kRedemarrage = 0x01;
constexpr uint16_t kRegistreDiagnostic = 0x02;
constexpr uint16_t kDelimiteurAscii = 0x03;
constexpr uint16_t kEcouteSeule = 0x04;
constexpr uint16_t kEffacerCompteurs = 0x0A;
constexpr uint16_t kPremierCompteur = 0x0B;
// The range from the first to the last counter must have as many values as kCompteurs has names:
// 0x12 - 0x0B + 1 = 8.
constexpr uint16_t kDernierCompteur = 0x12;
constexpr uint16_t kEffacerDebordement = 0x14;

// The data a sub-function takes unless told: 0000, as every one but 00 and 01 requires.
constexpr std::string_view kDataDefaut = "0000";

// Where the fields of an answer's PDU sit, behind the function code.
constexpr std::size_t kSousFonction = 1;
constexpr std::size_t kDonnee = 3;
// 08 but 00: the function, the sub-function and one 16-bit field.
constexpr std::size_t kPduDiagnostic = 5;
// 11: the function, the status and the event count.
constexpr std::size_t kPduCompteur = 5;
// 12 and 17: the function, then the byte count of what follows.
constexpr std::size_t kNombreOctets = 1;
// One byte further than in the answer to 11, which has no byte count.
constexpr std::size_t kDonnees = 2;
// 12: status, event count and message count come first.
constexpr std::size_t kEnteteJournal = 6;
// 17: at least the server id and the run indicator.
constexpr std::size_t kIdentifiantMin = 2;
constexpr int kMarche = 0xFF;
constexpr int kArret = 0x00;
// 11 and 12: a device still busy with an earlier request says FFFF.
constexpr unsigned kOccupe = 0xFFFF;

// The counters 0B to 12, as the result lines name them.
constexpr std::string_view kCompteurs[] = {"Messages sur le bus", "Erreurs de communication sur le bus",
    "Réponses d'exception", "Messages pour l'esclave", "Messages sans réponse", "Réponses NAK", "Réponses occupé",
    "Débordements de caractères"};

// Sub-functions whose answer repeats their data: acknowledged when it does, as a write's echo.
bool accuse(unsigned sous)
{
    return sous == kRedemarrage || sous == kDelimiteurAscii || sous == kEffacerCompteurs || sous == kEffacerDebordement;
}

std::string mot(unsigned valeur)
{
    return "0x" + EntierEnHexa(valeur, 4);
}

// Any value other than 0 and FFFF is shown without a label, since neither meaning can be claimed
// for it.
std::string statut(unsigned valeur)
{
    return "Statut: " + mot(valeur) + (valeur == 0 ? " (prêt)" : valeur == kOccupe ? " (occupé)" : "");
}

std::string membreNombre(unsigned valeur)
{
    return NombreJson(static_cast<uint64_t>(valeur));
}

// "1234 ABCD": the data as words.
std::string mots(VueOctets octets)
{
    std::string texte;
    // Needs two bytes for each word, so an odd last byte would be left out; the echo shown here
    // has whole words because Verifier asks for them.
    for (std::size_t i = 0; i + 1 < octets.size(); i += 2) {
        if (!texte.empty())
            texte += ' ';
        texte += EntierEnHexa(Mot(octets, i), 4);
    }
    return texte;
}

// The two outputs list the bits in opposite orders. For 0x49 the line reads 01001001, from bit 7
// down, while the JSON array is [1,0,0,1,0,0,1,0], its index being the bit number.
ReponseEtendue statutException(VueOctets pdu, const std::string& prefixe)
{
    if (pdu.size() != 2)
        return ReponseLongueurPduFausse(pdu, 2, prefixe);
    const auto octet = static_cast<unsigned>(pdu[1]);
    std::string bits;
    for (int i = 7; i >= 0; --i)
        bits += (octet >> i) & 1 ? '1' : '0';
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    r.lignes.push_back("Statut d'exception: 0x" + EntierEnHexa(octet, 2) + " (bits 7 à 0 : " + bits + ")");
    std::string tableau = "[";
    for (int i = 0; i < 8; ++i)
        tableau += std::string(i ? "," : "") + ((octet >> i) & 1 ? "1" : "0");
    r.valeursJson = ObjetJson().Membre("status", membreNombre(octet)).Membre("bits", tableau + "]").Texte();
    return r;
}

// Judges an answer in stages: long enough to hold a sub-function, the same sub-function as asked,
// then the rules of that sub-function. The request is needed throughout, since it says what must
// come back.
ReponseEtendue diagnostic(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    const unsigned sous = Mot(requete, kSousFonction);
    // The echo of 00 is as long as what was sent; the others have a fixed size.
    const std::size_t attendue = sous == kRetourDonnees ? requete.size() : kPduDiagnostic;
    // Without this, reading the sub-function just below could run past the end of a short answer.
    if (pdu.size() < kDonnee)
        return ReponseLongueurPduFausse(pdu, attendue, prefixe);
    const auto differe = [&] { return ReponseJugee(Issue::EchoDifferent, prefixe + "Écho du diagnostic différent"); };
    // Comes before the length check, so an answer to another sub-function is reported as a
    // different echo rather than as a wrong length.
    if (Mot(pdu, kSousFonction) != sous)
        return differe();
    ObjetJson json;
    json.Membre("sub_function", membreNombre(sous));
    if (sous == kRetourDonnees) {
        // Its whole point: the data must come back as it went, length included.
        if (!MemesOctets(pdu, requete))
            return differe();
        ReponseEtendue r = ReponseJugee(Issue::Lecture);
        r.lignes.push_back("Écho: " + mots(pdu.Depuis(kDonnee)));
        r.valeursJson = json.Chaine("data", HexaContigu(pdu.Depuis(kDonnee))).Texte();
        return r;
    }
    if (pdu.size() != kPduDiagnostic)
        return ReponseLongueurPduFausse(pdu, kPduDiagnostic, prefixe);
    // The exact size was checked just above, so the 16-bit field is there to read.
    const unsigned valeur = Mot(pdu, kDonnee);
    // These sub-functions bring no information, only a confirmation, so no line or JSON value is
    // added.
    if (accuse(sous))
        return valeur == Mot(requete, kDonnee) ? ReponseJugee(Issue::Ecriture) : differe();
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    // Counter names are found by their distance from the first one: 0x0E - 0x0B = 3 gives
    // "Messages pour l'esclave". A sub-function without a name here still shows its number and
    // value.
    if (sous == kRegistreDiagnostic)
        r.lignes.push_back("Registre de diagnostic: " + mot(valeur));
    else if (sous >= kPremierCompteur && sous <= kDernierCompteur)
        r.lignes.push_back(std::string(kCompteurs[sous - kPremierCompteur]) + ": " + std::to_string(valeur));
    else
        r.lignes.push_back("Sous-fonction " + mot(sous) + ": " + mot(valeur));
    r.valeursJson = json.Membre("value", membreNombre(valeur)).Texte();
    return r;
}

// The fields follow the function code directly: status at 1, event count at 3, two bytes each,
// which makes the 5 bytes required.
ReponseEtendue compteur(VueOctets pdu, const std::string& prefixe)
{
    if (pdu.size() != kPduCompteur)
        return ReponseLongueurPduFausse(pdu, kPduCompteur, prefixe);
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    r.lignes = {statut(Mot(pdu, 1)), "Événements: " + std::to_string(Mot(pdu, 3))};
    r.valeursJson
        = ObjetJson().Membre("status", membreNombre(Mot(pdu, 1))).Membre("event_count", membreNombre(Mot(pdu, 3))).Texte();
    return r;
}

// 12 and 17: what the byte count says must be all the PDU holds.
std::optional<ReponseEtendue> compteFaux(VueOctets pdu, std::size_t minimum, const std::string& prefixe)
{
    // Too short to hold even the byte count, so the size expected is the smallest one acceptable.
    if (pdu.size() < kDonnees)
        return ReponseLongueurPduFausse(pdu, kDonnees + minimum, prefixe);
    const auto n = static_cast<std::size_t>(pdu[kNombreOctets]);
    if (pdu.size() != kDonnees + n)
        return ReponseLongueurPduFausse(pdu, kDonnees + n, prefixe);
    // The PDU agrees with its own count but is too short for the fixed fields. Once this passes,
    // callers may read `minimum` bytes from kDonnees without further checks.
    if (n < minimum)
        return ReponseLongueurFausse(prefixe,
            "compte d'octets " + std::to_string(n) + ", " + std::to_string(minimum) + " au moins attendus");
    return std::nullopt;
}

// Status, event count and message count sit at 2, 4 and 6, and the events take whatever is left
// from 8 on. A byte count of exactly 6 is therefore a valid, empty log, shown as "vide".
ReponseEtendue journal(VueOctets pdu, const std::string& prefixe)
{
    if (auto faux = compteFaux(pdu, kEnteteJournal, prefixe))
        return *faux;
    const VueOctets evenements = pdu.Depuis(kDonnees + kEnteteJournal);
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    r.lignes = {statut(Mot(pdu, 2)), "Événements: " + std::to_string(Mot(pdu, 4)),
        "Messages: " + std::to_string(Mot(pdu, 6)),
        "Journal: " + (evenements.empty() ? std::string("vide") : OctetsEnHexa(evenements))};
    std::string tableau = "[";
    // The JSON gives the events as decimal numbers where the line gives hex: 40 80 becomes
    // [64,128].
    for (std::size_t i = 0; i < evenements.size(); ++i)
        tableau += (i ? "," : "") + std::to_string(evenements[i]);
    r.valeursJson = ObjetJson()
                        .Membre("status", membreNombre(Mot(pdu, 2)))
                        .Membre("event_count", membreNombre(Mot(pdu, 4)))
                        .Membre("message_count", membreNombre(Mot(pdu, 6)))
                        .Membre("events", tableau + "]")
                        .Texte();
    return r;
}

ReponseEtendue identifiantServeur(VueOctets pdu, const std::string& prefixe)
{
    // Guarantees at least two bytes of data, which the fallback to the last byte relies on to
    // leave one for the id.
    if (auto faux = compteFaux(pdu, kIdentifiantMin, prefixe))
        return *faux;
    const VueOctets donnees = pdu.Depuis(kDonnees);
    // The id is the device's own, of any length: the run indicator is the first 00 or FF after
    // its first byte (one byte as libmodbus gives it, two as vantrel-slave, a text then FF as
    // pymodbus), else where pymodbus puts it, last.
    std::size_t marche = donnees.size() - 1;
    // Starts at 1 so that a first byte of 00 or FF stays part of the id. With 56 54 FF 01 the
    // search stops at index 2: the id is 56 54, the indicator FF and the rest 01.
    for (std::size_t i = 1; i < donnees.size(); ++i) {
        if (donnees[i] == kMarche || donnees[i] == kArret) {
            marche = i;
            break;
        }
    }
    const VueOctets id = donnees.Debut(marche);
    const VueOctets suite = donnees.Depuis(marche + 1);
    const int indicateur = donnees[marche];
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    ObjetJson json;
    // Adds one field to the lines and to the JSON together. The hex form is given in all cases;
    // the text form only if the bytes read as text, its JSON member being null otherwise, so the
    // member is present either way.
    const auto partie = [&](std::string_view nom, std::string_view membre, VueOctets octets) {
        const std::string texte = OctetsBruts(octets);
        const bool estTexte = EstDuTexte(texte);
        r.lignes.push_back(std::string(nom) + ": " + OctetsEnHexa(octets));
        if (estTexte)
            r.lignes.push_back(std::string(nom) + " (texte): \"" + TexteImprimable(texte, true) + "\"");
        json.Chaine(membre, HexaContigu(octets));
        json.ChaineOuNul(std::string(membre) + "_text", estTexte ? std::optional(texte) : std::nullopt);
    };
    partie("Identifiant", "server_id", id);
    // An empty state means the last byte was taken for want of a 00 or FF; it makes "running" null
    // rather than a guess.
    const std::string etat = indicateur == kMarche ? "ON" : indicateur == kArret ? "OFF" : "";
    r.lignes.push_back("Indicateur de marche: 0x" + EntierEnHexa(static_cast<unsigned>(indicateur), 2)
        + (etat.empty() ? " (ni 0x00 OFF ni 0xFF ON)" : " (" + etat + ")"));
    json.Membre("run_indicator", membreNombre(static_cast<unsigned>(indicateur)));
    json.Membre("running", etat.empty() ? "null" : etat == "ON" ? "true" : "false");
    // When the indicator is the last byte there is nothing after it, and both the line and the
    // JSON member are left out.
    if (!suite.empty())
        partie("Données", "additional_data", suite);
    r.valeursJson = json.Texte();
    return r;
}

} // namespace

const std::vector<SousFonction>& SousFonctionsConnues()
{
    // Built on the first call and kept until the program ends, so the reference returned stays
    // valid for callers.
    static const std::vector<SousFonction> connues{
        {kRetourDonnees, "Return Query Data", "l'esclave renvoie DATA à l'identique (1 à 125 mots)"},
        {kRedemarrage, "Restart Communications", "(DATA 0000, ou FF00 qui vide aussi son journal)"},
        {kRegistreDiagnostic, "Return Diagnostic Register", ""},
        {kDelimiteurAscii, "Change ASCII Input Delimiter", "(DATA : le caractère, puis 00)"},
        {kEcouteSeule, "Force Listen Only Mode", "aucune réponse attendue"},
        {kEffacerCompteurs, "Clear Counters and Diagnostic Register", ""},
        {0x0B, "Return Bus Message Count", ""},
        {0x0C, "Return Bus Communication Error Count", ""},
        {0x0D, "Return Bus Exception Error Count", ""},
        {0x0E, "Return Server Message Count", ""},
        {0x0F, "Return Server No Response Count", ""},
        {0x10, "Return Server NAK Count", ""},
        {0x11, "Return Server Busy Count", ""},
        {0x12, "Return Bus Character Overrun Count", ""},
        {kEffacerDebordement, "Clear Overrun Counter and Flag", ""},
    };
    return connues;
}

void Preparer(RequeteEtendue& r)
{
    // The other functions send their code alone and have no argument to read.
    if (r.fonction != F::Diagnostic)
        return;
    const std::string sous = r.arguments.empty() ? std::string() : r.arguments[0];
    // The length is tested first so that "B" or "00B" is refused, while "0B" and "000B" both give
    // 0x000B.
    const auto valeur = sous.size() == 2 || sous.size() == 4 ? ValeurHexa(sous, 4) : std::nullopt;
    if (valeur)
        r.sousFonction = static_cast<uint16_t>(*valeur);
    else
        r.illisibles.push_back(" Sous-fonction non valide !!!");
    // Upper case here, since Pdu copies this text as it is. An argument given but empty does not
    // get the default, and is left to Verifier.
    r.data = Majuscules(r.arguments.size() > 1 ? r.arguments[1] : std::string(kDataDefaut));
}

bool Verifier(const RequeteEtendue& r, const std::string& prefixe, const Signalement& signaler)
{
    Controles verifier(prefixe, signaler);
    for (const std::string& m : r.illisibles)
        verifier(true, m);
    // Stops here when the sub-function could not be read: the data rules below depend on it.
    if (r.fonction != F::Diagnostic || !verifier.Valide())
        return verifier.Valide();
    // Every sub-function but 00 has one 16-bit field: its answer's length counts on it.
    const bool donnees = r.sousFonction == kRetourDonnees;
    // For 00 the upper limit is the data's own length, which leaves only the need for whole words:
    // 1234ABCD passes, 1234AB does not. For the others exactly four digits are accepted.
    const bool mots = ChiffresHexa(r.data, 4, donnees ? r.data.size() : 4) && r.data.size() % 4 == 0;
    verifier(!mots, " Data non valide !!!");
    // Two digits make a byte, so 504 digits are 252 bytes and are refused. Tested only on
    // well-formed data, so one fault gives one message; in practice it concerns 00 alone, the
    // others having 2 bytes.
    verifier(mots && r.data.size() / 2 > kDataMax,
        " Data trop longue : " + std::to_string(r.data.size() / 2) + " octets, " + std::to_string(kDataMax)
            + " au plus !!!");
    return verifier.Valide();
}

// Relies on Preparer and Verifier having run, since the data is appended unchecked. Sub-function
// 0B without data gives 08000B0000.
std::string Pdu(const RequeteEtendue& r)
{
    std::string pdu = EntierEnHexa(static_cast<uint8_t>(r.fonction), 2);
    if (r.fonction == F::Diagnostic)
        pdu += EntierEnHexa(r.sousFonction, 4) + r.data;
    return pdu;
}

ReponseEtendue Reponse(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    // The code comes from the request, so an answer is read as what was asked. Codes not listed go
    // to the server id reader; the caller must pass only functions of this group.
    switch (static_cast<F>(requete[pdu::Fonction])) {
    case F::StatutException:
        return statutException(pdu, prefixe);
    case F::Diagnostic:
        return diagnostic(requete, pdu, prefixe);
    case F::CompteurEvenements:
        return compteur(pdu, prefixe);
    case F::JournalEvenements:
        return journal(pdu, prefixe);
    default:
        return identifiantServeur(pdu, prefixe);
    }
}

// An unreadable sub-function does not count, because its field was never set from the argument.
bool SansReponse(const RequeteEtendue& r)
{
    return r.fonction == F::Diagnostic && r.sousFonction == kEcouteSeule && r.illisibles.empty();
}

bool ModifieLEsclave(const RequeteEtendue& r)
{
    return r.fonction == F::Diagnostic && (accuse(r.sousFonction) || r.sousFonction == kEcouteSeule);
}

// Returns an empty string when there is nothing to announce. It needs Preparer to have run, since
// it looks at the sub-function and at illisibles.
std::string Avertissement(const RequeteEtendue& r)
{
    if (r.fonction != F::Diagnostic || !r.illisibles.empty())
        return {};
    const std::string prefixe = "attention : (" + TexteImprimable(r.texte, false) + ") ";
    if (r.sousFonction == kRedemarrage)
        return prefixe
            + "redémarre les communications de l'esclave : son port repart, ses compteurs sont remis à zéro"
              " (avec FF00, son journal d'événements aussi) ; en écoute seule, il en sort sans répondre";
    if (r.sousFonction == kEcouteSeule)
        return prefixe
            + "met l'esclave en écoute seule : il ne répond plus à rien, jusqu'à un diagnostic 01 auquel il "
              "ne répond pas non plus ; aucune réponse n'est attendue";
    return {};
}

} // namespace vantrel::cli::diagnostic
