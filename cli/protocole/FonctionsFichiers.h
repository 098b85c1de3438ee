#pragma once
// The records of files, which only vantrel-cli sends: read file record (20) and write file record
// (21), several records of several files in one request. Their checks, PDUs and answers, for their
// rows of TableFonctions. Standard C++ only.
//
// Files are numbered 1 to FFFF (0 is reserved), records 0 to 270F, in hex; a length counts the
// registers of a record, in decimal. The argument lists the records, separated by commas:
// "1:0010:4,2:0000:1" to read, "1:0010:00010002,2:0000:FFFF" to write (four hex digits a
// register). With --type, the values of a record written are a list of their own, each one
// after the first without a file and record: "1:0010:3.5,-2,2:0000:7" (an ascii text takes no
// comma). The request and its answer each hold within a 253-byte PDU.
#include "cli/protocole/Fonctions.h"

namespace vantrel::cli::fichiers {

inline constexpr uint16_t kEnregistrementMax = 0x270F;

void Preparer(RequeteEtendue& requete);
//   "(read-file-record 1:0010) Enregistrement non valide : « 1:0010 » (FICHIER:ENREG:LONG) !!!"
//   "(read-file-record 0:0010:4) Fichier non valide : 0 est réservé (1 à FFFF) !!!"
//   "(read-file-record 1:2710:4) Enregistrement non valide : 0x2710 au-delà de 0x270F !!!"
//   "(read-file-record 1:0010:0) Longueur non valide !!!"
//   "(write-file-record 1:0010:12) Data non valide !!!"
//   "(read-file-record ...) Réponse trop longue : 262 octets de PDU, 253 au plus !!!"
bool Verifier(const RequeteEtendue& requete, const std::string& prefixe, const Signalement& signaler);
// The byte count, then each record: reference type 06, file, record, length (and its registers).
std::string Pdu(const RequeteEtendue& requete);
// 20: each record asked, "(0x0001:0x0010) - 0x0110" a register, its length and reference type
// checked; 21: the echo of the whole request.
ReponseEtendue Reponse(VueOctets requete, VueOctets reponse, const std::string& prefixe);
// 20: the records' lines and values as --type reads them.
void Typer(ReponseEtendue& reponse, TypeValeur type, Ordre ordre, const std::string& prefixe);

} // namespace vantrel::cli::fichiers
