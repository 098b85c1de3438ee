/*
 * Prepares, checks and decodes two register requests, mask write and FIFO read. Preparer turns the
 * typed arguments into upper-case hex fields, Verifier judges them, and Pdu joins them into the
 * request's hex text, so Preparer must run before the other two. Reponse picks masque or fifo by
 * the request's function code. A FIFO answer keeps its registers in a block, which remplir turns
 * into lines and JSON; Typer runs remplir again on that block for another value type.
 */
#include "cli/protocole/FonctionsRegistres.h"

#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/Json.h"
#include "cli/protocole/ReponsesEtendues.h"
#include "modbus/frame/Positions.h"
#include "modbus/text/Texte.h"

namespace vantrel::cli::registres {

namespace {

using F = FonctionCli;

// 22: the function, the address and both masks, which the answer repeats.
constexpr std::size_t kPduMasque = 7;
// 24: the function, the byte count (two bytes), the count of values (two bytes), the values.
constexpr std::size_t kCompteOctets = 1;
constexpr std::size_t kCompte = 3;
constexpr std::size_t kValeurs = 5;

// "Nombre: 3" and a line per value of the queue, as `type` reads them.
void remplir(ReponseEtendue& r, TypeValeur type, Ordre ordre, const std::string& prefixe)
{
    // The answer must already hold a block: fifo pushes one before it calls this, and Typer relies
    // on being given such an answer.
    const ReponseEtendue::Bloc& file = r.blocs.front();
    const ValeursLues lues = DecoderValeurs(0, file.hexa, type, ordre);
    // Assigned, not appended, so that a second pass from Typer replaces the hex lines of the
    // first. Four hex digits make one register.
    r.lignes = {"Nombre: " + std::to_string(file.hexa.size() / 4)};
    for (const ValeurLue& v : lues.valeurs)
        r.lignes.push_back("[" + std::to_string(v.adresse) + "] - " + v.texte);
    // A queue whose count makes no whole value of the type: its last registers are said, counted.
    if (!lues.erreur.empty() && r.erreur.empty()) {
        // With 3 registers and a type of 2, reste is 1: the error names place 2 and says 1
        // register out of 2.
        const std::size_t reste = file.hexa.size() / 4 % static_cast<std::size_t>(RegistresParValeur(type));
        r.erreur = prefixe + "[" + std::to_string(file.hexa.size() / 4 - reste) + "] Valeur " + std::string(NomType(type))
            + " incomplète : " + std::to_string(reste) + (reste > 1 ? " registres" : " registre") + " sur "
            + std::to_string(RegistresParValeur(type));
    }
    r.valeursJson = ObjetJson()
                        .Membre("count", NombreJson(static_cast<uint64_t>(file.hexa.size() / 4)))
                        .Membre("values", ValeursJson(lues.valeurs))
                        .Texte();
}

ReponseEtendue masque(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    // The length is judged first, so that a short or long answer is a length error and not a
    // differing echo.
    if (pdu.size() != kPduMasque)
        return ReponseLongueurPduFausse(pdu, kPduMasque, prefixe);
    return ReponseJugee(MemesOctets(pdu, requete) ? Issue::Ecriture : Issue::EchoDifferent);
}

ReponseEtendue fifo(VueOctets pdu, const std::string& prefixe)
{
    if (pdu.size() < kCompte)
        return ReponseLongueurPduFausse(pdu, kValeurs, prefixe);
    const std::size_t octets = Mot(pdu, kCompteOctets);
    // For 3 values the byte count is 8 (2 for the count, 6 for the values) and the PDU is 3 + 8 =
    // 11 bytes.
    if (pdu.size() != kCompte + octets)
        return ReponseLongueurPduFausse(pdu, kCompte + octets, prefixe);
    // A byte count of 0 or 1 can agree with the PDU's size and still leave no room for the count
    // read next.
    if (pdu.size() < kValeurs)
        return ReponseLongueurFausse(prefixe, "compte d'octets " + std::to_string(octets) + ", 2 au moins attendus");
    const unsigned compte = Mot(pdu, kCompte);
    if (compte > kFifoMax)
        return ReponseLongueurFausse(
            prefixe, std::to_string(compte) + " valeurs annoncées, une file en tient " + std::to_string(kFifoMax) + " au plus");
    if (octets != 2 + 2 * std::size_t{compte})
        return ReponseLongueurFausse(prefixe,
            "compte d'octets " + std::to_string(octets) + " pour " + std::to_string(compte) + " valeurs ("
                + std::to_string(2 + 2 * compte) + " attendus)");
    ReponseEtendue r = ReponseJugee(Issue::Lecture);
    r.blocs.push_back({0, 0, HexaContigu(pdu.Depuis(kValeurs))});
    remplir(r, TypeValeur::Hexa, Ordre::ABCD, prefixe);
    return r;
}

} // namespace

void Preparer(RequeteEtendue& r)
{
    r.adresse = Majuscules(r.arguments.empty() ? std::string() : r.arguments[0]);
    // Both masks are joined, AND first, in the order the PDU carries them. With fewer arguments
    // data is left alone, and Verifier refuses the missing mask as an empty field.
    if (r.fonction == F::EcritureMasque && r.arguments.size() >= 3)
        r.data = Majuscules(r.arguments[1]) + Majuscules(r.arguments[2]);
}

bool Verifier(const RequeteEtendue& r, const std::string& prefixe, const Signalement& signaler)
{
    Controles verifier(prefixe, signaler);
    const auto champ = [&](std::size_t i) { return i < r.arguments.size() ? r.arguments[i] : std::string(); };
    verifier(!ChiffresHexa(r.adresse, 4, 4), " Adresse non valide !!!");
    if (r.fonction == F::EcritureMasque) {
        // The masks are checked as typed, one by one: joined in data, "FF0" and "01234" would pass
        // for eight good digits.
        verifier(!ChiffresHexa(champ(1), 4, 4), " Masque ET non valide !!!");
        verifier(!ChiffresHexa(champ(2), 4, 4), " Masque OU non valide !!!");
    }
    return verifier.Valide();
}

std::string Pdu(const RequeteEtendue& r)
{
    return EntierEnHexa(static_cast<uint8_t>(r.fonction), 2) + r.adresse + r.data;
}

ReponseEtendue Reponse(VueOctets requete, VueOctets pdu, const std::string& prefixe)
{
    // The request decides, not the answer: any function other than the mask write is read as a
    // FIFO queue.
    return requete[pdu::Fonction] == static_cast<int>(F::EcritureMasque) ? masque(requete, pdu, prefixe)
                                                                           : fifo(pdu, prefixe);
}

void Typer(ReponseEtendue& r, TypeValeur type, Ordre ordre, const std::string& prefixe)
{
    remplir(r, type, ordre, prefixe);
}

} // namespace vantrel::cli::registres
