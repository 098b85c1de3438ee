#pragma once
// The answers to the requests only vantrel-cli sends (01, 02, 05, 15, 43 / 14 and the others of
// TableFonctions): from the request
// as sent and an answer's PDU, what the answer says, as the core's outcomes (Issue) and lines. A
// pure function, so that tests need no link; the frame around the PDU is its framing's
// (Tramage.h), found and checked once by the core's decoders.
//
// Lines and errors are those of the core's decoders: "(0x0010) - 1" per bit, the exception
// line ("(0x02) Illegal Data Address" on RTU, behind the transaction on Modbus/TCP:
// "0x0005 (0x02) Illegal Data Address"), "Erreur CRC", "Code Commande Inconnu", "Code Erreur
// Inconnu". A write echo that differs counts one error and writes no line, as for 06 and 16.
// What the core has no word for is a malformed answer: "Réponse mal formée : ..." (on
// Modbus/TCP behind the transaction too). A length that does not hold together (a byte count, a
// count, an MBAP length) is the core's "Erreur Longueur", with why: "Erreur Longueur : ...".
#include "cli/protocole/Fonctions.h"
#include "cli/protocole/Identification.h"
#include "cli/protocole/Tramage.h"
#include "cli/protocole/Valeurs.h"
#include "modbus/frame/VueOctets.h"
#include "modbus/session/VueModbus.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

struct ReponseEtendue {
    // How far the bytes received go.
    enum class Avancement {
        Incomplete, // not all of the answer is in yet: wait for more bytes
        Etrangere,  // not an answer to this request: another slave, transaction or protocol
        Jugee,      // an answer, whose outcome is `issue`
    };
    Avancement avancement = Avancement::Incomplete;
    // Lecture (lines and values; for 43 its objects too), Ecriture, EchoDifferent (one error,
    // no line), Exception, ErreurCrc, MalFormee (a byte count that does not match the request,
    // an object list running past the end...), CodeCommandeInconnu and CodeErreurInconnu
    // (another function code, or the exception of another one: as in the core, the request may
    // still get its own answer).
    Issue issue = Issue::Lecture;
    // Characters of the received text this answer takes, from its start. On RTU, where nothing
    // tells where a frame that makes no sense ends, every character received so far.
    std::size_t longueur = 0;
    // Result lines: "(0x0010) - 1", "VendorName: Vantrel".
    std::vector<std::string> lignes;
    // The bits read, as values for --json (0 or 1).
    std::vector<ValeurLue> valeurs;
    // 43: the answer, for the follow-up (SuiteIdentification) and --json.
    std::optional<Identification> identification;
    // What --json gives as its values where they are no list of values read: an object
    // ({"status":0,"event_count":3}); empty otherwise.
    std::string valeursJson;
    // The registers it carries (20, 24), block by block, for its family's typer.
    struct Bloc {
        uint32_t groupe = 0;  // what the family names the block by: the file of a record
        uint32_t premier = 0; // the number of its first register: a record, an index in a queue
        std::string hexa;     // four hex digits a register
    };
    std::vector<Bloc> blocs;
    // The error line; empty but for Exception, ErreurCrc, MalFormee and the unknown codes.
    std::string erreur;
    // raw: the answer's PDU in hex digits ("41000102"), whatever it says; none for the others.
    std::optional<std::string> pdu;

    bool Jugee() const { return avancement == Avancement::Jugee; }
    // Exception, CRC error, malformed answer, unknown code, differing echo.
    bool CompteUneErreur() const;
};

// What the families' answer functions give (FonctionsBits.h...): an outcome with its error line; a
// malformed answer, "Réponse mal formée : " and why behind `prefixe`; a PDU that does not fill its
// MBAP length, "la longueur MBAP 10 ne correspond pas à la PDU (7 octets)".
ReponseEtendue ReponseJugee(Issue issue, std::string erreur = {});
ReponseEtendue ReponseMalFormee(const std::string& prefixe, const std::string& pourquoi);
ReponseEtendue ReponseLongueurMbapFausse(VueOctets pdu, std::size_t attendue, const std::string& prefixe);
// A length error: "Erreur Longueur : " and why behind `prefixe`; or, from a PDU that does not fill
// its MBAP length, "Erreur Longueur : la longueur MBAP 10 ne correspond pas à la PDU (7 octets)".
ReponseEtendue ReponseLongueurFausse(const std::string& prefixe, const std::string& pourquoi);
ReponseEtendue ReponseLongueurPduFausse(VueOctets pdu, std::size_t attendue, const std::string& prefixe);

// An answer's PDU (from its function code on, all of it) to the request whose PDU this is, its
// lines behind `prefixe`: the exception or the other function code that any answer may be, then
// what its function's row says of it. `ligne`: the request's row, when the caller knows it (raw
// sends any function code); else the row of the request's function code.
ReponseEtendue DecoderPduEtendue(
    VueOctets requete, VueOctets reponse, const std::string& prefixe, const LigneFonction* ligne = nullptr);

// A read answered whose registers --type and --order read otherwise than hex: its lines and
// values again, by its function's row (its typer); nothing for any other answer.
void TyperReponseEtendue(
    VueOctets requete, ReponseEtendue& reponse, TypeValeur type, Ordre ordre, const std::string& prefixe);

// `requete`: the frame as sent (Tramage::Envelopper); `recu`: the bytes received since, the
// frame expected at its start. The framing says where it ends and checks it; reads never run past
// either text, whatever they hold. An RTU answer to 43 has no length of its own: its objects are
// walked as they come, so one whose object list runs on stays incomplete until the session's
// timeout, unless it runs past the 256 bytes of an RTU frame (malformed). On Modbus/TCP the MBAP
// length says where the frame ends; it must match what the PDU holds.
ReponseEtendue DecoderReponseEtendue(const Tramage& tramage, std::string_view requete, std::string_view recu);

} // namespace vantrel::cli
