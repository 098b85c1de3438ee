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

bool RequestSender::EnvoyerHexa(const std::string& request)
{
    if (port_)
        return sendHex(*port_, request);
    if (!socket_->Active())
        return false;
    AjouterOctetsDeTexteHexa(gathered_, request);
    ends_.push_back(gathered_.size());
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

std::size_t RequestSender::TerminerEtape(std::size_t n)
{
    if (port_ || n == 0)
        return n;
    const int taken = sendBytesTaken(*socket_, gathered_);
    // The step's own requests are the last n gathered.
    std::size_t whole = 0;
    for (std::size_t i = ends_.size() - std::min(n, ends_.size()); i < ends_.size(); ++i) {
        if (taken < 0 || static_cast<std::size_t>(taken) < ends_[i])
            break;
        ++whole;
    }
    gathered_.clear();
    ends_.clear();
    return whole;
}

void RequestSender::flush()
{
    if (gathered_.empty())
        return;
    sendBytes(*socket_, gathered_);
    gathered_.clear();
    ends_.clear();
}

} // namespace vantrel
