/*
 * Reads and writes file records, several in one request. Preparer cuts the single argument at its
 * commas into records, Verifier checks each one and then the size of the whole exchange, and Pdu
 * lays them out. For a read, Reponse walks request and answer side by side, as the answer carries
 * no file or record number, and keeps the raw registers in blocs. Typer can then present the same
 * blocs again under another type, without a new exchange.
 */
#include "cli/protocole/FonctionsFichiers.h"

#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/Echappement.h"
#include "cli/protocole/Json.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/frame/Positions.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::fichiers {

namespace {

using F = FonctionCli;

// The only reference type of file records.
constexpr int kTypeReference = 0x06;
// The function code and the byte count, in front of the records of a request or an answer.
constexpr std::size_t kEntete = 2;
// A record asked: its reference type, file, record and length.
constexpr std::size_t kSousRequete = 7;
// A record answered: its length and reference type in front of its registers.
constexpr std::size_t kSousReponse = 2;
// No record is longer than a PDU can carry: a length past it is refused by the PDU's size.
constexpr int kLongueurLue = 1000;

std::string enregistrementTexte(uint32_t fichier, uint32_t enregistrement)
{
    return "0x" + EntierEnHexa(fichier, 4) + ":0x" + EntierEnHexa(enregistrement, 4);
}

// The lines and values of the records read, as `type` reads their registers.
void remplir(ReponseEtendue& r, TypeValeur type, Ordre ordre, const std::string& prefixe)
{
    // Lines are cleared and the JSON replaced, because this runs again on the same result when
    // Typer is called.
    r.lignes.clear();
    std::string json = "[";
    for (const ReponseEtendue::Bloc& b : r.blocs) {
        const ValeursLues lues = DecoderValeurs(b.premier, b.hexa, type, ordre);
        for (const ValeurLue& v : lues.valeurs)
            r.lignes.push_back("(" + enregistrementTexte(b.groupe, v.adresse) + ") - " + v.texte);
        // Only the first error is kept; the values decoded from that block and the blocks after it
        // are still shown.
        if (!lues.erreur.empty() && r.erreur.empty())
            r.erreur = prefixe + "Fichier 0x" + EntierEnHexa(b.groupe, 4) + " " + lues.erreur;
        // A size of 1 means only the opening bracket is there, so no comma goes before the first
        // block.
        if (json.size() > 1)
            json += ',';
        json += ObjetJson()
                    .Membre("file", NombreJson(static_cast<uint64_t>(b.groupe)))
                    .Membre("record", NombreJson(static_cast<uint64_t>(b.premier)))
                    .Membre("values", ValeursJson(lues.valeurs))
                    .Texte();
    }
    r.valeursJson = json + "]";
}

// Size in bytes of the whole PDU. Reading two records takes 2 + 7 + 7 = 16; writing one record of
// 3 registers takes 2 + 7 + 6 = 15.
std::size_t taillesRequete(const RequeteEtendue& r)
{
    std::size_t n = kEntete;
    for (const EnregistrementFichier& e : r.enregistrements)
        n += kSousRequete + (r.fonction == F::EcritureFichier ? 2 * static_cast<std::size_t>(e.longueur) : 0);
    return n;
}

// A write is echoed whole, so both sizes are equal. Reading two records of 2 registers gives 2 +
// (2 + 4) + (2 + 4) = 14.
std::size_t tailleReponse(const RequeteEtendue& r)
{
    if (r.fonction == F::EcritureFichier)
        return taillesRequete(r);
    std::size_t n = kEntete;
    for (const EnregistrementFichier& e : r.enregistrements)
        n += kSousReponse + 2 * static_cast<std::size_t>(e.longueur);
    return n;
}

// `position` advances through the answer by the lengths it announces, while `champ` moves through
// the request by a fixed 7 bytes. Any disagreement ends the reading with an error, so records
// already read are not returned.
ReponseEtendue lecture(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    if (pdu.size() < kEntete)
        return ReponseLongueurPduFausse(pdu, kEntete, prefixe);
    const auto n = static_cast<std::size_t>(pdu[pdu::NombreOctets]);
    if (pdu.size() != kEntete + n)
        return ReponseLongueurPduFausse(pdu, kEntete + n, prefixe);
    // Each record asked takes 7 bytes behind the header, so a 16-byte request holds (16 - 2) / 7 =
    // 2.
    const std::size_t demandes = requete.size() < kEntete ? 0 : (requete.size() - kEntete) / kSousRequete;
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    std::size_t position = kEntete;
    for (std::size_t i = 0; i < demandes; ++i) {
        // From here the request has the reference type at 0, the file at 1, the record at 3 and
        // the length at 5.
        const std::size_t champ = kEntete + i * kSousRequete;
        const unsigned registres = Mot(requete, champ + 5);
        const std::string numero = std::to_string(i + 1);
        if (position >= pdu.size())
            return ReponseLongueurFausse(
                prefixe, "la réponse s'arrête après " + std::to_string(i) + " enregistrement(s) sur "
                    + std::to_string(demandes));
        const auto longueur = static_cast<std::size_t>(pdu[position]);
        // The length byte counts the reference type and the registers but not itself: 5 for 2
        // registers.
        const std::size_t attendue = 1 + 2 * std::size_t{registres};
        if (longueur != attendue)
            return ReponseLongueurFausse(prefixe,
                "l'enregistrement " + numero + " annonce " + std::to_string(longueur) + " octets pour "
                    + std::to_string(registres) + " registres demandés (" + std::to_string(attendue) + " attendus)");
        // Must come before the reference type and registers are read, as the announced length
        // could run past the end.
        if (position + 1 + longueur > pdu.size())
            return ReponseLongueurFausse(prefixe, "l'enregistrement " + numero + " dépasse la fin de la réponse");
        if (pdu[position + 1] != kTypeReference)
            return ReponseMalFormee(prefixe,
                "type de référence 0x" + EntierEnHexa(static_cast<unsigned>(pdu[position + 1]), 2)
                    + " au lieu de 0x06 (enregistrement " + numero + ")");
        // File and record come from the request. The reference type is skipped, hence one byte
        // less than the announced length.
        r.blocs.push_back({Mot(requete, champ + 1), Mot(requete, champ + 3),
            HexaContigu(pdu.Depuis(position + kSousReponse).Debut(longueur - 1))});
        position += 1 + longueur;
    }
    // All requested records were found, yet bytes remain: the answer does not match the request.
    if (position != pdu.size())
        return ReponseLongueurFausse(
            prefixe, std::to_string(pdu.size() - position) + " octets en trop après les enregistrements");
    remplir(r, TypeValeur::Hexa, Ordre::ABCD, prefixe);
    return r;
}

ReponseEtendue ecriture(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    // Without a byte count to go by, the size expected is that of the request, which the answer
    // should repeat.
    if (pdu.size() < kEntete)
        return ReponseLongueurPduFausse(pdu, requete.size(), prefixe);
    const auto n = static_cast<std::size_t>(pdu[pdu::NombreOctets]);
    if (pdu.size() != kEntete + n)
        return ReponseLongueurPduFausse(pdu, kEntete + n, prefixe);
    return ReponseJugee(MemesOctets(pdu, requete) ? Issue::Ecriture : Issue::EchoDifferent);
}

} // namespace

void Preparer(RequeteEtendue& r)
{
    const bool ecriture = r.fonction == F::EcritureFichier;
    // Typed values are lists of their own: a piece that names no file and record goes on the
    // record before it.
    const bool listes = ecriture && r.type != TypeValeur::Hexa;
    const std::string argument = r.arguments.empty() ? std::string() : r.arguments[0];
    std::vector<std::string> donnees;
    // With typed values, "4:1:10,20,5:0:7" gives two records: "20" names no file, so it joins the
    // first, whose data becomes "10,20", and "5:0:7" starts the second.
    for (std::size_t debut = 0;;) {
        const std::size_t virgule = argument.find(',', debut);
        const std::string morceau = argument.substr(debut, virgule == std::string::npos ? virgule : virgule - debut);
        const std::size_t c1 = morceau.find(':');
        // Without a first colon there is no second: npos is passed on rather than searched from.
        const std::size_t c2 = c1 == std::string::npos ? c1 : morceau.find(':', c1 + 1);
        const auto fichier = c1 == std::string::npos ? std::nullopt : ValeurHexa(morceau.substr(0, c1), 4);
        const auto enregistrement
            = c2 == std::string::npos ? std::nullopt : ValeurHexa(morceau.substr(c1 + 1, c2 - c1 - 1), 4);
        if (fichier && enregistrement) {
            EnregistrementFichier e;
            e.fichier = static_cast<uint16_t>(*fichier);
            e.enregistrement = static_cast<uint16_t>(*enregistrement);
            e.texte = morceau;
            const std::string troisieme = morceau.substr(c2 + 1);
            // For a write the data waits in `donnees`, as later pieces may still extend it. For a
            // read, a length that can't be read becomes 0, which Verifier refuses.
            if (ecriture)
                donnees.push_back(troisieme);
            else
                e.longueur = CompteDecimal(troisieme, 1, kLongueurLue).value_or(0);
            r.enregistrements.push_back(std::move(e));
        } else if (listes && !donnees.empty()) {
            donnees.back() += "," + morceau;
            r.enregistrements.back().texte += "," + morceau;
        } else {
            r.illisibles.push_back(" Enregistrement non valide : " + Citer(morceau) + " (FICHIER:ENREG:"
                + (ecriture ? "DATA" : "LONG") + ") !!!");
        }
        if (virgule == std::string::npos)
            break;
        debut = virgule + 1;
    }
    // For a write, `donnees` and the records grow together, so the same index names the same
    // record; for a read `donnees` is empty and nothing happens.
    for (std::size_t i = 0; i < donnees.size(); ++i) {
        EnregistrementFichier& e = r.enregistrements[i];
        if (!listes) {
            e.data = Majuscules(donnees[i]);
        } else {
            auto encodees = EncoderValeurs(TexteImprimable(r.texte, false), donnees[i], r.type, r.ordre, false);
            // Only the first refusal is kept. The record's data then stays empty, and Verifier
            // reports the refusal in place of a data fault.
            if (const auto* refus = std::get_if<Refus>(&encodees)) {
                if (r.refus.empty())
                    r.refus = refus->message;
            } else {
                e.data = std::get<std::string>(encodees);
            }
        }
        // Four hex digits make a register: 00010002 gives 2. An incomplete word is rounded down
        // here and refused by Verifier.
        e.longueur = static_cast<int>(e.data.size() / 4);
    }
}

bool Verifier(const RequeteEtendue& r, const std::string& prefixe, const Signalement& signaler)
{
    Controles verifier(prefixe, signaler);
    for (const std::string& m : r.illisibles)
        verifier(true, m);
    if (!r.refus.empty())
        verifier.Dire(r.refus);
    const bool ecriture = r.fonction == F::EcritureFichier;
    for (const EnregistrementFichier& e : r.enregistrements) {
        const std::string cite = Citer(e.texte);
        verifier(e.fichier == 0, " Fichier non valide : " + cite + " : 0 est réservé (1 à FFFF) !!!");
        verifier(e.enregistrement > kEnregistrementMax,
            " Enregistrement non valide : " + cite + " : 0x" + EntierEnHexa(e.enregistrement, 4) + " au-delà de 0x270F !!!");
        verifier(!ecriture && e.longueur < 1, " Longueur non valide : " + cite + " !!!");
        // The count is compared with the type only once it is known to be usable, to avoid a
        // second message for the same fault.
        if (!ecriture && e.longueur >= 1)
            if (auto message = VerifierNombreRegistres(TexteImprimable(r.texte, false), r.type, e.longueur))
                verifier.Dire(*message);
        // Skipped after a refusal, which already explains why the data is missing.
        verifier(ecriture && r.refus.empty() && (!ChiffresHexa(e.data, 4, e.data.size()) || e.data.size() % 4 != 0),
            " Data non valide : " + cite + " !!!");
    }
    // The sizes below are computed from the lengths, so they mean something only once each record
    // is valid.
    if (!verifier.Valide())
        return false;
    // A read may fit as a request and not as an answer: one record of 125 registers needs 2 + 2 +
    // 250 = 254 bytes, over the limit of 253. Stopping at the first excess avoids saying it twice
    // for a write, where both sizes are equal.
    for (const auto& [taille, quoi] : {std::pair{taillesRequete(r), "Requête"}, std::pair{tailleReponse(r), "Réponse"}}) {
        if (taille > kPduMax) {
            verifier(true, " " + std::string(quoi) + " trop longue : " + std::to_string(taille) + " octets de PDU, "
                    + std::to_string(kPduMax) + " au plus !!!");
            break;
        }
    }
    return verifier.Valide();
}

std::string Pdu(const RequeteEtendue& r)
{
    // The byte count excludes the two header bytes, and fits in two digits because Verifier has
    // limited the PDU.
    std::string pdu = EntierEnHexa(static_cast<uint8_t>(r.fonction), 2) + EntierEnHexa(taillesRequete(r) - kEntete, 2);
    for (const EnregistrementFichier& e : r.enregistrements) {
        // A read leaves the data empty, so one loop serves both functions. File 4, record 1, 2
        // registers gives 06 0004 0001 0002.
        pdu += EntierEnHexa(kTypeReference, 2) + EntierEnHexa(e.fichier, 4) + EntierEnHexa(e.enregistrement, 4)
            + EntierEnHexa(static_cast<uint64_t>(e.longueur), 4) + e.data;
    }
    return pdu;
}

ReponseEtendue Reponse(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    return requete[pdu::Fonction] == static_cast<int>(F::EcritureFichier) ? ecriture(requete, pdu, prefixe)
                                                                            : lecture(requete, pdu, prefixe);
}

// Works from the blocs left by a successful read; the first reading as hex loses nothing, since
// they keep the raw registers.
void Typer(ReponseEtendue& r, TypeValeur type, Ordre ordre, const std::string& prefixe)
{
    remplir(r, type, ordre, prefixe);
}

} // namespace vantrel::cli::fichiers
