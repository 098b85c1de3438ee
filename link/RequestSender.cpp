#include "link/RequestSender.h"

#include "link/ByteTransfer.h"
#include "modbus/text/Hexa.h"

namespace vantrel {

RequestSender::RequestSender(SerialPort& port, const ResponseTimers& timers)
    : port_(&port)
    , timers_(timers)
{}

RequestSender::RequestSender(ClientSocket& socket, const ResponseTimers& timers, bool datagrams)
    : socket_(&socket)
    , timers_(timers)
    , datagrams_(datagrams)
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
    const int taken = write();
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
    write();
    gathered_.clear();
    ends_.clear();
}

int RequestSender::write()
{
    if (!datagrams_)
        return sendBytesTaken(*socket_, gathered_);
    std::size_t start = 0;
    for (const std::size_t end : ends_) {
        const std::vector<uint8_t> one(gathered_.begin() + static_cast<std::ptrdiff_t>(start),
            gathered_.begin() + static_cast<std::ptrdiff_t>(end));
        const int taken = sendBytesTaken(*socket_, one);
        if (taken < 0)
            return start == 0 ? -1 : static_cast<int>(start);
        if (static_cast<std::size_t>(taken) < one.size())
            return static_cast<int>(start + static_cast<std::size_t>(taken));
        start = end;
    }
    return static_cast<int>(start);
}

} // namespace vantrel
