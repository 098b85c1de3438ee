#pragma once
// Which Modbus/TCP answers the pending entries await, told from the front of the receive
// buffer: what the decoder needs to find an answer behind junk, and a timeout to keep the
// answers still on their way when it gives one entry up.
#include "modbus/session/Etat.h"

#include <cstddef>
#include <string_view>

namespace vantrel {

// The four identifier characters a Modbus/TCP answer to entry i (0 to 2) carries, or empty:
// a number of five digits or more never equals a four-digit identifier, and an empty entry
// awaits nothing. Every entry counts, whichever page wrote it.
std::string_view IdentifiantEnAttente(const Etat& etat, std::size_t i);

// Entry (1 to 3) whose pending request has these four identifier characters, or 0.
int EntreeDeIdentifiant(const Etat& etat, std::string_view identifiant);

// Whether this hex text may start an answer to a pending entry: its identifier, protocol 0000
// and a length field in range, as far as the text goes.
bool DebutReponsePossible(const Etat& etat, std::string_view texte);

// Characters to drop from the front of the text, from its second byte on: up to the next byte
// where an answer to a pending entry may start, or the whole text.
std::size_t JusquAuProchainDebut(const Etat& etat, std::string_view texte);

// After an entry is given up: the buffer keeps only what may still belong to an answer to
// another pending entry, from the first place where one may start.
void GarderReponsesEnAttente(Etat& etat);

} // namespace vantrel
