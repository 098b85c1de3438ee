/*
 * Sends requests over the one link its constructor was given: the serial port gets each at once,
 * the socket's are gathered until flush(), which must follow the last request of a step.
 */
#include "link/RequestSender.h"

#include "link/ByteTransfer.h"
#include "modbus/text/Hexa.h"

namespace vantrel {

RequestSender::RequestSender(SerialPort& port, const ResponseTimers& timers)
    : port_(&port)
    , timers_(timers)
{}

RequestSender::RequestSender(ClientSocket& socket, const ResponseTimers& timers)
    : socket_(&socket)
    , timers_(timers)
{}

bool RequestSender::EnvoyerHexa(const std::string& requete)
{
    if (port_)
        return sendHex(*port_, requete);
    if (!socket_->Active())
        return false;
    AjouterOctetsDeTexteHexa(gathered_, requete);
    return true;
}

void RequestSender::RedemarrerTimer(int k)
{
    if (k < 1 || k > static_cast<int>(timers_.size()))
        return;
    Timer& timer = *timers_[static_cast<size_t>(k - 1)];
    timer.SetEnabled(false);
    timer.SetEnabled(true);
}

void RequestSender::flush()
{
    if (gathered_.empty())
        return;
    sendBytes(*socket_, gathered_);
    // Emptied whatever the send returned, so that old bytes cannot lead the next step's write.
    gathered_.clear();
}

} // namespace vantrel
