// Bytes over the open link: the four send operations and the two receive paths.
#include "app/Unit1.h"

#include "modbus/text/Hexa.h"
#include "widgets/ByteStreamView.h"

#include <QCheckBox>

#include <algorithm>
#include <vector>

namespace vantrel {

bool TVaduDud::EnvoyerTexteSerie(const std::string& texte)
{
    if (!ComPort.Connected())
        return false;
    ComPort.WriteStr(texte);
    return true;
}

bool TVaduDud::EnvoyerHexaSerie(const std::string& texteHexa)
{
    if (!ComPort.Connected())
        return false;
    // Every byte the text spells goes out, however long the text.
    const std::vector<uint8_t> octets = OctetsDeTexteHexa(texteHexa);
    // A text that spells no byte writes nothing yet still gives true: false is kept for a closed
    // port.
    if (!octets.empty())
        ComPort.Write(octets.data(), static_cast<int>(octets.size()));
    return true;
}

bool TVaduDud::EnvoyerTexteSocket(const std::string& texte)
{
    SocketClient.SendText(texte);
    return true;
}

bool TVaduDud::EnvoyerHexaSocket(const std::string& texteHexa)
{
    if (!SocketClient.Active())
        return false;
    const std::vector<uint8_t> octets = OctetsDeTexteHexa(texteHexa);
    if (!octets.empty())
        SocketClient.SendBuf(octets.data(), static_cast<int>(octets.size()));
    return true;
}

// Both receive paths end here. The bytes are added to what TamponReception already holds, so a
// response arriving in several pieces builds up there, while the views get the raw bytes.
void TVaduDud::recevoir(const uint8_t* octets, int count, bool echo)
{
    AjouterTexteHexa(etat.TamponReception, octets, static_cast<size_t>(count));
    if (echo) {
        const QByteArrayView bytes(reinterpret_cast<const char*>(octets), count);
        MemoReceive->append(bytes);
        MemoReceiveAscii->append(bytes);
    }
}

void TVaduDud::ComPortRxChar(int count)
{
    // The serial byte buffer holds 256 bytes: a larger count is read in pieces.
    int restant = count;
    // With full reads, a count of 600 is taken as 256, 256 and 88. A short read lowers restant
    // only by what really came.
    while (restant > 0) {
        const int lus = ComPort.Read(etat.TamponOctets.data(), std::min<int>(restant, static_cast<int>(etat.TamponOctets.size())));
        // Without this exit, a read that gives nothing would leave restant unchanged and the loop
        // would not end.
        if (lus <= 0)
            break;
        recevoir(etat.TamponOctets.data(), lus, !CheckBoxIntervalModbus->isChecked());
        restant -= lus;
    }
    // Runs once after the last piece, so the decoder sees the whole count together.
    DecoderReponseModbus();
}

void TVaduDud::SocketClientRead()
{
    const int n = SocketClient.ReceiveLength();
    if (n <= 0)
        return;
    std::vector<uint8_t> tampon(static_cast<size_t>(n));
    const int recus = SocketClient.ReceiveBuf(tampon.data(), n);
    if (recus > 0)
        recevoir(tampon.data(), recus, !CheckBoxIntervalModbusTCP->isChecked());
    // Reached even when ReceiveBuf gave nothing; only an empty socket skips the decoder.
    DecoderReponseModbusTCP();
}

} // namespace vantrel
