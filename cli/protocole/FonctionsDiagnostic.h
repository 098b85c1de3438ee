#pragma once
// The function codes a device answers about itself and its serial line, which only vantrel-cli
// sends: read exception status (07), diagnostics (08, by sub-function), get comm event counter
// (11) and log (12), report server id (17). Their checks, PDUs and answers, for their rows of
// TableFonctions. Standard C++ only.
#include "cli/protocole/ChampsPdu.h"
#include "cli/protocole/Fonctions.h"

#include <string>
#include <string_view>

namespace vantrel::cli::diagnostic {

// The sub-functions of 08 known by name: its number, its name as --help gives it, and a note.
struct SousFonction {
    uint16_t numero;
    std::string_view nom;
    std::string_view note;
};
// In --help's order: 00 to 04, 0A, the counters 0B to 12, 14.
const std::vector<SousFonction>& SousFonctionsConnues();

// At most 250 bytes of data for 00: the PDU holds 253 with the function and the sub-function.
inline constexpr std::size_t kDataMax = kPduMax - 3;

// A diagnostic that changes the device although it reads nothing: 01 restarts, 03 changes the
// ASCII delimiter, 04 silences it, 0A and 14 clear counters; never sent in a cycle by watch.
bool ModifieLEsclave(const RequeteEtendue& requete);

// 08: SOUS, two or four hex digits; DATA, 0000 unless given.
void Preparer(RequeteEtendue& requete);
//   "(diagnostic 0G) Sous-fonction non valide !!!"   not two or four hex digits
//   "(diagnostic 0B 12) Data non valide !!!"         not four hex digits; for 00, not whole words
//   "(diagnostic 00 ...) Data trop longue : 252 octets, 250 au plus !!!"
bool Verifier(const RequeteEtendue& requete, const std::string& prefixe, const Signalement& signaler);
// 07, 11, 12, 17: the function code alone; 08: its sub-function and data.
std::string Pdu(const RequeteEtendue& requete);
//   07  "Statut d'exception: 0x49 (bits 7 à 0 : 01001001)"
//   08  00 "Écho: 1234 ABCD", the data exactly as sent or "Écho du diagnostic différent"; 01, 03,
//       0A, 14 acknowledged when their data comes back (as a write is); 02 "Registre de
//       diagnostic: 0x0001"; 0B to 12 "Messages sur le bus: 12"...; any other "Sous-fonction
//       0x0021: 0x1234"
//   11  "Statut: 0x0000 (prêt)", "Événements: 3"
//   12  the same, "Messages: 9", "Journal: 40 80" (the latest event first, as it comes)
//   17  "Identifiant: 56 54", "Indicateur de marche: 0xFF (ON)", "Données: ..." and, for what is
//       text, "Identifiant (texte): ..." and "Données (texte): ..." escaped (Echappement.h). The
//       device chooses how long its id is: the run indicator is taken as the first byte after
//       the first that is 00 or FF, else the last byte (then said to be neither).
// A length that does not hold together is a length error; nothing of it is shown.
ReponseEtendue Reponse(VueOctets requete, VueOctets reponse, const std::string& prefixe);

// 08 / 04 is never answered: the device goes silent instead.
bool SansReponse(const RequeteEtendue& requete);
// 08 / 01 and 08 / 04 change how the device answers from then on: said before anything is sent.
std::string Avertissement(const RequeteEtendue& requete);

} // namespace vantrel::cli::diagnostic
