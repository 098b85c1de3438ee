#pragma once
// Bytes over the open link, for every driver of the core (the window's link controller and
// send steps, vantrel-cli): hex text out as bytes, bytes in appended to the receive buffer as
// hex text. Every piece sent or received is logged, as hex, under the category
// "vantrel.link" (debug, off unless QT_LOGGING_RULES turns it on).
#include "modbus/session/Etat.h"
#include "platform/ClientSocket.h"
#include "platform/SerialPort.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vantrel {

// Whoever wants each piece of bytes received besides the decoders: the terminal views, a
// trace. May be empty.
using ByteTap = std::function<void(const uint8_t* bytes, int count)>;

// Reads the count bytes waiting on the port into the receive buffer, in pieces of the state's
// serial byte buffer (256 bytes, so a larger count takes several reads); each piece also goes
// to the tap.
void receiveSerial(SerialPort& port, Etat& state, int count, const ByteTap& tap = {});

// Reads what waits on the socket into the receive buffer, through `buffer` (kept by the caller
// from one read to the next); the piece also goes to the tap. False when nothing was waiting:
// there is nothing to decode.
bool receiveSocket(ClientSocket& socket, Etat& state, std::vector<uint8_t>& buffer, const ByteTap& tap = {});

// Sends the bytes of a text, a hex text (every byte it spells, however long) or bytes gathered
// beforehand; false when the port is not open.
bool sendText(SerialPort& port, const std::string& text);
bool sendHex(SerialPort& port, const std::string& hex);
bool sendBytes(SerialPort& port, const std::vector<uint8_t>& bytes);

// The socket's sends: a text goes to the socket whatever its state (a closed one ignores it);
// hex text and bytes gathered beforehand only while it is connected, else false.
void sendText(ClientSocket& socket, const std::string& text);
bool sendHex(ClientSocket& socket, const std::string& hex);
bool sendBytes(ClientSocket& socket, const std::vector<uint8_t>& bytes);
// The same, saying how many of the bytes the socket took: -1 when it is not connected.
int sendBytesTaken(ClientSocket& socket, const std::vector<uint8_t>& bytes);

} // namespace vantrel
