#pragma once
// How requests are framed and answers decoded: Modbus/TCP (up to three requests in flight,
// recognised by their transaction identifier, on the window's Modbus/TCP page) or RTU (one at a
// time, on the serial page), whatever carries the bytes. The core's send steps and decoders.
#include "cli/protocole/Reponses.h"
#include "modbus/exchange/Envoi.h"
#include "modbus/request/Commande.h"
#include "modbus/session/Etat.h"
#include "modbus/session/VueModbus.h"

#include <array>
#include <string_view>

namespace vantrel::cli {

// Requests awaited at once at most: the core's entries 1 to 3, or entry 1.
int PlacesMax(Trame trame);

// The page the core's lines are written for: entry 1 reports its timeouts on it.
void ChoisirPage(Etat& etat, Trame trame);

// One send step: the request in place k for each k whose pointer is set (RTU: place 1 only).
void Emettre(Trame trame, Etat& etat, std::string_view unite, const std::array<const ChampsTrame*, 3>& requetes,
    VueModbus& vue, Emetteur& emetteur);

// The receive buffer through the decoder.
void Decoder(Trame trame, Etat& etat, std::string_view unite, VueModbus& vue);

} // namespace vantrel::cli
