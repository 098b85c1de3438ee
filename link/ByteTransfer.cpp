/*
 * Moves bytes between the link's port or socket and the session state. Incoming pieces go through
 * receive(), which traces them, appends them to TamponReception as hex text and then calls the
 * tap. Outgoing hex text is turned into bytes and joins the byte sends, which check that the link
 * is open, trace, then write.
 */
#include "link/ByteTransfer.h"

#include "modbus/text/Hexa.h"

#include <QByteArray>
#include <QLoggingCategory>

#include <algorithm>

namespace vantrel {

namespace {

// The QtInfoMsg threshold leaves debug messages off by default.
Q_LOGGING_CATEGORY(lcLink, "vantrel.link", QtInfoMsg)

// The macro builds the text only when the category is on: a 1 ms cycle pays for a flag test.
void logBytes(const char* what, const uint8_t* bytes, size_t count)
{
    // fromRawData wraps the bytes without copying them, so they must live until the line is
    // logged. Bytes 0x01 0xAB are shown as "01 AB".
    qCDebug(lcLink, "%s %s", what,
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(count))
            .toHex(' ')
            .toUpper()
            .constData());
}

// Bytes gathered beforehand, traced and written in one go while the link is open.
template <class Write> bool writeIfOpen(bool open, const char* what, const std::vector<uint8_t>& bytes, Write write)
{
    if (!open)
        return false;
    // Nothing to send on an open link is still a success: no trace, no write, and true.
    if (!bytes.empty()) {
        logBytes(what, bytes.data(), bytes.size());
        write(bytes.data(), static_cast<int>(bytes.size()));
    }
    return true;
}

// The tap runs last, so it finds the piece already in the receive buffer. The count must be
// positive: it is converted to size_t unchecked, and both callers test it.
void receive(Etat& state, const char* what, const uint8_t* bytes, int count, const ByteTap& tap)
{
    logBytes(what, bytes, static_cast<size_t>(count));
    AjouterTexteHexa(state.TamponReception, bytes, static_cast<size_t>(count));
    if (tap)
        tap(bytes, count);
}

} // namespace

void receiveSerial(SerialPort& port, Etat& state, int count, const ByteTap& tap)
{
    int remaining = count;
    while (remaining > 0) {
        // With the 256-byte buffer, a count of 600 is read as 256, 256 and 88 if every read is
        // full. A short read only adds turns.
        const int read = port.Read(
            state.TamponOctets.data(), std::min<int>(remaining, static_cast<int>(state.TamponOctets.size())));
        // Stops on an error or an empty read, which would otherwise loop forever as remaining no
        // longer falls.
        if (read <= 0)
            break;
        receive(state, "serial in:", state.TamponOctets.data(), read, tap);
        remaining -= read;
    }
}

bool receiveSocket(ClientSocket& socket, Etat& state, std::vector<uint8_t>& buffer, const ByteTap& tap)
{
    const int waiting = socket.ReceiveLength();
    if (waiting <= 0)
        return false;
    buffer.resize(static_cast<size_t>(waiting));
    const int read = socket.ReceiveBuf(buffer.data(), waiting);
    if (read > 0)
        receive(state, "socket in:", buffer.data(), read, tap);
    // True says that bytes were waiting, even if the read itself then gave none.
    return true;
}

bool sendText(SerialPort& port, const std::string& text)
{
    if (!port.Connected())
        return false;
    logBytes("serial out:", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    port.WriteStr(text);
    return true;
}

bool sendHex(SerialPort& port, const std::string& hex)
{
    // The connection is tested first, so a closed port does not pay for converting the text.
    return port.Connected() && sendBytes(port, OctetsDeTexteHexa(hex));
}

bool sendBytes(SerialPort& port, const std::vector<uint8_t>& bytes)
{
    return writeIfOpen(port.Connected(), "serial out:", bytes, [&port](const uint8_t* b, int n) { port.Write(b, n); });
}

void sendText(ClientSocket& socket, const std::string& text)
{
    // Only the trace depends on the state: the text is handed to the socket either way.
    if (socket.Active())
        logBytes("socket out:", reinterpret_cast<const uint8_t*>(text.data()), text.size());
    socket.SendText(text);
}

bool sendHex(ClientSocket& socket, const std::string& hex)
{
    return socket.Active() && sendBytes(socket, OctetsDeTexteHexa(hex));
}

bool sendBytes(ClientSocket& socket, const std::vector<uint8_t>& bytes)
{
    return writeIfOpen(
        socket.Active(), "socket out:", bytes, [&socket](const uint8_t* b, int n) { socket.SendBuf(b, n); });
}

int sendBytesTaken(ClientSocket& socket, const std::vector<uint8_t>& bytes)
{
    if (!socket.Active())
        return -1;
    if (bytes.empty())
        return 0;
    logBytes("socket out:", bytes.data(), bytes.size());
    // The socket's own result is passed on, so the caller can see a partial send. The trace above
    // shows all the bytes offered, not the number taken.
    return socket.SendBuf(bytes.data(), static_cast<int>(bytes.size()));
}

} // namespace vantrel
